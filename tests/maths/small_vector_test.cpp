/*
 * Checks small fixed-size vectors, matrices, affine transforms and vectors sized at run time
 * against results worked out by hand. Matrices are indexed by row, then column, and act on column
 * vectors, so translations sit in the last column. The Apply overloads carry points through
 * homogeneous matrices, while later tests use TransformPoints. Several tests reuse one transform
 * object, which also shows that each setter replaces the previous transform instead of adding to
 * it.
 */
#include <gtest/gtest.h>

#include "jx/maths/affine_transform.h"
#include "jx/maths/small_matrix.h"
#include "jx/maths/vector.h"

namespace jxtest {
namespace {

using V2 = CXNVector2<float>;
using V3 = CXNVector3<float>;

TEST(SmallVector, ArithmeticIsByComponent) {
  V3 sum = V3(1, 2, 3) + V3(0.5f, -2, 4) * 2.0f;
  EXPECT_EQ(sum, V3(2, -2, 11));
  sum += V3(1, 1, 1);
  EXPECT_EQ(sum, V3(3, -1, 12));
  EXPECT_EQ(V3(3, -1, 12) - V3(3, -1, 12), V3());
  EXPECT_EQ(xnCutVector3To2(sum), V2(3, -1));

  V2 filled;
  filled.Fill(4, 5);
  EXPECT_EQ(filled, V2(4, 5));
  const float three[] = {7, 8, 9};
  sum.Fill(three);
  EXPECT_EQ(sum, V3(7, 8, 9));
  sum.SetToConstant(-1);
  EXPECT_EQ(sum, V3(-1, -1, -1));
  sum.SetToZero();
  EXPECT_EQ(sum, V3());
}

TEST(SmallVector, IsAlmostZeroWithinTheTolerance) {
  // The tolerance itself still counts as almost zero.
  EXPECT_TRUE(V3(1e-6f, -1e-6f, 0).IsAlmostZero(1e-6f));
  EXPECT_FALSE(V3(0, 2e-6f, 0).IsAlmostZero(1e-6f));
  // NaN fails every ordered comparison, so a check written as "no component exceeds the tolerance"
  // would wrongly accept it.
  EXPECT_FALSE(V2(0, NAN).IsAlmostZero(1e-6f));
}

TEST(SmallVector, ArraysCopyAndAppend) {
  const V2 first[] = {{1, 1}, {2, 2}};
  const V2 more[] = {{3, 3}};
  V2 all[3];
  xnCopyVectorArray(2, first, all);
  // Returns the new total, 2 + 1; the destination must have room for it.
  EXPECT_EQ(xnAppendVectorArray(2, all, 1, more), 3);
  EXPECT_EQ(all[1], V2(2, 2));
  EXPECT_EQ(all[2], V2(3, 3));
  // A negative count is taken as 0, so nothing is added and the total is 0.
  EXPECT_EQ(xnAppendVectorArray(-4, all, 0, more), 0);
}

TEST(SmallMatrix, ProductsApplyTheRightOperandFirst) {
  CXNMatrix2<float> shear, scale;
  shear.Unit()(0, 1) = 2;  // x' = x + 2y
  // The other entries are not set here, so the expected result relies on a new matrix being zero.
  scale(0, 0) = 3;
  scale(1, 1) = 5;
  const V2 point(1, 1);
  EXPECT_EQ((scale * shear) * point, scale * (shear * point));
  // The shear takes (1, 1) to (3, 1) and the scale takes that to (9, 5); the other order would
  // give (13, 5).
  EXPECT_EQ((scale * shear) * point, V2(9, 5));

  CXNMatrix4<float> homogeneous;
  homogeneous.Unit()(2, 3) = 7;
  CXNVector<float, 4> column;
  homogeneous.Column(3, column);
  EXPECT_EQ(column, (CXNVector<float, 4>(0, 0, 7, 1)));
  const CXNMatrix3<float> block = xnMatrix4To3(homogeneous);
  // Keeping the upper left block drops the translation of 7, which leaves the unit matrix.
  EXPECT_EQ(block, CXNMatrix3<float>().Unit());
  EXPECT_EQ(xnMatrix3To2(block), CXNMatrix2<float>().Unit());
}

// Maps a point by a homogeneous matrix of the plane.
V2 Apply(const CXNMatrix3<float>& matrix, V2 point) {
  // The third coordinate of 1 lets the translation column act. It is cut off without a division,
  // which suits affine matrices, whose last row leaves it at 1.
  const V3 mapped = matrix * V3(point[0], point[1], 1);
  return xnCutVector3To2(mapped);
}

V3 Apply(const CXNMatrix4<float>& matrix, V3 point) {
  const CXNVector<float, 4> mapped = matrix * CXNVector<float, 4>(point[0], point[1], point[2], 1);
  return {mapped[0], mapped[1], mapped[2]};
}

TEST(AffineTransform, PlaneTransformsActAboutTheirCentre) {
  CXNAffine2DTransform<float> transform;
  EXPECT_EQ(transform.GetMatrix(), CXNMatrix3<float>().Unit());

  transform.SetRotation(90, V2(10, 20));  // Degrees; x turns towards y.
  // Relative to the centre, (1, 0) turns to (0, 1), which gives (10, 21).
  EXPECT_EQ(Apply(transform.GetMatrix(), V2(11, 20)), V2(10, 21));
  EXPECT_EQ(Apply(transform.GetMatrix(), V2(10, 20)), V2(10, 20));
  transform.SetRotation(-270, V2(0, 0));
  EXPECT_EQ(Apply(transform.GetMatrix(), V2(1, 0)), V2(0, 1));
  transform.SetRotation(30, V2(0, 0));
  EXPECT_FLOAT_EQ(transform.GetMatrix()(0, 1), -0.5f);
  EXPECT_FLOAT_EQ(transform.GetMatrix()(1, 0), 0.5f);

  transform.SetScaling(V2(2, 0.5f), V2(4, 4));  // Replaces the rotation.
  // The offset (1, 2) from the centre becomes (2, 1), which gives (6, 5).
  EXPECT_EQ(Apply(transform.GetMatrix(), V2(5, 6)), V2(6, 5));

  transform.SetShear(2, 3);
  // Both sums use the original point: 1 + 2 * 1 and 1 + 3 * 1. Shearing y by the new x would give
  // 10.
  EXPECT_EQ(Apply(transform.GetMatrix(), V2(1, 1)), V2(3, 4));
}

TEST(AffineTransform, OrderXyzTurnsAboutXFirst) {
  CXNAffine3DTransform<float> transform;
  EXPECT_EQ(transform.GetMatrix(), CXNMatrix4<float>().Unit());

  // About x by 90 takes y to z; then about z by 90 leaves z alone. In the other order y would first go to -x.
  transform.SetRotation(90, 0, 90, XN_ROTATIONS_XYZ, V3(0, 0, 0));
  EXPECT_EQ(Apply(transform.GetMatrix(), V3(0, 1, 0)), V3(0, 0, 1));
  transform.SetRotation(90, 0, 90, XN_ROTATIONS_ZYX, V3(0, 0, 0));
  EXPECT_EQ(Apply(transform.GetMatrix(), V3(0, 1, 0)), V3(-1, 0, 0));
  // About y, z turns towards x.
  transform.SetRotation(0, 90, 0, XN_ROTATIONS_XYZ, V3(1, 1, 1));
  EXPECT_EQ(Apply(transform.GetMatrix(), V3(1, 1, 2)), V3(2, 1, 1));

  transform.SetScaling(V3(2, 3, 4), V3(1, 1, 1));
  EXPECT_EQ(Apply(transform.GetMatrix(), V3(2, 2, 2)), V3(3, 4, 5));
  transform.SetShearXY(2, 3);
  // The shear mixes x and y as in the plane and leaves z at 5.
  EXPECT_EQ(Apply(transform.GetMatrix(), V3(1, 1, 5)), V3(3, 4, 5));
}

TEST(SmallVector, LengthsCrossProductsAndVectorsOfAnySize) {
  V3 v(3, 4, 12);
  EXPECT_EQ(v.Length(), 13);
  EXPECT_EQ(xnDist(V3(1, 1, 1), V3(4, 5, 13)), 13);
  // Normalizes a copy, so v still holds (3, 4, 12) for Negate below.
  EXPECT_EQ(V3(v).Normalize(), V3(3.0f / 13, 4.0f / 13, 12.0f / 13));
  // A zero vector has no length to divide by and stays zero instead of turning into NaN.
  EXPECT_EQ(V3().Normalize(), V3());
  EXPECT_EQ(v.Negate(), V3(-3, -4, -12));
  EXPECT_EQ(xnCross(V3(1, 0, 0), V3(0, 1, 0)), V3(0, 0, 1));
  EXPECT_EQ(xnCross(V3(2, 3, 4), V3(5, 6, 7)), V3(-3, 6, -3));

  // A negative size makes an empty vector.
  CXNVectorN<float> n(12), m(-1);
  EXPECT_EQ(n.GetSize(), 12);
  EXPECT_EQ(m.GetSize(), 0);
  n[11] = 2;
  // Assignment resizes m from 0 to 12 and copies the elements; writing m[0] afterwards must leave
  // n alone.
  m = n;
  m[0] = 1;
  EXPECT_EQ(n[0], 0);
  EXPECT_EQ(m[11], 2);
}

TEST(SmallVector, TranslationsTransformsAndTheFrameMatchingMatrix) {
  CXNAffine3DTransform<float> transform;
  transform.SetTranslation(V3(1, 2, 3));
  V3 points[2] = {V3(0, 0, 0), V3(1, 1, 1)};
  // Source and destination are the same array, so this also checks transforming in place.
  transform.TransformPoints(2, points, points);
  EXPECT_EQ(points[0], V3(1, 2, 3));
  EXPECT_EQ(points[1], V3(2, 3, 4));

  // A quarter turn about z through (1, 0, 0), then a move by (0, 0, 5).
  transform.SetTR(V3(0, 0, 5), 0, 0, 90, XN_ROTATIONS_XYZ, V3(1, 0, 0));
  V3 image;
  transform.TransformPoints(1, points + 1, &image);  // (2, 3, 4)
  // From (1, 0, 0) the offset (1, 3, 4) turns to (-3, 1, 4); adding back the centre and the move
  // gives (-2, 1, 9).
  EXPECT_EQ(image, V3(-2, 1, 9));

  const V3 from[3] = {V3(0, 2, 0), V3(-1, 0, 0), V3(0, 0, 3)};
  const V3 to[3] = {V3(1, 0, 0), V3(0, 1, 0), V3(0, 0, 1)};
  CXNMatrix4<float> matrix;
  // Takes an origin and three edge vectors for each frame. The matrix is used below, so a failure
  // ends the test.
  ASSERT_EQ(xnFindAffineTransform(V3(1, 1, 1), from, V3(), to, matrix), 1);
  transform.SetTransform(matrix);
  // Each end is the origin (1, 1, 1) plus one edge of the first frame, so it must land on the
  // matching unit axis.
  const V3 ends[3] = {V3(1, 3, 1), V3(0, 1, 1), V3(1, 1, 4)};
  V3 axes[3];
  transform.TransformPoints(3, ends, axes);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(axes[k], to[k]) << k;
  const V3 flat[3] = {V3(1, 0, 0), V3(2, 0, 0), V3(0, 0, 1)};
  // The first two edges are parallel and span no volume, so no matrix exists. The call returns 0
  // and resets the earlier result to the unit matrix.
  EXPECT_EQ(xnFindAffineTransform(V3(), flat, V3(), to, matrix), 0);
  EXPECT_EQ(matrix, CXNMatrix4<float>().Unit());
}

}  // namespace
}  // namespace jxtest
