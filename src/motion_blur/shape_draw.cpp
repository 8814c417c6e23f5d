// The shape motion blur's drawing: the shape's coverage, its trail, and the output.
#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include "jx/base/rounding.h"
#include "jx/base/scratch.h"
#include "jx/format/format.h"
#include "jx/maths/geometry.h"
#include "jx/motion_blur/shape_motion_blur.h"
#include "jx/processor/kernel_table.h"
#include "jx/processor/row_runner.h"
#include "motion_blur/motion.h"
#include "motion_blur/path_gather.h"
#include "processor/held_fills.h"

using namespace kojx;
using namespace kojx::motion_blur;

namespace {

using Point = CXNVector2<float>;

// This sizes the fixed arrays in Outlines. DoEffect refuses a larger m_nInternalBorders, and
// Prepare and DrawShape clamp to it.
constexpr int kMostHoles = 3;
// The node estimate and the approximation take the same tolerance, so the buffers sized by the
// first suit what the second writes.
constexpr float kBezierTolerance = 0.5f;

// ---- The output: clamped into [0, 1], and NaN gives 0

struct Byte {
  using Sample = uint8_t;
  // The saturation does the clamping: 1.5 becomes 382.5 and is held at 255.
  static uint8_t FromFloat(float value) { return RoundSaturate<uint8_t>(value * 255.0f); }
};
struct S214 {
  using Sample = int16_t;
  // One is 16384 here. The negated test catches NaN as well as values at or below 0, and the cap
  // at 16384 keeps the result within int16_t. The half is added in double because in float
  // 0.49999997 + 0.5 would round up to 1, and the cell would give 1 instead of 0.
  static int16_t FromFloat(float value) {
    const float x = value * 16384.0f;
    return !(x > 0) ? 0 : TruncSaturate<int16_t>(double{std::min(x, 16384.0f)} + 0.5);
  }
};
struct Float {
  using Sample = float;
  // NaN fails the comparison and so gives 0; std::min alone would not promise that.
  static float FromFloat(float value) { return !(value > 0) ? 0.0f : std::min(value, 1.0f); }
};

/// Writes every pixel of the output from a W by H buffer.
template <class Scale, int kChannels>
void WriteMatte(const koJXImageHelper& view, int width, int height, const float* buffer) {
  for (int y = 0; y < height; ++y) {
    auto* out = view.PixelAs<typename Scale::Sample>(0, y);
    // The buffer is packed, width * kChannels floats a row, while each output row is found through
    // the view, whose rows may be spaced differently.
    const float* line = buffer + int64_t{y} * width * kChannels;
    for (int64_t i = 0; i < int64_t{width} * kChannels; ++i) out[i] = Scale::FromFloat(line[i]);
  }
}

struct MatteWriter {
  const _hmwUID* format;
  // Must equal the kChannels of `write`: DoEffect sizes the buffer by this field, and WriteMatte
  // reads it by its template argument.
  int channels;
  void (*write)(const koJXImageHelper&, int, int, const float*);
};

constexpr MatteWriter kWriters[] = {
    {&OXELUID_RGBA_RAW_32, 4, WriteMatte<Byte, 4>}, {&OXELUID_RGBA_S2_14, 4, WriteMatte<S214, 4>},
    {&OXELUID_RGBA_FLOAT, 4, WriteMatte<Float, 4>}, {&OXELUID_MONO_RAW_8, 1, WriteMatte<Byte, 1>},
    {&OXELUID_MONO_S2_14, 1, WriteMatte<S214, 1>},  {&OXELUID_MONO_FLOAT, 1, WriteMatte<Float, 1>},
};

/// Spreads a map into pixels of four floats: (v, v, v, v), or (v, v, v, 0) without alpha.
void Expand(std::span<const float> map, float* buffer, bool alpha) {
  // `buffer` needs room for four times as many floats as `map` holds.
  for (size_t i = 0; i < map.size(); ++i) {
    const float v = map[i];
    buffer[4 * i] = buffer[4 * i + 1] = buffer[4 * i + 2] = v;
    buffer[4 * i + 3] = alpha ? v : 0.0f;
  }
}

}  // namespace

