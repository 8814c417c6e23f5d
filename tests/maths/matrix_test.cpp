/*
 * Tests the double-precision matrix class, its singular value and eigenvalue decompositions and
 * what is built on them: inverse, rank, norms, separability, least squares and surface fitting.
 * Rows writes a matrix out by hand and Noise makes a repeatable pseudorandom one. Most checks
 * multiply factors back together and compare with the input, relying on a matrix equality that
 * allows a small absolute error, which the Arithmetic test pins down. Comparisons between single
 * entries with EXPECT_EQ have no such allowance. The last tests cover arrays indexed from 1 and
 * the 4 by 4 transforms.
 */
#include "jx/maths/matrix.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <numbers>
#include <vector>

#include "jx/maths/matrix_3d.h"
#include "jx/maths/random.h"
#include "support/failing_allocation.h"
#include "support/processor_time.h"

namespace jxtest {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kNotANumber = std::numeric_limits<double>::quiet_NaN();

// The width is read from the first row, so there must be one and the other rows must be as long.
// The pointers lead into the braced lists, which live until the end of the full expression that
// calls Rows.
oxelMatrix Rows(std::initializer_list<std::initializer_list<double>> rows) {
  std::vector<const double*> pointers;
  for (const auto& row : rows) pointers.push_back(row.begin());
  return oxelMatrix(pointers.data(), std::ssize(rows), std::ssize(*rows.begin()));
}

oxelMatrix Identity(long size) {
  oxelMatrix identity(size, size);
  identity.SetToIdentity();
  return identity;
}

// The same sizes and seed give the same matrix again, which the eigenvector test relies on to
// build a symmetric one from two calls. Entries are drawn row by row: i / cols is the row and i %
// cols the column.
oxelMatrix Noise(long rows, long cols, unsigned seed) {
  CXNRandom<double> random;
  random.SetUniform(-5, 5);
  random.SetXorshift32Seed(seed);
  oxelMatrix noise(rows, cols);
  for (long i = 0; i < rows * cols; ++i) noise(i / cols, i % cols) = random.GetNumber();
  return noise;
}

TEST(Matrix, MapsFlatArraysInEveryLayout) {
  const std::array<double, 6> flat = {1, 2, 3, 4, 5, 6};
  // Three switches say how the flat array is read. With {1, 0, 1}, filling by columns gives {1, 3,
  // 5}, {2, 4, 6}, and reversing the columns gives {5, 3, 1}, {6, 4, 2}. The case with 7s shows
  // that a nonzero value other than 1 also switches an option on.
  const struct {
    int by_columns, rows_reversed, columns_reversed;
    oxelMatrix expected;
  } cases[] = {
      {0, 0, 0, Rows({{1, 2, 3}, {4, 5, 6}})}, {0, 1, 0, Rows({{4, 5, 6}, {1, 2, 3}})},
      {0, 0, 1, Rows({{3, 2, 1}, {6, 5, 4}})}, {1, 0, 0, Rows({{1, 3, 5}, {2, 4, 6}})},
      {1, 0, 1, Rows({{5, 3, 1}, {6, 4, 2}})}, {7, 7, 7, Rows({{6, 4, 2}, {5, 3, 1}})},
  };
  for (const auto& c : cases) {
    const auto format = oxelMatrixStoringFormat(c.by_columns);
    const auto row_order = oxelMatrixRowOrder(c.rows_reversed);
    const auto column_order = oxelMatrixColumnOrder(c.columns_reversed);
    // This constructor takes the number of columns before the number of rows, the reverse of
    // oxelMatrix(rows, cols). StoreElems with the same switches must undo it and give back the
    // flat array.
    EXPECT_EQ(oxelMatrix(flat.data(), 3, 2, format, row_order, column_order), c.expected);
    std::array<double, 6> stored{};
    c.expected.StoreElems(stored.data(), format, row_order, column_order);
    EXPECT_EQ(stored, flat);
  }
  // With the switches left out, the array is read by rows with the last row first, as in the
  // second case.
  EXPECT_EQ(oxelMatrix(flat.data(), 3, 2), cases[1].expected);
}

TEST(Matrix, ImpossibleSizesGiveTheEmptyMatrix) {
  const oxelMatrix a(2, 3);
  // 65536 * 65536 is 2^32, which becomes 0 in 32 bits, and 2^32 + 1 becomes 1, so a size check
  // made after narrowing would miss them. The three operations fail on mismatched shapes and yield
  // the same empty matrix instead of throwing.
  for (const oxelMatrix& empty : {oxelMatrix(0, 5), oxelMatrix(3, -1), oxelMatrix(65536, 65536),
                                  oxelMatrix((1L << 32) + 1, 1), a * a, a + a.Transpose(), a - oxelMatrix(2, 2)}) {
    EXPECT_TRUE(empty.IsNotValid());
    EXPECT_EQ(empty.GetNumRows() + empty.GetNumCols(), 0);
    EXPECT_TRUE(empty.IsSymmetric());
    // With no singular values the largest is minus infinity, while the Frobenius norm is a sum
    // over nothing, 0.
    EXPECT_EQ(empty.Norm(OXEL_MATRIX_NORM_TWO), -kInfinity);
    EXPECT_EQ(empty.Norm(OXEL_MATRIX_NORM_FROBENIUS), 0);
  }
}

TEST(Matrix, Arithmetic) {
  const oxelMatrix a = Rows({{1, 2, 3}, {4, 5, 6}});
  EXPECT_EQ(a * a.Transpose(), Rows({{14, 32}, {32, 77}}));
  EXPECT_EQ(a + a * 2 - a / 2, a * 2.5);
  // The quotient 5 / 3 rounds to 1.6666666666666667. The value one step lower is what 5 * (1.0 /
  // 3) gives, so the operator has to multiply by the reciprocal to pass.
  EXPECT_EQ((a / 3)(1, 1), 1.6666666666666665);
  EXPECT_EQ(a.Mean(), 3.5);
  EXPECT_EQ(a.Trace(), 6);
  EXPECT_EQ(a.InnerProduct(a), 91);
  EXPECT_NEAR(a.CorrelationCoefficient(a * -2), -1, 1e-15);
  // Matrices of different sizes have no correlation, and the answer is NaN.
  EXPECT_TRUE(std::isnan(a.CorrelationCoefficient(oxelMatrix(1, 1))));
  EXPECT_DOUBLE_EQ(oxelMatrix::Pythagoras(3e200, -4e200), 5e200);

  // Matrix equality lets entries differ by 5e-10 but not by 1e-9, and a NaN differs even from
  // itself. The comparisons of whole matrices in the other tests have this slack, so errors below
  // it go unnoticed there.
  EXPECT_EQ(Rows({{0}}), Rows({{5e-10}}));
  EXPECT_NE(Rows({{0}}), Rows({{1e-9}}));
  EXPECT_NE(Rows({{kNotANumber}}), Rows({{kNotANumber}}));
}

TEST(Matrix, MultipliesInPlaceAndKeepsItsOwnEpsilon) {
  for (const long size : {3, 4}) {
    const oxelMatrix a = Noise(size, size, 1);
    const oxelMatrix b = Noise(size, size, 2);
    oxelMatrix m;
    // The epsilon belongs to the object, not to its contents: it must outlast the assignments and
    // products below, so that 0.5 still counts as very small for m. A copy made by the constructor
    // starts without it and says no.
    m.SetEpsilon(1);
    EXPECT_EQ((m = a).PreMultiply(b), b * a);
    EXPECT_EQ((m = a).PostMultiply(b), a * b);
    // The argument is the matrix being changed, so the product must not read entries it has
    // already overwritten.
    EXPECT_EQ((m = a).PreMultiply(m), a * a);
    EXPECT_TRUE(m.IsVerySmall(0.5));
    EXPECT_FALSE(oxelMatrix(m).IsVerySmall(0.5));
  }
}

// Short of memory, a decomposition fails: nothing is thrown at the host.
TEST(Matrix, SVDShortOfMemoryFails) {
  const oxelMatrix a = Noise(5, 4, 3);
  // Walks through the allocations of the decomposition, making a later one fail on each pass,
  // until a pass ends with no failure. The inner block ends the failing allocator's life before
  // the check below, whose products need memory of their own.
  for (int index = 0, ran_short = true; ran_short; ++index) {
    oxelMatrix u, s, v;
    oxelStatus result = oxelFailure;
    {
      const FailingAllocation allocation(index);
      EXPECT_NO_THROW(result = a.ThinSVD(u, s, v)) << "allocation " << index;
      ran_short = allocation.HasFailed();
    }
    // A pass may succeed even though an allocation failed, but then the factors must be right.
    if (result == oxelSuccess) {
      EXPECT_EQ(u * s * v.Transpose(), a) << "allocation " << index;
    }
  }
}

TEST(Matrix, SVDReproducesEveryShapeAndRank) {
  std::vector<oxelMatrix> matrices = {oxelMatrix(3, 2), Rows({{0, 1, 0}, {0, 2, 1}, {0, 0, 3}}),
                                      Rows({{1, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 2, 1}, {0, 0, 0, 3}})};
  for (long rows = 1; rows <= 6; ++rows) {
    for (long cols = 1; cols <= 6; ++cols) {
      matrices.push_back(Noise(rows, cols, 3));
      // The product of a matrix with 2 columns and one with 2 rows has rank 2 at most, so larger
      // shapes get singular values of zero.
      matrices.push_back(Noise(rows, 2, 4) * Noise(2, cols, 5));
    }
  }
  for (const oxelMatrix& a : matrices) {
    oxelMatrix u, s, v;
    ASSERT_EQ(a.ThinSVD(u, s, v), oxelSuccess);
    EXPECT_EQ(u * s * v.Transpose(), a);
    EXPECT_EQ(v.Transpose() * v, Identity(a.GetNumCols()));
    // Row i of this product is the singular value s(i, i) times row i of u.Transpose() * u.
    // Columns of u with a nonzero value must therefore be orthonormal, while those with a zero
    // value are left free. A wide matrix needs this: with 1 row and 6 columns, u cannot have six
    // orthonormal columns.
    EXPECT_EQ(s * u.Transpose() * u, s);
    for (long i = 0; i < s.GetNumRows(); ++i) EXPECT_GE(s(i, i), 0);
  }
}

TEST(Matrix, InverseDropsSmallSingularValues) {
  // The second diagonal entry is the smaller singular value or the larger, and epsilon decides
  // whether it is inverted. At 1e-7 with epsilon 1e-6 it is treated as zero and its inverse is 0,
  // not 1e7; with epsilon 0, 2^-24 is kept and gives 2^24.
  const struct {
    double second, epsilon, inverse;
    oxelMatrixCondition condition;
  } cases[] = {
      {4, 1e-6, 0.25, OXEL_MATRIX_WELL_CONDITIONED},
      {1e-7, 1e-6, 0, OXEL_MATRIX_POORLY_CONDITIONED},
      {0, 1e-6, 0, OXEL_MATRIX_SINGULAR},
      {0x1p-24, 0, 0x1p24, OXEL_MATRIX_WELL_CONDITIONED},
  };
  oxelMatrixCondition condition;
  for (const auto& c : cases) {
    oxelMatrix a = Rows({{2, 0}, {0, c.second}});
    a.SetEpsilon(c.epsilon);
    EXPECT_EQ(a.Inverse(condition), Rows({{0.5, 0}, {0, c.inverse}}));
    EXPECT_EQ(condition, c.condition);
  }
  // For a matrix that is not square, Inverse gives a one-sided inverse: from the left if it is
  // tall, from the right if it is wide.
  const oxelMatrix tall = Noise(5, 3, 6);
  EXPECT_EQ(tall.Inverse(condition) * tall, Identity(3));
  EXPECT_EQ(tall.PseudoInverse(condition) * tall, Identity(3));
  EXPECT_EQ(tall.Transpose() * tall.Transpose().Inverse(condition), Identity(3));
}

TEST(Matrix, AFailedDecompositionIsReported) {
  const oxelMatrix a = Rows({{1, kNotANumber, 2}, {3, 4, 5}, {6, 7, 9}});
  // u starts with a recognisable value because a failed decomposition must leave its outputs as
  // they were.
  oxelMatrix u = Identity(1), s, v;
  EXPECT_EQ(a.ThinSVD(u, s, v), oxelFailure);
  EXPECT_EQ(u, Identity(1));

  oxelMatrixCondition condition;
  // Callers built on the decomposition report the failure in their own ways: a matrix of the
  // expected size, the singular condition, rank 0, not separable, or a NaN norm.
  EXPECT_EQ(a.Inverse(condition), oxelMatrix(3, 3));
  EXPECT_EQ(condition, OXEL_MATRIX_SINGULAR);
  EXPECT_EQ(a.Rank(), 0);
  EXPECT_FALSE(a.IsSeparable());
  EXPECT_TRUE(std::isnan(a.Norm(OXEL_MATRIX_NORM_TWO)));
  a.SeparateIntoTensorProduct(u, v);
  EXPECT_EQ(u, oxelMatrix(3, 1));
  EXPECT_EQ(a.SymmetricEigensolve(s, v), oxelFailure);
}

TEST(Matrix, NormsConditionsAndRanks) {
  // Norm one is the largest column sum of magnitudes, 2 + 4 = 6, and the infinity norm the largest
  // row sum, 3 + 4 = 7. The inverse is {0.4, 0.2}, {-0.3, 0.1}, whose norm one is 0.7.
  const oxelMatrix a = Rows({{1, -2}, {3, 4}});
  EXPECT_EQ(a.Norm(OXEL_MATRIX_NORM_ONE), 6);
  EXPECT_EQ(a.Norm(OXEL_MATRIX_NORM_INFINITY), 7);
  EXPECT_DOUBLE_EQ(a.Norm(OXEL_MATRIX_NORM_FROBENIUS), std::sqrt(30));
  EXPECT_NEAR(a.Norm(OXEL_MATRIX_NORM_TWO), std::sqrt(15 + std::sqrt(125)), 1e-12);
  EXPECT_NEAR(a.ConditionNumber(OXEL_MATRIX_NORM_ONE), 6 * 0.7, 1e-12);

  const oxelMatrix flat = Rows({{1, 0, 0}, {0, 0, 0}, {0, 0, 3}});
  EXPECT_EQ(flat.ConditionNumber(OXEL_MATRIX_NORM_TWO), kInfinity);
  // The inverse that drops the zero value would give a finite 3 * 1 here, so a singular matrix has
  // to be caught separately.
  EXPECT_EQ(flat.ConditionNumber(OXEL_MATRIX_NORM_ONE), kInfinity);
  EXPECT_EQ(flat.Rank(), 2);
  EXPECT_EQ(flat.EffectiveRank(1.5), 1);
  // The singular values are 3, 1 and 0, and one equal to the threshold does not count.
  EXPECT_EQ(flat.EffectiveRank(3), 0);
  EXPECT_FALSE(flat.IsOrthogonal());
  EXPECT_TRUE(Rows({{0.6, -0.8}, {0.8, 0.6}}).IsOrthogonal());
}

TEST(Matrix, SeparatesAnOuterProduct) {
  const oxelMatrix kernel = Rows({{1}, {2}, {1}}) * Rows({{1, 4, 6, 4, 1}});
  ASSERT_TRUE(kernel.IsSeparable());
  oxelMatrix column, row;
  kernel.SeparateIntoTensorProduct(column, row);
  // Both factors are returned as columns, so the row factor is transposed for the product.
  EXPECT_EQ(column * row.Transpose(), kernel);
  EXPECT_NEAR(column.Norm(OXEL_MATRIX_NORM_FROBENIUS), row.Norm(OXEL_MATRIX_NORM_FROBENIUS), 1e-12);
  EXPECT_FALSE(Identity(2).IsSeparable());
  // Separable means exactly one value above the threshold, so a matrix of zeros is not.
  EXPECT_FALSE(oxelMatrix(2, 2).IsSeparable());
}

// Tall kernels are told apart without the decomposition where the answer is certain; it must be the one the
// decomposition gives, near the threshold too.
TEST(Matrix, SeparabilityAgreesWithTheRankOnEveryShape) {
  const auto disc = [](long rows, long cols, double weight) {
    oxelMatrix kernel(rows, cols);
    const double a = (rows - 1) / 2.0, b = (cols - 1) / 2.0;
    for (long r = 0; r < rows; ++r) {
      for (long c = 0; c < cols; ++c) {
        // Offsets from the centre are scaled by half the size. In the 5 by 5 disc the corner gives
        // 0.8^2 + 0.8^2 = 1.28 and is out, while its neighbour on the edge gives 0.64 + 0.16 and
        // is in.
        const double y = (r - a) / (a + 0.5), x = (c - b) / (b + 0.5);
        kernel(r, c) = x * x + y * y <= 1 ? weight : 0;
      }
    }
    return kernel;
  };
  // Takes the matrix by value, so outer stays unchanged between cases. The second singular value
  // is about 0.72 times the bump: 1e-7 stays under the threshold of 1e-6, while 3e-6 gives about
  // 2.2e-6 and passes it.
  const auto plus = [](oxelMatrix matrix, double bump) {
    matrix(matrix.GetNumRows() / 2, 0) += bump;
    return matrix;
  };
  const oxelMatrix outer = Rows({{1}, {2}, {3}, {2}, {1}}) * Rows({{1, 4, 6, 4, 1}});
  const oxelMatrix cases[] = {
      disc(2001, 9, 1e-4),
      disc(9, 2001, 1e-4),
      disc(301, 43, 2e-7),
      disc(301, 43, 1e-9),
      disc(5, 5, 0.04),
      disc(4, 4, 1e-6),
      outer,
      plus(outer, 1e-7),
      plus(outer, 1e-5),
      plus(outer, 3e-6),
      Noise(40, 6, 3),
      Noise(6, 40, 4) * 1e-7,
      Rows({{1, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 1e-6}}),
  };
  for (const oxelMatrix& matrix : cases) {
    EXPECT_EQ(matrix.IsSeparable(), matrix.EffectiveRank(1e-6) == 1)
        << matrix.GetNumRows() << " by " << matrix.GetNumCols() << ", norm " << matrix.Norm(OXEL_MATRIX_NORM_ONE);
  }
  // An entry that is not finite is settled without the decomposition too, anywhere in an outer product.
  for (long rows = 1; rows <= 5; ++rows) {
    for (long cols = 1; cols <= 5; ++cols) {
      oxelMatrix product(rows, cols);
      for (long r = 0; r < rows; ++r) {
        for (long c = 0; c < cols; ++c) product(r, c) = (r + 1) * (c + 2) * 0.01;
      }
      for (const double odd : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity()}) {
        for (long at = 0; at < rows * cols; ++at) {
          oxelMatrix matrix = product;
          matrix(at / cols, at % cols) = odd;
          EXPECT_FALSE(matrix.IsSeparable());
          EXPECT_NE(matrix.EffectiveRank(1e-6), 1) << rows << " by " << cols << ", " << odd << " at " << at;
        }
      }
    }
  }
}

