/*
 * Tests plane and space geometry together with the grid that turns a polygon into area fractions
 * per cell. Bezier tests go through Flatten, which sizes the polyline by the estimate and then
 * fills it; the results are compared with known nodes or with points computed on the curve. Grid
 * tests go mainly through Cover, which sets up a grid at the origin and returns the cells as a
 * Map. Expected values are small enough to work out by hand, and points that are not finite are
 * mixed in to pin down how they are treated.
 */
#include "jx/maths/geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "jx/maths/grid.h"

namespace jxtest {
namespace {

using Point = CXNVector2<float>;

// Runs the two calls in the order a caller needs: the estimate gives the room, then the
// approximation fills it. The estimate must equal the final node count, since the vector is
// returned without being cut down. Starting nodes at -1 shows up a call that leaves it unset.
std::vector<Point> Flatten(const std::vector<Point>& outline, int closed, float tolerance) {
  const int estimate =
      CXNGeometry::EstimateBezierPolylineApproxNodesNb(outline.size(), outline.data(), closed, tolerance);
  std::vector<Point> polyline(estimate);
  int nodes = -1;
  const int answer = CXNGeometry::BezierPolylineApproximation(outline.size(), outline.data(), tolerance, estimate,
                                                              closed, nodes, polyline.data());
  EXPECT_EQ(answer, nodes);
  EXPECT_EQ(nodes, estimate);
  return polyline;
}

// The distance from a point to the nearest edge of a closed polyline.
double DistanceToPolyline(const std::vector<Point>& polyline, double x, double y) {
  double best = INFINITY;
  for (size_t i = 0; i < polyline.size(); ++i) {
    const Point& a = polyline[i];
    // The remainder wraps the last node round to the first, which adds the closing edge.
    const Point& b = polyline[(i + 1) % polyline.size()];
    const double dx = b[0] - a[0], dy = b[1] - a[1];
    // t is the position along the edge of the point's projection, held to the edge by the clamp.
    // For the edge (0, 0) to (2, 0) and the point (3, 1), t is 6 / 4 = 1.5, cut to 1, and the
    // distance is hypot(1, 1).
    const double t = std::clamp(((x - a[0]) * dx + (y - a[1]) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    best = std::min(best, std::hypot(x - a[0] - t * dx, y - a[1] - t * dy));
  }
  return best;
}

TEST(Geometry, BezierOutlinesStayWithinTheTolerance) {
  // Two cubics that make a rounded loop: anchors 0 and 3, the second cubic ending at point 0.
  const std::vector<Point> loop = {{0, 0}, {0, 40}, {60, 40}, {60, 0}, {60, -40}, {0, -40}};
  const std::vector<Point> polyline = Flatten(loop, 1, 0.5f);
  ASSERT_GT(polyline.size(), 8u);
  EXPECT_EQ(polyline[0], loop[0]);
  EXPECT_NE(polyline.back(), loop[0]);  // A closed polyline does not repeat its first node.
  // The step 1 / 64 is exact in binary, so t reaches 1 without rounding and both ends are sampled.
  // x and y evaluate the first cubic; its terms with a zero coordinate are left out. At t = 0.5
  // the point is (30, 30).
  for (double t = 0; t <= 1; t += 1.0 / 64) {
    const double u = 1 - t;
    const double x = 3 * u * t * t * 60 + t * t * t * 60, y = 3 * u * u * t * 40 + 3 * u * t * t * 40;
    EXPECT_LE(DistanceToPolyline(polyline, x, y), 0.5) << t;
  }
}

TEST(Geometry, PointsAfterTheLastCubicAreJoinedStraight) {
  // A cubic uses its anchor and the next three points, the last of which is the next anchor. Eight
  // points thus give cubics 0 to 3 and 3 to 6, and point 7 is left as a plain corner. Two points
  // make no cubic, and an empty outline gives an empty polyline.
  const struct {
    std::vector<Point> outline;
    int closed;
    std::vector<Point> polyline;
  } cases[] = {
      // Flat cubics add no node between their anchors.
      {{{0, 0}, {1, 0}, {2, 0}, {3, 0}}, 1, {{0, 0}, {3, 0}}},
      {{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 5}}, 1, {{0, 0}, {3, 0}, {3, 5}}},
      {{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {3, 2}, {3, 3}, {2, 5}}, 1, {{0, 0}, {3, 0}, {3, 3}, {2, 5}}},
      {{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {3, 2}, {3, 3}}, 0, {{0, 0}, {3, 0}, {3, 3}}},
      {{{0, 0}, {4, 4}}, 1, {{0, 0}, {4, 4}}},
      {{}, 1, {}},
  };
  for (const auto& test : cases) EXPECT_EQ(Flatten(test.outline, test.closed, 0.5f), test.polyline);

  // Too little room: as many nodes as fit.
  const std::vector<Point> outline = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 5}};
  // The whole polyline has three nodes, (0, 0), (3, 0) and (3, 5), so room for two drops the last.
  Point room[2];
  int nodes = 0;
  EXPECT_EQ(CXNGeometry::BezierPolylineApproximation(5, outline.data(), 0.5f, 2, 1, nodes, room), 2);
  EXPECT_EQ(room[1], Point(3, 0));
}

TEST(Geometry, BoundingBoxAndConvexHullSkipPointsThatAreNotFinite) {
  // The point with a NaN is passed over whole: its y of 9 must not raise the maximum above 4.
  const std::vector<Point> points = {{1, 1}, {4, 0}, {2, 2}, {NAN, 9}, {4, 4}, {0, 4}, {2, 4}, {4, 0}, {1, 1}};
  Point minimum, maximum;
  EXPECT_EQ(CXNGeometry::CalculateBoundingBox(points.size(), points.data(), minimum, maximum), 1);
  EXPECT_EQ(minimum, Point(0, 0));
  EXPECT_EQ(maximum, Point(4, 4));

  // The hull can have as many corners as there are points, so the buffer takes that size and is
  // cut to the reported count afterwards. The corners come out starting from the smallest x.
  std::vector<Point> hull(points.size());
  int corners = 0;
  EXPECT_EQ(CXNGeometry::BuildConvexHull(points.size(), points.data(), corners, hull.data()), 1);
  hull.resize(corners);
  // (2, 2) lies inside, (2, 4) on an edge, and the duplicates count once.
  EXPECT_EQ(hull, (std::vector<Point>{{0, 4}, {1, 1}, {4, 0}, {4, 4}}));

  const Point line[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}};
  Point ends[4];
  CXNGeometry::BuildConvexHull(4, line, corners, ends);
  EXPECT_EQ(corners, 2);
  // With no points the call answers 0 but still resets the outputs, replacing the (4, 4) left from
  // before.
  EXPECT_EQ(CXNGeometry::CalculateBoundingBox(0, line, minimum, maximum), 0);
  EXPECT_EQ(maximum, Point());
}

