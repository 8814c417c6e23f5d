/*
 * Tests single-precision matrix routines whose arrays start at a chosen index, often 1. Storage
 * comes from paired allocate and free calls that take the same bounds, or from convert_matrix,
 * which lays row pointers over an ordinary array. A solve runs in two steps on shared data: ludcmp
 * factors the matrix in place and lubksb reads it with indx, while svdcmp leaves a, w and v for
 * svbksb.
 */
#include "jx/maths/float_decompositions.h"

#include <gtest/gtest.h>

#include <string>

#include "jx/maths/unit_offset.h"

namespace jxtest {
namespace {

TEST(UnitOffset, VectorsAndMatricesStartAtTheirFirstIndex) {
  float* v = nrvector(1, 3);
  ASSERT_NE(v, nullptr);
  v[1] = 1, v[2] = 2, v[3] = 3;
  EXPECT_EQ(&v[3] - &v[1], 2);
  free_vector(v, 1, 3);
  double* d = dvector(-2, 2);
  d[-2] = d[2] = 5;
  free_dvector(d, -2, 2);

  float** m = matrix(1, 2, 1, 3);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m[2] - m[1], 3);  // rows in one block, in order
  m[1][1] = 7, m[2][3] = 8;
  free_matrix(m, 1, 2, 1, 3);

  float array[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
  // Element [i][j] of the view is array[(i - 1) * 3 + j - 1], so [2][3] is array[5]. Freeing the
  // view must leave the array itself readable, as the last check shows.
  float** view = convert_matrix(array, 1, 3, 1, 3);
  EXPECT_EQ(&view[2][3], &array[5]);
  free_convert_matrix(view, 1, 3, 1, 3);
  EXPECT_EQ(array[5], 5);

  float*** t = f3tensor(1, 2, 1, 3, 0, 1);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(&t[2][1][0] - &t[1][1][0], 6);
  EXPECT_EQ(&t[1][2][0] - &t[1][1][0], 2);
  free_f3tensor(t, 1, 2, 1, 3, 0, 1);
}

TEST(FloatDecompositions, TrackMatrixInvInvertsAnAffineMatrix) {
  float a[9] = {2, 0, 1, 0, 4, -2, 0, 0, 1}, y[9] = {};
  trackMatrixInv(a, y, 3);
  const float expected[9] = {0.5f, 0, -0.5f, 0, 0.25f, 0.5f, 0, 0, 1};
  for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(y[i], expected[i]) << i;
  float shift[9] = {1, 0, 0, 0, 1, 0.5f, 0, 0, 1}, back[9] = {};
  trackMatrixInv(shift, back, 3);
  EXPECT_EQ(back[5], -0.5f);
  EXPECT_EQ(back[4], 1.0f);
}

TEST(FloatDecompositions, LudcmpPivotsOnTheLastOfEqualMerits) {
  float data[4] = {1, 2, 1, 2};  // equal rows: a zero pivot, taken as 1.0e-20
  float** a = convert_matrix(data, 1, 2, 1, 2);
  int indx[3];
  float d = 0;
  // One row swap turns d to -1, and elimination then leaves 2 - 1 * 2 = 0 as the second pivot.
  ludcmp(a, 2, indx, &d);
  EXPECT_EQ(indx[1], 2);
  EXPECT_EQ(d, -1.0f);
  EXPECT_EQ(a[2][2], 1.0e-20f);
  free_convert_matrix(a, 1, 2, 1, 2);

  float zero_row[4] = {1, 2, 0, 0};
  float** singular = convert_matrix(zero_row, 1, 2, 1, 2);
  testing::internal::CaptureStderr();
  // Despite the last words of the message, the call returns and the test goes on.
  ludcmp(singular, 2, indx, &d);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Numerical Recipes run-time error...\nSingular matrix in routine ludcmp\n...now exiting to system...\n");
  free_convert_matrix(singular, 1, 2, 1, 2);

  float system[4] = {4, 1, 2, 3};  // solve 4x + y = 9, 2x + 3y = 13
  float** lu = convert_matrix(system, 1, 2, 1, 2);
  ludcmp(lu, 2, indx, &d);
  // b counts from 1 like the matrix, so b[0] is padding; lubksb overwrites the right side with the
  // solution.
  float b[3] = {0, 9, 13};
  lubksb(lu, 2, indx, b);
  EXPECT_FLOAT_EQ(b[1], 1.4f);
  EXPECT_FLOAT_EQ(b[2], 3.4f);
  free_convert_matrix(lu, 1, 2, 1, 2);
}

TEST(FloatDecompositions, SvdcmpLeavesNonNegativeValuesUnsorted) {
  float** a = matrix(1, 3, 1, 3);
  float** v = matrix(1, 3, 1, 3);
  float* w = nrvector(1, 3);
  const float input[3][3] = {{3, 0, 0}, {0, -5, 0}, {0, 0, 1}};
  for (int i = 1; i <= 3; ++i) {
    for (int j = 1; j <= 3; ++j) a[i][j] = input[i - 1][j - 1];
  }
  svdcmp(a, 3, 3, w, v);
  EXPECT_FLOAT_EQ(w[1], 3);
  EXPECT_FLOAT_EQ(w[2], 5);
  EXPECT_FLOAT_EQ(w[3], 1);
  for (int i = 1; i <= 3; ++i) {
    for (int j = 1; j <= 3; ++j) {
      float sum = 0;
      // svdcmp has replaced a by U, and v holds V rather than its transpose, hence v[j][k]. The
      // input -5 comes out as w[2] = 5, its sign moved into the factors.
      for (int k = 1; k <= 3; ++k) sum += a[i][k] * w[k] * v[j][k];
      EXPECT_NEAR(sum, input[i - 1][j - 1], 1e-6) << i << j;
    }
  }
  float b[4] = {0, 6, -10, 1}, x[4] = {};
  svbksb(a, w, v, 3, 3, b, x);
  EXPECT_NEAR(x[1], 2, 1e-6);
  EXPECT_NEAR(x[2], 2, 1e-6);
  w[3] = 0;  // a zero singular value leaves its component out
  svbksb(a, w, v, 3, 3, b, x);
  EXPECT_EQ(x[3], 0);
  free_vector(w, 1, 3);
  free_matrix(v, 1, 3, 1, 3);
  free_matrix(a, 1, 3, 1, 3);
}

TEST(FloatDecompositions, PythagNeitherOverflowsNorUnderflows) {
  EXPECT_EQ(pythag(3, 4), 5);
  EXPECT_EQ(pythag(0, 0), 0);
  // Squaring 1e20 would give 1e40, past the float maximum of about 3.4e38, and squaring 1e-30
  // would give 0.
  EXPECT_FLOAT_EQ(pythag(1e20f, 1e20f), 1.4142135e20f);
  EXPECT_FLOAT_EQ(pythag(-1e-30f, 0), 1e-30f);
}

}  // namespace
}  // namespace jxtest