// A wide matrix's decomposition built the whole of v, its columns squared, where only the columns of its few values
// are read: telling whether a disc of radii 3871 by 1 is separable took seconds and a gigabyte. What the values and
// the factors come to is ThinSVD's, to the bit.
TEST(Matrix, WideMatricesAreDecomposedAtTheCostOfTheirRows) {
  // An outer product has one nonzero singular value; a nonzero bump in a single entry adds a
  // second.
  const auto outer_product = [](long rows, long cols, double bump) {
    oxelMatrix matrix = Noise(rows, 1, 3) * Noise(1, cols, 4);
    matrix(rows / 2, cols / 3) += bump;
    return matrix;
  };
  const oxelMatrix cases[] = {
      Noise(1, 7, 1),           Noise(2, 40, 2), Noise(3, 5, 3), outer_product(3, 301, 0), outer_product(5, 64, 1e-7),
      outer_product(2, 9, 0.5), oxelMatrix(2, 6)};
  for (const oxelMatrix& matrix : cases) {
    SCOPED_TRACE(testing::Message() << matrix.GetNumRows() << " by " << matrix.GetNumCols());
    oxelMatrix u, s, v;
    ASSERT_EQ(matrix.ThinSVD(u, s, v), oxelSuccess);
    long largest = 0, above_threshold = 0;
    for (long i = 0; i < s.GetNumRows(); ++i) {
      // The values come unsorted, so the largest has to be looked for; of equal ones the first is
      // kept.
      if (s(i, i) > s(largest, largest)) largest = i;
      above_threshold += s(i, i) > 1e-6;
    }
    EXPECT_EQ(matrix.EffectiveRank(1e-6), above_threshold);
    EXPECT_EQ(matrix.Norm(OXEL_MATRIX_NORM_TWO), s(largest, largest));
    oxelMatrix column, row;
    matrix.SeparateIntoTensorProduct(column, row);
    ASSERT_EQ(column.GetNumRows(), matrix.GetNumRows());
    ASSERT_EQ(row.GetNumRows(), matrix.GetNumCols());
    // Each factor takes the square root of the singular value, so their product carries it once
    // and their norms agree.
    const double root = std::sqrt(s(largest, largest));
    for (long i = 0; i < column.GetNumRows(); ++i) EXPECT_EQ(column(i, 0), u(i, largest) * root) << "row " << i;
    for (long i = 0; i < row.GetNumRows(); ++i) EXPECT_EQ(row(i, 0), v(i, largest) * root) << "column " << i;
  }

  const oxelMatrix wide = outer_product(3, 4001, 0);
  // The clock is read before and after the two calls, with the product check left outside. A full
  // v of 4001 by 4001 doubles would take about 128 MB.
  const double start = ProcessorSeconds();
  EXPECT_TRUE(wide.IsSeparable());
  oxelMatrix column, row;
  wide.SeparateIntoTensorProduct(column, row);
  EXPECT_LT(ProcessorSeconds() - start, 0.5);
  EXPECT_EQ(column * row.Transpose(), wide);
}

