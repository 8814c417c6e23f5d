// The exact area in which a convex polygon overlaps each pixel.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <type_traits>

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

  /// How many rows from the one that starts at `y` on the side crosses without reaching a vertex, along a stretch of
  /// constant x, so that it enters and leaves each at that x: none where it does not.
  int64_t RowsAlongConstantX(double y) const {
    if (index_ == last_) return 0;
    const Point &from = polygon_[index_], &to = polygon_[next_];
    // The side must also enter the first row at its edge, as it does every other.
    if (from.x != to.x || entry_.x != from.x || entry_.y != y) return 0;
    // The rows end at y + 1, y + 2 and so on, exactly, and the walk reaches the vertex at the first that is not below
    // its y.
    const double span = to.y - y;
    if (!(span > 1)) return 0;
    auto rows = static_cast<int64_t>(std::min(span, 0x1p52));
    while (rows > 0 && !(y + static_cast<double>(rows) < to.y)) --rows;
    return rows;
  }

  /// Moves the side's entry to `y`, which lies before the next vertex.
  void SkipTo(double y) { entry_ = CrossingAt(y); }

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

/// Stands for no visit of runs.
struct NoRuns {
  void operator()(int64_t, int64_t, std::span<const Point>) const {}
};

/// Cuts a convex polygon of up to `kCapacity` vertices into rows of pixels, passing each vertex once. `positive` is the
/// sign of its area. Calls `visit(y, piece)` for those from `first_row` to before `end_row`, in rising y. A piece has
/// x and y exchanged, which makes its area negative, so that cutting it again yields columns.
///
/// With `visit_run`, a run of `count` rows from `y` that both sides cross along a stretch of constant x, without a
/// vertex, goes to `visit_run(y, count, piece)` instead, with the piece of its first row: the pieces of the others are
/// that one moved by whole rows, and each has the same area to the bit.
template <int kCapacity, class Visit, class VisitRun = NoRuns>
void CutIntoRows(std::span<const Point> polygon, bool positive, int64_t first_row, int64_t end_row, const Visit& visit,
                 const VisitRun& visit_run = {}) {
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
    int64_t alike = 1;
    if constexpr (!std::is_same_v<VisitRun, NoRuns>) {
      if (!starts_at_tip) {
        alike = std::min({left.RowsAlongConstantX(edge), right.RowsAlongConstantX(edge), end_row - row});
      }
    }
    edge += 1;
    // The piece runs down the left side and up the right one, so it grows both ways from the middle.
    Point piece[RowCapacity(kCapacity)];
    Point* begin = piece + std::size(piece) / 2;
    Point* end = begin;
    left.WalkTo(edge, /*omit_entry=*/false, /*omit_end=*/false, [&](Point point) { *--begin = {point.y, point.x}; });
    right.WalkTo(edge, starts_at_tip, ends_at_tip, [&](Point point) { *end++ = {point.y, point.x}; });
    if (alike > 1) {
      visit_run(row, alike, std::span<const Point>(begin, end));
      row += alike - 1;
      edge += static_cast<double>(alike - 1);
      left.SkipTo(edge);
      right.SkipTo(edge);
      continue;
    }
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

/// The same, in the same order, but a run of `count` pixels of a row from x that the polygon covers alike, as it does
/// the pixels inside it, goes to `visit_run(x, count, y, area)`, each with the area that `visit` would have had.
template <class Visit, class VisitRun>
void ForEachCoveredRun(const Polygon& polygon, bool positive, const koJXBbox2l& box, const Visit& visit,
                       const VisitRun& visit_run) {
  constexpr int kCapacity = Polygon::kCapacity;
  CutIntoRows<kCapacity>(polygon, positive, box.offset.y, box.EndY(), [&](int64_t y, std::span<const Point> row) {
    const auto measure = [&](int64_t x, std::span<const Point> piece) {
      if (const double area = std::abs(SignedArea(piece)); area > 0) visit(x, y, area);
    };
    const auto measure_run = [&](int64_t x, int64_t count, std::span<const Point> piece) {
      if (const double area = std::abs(SignedArea(piece)); area > 0) visit_run(x, count, y, area);
    };
    CutIntoRows<RowCapacity(kCapacity)>(row, false, box.offset.x, box.EndX(), measure, measure_run);
  });
}

}  // namespace kojx::transform
