// The trajectory blur, and the public helpers of the cell walk.
#include <span>

#include "jx/motion_blur/image_motion_blur.h"
#include "jx/processor/row_runner.h"
#include "motion_blur/path_gather.h"

using namespace kojx;
using namespace kojx::motion_blur;

// Blurs each pixel of the region along a polyline of its own, read from stored per-pixel counts
// and points, and copies the pixels that have no usable polyline. Bands of rows are handled by one
// generic lambda, instantiated for one or four channels, which may run in parallel because the
// shared lists are only read and each band has its own entries. The remaining methods expose the
// steps of the cell walk one by one: they wrap the caller's arrays or the picture's size in the
// internal types and pass the work on.
int koJXImageMotionBlur::CreateBlurByTrajectories(const float* src, float* dst, int channels) {
  if (channels != 1 && channels != 4) return Fail(oxelErrParameterOutOfRange);
  // A stride of 0 ends the call with success and leaves `dst` unwritten.
  if (m_nTrajectoryStride == 0) return oxelSuccess;
  const koJXBbox2l region = BlurRegion();
  const int64_t pixels = int64_t{m_nWidth} * m_nHeight;
  // The stored lists must match the present picture size, or a pixel index would find another
  // pixel's points. If they do not, every count is taken as 0 and the region is copied.
  const bool usable = m_pTrajectoryCounts && m_pTrajectoryPoints && trajectory_pixels_ == pixels;

  AlignedBuffer<float> segment_weights;
  // Without acceleration the buffer stays empty, and BlurPixel gets an empty span of weights.
  if (usable && IsAccelerated(m_fAcceleration) && m_nSteps > 0) {
    if (!segment_weights.Allocate(m_nSteps)) return Fail(oxelErrOutOfMemory);
    AcceleratedWeights(m_nSteps, m_fInitialSpeed, m_fAcceleration, segment_weights.data());
  }
  const CellGrid grid{m_fPixelWidth, m_fPixelHeight};
  const Picture picture{m_nWidth, m_nHeight, m_nBorderMode, m_fBorderColor};
  // Each pixel walks its own trajectory, so bands of rows run apart, each with its own entries.
  const auto blur_band = [&](const auto& source, const koJXBbox2l& band) -> RunStatus {
    // One list serves all pixels of the band, and no other band touches it.
    EntryList entries;
    for (int y = band.offset.y; y < band.EndY(); ++y) {
      for (int x = band.offset.x; x < band.EndX(); ++x) {
        const int64_t pixel = int64_t{y} * m_nWidth + x;
        const int64_t count = usable ? m_pTrajectoryCounts[pixel] : 0;
        // Each pixel owns a fixed run of m_nTrajectoryStride points, however many it uses. At
        // width 640, pixel (2, 1) has index 642; with a stride of 9 its points start at 5778,
        // which is float 11556 as each point is a pair.
        const int64_t first = int64_t{m_nTrajectoryStride} * pixel;
        // A pixel whose points are not all in the copy keeps its value.
        if (count < 1 || first < 0 || first + count > trajectory_pairs_) {
          source.Copy(pixel, dst);
          continue;
        }
        if (!BlurPixel(grid, m_pTrajectoryPoints.get() + 2 * first, count, segment_weights.span(), source, entries,
                       pixel, dst)) {
          // Ends this band at once; the status becomes the method's failure in `blur`.
          return {oxelErrOutOfMemory};
        }
      }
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
  // The channel count is fixed in the source's type, so the pixel loop is compiled separately for
  // each.
  if (channels == 1) return blur(BufferSource<1>{src, picture, m_bBlurChannel});
  return blur(BufferSource<4>{src, picture, m_bBlurChannel, m_bUseSSE2 != 0});
}

// ---- The helpers

void koJXImageMotionBlur::FindPixelsOnTrajectory(int count, const float* points, const float* segment_weights,
                                                 int& entries, int* columns, int* rows, float* lengths,
                                                 float& total) const {
  // The walk writes straight into the caller's arrays and is given no capacity, so they must hold
  // every entry that the polyline can produce.
  RawEntries raw{columns, rows, lengths};
  if (count >= 1) {
    // One weight for each segment, so one fewer than the points: 9 points read 8 weights. A null
    // pointer becomes an empty span.
    const std::span<const float> weights =
        segment_weights ? std::span<const float>(segment_weights, count - 1) : std::span<const float>();
    WalkPolyline(CellGrid{m_fPixelWidth, m_fPixelHeight}, points, count, weights, raw);
  }
  entries = static_cast<int>(raw.size);
  total = raw.total;
}

void koJXImageMotionBlur::CalculateStraightDistances(int column0, int column1, int row0, int row1, float x0, float y0,
                                                     float x1, float y1, float weight, float* lengths, int* columns,
                                                     int* rows, float& total, int& entries) const {
  // A fresh list for each call: the total and the count cover this segment alone and do not add to
  // what the caller passed in.
  RawEntries raw{columns, rows, lengths};
  WalkSegment(CellGrid{m_fPixelWidth, m_fPixelHeight}, column0, column1, row0, row1, {x0, y0}, {x1, y1}, weight, raw);
  total = raw.total;
  entries = static_cast<int>(raw.size);
}

void koJXImageMotionBlur::CalculateWeights(int entries, float total, const float* lengths, float* weights) const {
  WeightsByReciprocal(entries, total, lengths, weights);
}

void koJXImageMotionBlur::CalculateAcceleratedWeights(float* weights) const {
  // The number of steps comes from the object, so `weights` must have room for m_nSteps values.
  AcceleratedWeights(m_nSteps, m_fInitialSpeed, m_fAcceleration, weights);
}

float koJXImageMotionBlur::EstimateTrajectoryLength(int count, const float* points) const {
  return PolylineLength(points, count);
}

int koJXImageMotionBlur::FindPointLocation(int column, int row) const {
  // Only the size is given, as the border mode and colour play no part in where a point lies.
  return Picture{m_nWidth, m_nHeight}.Location(column, row);
}

void koJXImageMotionBlur::FindClosestInsideIndex(int column, int row, int& inside_column, int& inside_row) const {
  // Each axis is resolved by itself, so a point beyond a corner is brought inside on both.
  inside_column = Picture::Nearest(column, m_nWidth);
  inside_row = Picture::Nearest(row, m_nHeight);
}

void koJXImageMotionBlur::FindMirrowInsideIndex(int column, int row, int& inside_column, int& inside_row) const {
  inside_column = Picture::Mirrored(column, m_nWidth);
  inside_row = Picture::Mirrored(row, m_nHeight);
}

void koJXImageMotionBlur::FindColorOutPixel(int column, int row, const float* src, float& c0, float& c1, float& c2,
                                            float& c3) const {
  // All four values are handed back, whatever the number of channels in the picture.
  float color[4];
  Picture{m_nWidth, m_nHeight, m_nBorderMode, m_fBorderColor}.OutsideColor(column, row, src, color);
  c0 = color[0];
  c1 = color[1];
  c2 = color[2];
  c3 = color[3];
}

int koJXImageMotionBlur::AreInNeighborPixels(int column0, int column1, int row0, int row1) const {
  // Differences are taken in 64 bits, as two distant ints could overflow. Only cells that share a
  // side give 1: (3, 4) to (4, 4) sums to 1, a diagonal neighbour to 2 and the same cell to 0.
  const int64_t across = std::abs(int64_t{column1} - column0), along = std::abs(int64_t{row1} - row0);
  return across + along == 1 ? 1 : 0;
}
