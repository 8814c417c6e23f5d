// The transform blur: each pixel gathers along the polyline that its centre traces through the steps.
#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <span>

#include "jx/base/globals.h"
#include "jx/motion_blur/image_motion_blur.h"
#include "jx/pixel/sse2.h"
#include "jx/processor/row_runner.h"
#include "motion_blur/path_gather.h"

using namespace kojx;
using namespace kojx::motion_blur;

// A pixel costs a step of the transform for each of m_nSteps and a visit to each cell that its polyline crosses, so a
// run grows with both. Measured on one thread on 512 by 512 8-bit RGBA, a shift along x with the nearest pixel at the
// border: 1.7, 15 and 550 ms for 8, 64 and 512 pixels at 8 steps, and 6.3, 40 and 790 ms at 64 steps; on 2048 by 128,
// 1.1, 5.9 and 146 ms at 8 steps. Long paths cost more than their length alone would say.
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
  const int64_t count = n == 1 ? 1 : int64_t{n} + 1;
  // The same for the four pixels from (x, y) on, under 2-D steps: each lane does for its pixel what `trace` does. It
  // returns the pixels after the first whose paths IsPathMovedOneColumn finds to be the pixel's before moved one
  // column on, as bits 1 to 3.
  const bool traces_four = m_bIs2D && n > 1;
  const auto trace_four = [&](float* const(&points)[4], int x, int y) {
    const __m128 all = _mm_castsi128_ps(_mm_set1_epi32(-1)), none = _mm_setzero_ps();
    __m128 moved = all;
    // Lane j against lane j - 1 of the same coordinate.
    const auto check = [&](__m128 across, __m128 down) {
      const auto before = [](__m128 lanes) { return _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(lanes), 4)); };
      moved = _mm_and_ps(moved, _mm_and_ps(MovedOneColumnLanes(across, before(across), all),
                                           MovedOneColumnLanes(down, before(down), none)));
    };
    const __m128 columns = _mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(x), _mm_setr_epi32(0, 1, 2, 3)));
    const __m128 centre_x = _mm_mul_ps(_mm_add_ps(columns, sse2::Splat(0.5f)), sse2::Splat(m_fPixelWidth));
    const __m128 centre_y = sse2::Splat((static_cast<float>(y) + 0.5f) * m_fPixelHeight);
    const auto store = [&](int index, __m128 across, __m128 down) {
      const __m128 front = _mm_unpacklo_ps(across, down), back = _mm_unpackhi_ps(across, down);
      _mm_storel_pi(reinterpret_cast<__m64*>(points[0] + index), front);
      _mm_storeh_pi(reinterpret_cast<__m64*>(points[1] + index), front);
      _mm_storel_pi(reinterpret_cast<__m64*>(points[2] + index), back);
      _mm_storeh_pi(reinterpret_cast<__m64*>(points[3] + index), back);
    };
    store(0, centre_x, centre_y);
    check(centre_x, centre_y);
    // A product's sum starts from 0, as the matrix's does, so that -0 comes out as it would there.
    const auto row_of = [&](const CXNMatrix2<float>& matrix, int row, float translation) {
      const __m128 first = _mm_add_ps(_mm_setzero_ps(), _mm_mul_ps(sse2::Splat(matrix(row, 0)), centre_x));
      return _mm_add_ps(_mm_add_ps(first, _mm_mul_ps(sse2::Splat(matrix(row, 1)), centre_y)), sse2::Splat(translation));
    };
    for (int k = 0; k < n; ++k) {
      const CXNMatrix2<float>& matrix = m_pStepMatrices2D[k];
      const CXNVector2<float>& translation = m_pStepTranslations2D[k];
      const __m128 across = row_of(matrix, 0, translation[0]), down = row_of(matrix, 1, translation[1]);
      store(2 * k + 2, across, down);
      check(across, down);
    }
    return grid.width == 1.0f ? _mm_movemask_ps(moved) & 0xE : 0;
  };
  // Where every step keeps x as it is (m00 = 1, m01 = 0), adds a constant to it and takes nothing of x into y
  // (m10 = 0), each position along x is the pixel's centre plus the step's translation, and each along y is the same
  // for the whole row. `grain` is then the largest power of two up to 1/2 of which every translation along x is a
  // multiple; centres are multiples of 1/2, so every such sum below 2^24 grains is exact.
  bool steps_move_columns = traces_four && grid.width == 1.0f;
  double grain = 0.5;
  for (int k = 0; steps_move_columns && k < n; ++k) {
    const CXNMatrix2<float>& matrix = m_pStepMatrices2D[k];
    const float along = m_pStepTranslations2D[k][0];
    steps_move_columns = matrix(0, 0) == 1.0f && matrix(0, 1) == 0.0f && matrix(1, 0) == 0.0f && std::isfinite(along);
    while (steps_move_columns && std::fmod(double{along}, grain) != 0) grain /= 2;
  }
  // The first column of `columns` from which on, on every row, each pixel's path is exactly its left neighbour's
  // moved one column on, at x >= 0 and below 2^24, given finite positions along y: what IsPathMovedOneColumn would
  // find for every such pixel, so that they need tracing only where they walk. The end of `columns` where there is
  // none.
  const auto first_moved_column = [&](const koJXBbox2l& columns) -> int64_t {
    const int64_t first = columns.offset.x, last = int64_t{columns.EndX()} - 1;
    if (!steps_move_columns || first < 0 || static_cast<double>(last) + 0.5 >= 0x1p23) return columns.EndX();
    double lowest = 0;
    for (int k = 0; k < n; ++k) {
      const double along = m_pStepTranslations2D[k][0];
      if (static_cast<double>(last) + 0.5 + along >= 0x1p24 * grain) return columns.EndX();
      lowest = std::min(lowest, along);
    }
    // The pixel left of column x has its positions from x - 1/2 + lowest on.
    const double from = std::ceil(0.5 - lowest);
    return from > static_cast<double>(last) ? columns.EndX() : std::max(first, static_cast<int64_t>(from));
  };
  // Along a row, a pixel whose path is its left neighbour's moved exactly one column on (as under a translation along
  // an axis) takes that walk, moved, instead of its own: the same entries with the same weights. Nothing passes from
  // one row to the next, so bands of rows run apart, each with its own paths and entries.
  const auto blur_band = [&](const auto& source, const koJXBbox2l& band) -> RunStatus {
    // The paths of four pixels after those of the four before them, by turns.
    const int64_t stride = 2 * count;
    AlignedBuffer<float> paths(2, 4, stride);
    EntryList entries;
    if (!paths) return {oxelErrOutOfMemory};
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
    // Positions along y are the same for every pixel of such a row: the first pixel's tell whether all are finite.
    const int64_t moved_from = first_moved_column(band);
    const auto moves_columns = [&](float* path, int y) {
      if (moved_from == band.EndX()) return false;
      trace(path, band.offset.x, y);
      for (int64_t i = 0; i < count; ++i) {
        if (!std::isfinite(path[2 * i + 1])) return false;
      }
      return true;
    };
    int turn = 0;
    for (int y = band.offset.y; y < band.EndY(); ++y) {
      bool reusable = false;  // Whether the last walk ran along rows and columns only.
      const int64_t end = moves_columns(paths.data(), y) ? moved_from : band.EndX();
      for (int first = band.offset.x; first < end; first += 4) {
        turn = 1 - turn;
        float* const block = paths.data() + turn * 4 * stride;
        float* const points[4] = {block, block + stride, block + 2 * stride, block + 3 * stride};
        const float* const before = paths.data() + (1 - turn) * 4 * stride + 3 * stride;
        const int pixels = static_cast<int>(std::min<int64_t>(4, end - first));
        int moved = -1;  // Bits 1 to 3 from trace_four; else each pixel is tested.
        if (traces_four && pixels == 4) {
          moved = trace_four(points, first, y);
        } else {
          for (int p = 0; p < pixels; ++p) trace(points[p], first + p, y);
        }
        for (int p = 0; p < pixels; ++p) {
          const float* path = points[p];
          const auto is_moved = [&] {
            if (p == 0 || moved < 0) return IsPathMovedOneColumn(grid, path, p == 0 ? before : points[p - 1], count);
            return (moved >> p & 1) != 0;
          };
          if (reusable && is_moved()) {
            ++taking;
            continue;
          }
          gather();
          if (!WalkAndWeigh(grid, path, count, segment_weights.span(), entries)) return {oxelErrOutOfMemory};
          walked = int64_t{y} * m_nWidth + first + p;
          taking = 1;
          reusable = count >= 2 && grid.width == 1.0f &&
                     PathIsStraight(path, count, entries.PointColumns(), entries.PointRows());
        }
      }
      // From `end` on, every pixel's path is its left neighbour's moved one column on: only those that walk are traced.
      // Once a walk is straight, every pixel after it takes it.
      for (int64_t x = end; x < band.EndX(); ++x) {
        if (reusable) {
          taking += band.EndX() - x;
          break;
        }
        gather();
        float* const path = paths.data();
        trace(path, static_cast<int>(x), y);
        if (!WalkAndWeigh(grid, path, count, segment_weights.span(), entries)) return {oxelErrOutOfMemory};
        walked = int64_t{y} * m_nWidth + x;
        taking = 1;
        reusable = PathIsStraight(path, count, entries.PointColumns(), entries.PointRows());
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
  const bool use_sse2 = m_bUseSSE2 != 0;
  return blur(BufferSource<4>{src, picture, m_bBlurChannel, use_sse2, use_sse2 && UseAvx2()});
}