TEST(Matrix, SolvesExactlyAndByLeastSquares) {
  oxelMatrixCondition condition;
  double number = 0;
  EXPECT_EQ(Rows({{1, -2}, {3, 4}}).SolveSystem(Rows({{-3}, {11}}), condition, true, OXEL_MATRIX_NORM_ONE, &number),
            Rows({{1}, {2}}));
  EXPECT_NEAR(number, 4.2, 1e-12);

  const oxelMatrix tall = Rows({{3, 0}, {4, 0}, {0, 1}});
  // No exact solution exists, as 3x = 7 and 4x = 1 disagree. Least squares gives x = (3 * 7 + 4 *
  // 1) / 25 = 1. The singular values are 5 and 1, hence the condition number 5.
  EXPECT_EQ(tall.SolveSystem(Rows({{7}, {1}, {2}}), condition, true, OXEL_MATRIX_NORM_TWO, &number), Rows({{1}, {2}}));
  EXPECT_NEAR(number, 5, 1e-12);
}

TEST(Matrix, FitsAPolynomialSurface) {
  std::array<double, 12> x, y, z;
  for (int i = 0; i < 12; ++i) {
    x[i] = i % 3;
    y[i] = i / 3;
    z[i] = 1 + 2 * y[i] + 3 * y[i] * y[i] + x[i] * (4 + 5 * y[i] + 6 * y[i] * y[i]);
  }
  oxelMatrix fit(2, 3);
  // The fit writes through these row pointers into the matrix, where entry (i, j) is the
  // coefficient of x^i * y^j. The 12 samples on a 3 by 4 grid settle the 6 unknowns.
  double* coefficients[] = {&fit(0, 0), &fit(1, 0)};
  oxelMatrixCondition condition;
  oxelFitBiPolynomial(z.data(), x.data(), y.data(), 12, 2, 3, coefficients, condition, false, {}, nullptr);
  EXPECT_EQ(fit, Rows({{1, 2, 3}, {4, 5, 6}}));
  EXPECT_EQ(condition, OXEL_MATRIX_WELL_CONDITIONED);

  // A surface with no terms counts as well conditioned and needs no coefficient array, whereas
  // terms without samples count as singular.
  oxelFitBiPolynomial(z.data(), x.data(), y.data(), 12, 0, 3, nullptr, condition, false, {}, nullptr);
  EXPECT_EQ(condition, OXEL_MATRIX_WELL_CONDITIONED);
  oxelFitBiPolynomial(z.data(), x.data(), y.data(), 0, 2, 3, coefficients, condition, false, {}, nullptr);
  EXPECT_EQ(condition, OXEL_MATRIX_SINGULAR);
}

