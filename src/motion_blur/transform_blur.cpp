// The transform blur: each pixel gathers along the polyline that its centre traces through the steps.
#include <span>
#include <utility>

#include "jx/motion_blur/image_motion_blur.h"
#include "jx/processor/row_runner.h"
#include "motion_blur/path_gather.h"

using namespace kojx;
using namespace kojx::motion_blur;

int koJXImageMotionBlur::CreateBlurByTransform(const float* src, float* dst, int channels) {
  if (channels != 1 && channels != 4) return Fail(oxelErrParameterOutOfRange);
  const koJXBbox2l region = BlurRegion();
  const int n = m_nSteps;
  const bool has_steps =
      m_bIs2D ? m_pStepMatrices2D && m_pStepTranslations2D : m_pStepMatrices3D && m_pStepTranslations3D;
  if (n < 1 || !has_steps) {
    CopyRegion(region, m_nWidth, channels, src, dst);
    return oxelSuccess;
  }

  AlignedBuffer<float> segment_weights;
  if (IsAccelerated(m_fAcceleration)) {
    if (!segment_weights.Allocate(n)) return Fail(oxelErrOutOfMemory);
    AcceleratedWeights(n, m_fInitialSpeed, m_fAcceleration, segment_weights.data());
  }
  const CellGrid grid{m_fPixelWidth, m_fPixelHeight};
  const Picture picture{m_nWidth, m_nHeight, m_nBorderMode, m_fBorderColor};
  // The polyline of a pixel: its centre, then its place under each step. One step leaves only the centre.
  const auto trace = [&](float* points, int x, int y) {
    points[0] = (static_cast<float>(x) + 0.5f) * m_fPixelWidth;
    points[1] = (static_cast<float>(y) + 0.5f) * m_fPixelHeight;
    if (n == 1) return int64_t{1};
    for (int k = 0; k < n; ++k) {
      float* position = points + 2 * k + 2;
      if (m_bIs2D) {
        const CXNVector2<float> moved =
            m_pStepMatrices2D[k] * CXNVector2<float>(points[0], points[1]) + m_pStepTranslations2D[k];
        position[0] = moved[0];
        position[1] = moved[1];
      } else {
        TransformPointIn3D(points[0], points[1], position[0], position[1], m_pStepMatrices3D[k],
                           m_pStepTranslations3D[k]);
      }
    }
    return int64_t{n} + 1;
  };
  // Along a row, a pixel whose path is its left neighbour's moved exactly one column on (as under a translation along
  // an axis) takes that walk, moved, instead of its own: the same entries with the same weights. Nothing passes from
  // one row to the next, so bands of rows run apart, each with its own paths and entries.
  const auto blur_band = [&](const auto& source, const koJXBbox2l& band) -> RunStatus {
    AlignedBuffer<float> path(2 * int64_t{n} + 2), previous(2 * int64_t{n} + 2);
    EntryList entries;
    if (!path || !previous) return {oxelErrOutOfMemory};
    // The pixels from `walked` on that take the last walk: they are gathered together once the walk is done with.
    int64_t walked = 0, taking = 0;
    const auto gather = [&] {
      if (taking == 0) return;
      if (entries.size() == 0) {
        for (int64_t p = 0; p < taking; ++p) source.Copy(walked + p, dst);
      } else {
        source.GatherRun(entries, walked, dst, taking);
      }
      taking = 0;
    };
    for (int y = band.offset.y; y < band.EndY(); ++y) {
      bool reusable = false;  // Whether the last walk ran along rows and columns only.
      for (int x = band.offset.x; x < band.EndX(); ++x) {
        const int64_t count = trace(path.data(), x, y);
        if (reusable && IsPathMovedOneColumn(grid, path.data(), previous.data(), count)) {
          ++taking;
        } else {
          gather();
          if (!WalkAndWeigh(grid, path.data(), count, segment_weights.span(), entries)) return {oxelErrOutOfMemory};
          walked = int64_t{y} * m_nWidth + x;
          taking = 1;
          reusable = count >= 2 && grid.width == 1.0f &&
                     PathIsStraight(path.data(), count, entries.PointColumns(), entries.PointRows());
        }
        std::swap(path, previous);
      }
      gather();
    }
    return {};
  };
  // In parallel where nothing can see the order of the rows; else in one band, row after row.
  const RunSettings settings = GetRunSettings();
  const bool parallel = RunsInParallel(settings, {.region = region}, {.parallel_unless_observed = true});
  const auto blur = [&](const auto& source) {
    const auto band = [&](const koJXBbox2l& rows) { return blur_band(source, rows); };
    const RunStatus status = parallel ? WalkBands(settings, region, band) : band(region);
    return status.error ? Fail(status.error) : oxelSuccess;
  };
  if (channels == 1) return blur(BufferSource<1>{src, picture, m_bBlurChannel});
  return blur(BufferSource<4>{src, picture, m_bBlurChannel, m_bUseSSE2 != 0});
}