// ---- The grid

struct Map {
  int columns, rows;
  // Row by row: the cell at column c and row r is at r * columns + c.
  std::vector<float> cells;
  float At(int column, int row) const { return cells[row * columns + column]; }
};

Map Cover(const std::vector<Point>& polygon, int columns = 6, int rows = 5, float width = 1, float height = 1) {
  CXNGrid<float> grid;
  grid.SetGridPixelSizes(columns, rows, width, height);
  // The filler -9 lies outside the range 0 to 1, so a cell the grid failed to write would stand
  // out. With 1 for inside and 0 for outside, a cell's value is its covered fraction.
  Map map{columns, rows, std::vector<float>(columns * rows, -9)};
  EXPECT_EQ(grid.SetGridPartitionByPolygon(polygon.size(), polygon.data(), map.cells.data(), 1, 0), 1);
  return map;
}

TEST(Grid, CoverageIsTheAreaFractionOfEachCell) {
  // A square from (0.5, 0.5) to (2.5, 2), either way round.
  for (const std::vector<Point>& square : {std::vector<Point>{{0.5f, 0.5f}, {2.5f, 0.5f}, {2.5f, 2}, {0.5f, 2}},
                                           std::vector<Point>{{0.5f, 2}, {2.5f, 2}, {2.5f, 0.5f}, {0.5f, 0.5f}}}) {
    const Map map = Cover(square);
    // Cell (0, 0) is covered from 0.5 to 1 both ways, 0.5 * 0.5 = 0.25. Cell (1, 0) is covered
    // over its full width but half its height. Row 2 begins at y = 2, where the square ends, and
    // gets 0.
    EXPECT_FLOAT_EQ(map.At(0, 0), 0.25f);
    EXPECT_FLOAT_EQ(map.At(1, 0), 0.5f);
    EXPECT_FLOAT_EQ(map.At(2, 0), 0.25f);
    EXPECT_FLOAT_EQ(map.At(0, 1), 0.5f);
    EXPECT_FLOAT_EQ(map.At(1, 1), 1);
    EXPECT_FLOAT_EQ(map.At(3, 1), 0);
    EXPECT_FLOAT_EQ(map.At(1, 2), 0);
  }
  // A triangle cutting cell (0, 0) along its diagonal; cells of 2 by 3 units.
  const Map triangle = Cover({{0, 0}, {2, 0}, {0, 3}}, 2, 2, 2, 3);
  EXPECT_FLOAT_EQ(triangle.At(0, 0), 0.5f);
  EXPECT_FLOAT_EQ(triangle.At(1, 0), 0);
  EXPECT_FLOAT_EQ(triangle.At(0, 1), 0);
}