/// The outlines as they are rasterised: polygons, the holes one after another.
struct koJXShapeMotionBlur::Outlines {
  AlignedBuffer<Point> outer;
  int outer_count = 0;
  AlignedBuffer<Point> holes;
  // Points in each hole's polygon. The holes lie in `holes` without gaps, so a hole starts at the
  // sum of the sizes before it.
  int hole_sizes[kMostHoles] = {};
  int hole_count = 0;

  /// From outlines of polygons or of Bezier control points: the outer one, and `holes_given` holes of `sizes`
  /// points each, taken one after another from the `hole_points_count` points of `hole_points`. False when memory
  /// runs out.
  [[nodiscard]] bool Prepare(int bezier, const Point* outer_points, int outer_points_count, const Point* hole_points,
                             int hole_points_count, const int* sizes, int holes_given) {
    // A null outer outline counts as one of no points.
    outer_points_count = outer_points ? std::max(outer_points_count, 0) : 0;
    hole_count = hole_points && sizes ? std::clamp(holes_given, 0, kMostHoles) : 0;
    int given[kMostHoles] = {};
    int64_t available = std::max(hole_points_count, 0);
    for (int i = 0; i < hole_count; ++i) {
      // Each hole takes what it asks for from the points still left, so the reads below stay
      // within hole_points_count. With 7 points and sizes 5, 4 and 3, the holes get 5, 2 and 0; a
      // negative size gives 0.
      given[i] = static_cast<int>(std::clamp<int64_t>(sizes[i], 0, available));
      available -= given[i];
    }
    if (!bezier) {
      if (!outer.Allocate(outer_points_count)) return false;
      xnCopyVectorArray(outer_points_count, outer_points, outer.data());
      outer_count = outer_points_count;
      int64_t total = 0;
      for (int i = 0; i < hole_count; ++i) total += hole_sizes[i] = given[i];
      if (!holes.Allocate(total)) return false;
      xnCopyVectorArray(total, hole_points, holes.data());
      return true;
    }
    // The estimate sets the buffer's size and is passed on as the limit of nodes; outer_count then
    // receives the number really written.
    const int nodes =
        CXNGeometry::EstimateBezierPolylineApproxNodesNb(outer_points_count, outer_points, 1, kBezierTolerance);
    if (!outer.Allocate(nodes)) return false;
    CXNGeometry::BezierPolylineApproximation(outer_points_count, outer_points, kBezierTolerance, nodes, 1, outer_count,
                                             outer.data());
    // `read` moves through the control points, and `reserved` adds up the estimates, so that one
    // buffer holds all the polygons.
    int64_t reserved = 0, read = 0;
    for (int i = 0; i < hole_count; ++i) {
      reserved += CXNGeometry::EstimateBezierPolylineApproxNodesNb(given[i], hole_points + read, 1, kBezierTolerance);
      read += given[i];
    }
    if (!holes.Allocate(reserved)) return false;
    int64_t written = 0;
    read = 0;
    for (int i = 0; i < hole_count; ++i) {
      // A hole may use all that the earlier ones left of the reserved space, not just its own
      // estimate.
      const int room = static_cast<int>(std::min<int64_t>(reserved - written, INT32_MAX));
      CXNGeometry::BezierPolylineApproximation(given[i], hole_points + read, kBezierTolerance, room, 1, hole_sizes[i],
                                               holes.data() + written);
      // Moving on by the real size, not the estimate, packs the polygons as DrawShape expects
      // them.
      written += hole_sizes[i];
      read += given[i];
    }
    return true;
  }
};

// ---- The coverage of the shape

