// What rests on the singular value decomposition: inverses, least squares, norms and ranks.
#include <climits>
#include <cmath>
#include <limits>

#include "jx/maths/matrix.h"

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kNotANumber = std::numeric_limits<double>::quiet_NaN();

// The factors u * s * v' of a matrix. After a failure there are no singular values.
struct Factors {
  explicit Factors(const oxelMatrix& matrix) : failed(matrix.ThinSVD(u, s, v) != oxelSuccess) {}

  long Count() const { return failed ? 0 : s.GetNumRows(); }
  double Value(long index) const { return s(index, index); }

  double Largest() const {
    double largest = failed ? kNotANumber : -kInfinity;
    for (long i = 0; i < Count(); ++i) largest = std::max(largest, Value(i));
    return largest;
  }
  double Smallest() const {
    double smallest = kInfinity;
    for (long i = 0; i < Count(); ++i) smallest = std::min(smallest, Value(i));
    return smallest;
  }

  oxelMatrix u;
  oxelMatrix s;
  oxelMatrix v;
  bool failed;
};

double LargestRowSum(const oxelMatrix& matrix) {
  double largest = -kInfinity;
  for (long row = 0; row < matrix.GetNumRows(); ++row) {
    double sum = 0;
    for (long col = 0; col < matrix.GetNumCols(); ++col) sum += std::abs(matrix(row, col));
    largest = std::max(largest, sum);
  }
  return largest;
}

// A wide matrix has more columns than singular values and would pass for singular, so its transpose is measured.
double ConditionOfAnyShape(const oxelMatrix& matrix, oxelMatrixNorm norm) {
  if (matrix.GetNumRows() >= matrix.GetNumCols()) return matrix.ConditionNumber(norm);
  if (norm == OXEL_MATRIX_NORM_ONE) return matrix.Transpose().ConditionNumber(OXEL_MATRIX_NORM_INFINITY);
  if (norm == OXEL_MATRIX_NORM_INFINITY) return matrix.Transpose().ConditionNumber(OXEL_MATRIX_NORM_ONE);
  return matrix.Transpose().ConditionNumber(norm);
}

oxelMatrix Column(const oxelMatrix& matrix, long col) {
  oxelMatrix column(matrix.GetNumRows(), 1);
  for (long row = 0; row < column.GetNumRows(); ++row) column(row, 0) = matrix(row, col);
  return column;
}

double Power(double base, long exponent) {
  if (exponent > 3) return std::pow(base, static_cast<double>(exponent));
  double power = 1;
  for (long i = 0; i < exponent; ++i) power *= base;
  return power;
}

// One row for each sample, and column px * ny + py for the term x^px * y^py.
oxelMatrix PolynomialTerms(const double* x, const double* y, long count, long nx, long ny) {
  if (nx <= 0 || ny <= 0 || nx > INT_MAX / ny) return {};
  oxelMatrix terms(count, nx * ny);
  for (long i = 0; i < terms.GetNumRows(); ++i) {
    for (long term = 0; term < nx * ny; ++term) terms(i, term) = Power(x[i], term / ny) * Power(y[i], term % ny);
  }
  return terms;
}

}  // namespace

oxelMatrix oxelMatrix::Inverse(oxelMatrixCondition& condition) const {
  Factors factors(*this);
  condition = factors.failed ? OXEL_MATRIX_SINGULAR : OXEL_MATRIX_WELL_CONDITIONED;
  if (factors.failed) return oxelMatrix(GetNumCols(), GetNumRows());

  for (long i = 0; i < factors.Count(); ++i) {
    const double value = factors.Value(i);
    const bool dropped = value == 0 || IsVerySmall(value);
    if (dropped) condition = std::max(condition, value == 0 ? OXEL_MATRIX_SINGULAR : OXEL_MATRIX_POORLY_CONDITIONED);
    const double reciprocal = dropped ? 0 : 1 / value;
    for (long row = 0; row < factors.Count(); ++row) factors.v(row, i) *= reciprocal;
  }
  return factors.v * factors.u.Transpose();
}