TEST(Grid, PolygonsBeyondTheGridAndDegenerateOnes) {
  // Overhanging on the left and the top: the cells inside are covered, and nothing is written outside the map.
  const Map overhang = Cover({{-10, -10}, {1.5f, -10}, {1.5f, 100}, {-10, 100}});
  EXPECT_FLOAT_EQ(overhang.At(0, 4), 1);
  EXPECT_FLOAT_EQ(overhang.At(1, 0), 0.5f);
  EXPECT_FLOAT_EQ(overhang.At(2, 2), 0);

  // A bow tie crosses itself: each lobe has its own sign, and a cell that holds both cancels.
  EXPECT_FLOAT_EQ(Cover({{0, 0}, {2, 2}, {2, 0}, {0, 2}}, 2, 2).At(0, 0), 0.5f);
  EXPECT_FLOAT_EQ(Cover({{0, 0}, {1, 1}, {1, 0}, {0, 1}}, 1, 1).At(0, 0), 0);
  // Twice round the same square: capped at 1.
  EXPECT_FLOAT_EQ(Cover({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}, {1, 0}, {1, 1}, {0, 1}}).At(0, 0), 1);

  for (const std::vector<Point>& none :
       {std::vector<Point>{{0, 0}, {3, 3}}, std::vector<Point>{{0, 0}, {3, 0}, {NAN, 3}}}) {
    // Neither polygon encloses an area, yet the call still succeeds and sets the 6 * 5 = 30 cells
    // to the outside value.
    const Map map = Cover(none);
    EXPECT_EQ(map.cells, std::vector<float>(30, 0));
  }
}

TEST(Grid, InsideAndOutsideValuesAndTheCellBox) {
  CXNGrid<float> grid;
  grid.SetGridPixelSizes(4, 4, 2, 2);
  // Cells are 2 by 2, so cell (0, 1) is covered by a quarter: 2 + 0.25 * (10 - 2) = 4. The box has
  // inclusive ends and is cut to the grid: y runs to 20, but the last row is 3.
  const Point polygon[] = {{1, 3}, {5, 3}, {5, 20}, {1, 20}};
  std::vector<float> cells(16);
  int first_column, last_column, first_row, last_row;
  grid.SetGridPartitionByPolygon(4, polygon, cells.data(), 10, 2, first_column, last_column, first_row, last_row);
  EXPECT_EQ(cells[2 * 4 + 1], 10);
  EXPECT_EQ(cells[1 * 4 + 1], 6);  // Half of a cell: halfway from 2 to 10.
  EXPECT_EQ(cells[1 * 4 + 0], 4);
  EXPECT_EQ(cells[0], 2);
  EXPECT_EQ(first_column, 0);
  EXPECT_EQ(last_column, 2);
  EXPECT_EQ(first_row, 1);
  EXPECT_EQ(last_row, 3);

  const Point beside[] = {{20, 0}, {30, 0}, {30, 5}};
  grid.SetGridPartitionByPolygon(3, beside, cells.data(), 1, 0, first_column, last_column, first_row, last_row);
  // An empty box is reported as first beyond last, so a loop over its columns runs zero times.
  EXPECT_GT(first_column, last_column);
}

