/*
 * Clips polygons held as separate x, y and z arrays against planes and compares the vertices,
 * areas or counts that remain. The Clip helper sizes the output arrays, calls the library and
 * writes the result back into its argument, so a test reads the clipped polygon from the variable
 * it passed in.
 */
#include "jx/maths/polygon_clip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace jxtest {
namespace {

struct Polygon {
  std::vector<double> x, y, z;

  double Area() const { return Get3DPolygonArea(x.size(), x.data(), y.data(), z.data()); }
  bool operator==(const Polygon&) const = default;
};

// Replaces the polygon by what is left of it, clipping into arrays of exactly the documented size.
template <unsigned kPlanes>
unsigned Clip(Polygon& polygon, const double (&planes)[kPlanes][4]) {
  // A convex polygon gains at most one vertex per plane, hence the size.
  const std::vector<double> room(polygon.x.size() + kPlanes);
  Polygon out{room, room, room};
  unsigned count = 0;
  const unsigned result = Clip3DPolygon(polygon.x.size(), polygon.x.data(), polygon.y.data(), polygon.z.data(), kPlanes,
                                        planes, count, out.x.data(), out.y.data(), out.z.data());
  for (auto* axis : {&out.x, &out.y, &out.z}) axis->resize(count);
  polygon = out;
  return result;
}

const Polygon kSquare{{0, 1, 1, 0}, {0, 0, 1, 1}, {0, 0, 0, 0}};

TEST(PolygonClip, KeepsThePositiveSide) {
  const struct {
    // Keeps points where ax + by + cz + d is positive. Corners at -0.0005 count as inside and stay
    // unmoved, while a polygon lying in the plane is removed whole.
    double plane[1][4];
    unsigned result;
    Polygon expected;
  } cases[] = {
      {{{1, 0, 0, -0.5}}, 1, {{0.5, 1, 1, 0.5}, {0, 0, 1, 1}, {0, 0, 0, 0}}},
      {{{1, 0, 0, 0.5}}, 0, kSquare},
      {{{1, 0, 0, -0.0005}}, 0, kSquare},
      {{{1, 1, 0, -1.0005}}, 1, {{1, 1, 0}, {0, 1, 1}, {0, 0, 0}}},
      {{{1, 0, 0, -2}}, 1, {}},
      {{{0, 0, 1, 0}}, 1, {}},
  };
  for (const auto& c : cases) {
    Polygon polygon = kSquare;
    EXPECT_EQ(Clip(polygon, c.plane), c.result);
    EXPECT_EQ(polygon, c.expected);
  }
}

TEST(PolygonClip, TakesPolygonsOfAnySize) {
  Polygon disc;
  for (int i = 0; i < 100; ++i) {
    // The half step keeps vertices off both clipping planes, and 0.6 and 0.8 tilt a unit circle
    // without stretching it.
    const double angle = (i + 0.5) * std::numbers::pi / 50;
    disc.x.push_back(0.6 * std::cos(angle));
    disc.y.push_back(std::sin(angle));
    disc.z.push_back(0.8 * std::cos(angle));
  }
  const double area = 50 * std::sin(std::numbers::pi / 50);
  EXPECT_NEAR(disc.Area(), area, 1e-12);
  EXPECT_EQ(Clip(disc, {{1, 0, 0, 0}, {0, 1, 0, 0}}), 1u);
  EXPECT_NEAR(disc.Area(), area / 4, 1e-12);
}

TEST(PolygonClip, ANonConvexPolygonStaysWithinTheArrays) {
  // Four kept teeth and eight crossings would make 12 points, but the arrays hold 8 + 1 = 9.
  Polygon saw{{0, 1, 2, 3, 4, 5, 6, 7}, {1, -1, 1, -1, 1, -1, 1, -1}, std::vector<double>(8)};
  EXPECT_EQ(Clip(saw, {{0, 1, 0, 0}}), 1u);
  EXPECT_EQ(saw.x.size(), 9u);
}

}  // namespace
}  // namespace jxtest
