// The exact area in which a convex polygon overlaps each pixel.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>

#include "jx/base/geometry.h"
#include "transform/geometry/polygon.h"

namespace kojx::transform {

/// The indices of the vertices at which the two sides of a polygon start and end.
struct SideEnds {
  explicit SideEnds(std::span<const Point> polygon) {
    for (int i = 1; i < std::ssize(polygon); ++i) {
      const double x = polygon[i].x, y = polygon[i].y;
      const double low = polygon[low_left].y, high = polygon[high_left].y;
      if (y < low) {
        low_left = low_right = i;
      } else if (y == low) {
        if (x < polygon[low_left].x) low_left = i;
        if (x > polygon[low_right].x) low_right = i;
      }
      if (y > high) {
        high_left = high_right = i;
      } else if (y == high) {
        if (x < polygon[high_left].x) high_left = i;
        if (x > polygon[high_right].x) high_right = i;
      }
    }
  }

  int low_left = 0, low_right = 0, high_left = 0, high_right = 0;
};

/// Walks one side of a polygon, from its least y to its greatest.
class SideWalk {
 public:
  /// The side runs from vertex `first` to vertex `last`, by a `step` of 1 or -1 that wraps around.
  SideWalk(std::span<const Point> polygon, int first, int last, int step)
      : polygon_(polygon), last_(last), step_(step), index_(first), next_(After(first)) {}

  /// Skips what lies before the first row, which starts at `y`. Returns whether nothing did.
  bool StartAt(double y) {
    const int first = index_;
    while (ReachesVertexBy(y)) Step();
    const bool crosses = index_ != last_ && polygon_[index_].y < y;
    entry_ = crosses ? CrossingAt(y) : polygon_[index_];
    return index_ == first && !crosses;
  }

  /// Hands `add` the side's points from where it enters the current row to where it ends or leaves at `y`.
  template <class Add>
  void WalkTo(double y, bool omit_entry, bool omit_end, const Add& add) {
    if (!omit_entry) add(entry_);
    while (ReachesVertexBy(y)) {
      Step();
      if (index_ != last_ || !omit_end) add(polygon_[index_]);
    }
    if (index_ != last_) add(entry_ = CrossingAt(y));
  }

 private:
  int After(int index) const {
    const int size = static_cast<int>(polygon_.size());
    index += step_;
    return index < 0 ? size - 1 : index == size ? 0 : index;
  }
  bool ReachesVertexBy(double y) const { return index_ != last_ && polygon_[next_].y <= y; }
  void Step() {
    index_ = next_;
    next_ = After(next_);
  }
  Point CrossingAt(double y) const {
    const Point &from = polygon_[index_], &to = polygon_[next_];
    return {from.x + (y - from.y) * (to.x - from.x) / (to.y - from.y), y};
  }

  std::span<const Point> polygon_;
  int last_;
  int step_;
  int index_;  ///< Of the last vertex that has been passed.
  int next_;
  Point entry_ = {};
};

/// The most vertices that one row can hold of a polygon with `vertices`, even if that is not convex.
constexpr int RowCapacity(int vertices) { return 2 * (vertices + 1); }

/// Cuts a convex polygon of up to `kCapacity` vertices into rows of pixels, passing each vertex once. `positive` is the
/// sign of its area. Calls `visit(y, piece)` for those from `first_row` to before `end_row`, in rising y. A piece has
/// x and y exchanged, which makes its area negative, so that cutting it again yields columns.
template <int kCapacity, class Visit>
void CutIntoRows(std::span<const Point> polygon, bool positive, int64_t first_row, int64_t end_row,
                 const Visit& visit) {
  if (polygon.size() < 3) return;
  const SideEnds ends(polygon);
  const double low = polygon[ends.low_left].y, high = polygon[ends.high_left].y;
  if (!(low < high)) return;

  int64_t row = std::max<int64_t>(first_row, FloorSaturate<int>(low + 0.5));
  double edge = static_cast<double>(row) - 0.5;
  SideWalk left(polygon, ends.low_left, ends.high_left, positive ? -1 : 1);
  SideWalk right(polygon, ends.low_right, ends.high_right, positive ? 1 : -1);
  left.StartAt(edge);
  // A vertex that the sides share is taken from the left one.
  bool starts_at_tip = right.StartAt(edge) && ends.low_left == ends.low_right;
  const bool ends_at_tip = ends.high_left == ends.high_right;
  for (; row < end_row && edge < high; ++row, starts_at_tip = false) {
    edge += 1;
    // The piece runs down the left side and up the right one, so it grows both ways from the middle.
    Point piece[RowCapacity(kCapacity)];
    Point* begin = piece + std::size(piece) / 2;
    Point* end = begin;
    left.WalkTo(edge, /*omit_entry=*/false, /*omit_end=*/false, [&](Point point) { *--begin = {point.y, point.x}; });
    right.WalkTo(edge, starts_at_tip, ends_at_tip, [&](Point point) { *end++ = {point.y, point.x}; });
    visit(row, std::span<const Point>(begin, end));
  }
}

/// Calls `visit(x, y, area)` for each pixel in `box` that `polygon` overlaps, row by row.
template <class Visit>
void ForEachCoveredPixel(const Polygon& polygon, bool positive, const koJXBbox2l& box, const Visit& visit) {
  constexpr int kCapacity = Polygon::kCapacity;
  CutIntoRows<kCapacity>(polygon, positive, box.offset.y, box.EndY(), [&](int64_t y, std::span<const Point> row) {
    const auto measure = [&](int64_t x, std::span<const Point> piece) {
      if (const double area = std::abs(SignedArea(piece)); area > 0) visit(x, y, area);
    };
    CutIntoRows<RowCapacity(kCapacity)>(row, false, box.offset.x, box.EndX(), measure);
  });
}

}  // namespace kojx::transform