TEST(Grid, FindPointIndicesRoundsDownAndSaturates) {
  CXNGrid<float> grid;
  grid.SetGridPixelSizes(4, 3, 2, 0.5f);
  // Rounding goes towards minus infinity: -0.1 / 2 gives column -1, not 0. The far edge is
  // outside, as 8 / 2 = 4 is one past the last column. Clamping changes the indices but not the
  // answer, and a NaN coordinate gives index 0 and outside.
  const struct {
    Point point;
    int clamp, column, row, inside;
  } cases[] = {
      {{3.9f, 1.2f}, 0, 1, 2, 1}, {{-0.1f, 0}, 0, -1, 0, 0}, {{-0.1f, 0}, 1, 0, 0, 0},
      {{8, 1.5f}, 0, 4, 3, 0},    {{8, 1.5f}, 1, 3, 2, 0},   {{1e30f, -1e30f}, 0, INT32_MAX, INT32_MIN, 0},
      {{NAN, 1}, 0, 0, 2, 0},
  };
  for (const auto& test : cases) {
    int column = -7, row = -7;
    EXPECT_EQ(grid.FindPointIndices(test.point, test.clamp, column, row), test.inside);
    EXPECT_EQ(column, test.column);
    EXPECT_EQ(row, test.row);
  }
}

TEST(Geometry, LinesInSpaceMeetOrPassAtTheirNearestPoints) {
  using V3 = CXNVector3<float>;
  V3 meeting;
  // The arguments are a point and a direction for one line, then the same for the other;
  // directions need not have length 1. Here (0, 0, 0) + 1 * (2, 2, 0) equals (4, 0, 0) + 2 * (-1,
  // 1, 0).
  EXPECT_EQ(CXNGeometry::LineLineIntersection(V3(0, 0, 0), V3(2, 2, 0), V3(4, 0, 0), V3(-1, 1, 0), meeting), 1);
  EXPECT_EQ(meeting, V3(2, 2, 0));
  // Lines that pass each other 2 apart in z meet halfway.
  EXPECT_EQ(CXNGeometry::LineLineIntersection(V3(0, 0, 0), V3(1, 0, 0), V3(3, -1, 2), V3(0, 1, 0), meeting), 1);
  EXPECT_EQ(meeting, V3(3, 0, 1));
  // Parallel lines give 0, and the output is then the first line's point.
  EXPECT_EQ(CXNGeometry::LineLineIntersection(V3(1, 2, 3), V3(1, 1, 0), V3(0, 5, 0), V3(-2, -2, 0), meeting), 0);
  EXPECT_EQ(meeting, V3(1, 2, 3));
}

TEST(Geometry, AGridBuiltFromItsCornersCoversFromTheLowerOne) {
  // Rows come before columns here, unlike in SetGridPixelSizes: 2 rows of 4 columns make cells of
  // 1 by 1. The square then fills columns 1 and 2 of both rows, and 0.5 in the results is the
  // inside value, not half coverage.
  const CXNGrid<float> grid({-2, -1}, {2, 1}, 2, 4);
  const CXNVector2<float> square[] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  float cells[8];
  ASSERT_EQ(grid.SetGridPartitionByPolygon(4, square, cells, 0.5f, 0), 1);
  const float expected[8] = {0, 0.5f, 0.5f, 0, 0, 0.5f, 0.5f, 0};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(cells[i], expected[i]) << i;
}

}  // namespace
}  // namespace jxtest
