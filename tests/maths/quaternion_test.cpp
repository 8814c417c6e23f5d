/*
 * Checks rotation interpolation, normalization and the choice between equivalent Euler angles,
 * with all angles in degrees. Angles go in and come out as loose x, y, z values, which the tests
 * gather in a struct and compare within 1e-5. Different triples can describe one rotation, so the
 * expected values also pin down which triple is returned.
 */
#include "jx/maths/quaternion.h"

#include <gtest/gtest.h>

namespace jxtest {
namespace {

struct Angles {
  double x, y, z;
};

void ExpectNear(const Angles& actual, const Angles& expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-5);
  EXPECT_NEAR(actual.y, expected.y, 1e-5);
  EXPECT_NEAR(actual.z, expected.z, 1e-5);
}

TEST(Quaternion, InterpolatesLinearlyIntoTheNormalForm) {
  // Expected z lies above -90 and up to 90: (10, 20, 120) becomes (10 - 180, 180 - 20, 120 - 180).
  // With y at 90 just x - z matters, so 30 and 10 become 10 and -10, sharing the difference
  // evenly; at -90 it is the sum.
  const struct {
    double t;
    Angles from, to, expected;
  } cases[] = {
      {0.5, {0, 0, 0}, {90, 0, 0}, {45, 0, 0}},  {0.5, {170, 0, 0}, {-170, 0, 0}, {180, 0, 0}},
      {0.25, {0, 0, 0}, {0, 0, 80}, {0, 0, 20}}, {0.3, {1, 2, 3}, {361, 2, 3}, {1, 2, 3}},
      {0, {10, 20, 120}, {}, {-170, 160, -60}},  {0, {10, 95, 30}, {}, {10, 95, 30}},
      {0, {0, 0, -90}, {}, {180, 180, 90}},      {0, {30, 90, 10}, {}, {10, 90, -10}},
      {0, {30, -90, 10}, {}, {20, -90, 20}},
  };
  for (const auto& [t, from, to, expected] : cases) {
    Angles out;
    koJXQuaternionInterpolateRotationsLinear(t, from.x, from.y, from.z, to.x, to.y, to.z, out.x, out.y, out.z);
    ExpectNear(out, expected);
  }
}

// About one axis the curve is the plain Bezier curve of the angles.
TEST(Quaternion, CubicFollowsItsControlPoints) {
  Angles out;
  // Control points 10, (20 + 40) / 2, (30 + 10) / 2, 40.
  koJXQuaternionInterpolateRotationsCubic(0.25, 0, 0, 0, 10, 0, 0, 40, 0, 0, 50, 0, 0, out.x, out.y, out.z);
  // Bezier weights at 1/4 are 27, 27, 9 and 1 over 64.
  ExpectNear(out, {(27 * 10 + 27 * 30 + 9 * 20 + 40) / 64.0, 0, 0});

  // Control points 10, 20 + (40 - 20) / 4, 30 + (10 - 30) * 2 / 5, 40.
  koJXQuaternionInterpolateRotationsNonUniformCubic(2.5, 0, 0, 0, 0, 0, 10, 0, 1, 0, 40, 0, 4, 0, 50, 0, 6, out.x,
                                                    out.y, out.z);
  ExpectNear(out, {0, (10 + 3 * 25 + 3 * 22 + 40) / 8.0, 0});

  // Both middle keys have time 1, so the span has no length to divide by; the first of them is
  // returned.
  koJXQuaternionInterpolateRotationsNonUniformCubic(9, 0, 0, 0, 0, 1, 2, 3, 1, 4, 5, 6, 1, 0, 0, 0, 2, out.x, out.y,
                                                    out.z);
  ExpectNear(out, {1, 2, 3});
}

TEST(Quaternion, Normalizes) {
  // A zero quaternion has no direction and becomes the identity.
  EXPECT_EQ((koJXQuaternion{0, 0, 0, 0}.Normalize().w), 1);
  EXPECT_DOUBLE_EQ((koJXQuaternion{0, 3, 0, 4}.Normalize().z), 0.8);
}

TEST(Quaternion, FindsTheClosestEquivalentAngles) {
  Angles out;
  koJXFindClosestEulerAngles(350, 0, 0, 0, 0, 0, out.x, out.y, out.z);
  ExpectNear(out, {-10, 0, 0});
  // The answer is (10 + 180, 180 - 170, 20 + 180), not reduced to within 180, because it must lie
  // near the reference.
  koJXFindClosestEulerAngles(10, 170, 20, 190, 10, 200, out.x, out.y, out.z);
  ExpectNear(out, {190, 10, 200});
}

}  // namespace
}  // namespace jxtest
