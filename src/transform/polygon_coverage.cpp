/*
 * Splits a convex polygon into a left and a right chain of vertices, both running from its least y
 * to its greatest, and moves along them one row at a time. Each cut joins the stretches of both
 * chains within the row into a closed piece. The chains remember where they left the last row, so
 * cuts go strictly upwards and cannot be repeated. Cutting a piece again, with x and y exchanged,
 * yields single pixels.
 */
#include "transform/polygon_coverage.h"

#include <algorithm>
#include <utility>

#include "jx/base/rounding.h"

namespace kojx::transform {
namespace {

/// The indices of the vertices at which the two sides start and end.
struct Corners {
  int low_left = 0;
  int low_right = 0;
  int high_left = 0;
  int high_right = 0;
};

Corners FindCorners(const Polygon& polygon) {
  Corners corners;
  for (int i = 1; i < polygon.size(); ++i) {
    const auto [x, y] = polygon[i];
    // Copied before the updates below, which may move low_left and high_left while the right
    // corners still have to be compared with the old extremes. The corners of a side differ only
    // if the polygon has a level edge there.
    const double low = polygon[corners.low_left].y;
    const double high = polygon[corners.high_left].y;
    if (y < low || (y == low && x < polygon[corners.low_left].x)) corners.low_left = i;
    if (y < low || (y == low && x > polygon[corners.low_right].x)) corners.low_right = i;
    if (y > high || (y == high && x < polygon[corners.high_left].x)) corners.high_left = i;
    if (y > high || (y == high && x > polygon[corners.high_right].x)) corners.high_right = i;
  }
  return corners;
}

}  // namespace

void RowCutter::Chain::Trace(const Polygon& polygon, int from, int to, int step) {
  for (int i = from; i != to;) {
    points.Add(polygon[i]);
    i += step;
    if (i < 0) i = polygon.size() - 1;
    if (i == polygon.size()) i = 0;
  }
  points.Add(polygon[to]);
}

void RowCutter::Chain::SkipTo(double y) {
  const int last = points.size() - 1;
  while (index < last && points[index + 1].y <= y) ++index;
  // A vertex exactly at `y` is no crossing: Advance then adds the vertex itself as the start of
  // the row.
  crosses = index < last && points[index].y < y;
  if (crosses) entry = CrossingAt(y);
}

double RowCutter::Chain::CrossingAt(double y) const {
  const Point& from = points[index];
  const Point& to = points[index + 1];
  // An upright edge returns its x unrounded. The callers ensure from.y <= y < to.y, so the divisor
  // is not zero.
  return to.x == from.x ? from.x : from.x + (y - from.y) * (to.x - from.x) / (to.y - from.y);
}

void RowCutter::Chain::Advance(double low, double high, bool omit_start, bool omit_end, Polygon& piece) {
  const int last = points.size() - 1;
  const auto add_point = [&] {
    const bool omitted = (omit_start && index == 0) || (omit_end && index == last);
    if (!omitted) piece.Add({points[index].y, points[index].x});
  };

  if (crosses) {
    piece.Add({low, entry});
  } else {
    add_point();
  }
  // A vertex on the upper border still belongs to this row. The crossing added below then repeats
  // it, which adds no area, and the next row starts from there.
  while (index < last && points[index + 1].y <= high) {
    ++index;
    add_point();
  }
  crosses = index < last;
  if (crosses) {
    entry = CrossingAt(high);
    piece.Add({high, entry});
  }
}

RowCutter::RowCutter(const Polygon& polygon, bool positive, int64_t first_row, int64_t end_row) {
  if (polygon.size() < 3) return;
  const Corners corners = FindCorners(polygon);
  const double low = polygon[corners.low_left].y;
  const double high = polygon[corners.high_left].y;
  // Too few vertices or no height leave row_ and end_row_ at 0, so Done holds from the start.
  if (!(low < high)) return;

  // Row r reaches from r - 0.5 to r + 0.5. A polygon from y = 2.5 to 4.6 has the rows 3 to 5:
  // floor(3.0) is 3, and ceil(5.1) is the end, 6.
  row_ = std::max<int64_t>(first_row, FloorSaturate<int>(low + 0.5));
  end_row_ = std::min<int64_t>(end_row, CeilSaturate<int>(high + 0.5));
  shared_start_ = corners.low_left == corners.low_right;
  shared_end_ = corners.high_left == corners.high_right;

  // With a positive area the vertices go up the right side and down the left, so the left chain is
  // traced backwards.
  const int step = positive ? -1 : 1;
  left_.Trace(polygon, corners.low_left, corners.high_left, step);
  right_.Trace(polygon, corners.low_right, corners.high_right, -step);
  left_.SkipTo(static_cast<double>(row_) - 0.5);
  right_.SkipTo(static_cast<double>(row_) - 0.5);
}

Polygon RowCutter::Cut() {
  const double low = static_cast<double>(row_++) - 0.5;
  Polygon piece;
  left_.Advance(low, low + 1, false, false, piece);
  // Down the left side and then up the right gives one outline. A vertex that both chains share is
  // left out of the right one.
  std::ranges::reverse(piece);
  right_.Advance(low, low + 1, shared_start_, shared_end_, piece);
  return piece;
}

}  // namespace kojx::transform
