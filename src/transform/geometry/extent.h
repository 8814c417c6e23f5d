// Rectangles with real edges.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

#include "jx/base/geometry.h"
#include "transform/geometry/position.h"

namespace kojx::transform {

struct Extent {
  double min_x;
  double max_x;
  double min_y;
  double max_y;

  /// What Include starts from.
  static Extent Empty() {
    constexpr double kLargest = std::numeric_limits<double>::max();
    return {kLargest, -kLargest, kLargest, -kLargest};
  }
  /// From the centre of the first pixel of `box` to the centre of its last.
  static Extent OfCenters(const koJXBbox2l& box) {
    return {static_cast<double>(box.offset.x), static_cast<double>(box.EndX() - 1), static_cast<double>(box.offset.y),
            static_cast<double>(box.EndY() - 1)};
  }

  void Include(Point point) {
    *this = {std::min(min_x, point.x), std::max(max_x, point.x), std::min(min_y, point.y), std::max(max_y, point.y)};
  }
  Extent Grown(double before, double after) const {
    return {min_x - before, max_x + after, min_y - before, max_y + after};
  }
  Extent Grown(double margin) const { return Grown(margin, margin); }

  std::array<Point, 4> Corners() const { return {{{min_x, min_y}, {max_x, min_y}, {max_x, max_y}, {min_x, max_y}}}; }

  /// The pixels of `limit` from the floors of the low edges to the ceilings of the high ones.
  koJXBbox2l PixelsWithin(const koJXBbox2l& limit) const {
    const int left = std::max(FloorSaturate<int>(min_x), limit.offset.x);
    const int top = std::max(FloorSaturate<int>(min_y), limit.offset.y);
    const int64_t end_x = std::min(CeilSaturate<int>(max_x) + int64_t{1}, limit.EndX());
    const int64_t end_y = std::min(CeilSaturate<int>(max_y) + int64_t{1}, limit.EndY());
    if (end_x <= left || end_y <= top) return {};
    return {left, top, static_cast<int>(end_x - left), static_cast<int>(end_y - top)};
  }
};

}  // namespace kojx::transform