TEST(Matrix, FindsEigenvectors) {
  oxelMatrix values, vectors;
  ASSERT_EQ(Rows({{2, 1}, {1, 2}}).SymmetricEigensolve(values, vectors), oxelSuccess);
  // Eigenvalues come in ascending order, and column k of the vectors belongs to value k: (1, -1)
  // to 1 and (1, 1) to 3. The comparison fixes the signs too, though an eigenvector may
  // mathematically point either way.
  EXPECT_EQ(values, Rows({{1}, {3}}));
  EXPECT_EQ(vectors, Rows({{1, 1}, {-1, 1}}) / std::numbers::sqrt2);

  const oxelMatrix symmetric = Noise(6, 6, 7) + Noise(6, 6, 7).Transpose();
  ASSERT_EQ(symmetric.SymmetricEigensolve(values, vectors), oxelSuccess);
  oxelMatrix diagonal(6, 6);
  diagonal.MakeDiag(&values(0, 0), 6);
  EXPECT_EQ(vectors * diagonal * vectors.Transpose(), symmetric);
  EXPECT_EQ(oxelMatrix(2, 3).SymmetricEigensolve(values, vectors), oxelFailure);
}

TEST(Matrix, WorksInPlaceOnArraysIndexedFromOne) {
  const oxelMatrix two_by_two(2, 2);
  // Row and column 0 go unused, so a 2 by 2 matrix needs 3 by 3 elements. An array with 2 rows has
  // no index 2 and must be refused.
  oxelMatrix::oxela2dElems a(3, 3), values(1, 3), v(3, 3), too_small(2, 3);
  a[1][1] = a[2][2] = 2;
  // The entry below the diagonal is not set: the values 1 and 3 follow from the diagonal and the
  // entry above it.
  a[1][2] = 1;
  ASSERT_EQ(two_by_two.DestructiveJacobiUnitOffset(a, values, v), oxelSuccess);
  EXPECT_EQ(values[0][1], 1);
  EXPECT_EQ(values[0][2], 3);
  EXPECT_EQ(a[1][2], 0);

  // Reuses what the eigenvalue call left behind: a[1][1] is still 2 and a[1][2] is now 0, so the
  // input is diagonal with 2 and -5.
  a[2][2] = -5;
  ASSERT_EQ(two_by_two.ThinSVDUnitOffsetInPlace(a, 2, 2, values, v), oxelSuccess);
  EXPECT_EQ(values[0][1], 2);
  EXPECT_EQ(a[2][2] * values[0][2] * v[2][2], -5);

  EXPECT_EQ(two_by_two.ThinSVDUnitOffsetInPlace(a, 2, 2, values, too_small), oxelFailure);
  EXPECT_EQ(two_by_two.DestructiveJacobiUnitOffset(too_small, values, v), oxelFailure);
}