int koJXShapeMotionBlur::DrawShape(int outer_count, const int* hole_sizes, Point* outer, Point* holes,
                                   float* coverage) {
  // The outer outline is drawn straight into `coverage`; the holes are gathered in a map of their
  // own and subtracted at the end.
  if (!m_oShapeGrid.SetGridPartitionByPolygon(outer_count, outer, coverage, 1.0f, 0.0f)) {
    return Fail(oxelErrOutOfMemory);
  }
  const int hole_count = std::clamp(m_nInternalBorders, 0, kMostHoles);
  if (hole_count == 0 || !hole_sizes || !holes) return oxelSuccess;
  const int64_t cells = int64_t{std::max(m_nWidth, 0)} * std::max(m_nHeight, 0);
  AlignedBuffer<float> merged(cells), next(cells);
  if (!merged || !next) return Fail(oxelErrOutOfMemory);

  // Holes count once where they overlap: their maximum, over the union of their boxes.
  int first_column, last_column, first_row, last_row;
  if (!m_oShapeGrid.SetGridPartitionByPolygon(hole_sizes[0], holes, merged.data(), 1.0f, 0.0f, first_column,
                                              last_column, first_row, last_row)) {
    return Fail(oxelErrOutOfMemory);
  }
  // The last column and row are inclusive, hence the + 1: columns 2 to 5 give an offset of 2 and a
  // width of 4.
  koJXBbox2l box(first_column, first_row, last_column - first_column + 1, last_row - first_row + 1);
  int64_t read = std::max(hole_sizes[0], 0);
  for (int i = 1; i < hole_count; ++i) {
    if (!m_oShapeGrid.SetGridPartitionByPolygon(hole_sizes[i], holes + read, next.data(), 1.0f, 0.0f, first_column,
                                                last_column, first_row, last_row)) {
      return Fail(oxelErrOutOfMemory);
    }
    read += std::max(hole_sizes[i], 0);
    box = box | koJXBbox2l(first_column, first_row, last_column - first_column + 1, last_row - first_row + 1);
    for (int64_t y = box.offset.y; y < box.EndY(); ++y) {
      for (int64_t x = box.offset.x; x < box.EndX(); ++x) {
        const int64_t cell = y * m_nWidth + x;
        // Two holes that each cover 0.75 of a cell take 0.75 from it, where a sum would take 1.5.
        merged[cell] = std::max(merged[cell], next[cell]);
      }
    }
  }
  for (int64_t y = box.offset.y; y < box.EndY(); ++y) {
    for (int64_t x = box.offset.x; x < box.EndX(); ++x) {
      const int64_t cell = y * m_nWidth + x;
      // The difference is not clamped here. A value below 0 becomes 0 only when the matte is
      // written.
      if (merged[cell] > 0) coverage[cell] -= merged[cell];
    }
  }
  return oxelSuccess;
}

int koJXShapeMotionBlur::Draw(const Outlines& outlines, float* coverage) {
  // DrawShape takes the number of holes from the member, but Prepare may have settled on fewer,
  // such as none when the sizes are missing. The member is set to the prepared count for the call
  // and restored whether or not it succeeds.
  const int saved_holes = m_nInternalBorders;
  m_nInternalBorders = outlines.hole_count;
  const int result = DrawShape(outlines.outer_count, outlines.hole_sizes, const_cast<Point*>(outlines.outer.data()),
                               const_cast<Point*>(outlines.holes.data()), coverage);
  m_nInternalBorders = saved_holes;
  return result;
}

// ---- The still shape and the trail

int koJXShapeMotionBlur::StillShape(int channels, float* buffer) {
  Outlines outlines;
  if (!outlines.Prepare(m_nTypeOfBorder, m_pExternalBorder.get(), std::min(m_nExternalBorderPoints, outer_kept_),
                        m_pInternalBorders.get(), std::min(m_nInternalBorderPoints, holes_kept_),
                        m_pInternalBorderSizes.get(), m_nInternalBorders)) {
    return Fail(oxelErrOutOfMemory);
  }
  const int64_t cells = int64_t{std::max(m_nWidth, 0)} * std::max(m_nHeight, 0);
  // One channel is drawn in place. Four need a separate map, which is then spread over all of
  // them, alpha included.
  if (channels == 1) return Draw(outlines, buffer);
  AlignedBuffer<float> map(cells);
  if (!map) return Fail(oxelErrOutOfMemory);
  // DrawShape has already passed the error through Fail, so only the failure is handed on.
  if (Draw(outlines, map.data()) != oxelSuccess) return oxelFailure;
  Expand(map.span(), buffer, true);
  return oxelSuccess;
}

