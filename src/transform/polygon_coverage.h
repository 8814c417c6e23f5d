// The exact area in which a convex polygon overlaps each pixel.
#pragma once

#include <cmath>
#include <cstdint>

#include "jx/base/geometry.h"
#include "transform/polygon.h"

namespace kojx::transform {

/// Cuts a convex polygon into rows of pixels, in rising y, passing each of its vertices once.
class RowCutter {
 public:
  /// `positive` is the sign of the polygon's area. Only the rows from `first_row` to before `end_row` are wanted.
  RowCutter(const Polygon& polygon, bool positive, int64_t first_row, int64_t end_row);

  bool Done() const { return row_ >= end_row_; }
  /// The row that Cut returns next.
  int64_t Row() const { return row_; }
  /// The part of the polygon in that row, with x and y exchanged, which makes its area negative.
  Polygon Cut();

 private:
  /// One side of the polygon, from its least y to its greatest.
  struct Chain {
    Polygon points;
    int index = 0;         ///< Of the last point at or before the current row.
    bool crosses = false;  ///< Whether the side enters the current row between two of its points.
    double entry = 0;      ///< The x at which it does.

    void Trace(const Polygon& polygon, int from, int to, int step);
    void SkipTo(double y);
    double CrossingAt(double y) const;
    /// Adds the side's points from `low` to `high`, but for the ends that it is told to leave out.
    void Advance(double low, double high, bool omit_start, bool omit_end, Polygon& piece);
  };

  Chain left_;
  Chain right_;
  bool shared_start_ = false;
  bool shared_end_ = false;
  int64_t row_ = 0;
  int64_t end_row_ = 0;
};

/// Calls `visit(x, y, area)` for each pixel in `box` that `polygon` overlaps, row by row.
template <class Visit>
void ForEachCoveredPixel(const Polygon& polygon, bool positive, const koJXBbox2l& box, const Visit& visit) {
  for (RowCutter rows(polygon, positive, box.offset.y, box.EndY()); !rows.Done();) {
    const int64_t y = rows.Row();
    for (RowCutter columns(rows.Cut(), false, box.offset.x, box.EndX()); !columns.Done();) {
      const int64_t x = columns.Row();
      const Polygon piece = columns.Cut();
      const double area = std::abs(SignedArea(piece));
      if (area > 0) visit(x, y, area);
    }
  }
}

}  // namespace kojx::transform