TEST(Matrix3D, AppendsTransformsOnTheRight) {
  const oxelMatrix point = Rows({{1}, {2}, {3}, {1}});
  oxelMatrix3D m;
  m.Scale(2, 3, 4);
  m.Translate(10, 20, 30);
  // The transform added last acts on the point first: x is (1 + 10) * 2 = 22. Scaling before
  // moving would give 12.
  EXPECT_EQ(m * point, Rows({{22}, {66}, {132}, {1}}));

  // Takes the rotation as a member pointer so that the three axes share one check. Angles are in
  // radians and turn counterclockwise: about z, (1, 2) goes to (-2, 1).
  const auto quarter_turn = [&](oxelStatus (oxelMatrix3D::*rotate)(double)) {
    oxelMatrix3D rotation;
    (rotation.*rotate)(std::numbers::pi / 2);
    return rotation * point;
  };
  EXPECT_EQ(quarter_turn(&oxelMatrix3D::RotateXAxis), Rows({{1}, {-3}, {2}, {1}}));
  EXPECT_EQ(quarter_turn(&oxelMatrix3D::RotateYAxis), Rows({{3}, {2}, {-1}, {1}}));
  EXPECT_EQ(quarter_turn(&oxelMatrix3D::RotateZAxis), Rows({{-2}, {1}, {3}, {1}}));
}

TEST(Matrix3D, RefusesOtherSizes) {
  EXPECT_TRUE(oxelMatrix3D(Identity(3)).IsNotValid());
  oxelMatrix3D m;
  // Assignment accepts the 3 by 3 matrix that the constructor turned down, so the transforms must
  // check the size themselves, and on failure leave the matrix as it is.
  m = Identity(3);
  EXPECT_EQ(m.Translate(1, 1, 1), oxelFailure);
  EXPECT_EQ(m.Scale(2, 2, 2), oxelFailure);
  EXPECT_EQ(m.RotateXAxis(1), oxelFailure);
  EXPECT_EQ(m, Identity(3));
}

}  // namespace
}  // namespace jxtest