int koJXShapeMotionBlur::OutputData(int channels, float* buffer) { return StillShape(channels, buffer); }

// Needs m_nSteps of at least 1 and the matrices and translations of the steps already worked out,
// which CreateMonochromBlur sees to. `buffer` has one float a cell, and only cells of BlurRegion
// are written.
int koJXShapeMotionBlur::Trail(float* buffer) {
  const int n = m_nSteps;
  const int half = n / 2;
  const int width = m_nWidth, height = m_nHeight;
  const int64_t cells = int64_t{std::max(width, 0)} * std::max(height, 0);

  AlignedBuffer<float> segment_weights;
  // Without acceleration the array stays empty, and the walk then weighs every segment 1.
  if (IsAccelerated(m_fAcceleration)) {
    if (!segment_weights.Allocate(n)) return Fail(oxelErrOutOfMemory);
    CalculateAcceleratedWeights(segment_weights.data());
  }

  // The shape placed where the last step takes it.
  const CXNMatrix2<float>& last_matrix = m_pShapeStepMatrices[n - 1];
  const Point& last_move = m_pShapeStepTranslations[n - 1];
  const int outer_points = m_pExternalBorder ? std::clamp(m_nExternalBorderPoints, 0, outer_kept_) : 0;
  const int hole_points =
      m_pInternalBorders && m_pInternalBorderSizes ? std::clamp(m_nInternalBorderPoints, 0, holes_kept_) : 0;
  AlignedBuffer<Point> outer(outer_points), holes(hole_points);
  // n steps give n + 1 path points of two floats each: 3 steps need 8 floats.
  AlignedBuffer<float> coverage(cells), path(2 * int64_t{n} + 2);
  if (!outer || !holes || !coverage || !path) return Fail(oxelErrOutOfMemory);
  for (int i = 0; i < outer_points; ++i) outer[i] = last_matrix * m_pExternalBorder[i] + last_move;
  for (int i = 0; i < hole_points; ++i) holes[i] = last_matrix * m_pInternalBorders[i] + last_move;
  Outlines outlines;
  if (!outlines.Prepare(m_nTypeOfBorder, outer.data(), outer_points, holes.data(), hole_points,
                        m_pInternalBorderSizes.get(), m_nInternalBorders)) {
    return Fail(oxelErrOutOfMemory);
  }
  coverage.Fill(0);
  if (Draw(outlines, coverage.data()) != oxelSuccess) return oxelFailure;

  // The reach: the outline's box, and its corners under every step.
  Point low, high;
  CXNGeometry::CalculateBoundingBox(outlines.outer_count, outlines.outer.data(), low, high);
  // Four corners for the placed shape and four for each step. Corner c of step k is at 4 + 4k + c,
  // so corner 1 of step 2 is at 13.
  AlignedBuffer<Point> corners(4 * int64_t{n} + 4), hull(4 * int64_t{n} + 4);
  if (!corners || !hull) return Fail(oxelErrOutOfMemory);
  const Point box[4] = {low, Point(high[0], low[1]), high, Point(low[0], high[1])};
  for (int c = 0; c < 4; ++c) {
    corners[c] = box[c];
    for (int k = 0; k < n; ++k)
      corners[4 + 4 * int64_t{k} + c] = m_pShapeStepMatrices[k] * box[c] + m_pShapeStepTranslations[k];
  }
  int hull_count = 0;
  if (!CXNGeometry::BuildConvexHull(4 * n + 4, corners.data(), hull_count, hull.data())) {
    return Fail(oxelErrOutOfMemory);
  }
  // `low` and `high` are reused: from here they bound the whole sweep, no longer the placed
  // outline alone.
  CXNGeometry::CalculateBoundingBox(hull_count, hull.data(), low, high);
  int first_column, first_row, last_column, last_row;
  m_oShapeGrid.FindPointIndices(low, 1, first_column, first_row);
  m_oShapeGrid.FindPointIndices(high, 1, last_column, last_row);
  const koJXBbox2l region = BlurRegion();
  const koJXBbox2l reach =
      region & koJXBbox2l(first_column, first_row, last_column - first_column + 1, last_row - first_row + 1);

  // Within the region, what the trail cannot reach is 0.
  for (int64_t y = region.offset.y; y < region.EndY(); ++y) {
    // Cells inside `reach` are skipped because trail_band writes each of them. Cells outside the
    // region keep what the caller put there.
    for (int64_t x = region.offset.x; x < region.EndX(); ++x) {
      if (!reach.Contains(static_cast<int>(x), static_cast<int>(y))) buffer[y * width + x] = 0;
    }
  }
  const CellGrid grid{m_fPixelWidth, m_fPixelHeight};
  // This Picture has border mode 0 and no border colour, for which OutsideValues returns null,
  // meaning zeros: the part of a trail outside the picture adds no coverage.
  const BufferSource<1> source{coverage.data(), Picture{width, height}, nullptr};
  // Each pixel gathers along its own trail, so bands of rows run apart, each with its own path and entries.
  const auto trail_band = [&](const koJXBbox2l& band, float* points) -> RunStatus {
    // One list serves the whole band, since WalkPath empties it for each pixel. It must not be
    // shared between bands.
    EntryList entries;
    for (int y = band.offset.y; y < band.EndY(); ++y) {
      for (int x = band.offset.x; x < band.EndX(); ++x) {
        // The path starts from the cell's centre: column 3 with cells 1 wide gives 3.5.
        const float px = (static_cast<float>(x) + 0.5f) * m_fPixelWidth;
        const float py = (static_cast<float>(y) + 0.5f) * m_fPixelHeight;
        CalculateTrajectory(px, py, half, points);
        if (!WalkPath(grid, points, int64_t{n} + 1, segment_weights.span(), entries)) return {oxelErrOutOfMemory};
        const int64_t pixel = int64_t{y} * width + x;
        // Segments within one cell add no entry unless their squared length is above 0.001. A step
        // of 0.03 gives 0.0009, so a path made of such steps leaves the list empty, with no total
        // to divide by.
        if (entries.size() == 0) {
          // A pixel that does not move keeps its own coverage.
          buffer[pixel] = coverage[pixel];
          continue;
        }
        WeightsByReciprocal(entries.size(), entries.Total(), entries.Lengths(), entries.Weights());
        // Gathering reads `coverage` and writes `buffer`, so no pixel sees another's result and
        // the order of pixels does not matter.
        source.Gather(entries, pixel, buffer);
      }
    }
    return {};
  };
  // In parallel where nothing can see the order of the rows; else in one band, row after row.
  const RunSettings settings = GetRunSettings();
  RunStatus status;
  if (RunsInParallel(settings, {.region = reach}, {.parallel_unless_observed = true})) {
    status = WalkBands(settings, reach, [&](const koJXBbox2l& band) -> RunStatus {
      // Each parallel band has its own points; `path` serves only the single band below.
      AlignedBuffer<float> points(2 * int64_t{n} + 2);
      return points ? trail_band(band, points.data()) : RunStatus{oxelErrOutOfMemory};
    });
  } else {
    status = trail_band(reach, path.data());
  }
  // The bands only return their error code. Fail is called once, here, after they have finished.
  return status.error ? Fail(status.error) : oxelSuccess;
}

