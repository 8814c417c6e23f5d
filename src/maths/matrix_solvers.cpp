// What rests on the singular value decomposition: inverses, least squares, norms and ranks.
#include <climits>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include "jx/maths/matrix.h"
#include "maths/matrix_view.h"

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kNotANumber = std::numeric_limits<double>::quiet_NaN();

// What a decomposition is asked for.
enum class Wanted {
  kAll,
  kValues,  ///< And the columns of v that belong to values that can be other than 0.
};

// The factors u * s * v' of a matrix. After a failure there are no singular values.
struct Factors {
  /// Past the steps of `budget`, the decomposition fails.
  explicit Factors(const oxelMatrix& matrix, Wanted wanted = Wanted::kAll, kojx::maths::StepBudget* budget = nullptr) {
    // A wide matrix's v would be its columns squared, and nearly all of it would go unread.
    const bool wide = matrix.IsValid() && matrix.GetNumCols() > matrix.GetNumRows() + 1;
    if (wanted == Wanted::kValues && (wide || budget)) {
      failed = kojx::maths::LeadingSVD(matrix, u, values, v, budget) != oxelSuccess;
      return;
    }
    oxelMatrix s;
    failed = matrix.ThinSVD(u, s, v) != oxelSuccess;
    if (failed) return;
    values.resize(size_t(s.GetNumRows()));
    for (long i = 0; i < s.GetNumRows(); ++i) values[size_t(i)] = s(i, i);
  }