oxelMatrix oxelMatrix::PseudoInverse(oxelMatrixCondition& condition) const {
  const oxelMatrix transposed = Transpose();
  return (transposed * *this).Inverse(condition) * transposed;
}

oxelMatrix oxelMatrix::SolveSystem(const oxelMatrix& b, oxelMatrixCondition& condition, bool want_number,
                                   oxelMatrixNorm norm, double* number) const {
  const oxelMatrix inverse = IsSquare() ? Inverse(condition) : PseudoInverse(condition);
  if (want_number && number) *number = ConditionOfAnyShape(inverse, norm);
  return inverse * b;
}

double oxelMatrix::Norm(oxelMatrixNorm norm) const {
  switch (norm) {
    case OXEL_MATRIX_NORM_ONE:
      return LargestRowSum(Transpose());
    case OXEL_MATRIX_NORM_TWO:
      return Factors(*this).Largest();
    case OXEL_MATRIX_NORM_INFINITY:
      return LargestRowSum(*this);
    default:
      return std::sqrt(InnerProduct(*this));
  }
}

double oxelMatrix::ConditionNumber(oxelMatrixNorm norm) const {
  if (norm == OXEL_MATRIX_NORM_TWO) {
    const Factors factors(*this);
    return factors.Smallest() == 0 ? kInfinity : factors.Largest() / factors.Smallest();
  }
  oxelMatrixCondition condition;
  const oxelMatrix inverse = Inverse(condition);
  return condition == OXEL_MATRIX_SINGULAR ? kInfinity : Norm(norm) * inverse.Norm(norm);
}

long oxelMatrix::EffectiveRank(double threshold) const {
  const Factors factors(*this);
  long rank = 0;
  for (long i = 0; i < factors.Count(); ++i) rank += std::abs(factors.Value(i)) > threshold;
  return rank;
}

void oxelMatrix::SeparateIntoTensorProduct(oxelMatrix& column_factor, oxelMatrix& row_factor) const {
  const Factors factors(*this);
  const long rows = GetNumRows();
  const long cols = GetNumCols();
  column_factor.SetSize(rows, 1);
  row_factor.SetSize(cols, 1);
  if (factors.Count() == 0) return;

  long largest = 0;
  for (long i = 1; i < factors.Count(); ++i) {
    if (factors.Value(i) > factors.Value(largest)) largest = i;
  }
  const double root = std::sqrt(factors.Value(largest));
  column_factor = Column(factors.u, largest) * root;
  row_factor = Column(factors.v, largest) * root;
}

bool oxelMatrix::IsOrthogonal() const {
  if (!IsSquare()) return false;
  oxelMatrixCondition condition;
  const oxelMatrix inverse = Inverse(condition);
  return condition != OXEL_MATRIX_SINGULAR && inverse == Transpose();
}

void oxelFitBiPolynomial(const double* z, const double* x, const double* y, long count, long nx, long ny,
                         double* const* coefficients, oxelMatrixCondition& condition, bool want_number,
                         oxelMatrixNorm norm, double* number) {
  const oxelMatrix values(z, 1, count, OXEL_MATRIX_STORE_BY_ROWS, OXEL_MATRIX_ROWS_FIRST_TO_LAST,
                          OXEL_MATRIX_COLUMNS_FIRST_TO_LAST);
  const oxelMatrix solution =
      PolynomialTerms(x, y, count, nx, ny).SolveSystem(values, condition, want_number, norm, number);
  if (nx <= 0 || ny <= 0) return;
  if (solution.IsNotValid()) condition = OXEL_MATRIX_SINGULAR;
  for (long px = 0; px < nx; ++px) {
    for (long py = 0; py < ny; ++py) coefficients[px][py] = solution.IsValid() ? solution(px * ny + py, 0) : 0;
  }
}