int koJXShapeMotionBlur::CreateMonochromBlur(float* buffer) {
  const ShapeMotion motion = MotionOf(*this);
  // Trail indexes step n - 1, so a count below 1 must not get past this point.
  if (!motion.Any() || m_nSteps < 1) return StillShape(1, buffer);
  if (InterpolateTransformSteps(motion.translation, motion.rotation, motion.scaling) != oxelSuccess) return oxelFailure;
  return Trail(buffer);
}

int koJXShapeMotionBlur::CreateColorBlur(float* buffer) {
  AlignedBuffer<float> map(int64_t{std::max(m_nWidth, 0)} * std::max(m_nHeight, 0));
  if (!map) return Fail(oxelErrOutOfMemory);
  // Trail leaves cells outside BlurRegion untouched, and Expand reads the whole map.
  map.Fill(0);
  if (CreateMonochromBlur(map.data()) != oxelSuccess) return oxelFailure;
  Expand(map.span(), buffer, false);
  return oxelSuccess;
}

int koJXShapeMotionBlur::CreateBlur(int channels, float* buffer) {
  // Type 2 drops the stored trajectory and draws nothing, so the buffer stays as DoEffect cleared
  // it. Any type other than 1 also leaves it so.
  if (m_nBlurType == 2) {
    m_pTrajectoryPoints.reset();
    m_pTrajectoryCounts.reset();
    return oxelSuccess;
  }
  if (m_nBlurType != 1) return oxelSuccess;
  // CreateMonochromBlur makes the same test, but a still shape on four channels has to be caught
  // here: StillShape puts the coverage in alpha too, while CreateColorBlur sets alpha to 0.
  if (!MotionOf(*this).Any() || m_nSteps < 1) return StillShape(channels, buffer);
  const int result = channels == 1 ? CreateMonochromBlur(buffer) : CreateColorBlur(buffer);
  // The steps are released whether the blur succeeded or not.
  ReleaseShapeSteps();
  return result;
}