  long Count() const { return failed ? 0 : long(values.size()); }
  double Value(long index) const { return values[size_t(index)]; }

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
  std::vector<double> values;
  oxelMatrix v;
  bool failed = false;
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

namespace {

// A bound below which the second singular value cannot lie, or 0. The middle rows and the outer rows, and likewise the
// columns, are two orthonormal directions each; squeezing the matrix onto them gives a 2 by 2 matrix whose singular
// values are no larger than the matrix's own. Its second one is |det| / sigma1 >= |det| / Frobenius norm. What
// rounding takes from the sums is taken from the bound, so it holds for the matrix as stored. `at(row, col)` gives an
// entry.
template <class At>
double SecondSingularValueFloor(long rows, long cols, At at) {
  const auto is_middle = [](long i, long count) { return i >= count / 4 && i < count - count / 4; };
  const long middle_rows = rows - 2 * (rows / 4);
  const long middle_cols = cols - 2 * (cols / 4);
  if (rows < 4 || cols < 4) return 0;
  double sums[2][2] = {};
  double magnitude = 0;
  double squares = 0;
  for (long row = 0; row < rows; ++row) {
    const int r = is_middle(row, rows) ? 0 : 1;
    for (long col = 0; col < cols; ++col) {
      const double entry = at(row, col);
      sums[r][is_middle(col, cols) ? 0 : 1] += entry;
      magnitude += std::abs(entry);
      squares += entry * entry;
    }
  }
  const double row_counts[2] = {double(middle_rows), double(rows - middle_rows)};
  const double col_counts[2] = {double(middle_cols), double(cols - middle_cols)};
  double squeezed[2][2];
  double frobenius = 0;
  for (int r = 0; r < 2; ++r) {
    for (int c = 0; c < 2; ++c) {
      squeezed[r][c] = sums[r][c] / std::sqrt(row_counts[r] * col_counts[c]);
      frobenius += squeezed[r][c] * squeezed[r][c];
    }
  }
  frobenius = std::sqrt(frobenius);
  const double determinant = squeezed[0][0] * squeezed[1][1] - squeezed[0][1] * squeezed[1][0];
  const double unit = std::numeric_limits<double>::epsilon();
  const double elements = double(rows) * double(cols);
  // Each sum is off by at most elements * unit * magnitude, and so is each squeezed entry; the 2 by 2 singular values
  // move no further than the Frobenius norm of that error. The decomposition's own error is far below the last term.
  const double sum_error = 2 * elements * unit * magnitude;
  const double decomposition_error = 16 * elements * unit * std::sqrt(squares);
  const double floor = 0.99 * std::abs(determinant) / frobenius - sum_error - decomposition_error;
  return std::isfinite(floor) && floor > 0 ? floor : 0;
}

// A second such bound, for a matrix that one entry outweighs, such as a kernel whose centre holds all but a sliver:
// there the middle rows and columns hold the peak with the rest, and the bound above sees little of the rest. Here the
// directions are the peak's row and, beside it, the other rows weighed by their sums off the peak's column; likewise
// the columns. Any such vector that is 0 at the peak's place is orthogonal to the peak's own, so the weights need no
// exact sums: only the squeezed entries, each a sum over every element once more, lose what rounding takes.
template <class At>
double SecondSingularValueFloorBesidePeak(long rows, long cols, At at) {
  if (rows < 2 || cols < 2) return 0;
  long peak_row = 0;
  long peak_col = 0;
  double magnitude = 0;
  double squares = 0;
  for (long row = 0; row < rows; ++row) {
    for (long col = 0; col < cols; ++col) {
      const double entry = at(row, col);
      if (std::abs(entry) > std::abs(at(peak_row, peak_col))) {
        peak_row = row;
        peak_col = col;
      }
      magnitude += std::abs(entry);
      squares += entry * entry;
    }
  }
  std::vector<double> row_weights(size_t(rows), 0.0);
  std::vector<double> col_weights(size_t(cols), 0.0);
  for (long row = 0; row < rows; ++row) {
    for (long col = 0; col < cols; ++col) {
      if (row == peak_row || col == peak_col) continue;
      row_weights[size_t(row)] += at(row, col);
      col_weights[size_t(col)] += at(row, col);
    }
  }
  double row_norm = 0;
  double col_norm = 0;
  for (const double weight : row_weights) row_norm += weight * weight;
  for (const double weight : col_weights) col_norm += weight * weight;
  row_norm = std::sqrt(row_norm);
  col_norm = std::sqrt(col_norm);
  if (!(row_norm > 0) || !(col_norm > 0)) return 0;
  double across = 0;  // The peak's row against the column weights.
  double along = 0;   // The row weights against the peak's column.
  double rest = 0;
  for (long row = 0; row < rows; ++row) {
    double row_sum = 0;
    for (long col = 0; col < cols; ++col) row_sum += at(row, col) * col_weights[size_t(col)];
    rest += row_weights[size_t(row)] * row_sum;
    if (row == peak_row) across = row_sum;
    along += row_weights[size_t(row)] * at(row, peak_col);
  }
  const double squeezed[2][2] = {{at(peak_row, peak_col), across / col_norm},
                                 {along / row_norm, rest / (row_norm * col_norm)}};
  double frobenius = 0;
  for (const auto& squeezed_row : squeezed) {
    for (const double entry : squeezed_row) frobenius += entry * entry;
  }
  frobenius = std::sqrt(frobenius);
  const double determinant = squeezed[0][0] * squeezed[1][1] - squeezed[0][1] * squeezed[1][0];
  const double unit = std::numeric_limits<double>::epsilon();
  const double elements = double(rows) * double(cols);
  // Each squeezed entry is off by at most (elements + rows + cols) * unit * magnitude, the parts of the weights of rows
  // and columns being no larger than their norms. The 2 by 2 singular values move no further than twice that; the
  // bound takes off sixteen times it, which holds the rounding of its own determinant and norm with room to spare.
  const double entry_error = 4 * (elements + double(rows) + double(cols)) * unit * magnitude;
  const double decomposition_error = 16 * elements * unit * std::sqrt(squares);
  const double floor = 0.99 * std::abs(determinant) / frobenius - 4 * entry_error - decomposition_error;
  return std::isfinite(floor) && floor > 0 ? floor : 0;
}

}  // namespace

bool oxelMatrix::IsSeparable() const { return !IsSeparabilitySettledCheaply() && EffectiveRank(m_dEpsilon) == 1; }

namespace {

template <class At>
bool IsSeparabilitySettledCheaply(long rows, long cols, double epsilon, At at) {
  // An entry that is not finite makes every step of the decomposition NaN, which then iterates as long as it may and
  // fails.
  for (long row = 0; row < rows; ++row) {
    for (long col = 0; col < cols; ++col) {
      if (!std::isfinite(at(row, col))) return true;
    }
  }
  // So does a second singular value that is certainly above epsilon.
  return SecondSingularValueFloor(rows, cols, at) > 2 * epsilon;
}

}  // namespace

bool oxelMatrix::IsSeparabilitySettledCheaply() const {
  return ::IsSeparabilitySettledCheaply(GetNumRows(), GetNumCols(), m_dEpsilon,
                                        [&](long row, long col) { return (*this)(row, col); });
}

bool oxelMatrix::IsSeparabilitySettledCheaply(const float* weights, long cols, long rows) {
  // As the constructor from an array of doubles, which leaves a matrix of more elements than an int counts empty.
  if (rows <= 0 || cols <= 0 || rows > INT_MAX / cols) return true;
  return ::IsSeparabilitySettledCheaply(rows, cols, oxelMatrix().m_dEpsilon, [&](long row, long col) {
    return double(weights[(rows - 1 - row) * cols + col]);
  });
}

bool oxelMatrix::IsInseparableBesideItsPeak(const float* weights, long cols, long rows) {
  if (rows <= 0 || cols <= 0 || rows > INT_MAX / cols) return false;
  try {
    const double floor = SecondSingularValueFloorBesidePeak(
        rows, cols, [&](long row, long col) { return double(weights[(rows - 1 - row) * cols + col]); });
    return floor > 2 * oxelMatrix().m_dEpsilon;
  } catch (const std::bad_alloc&) {
    // Without the memory for the weights of the rows and columns, the decomposition answers.
    return false;
  }
}

namespace {

long CountAbove(const Factors& factors, double threshold) {
  long count = 0;
  for (long i = 0; i < factors.Count(); ++i) count += std::abs(factors.Value(i)) > threshold;
  return count;
}

// The factors of SeparateIntoTensorProduct, of a matrix of `rows` and `cols`.
void TensorFactors(const Factors& factors, long rows, long cols, oxelMatrix& column_factor, oxelMatrix& row_factor) {
  column_factor.SetSize(rows, 1);
  row_factor.SetSize(cols, 1);
  if (factors.Count() == 0) return;

  long largest = 0;
  for (long i = 1; i < factors.Count(); ++i) {
    if (factors.Value(i) > factors.Value(largest)) largest = i;
  }
  // Values past the columns of v are 0, and no larger than the first.
  if (largest >= factors.v.GetNumCols()) return;
  const double root = std::sqrt(factors.Value(largest));
  column_factor = Column(factors.u, largest) * root;
  row_factor = Column(factors.v, largest) * root;
}

}  // namespace

long oxelMatrix::EffectiveRank(double threshold) const {
  return CountAbove(Factors(*this, Wanted::kValues), threshold);
}

void oxelMatrix::SeparateIntoTensorProduct(oxelMatrix& column_factor, oxelMatrix& row_factor) const {
  TensorFactors(Factors(*this, Wanted::kValues), GetNumRows(), GetNumCols(), column_factor, row_factor);
}

bool oxelMatrix::Separate(kojx::maths::Separation& separation, bool factors, kojx::maths::StepBudget* budget) const {
  // As IsSeparable, and SeparateIntoTensorProduct, which decompose alike.
  const bool settled = IsSeparabilitySettledCheaply();
  if (settled && !factors) {
    separation = {};
    return true;
  }
  const Factors decomposed(*this, Wanted::kValues, budget);
  if (budget && budget->IsSpent()) return false;
  separation.separable = !settled && CountAbove(decomposed, m_dEpsilon) == 1;
  separation.has_factors = true;
  TensorFactors(decomposed, GetNumRows(), GetNumCols(), separation.column, separation.row);
  return true;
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
