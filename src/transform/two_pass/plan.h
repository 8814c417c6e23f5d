// The geometry of a two-pass run.
//
// The first pass resamples each line of the input along its length, to the positions of the output's lines. The second
// resamples across those, into the output. Either image may have its axes exchanged; in the working frame that results,
// the first pass always runs along y and the second along x, moving `shear` pixels in y for each in x.
#pragma once

#include <optional>
#include <span>

#include "jx/image/image_view.h"
#include "jx/transform/transform_base.h"
#include "transform/geometry/extent.h"
#include "transform/geometry/polygon.h"
#include "transform/two_pass/line/line_layout.h"
#include "transform/two_pass/request.h"

namespace kojx::transform::two_pass {

/// A pixel, or the way from one pixel to another.
struct Spot {
  int64_t x = 0;
  int64_t y = 0;
};

/// A rectangle of pixels.
struct Box {
  Range x;
  Range y;

  static Box Of(const koJXBbox2l& box, const koJXVector2l& shift = {}) {
    return {Range{box.offset.x, box.EndX() - 1}.MovedBy(shift.x), Range{box.offset.y, box.EndY() - 1}.MovedBy(shift.y)};
  }
  bool IsEmpty() const { return x.IsEmpty() || y.IsEmpty(); }
};

/// From the frame of an image to the working frame, or back.
template <class Pair>
constexpr Pair Exchanged(const Pair& pair, bool exchange) {
  return exchange ? Pair{pair.y, pair.x} : pair;
}

/// How the passes lie over the images.
struct PassOrder {
  bool exchange_input = false;
  bool exchange_output = false;
  int shear = 0;

  /// The four ways to exchange axes, in the order in which they are tried.
  static constexpr int kVariants = 4;
  static constexpr PassOrder OfVariant(int variant, int shear) {
    return {(variant & 1) != 0, (variant & 2) != 0, shear};
  }

  /// A row of a matrix that maps output to input, with its first two entries in the order of the working frame.
  constexpr std::array<double, 3> WorkingRow(const double* matrix, int row) const {
    const double* entries = matrix + 3 * (row < 2 && exchange_input ? 1 - row : row);
    return {entries[exchange_output], entries[!exchange_output], entries[2]};
  }
};

/// The part of the input that a rectangle of the output shows: a polygon for each side of a projection.
class VisibleInput {
 public:
  VisibleInput(koJXTransformBase& transform, const Extent& output, const Extent& input);

  std::span<const Point> Vertices() const { return {vertices_.begin(), vertices_.end()}; }
  /// How many of them belong to the first polygon.
  unsigned FirstCount() const { return first_count_; }

 private:
  Polygon vertices_;
  unsigned first_count_ = 0;
};

/// What the passes read and write, in the working frame.
struct Plan {
  PassOrder order;
  /// Its columns are the lines of the first pass.
  Box input;
  /// The part of `input` whose alpha plane need not be read.
  Box opaque;
  Box output;
  /// The rows that the intermediate buffer holds of the first line. Each further line's are `shear` higher.
  Range intermediate_rows;
  /// Output pixel (x, y) lies on line y - shear * x.
  Range second_pass_lines;

  /// The positions x within `box` that a line of the second pass has.
  Range PositionsOn(int64_t line, const Box& box) const;
  /// The intermediate rows that a line of the first pass must fill.
  Range RowsOf(int64_t line) const;
};

/// The state of the transform that a plan depends on.
struct PlanInput {
  PassOrder order;
  /// The pixels that may be read, and those that are opaque, both moved by the input offset.
  Box readable;
  Box opaque;
  /// How far the filters reach, in input pixels.
  double reach;
};

/// Empty if the passes would need coordinates beyond 32 bits.
std::optional<Plan> MakePlan(koJXTransformBase& transform, const PlanInput& input, const Request& request);

}  // namespace kojx::transform::two_pass