void koJXShapeMotionBlur::OutputSegmentConstantColor(int first_column, int last_column, int row, float value,
                                                     int single_channel, float* buffer) const {
  if (row < 0 || row >= m_nHeight) return;
  // Both ends are inclusive and clipped to the row: columns -2 to 3 fill 0 to 3. A span wholly
  // outside ends with first above last and writes nothing.
  first_column = std::max(first_column, 0);
  last_column = std::min(last_column, m_nWidth - 1);
  const float shade = value * m_fTransparency;
  for (int64_t x = first_column; x <= last_column; ++x) {
    const int64_t pixel = int64_t{row} * m_nWidth + x;
    if (single_channel) {
      buffer[pixel] = shade;
    } else {
      std::fill_n(buffer + 4 * pixel, 4, shade);
    }
  }
}

// ---- The run

int koJXShapeMotionBlur::DoEffect() {
  const MatteWriter* writer = FindKernel(kWriters, OutputFormat());
  if (!writer) return Fail(oxelErrFormatNotSupported);
  if (VerifyCellSize() != oxelSuccess) return oxelFailure;
  if (m_nInternalBorders > kMostHoles) return oxelFailure;
  // WriteMatte writes m_nWidth by m_nHeight pixels into the output view, so the two sizes must
  // agree.
  if (koJXVector2l(m_nWidth, m_nHeight) != koJXVector2l(m_oOutputView.m_Width, m_oOutputView.m_Height)) {
    return Fail(oxelErrImageSizesDiffer);
  }
  AlignedBuffer<float> buffer(m_nWidth, m_nHeight, writer->channels);
  if (!buffer) return Fail(oxelErrOutOfMemory);
  // Some paths through CreateBlur write only part of the buffer or none of it, and all of it is
  // written out below.
  buffer.Fill(0);
  const int drawn =
      m_bShowOriginalShape ? StillShape(writer->channels, buffer.data()) : CreateBlur(writer->channels, buffer.data());
  // Drawing is finished before the fills are made, so a failure here returns before this method
  // has written any matte.
  if (drawn != oxelSuccess) return oxelFailure;
  // The matte covers the whole output, over the base's fills.
  if (processor::MakeHeldFills(*this) != oxelSuccess) return oxelFailure;
  writer->write(m_oOutputView, m_nWidth, m_nHeight, buffer.data());
  return oxelSuccess;
}
