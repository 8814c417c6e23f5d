/*
 * Builds dense matrices of doubles from flat arrays, writes them back, and does their basic
 * algebra. SetMatrix and StoreElems turn a storage layout into a traversal path, which LoadArray
 * and StoreArray then follow through Traverse. The elements lie row after row, so whole-matrix
 * operations run straight over Elements(), and Transpose is a reload of that span in another
 * layout. Operators given sizes that don't fit return an empty matrix, and InnerProduct and
 * CorrelationCoefficient return NaN, so callers have to test the result.
 */
#include "jx/maths/matrix.h"

#include <array>
#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <new>
#include <numeric>

namespace {

// An absolute bound that ignores the size of the elements: 0 and 1e-10 count as equal, but 1e12
// and the next double, about 1e-4 away, don't.
constexpr double kEqualityTolerance = 1e-9;

// Calls visit(index in the array, row, column) for each element on the path.
template <class Visit>
void Traverse(const oxelMatrix::ArrayTraversalParameters& path, Visit visit) {
  for (int64_t line = 0; line < path.m_nLines; ++line) {
    const int64_t row = path.m_nFirstRow + path.m_nRowStepPerLine * line;
    const int64_t col = path.m_nFirstCol + path.m_nColStepPerLine * line;
    for (int64_t k = 0; k < path.m_nPerLine; ++k) {
      visit(line * path.m_nPerLine + k, row + path.m_nRowStepInLine * k, col + path.m_nColStepInLine * k);
    }
  }
}

// Writes left * right, row after row.
void Multiply(const oxelMatrix& left, const oxelMatrix& right, double* product) {
  // The product is written while both operands are still being read, so it must not overlap
  // either.
  for (long row = 0; row < left.GetNumRows(); ++row) {
    for (long col = 0; col < right.GetNumCols(); ++col) {
      double sum = 0;
      for (long k = 0; k < left.GetNumCols(); ++k) sum += left(row, k) * right(k, col);
      *product++ = sum;
    }
  }
}

oxelMatrix LessItsMean(const oxelMatrix& matrix) {
  oxelMatrix mean(matrix.GetNumRows(), matrix.GetNumCols());
  mean.SetToConstant(matrix.Mean());
  return matrix - mean;
}

}  // namespace

oxelMatrix::oxela2dElems::oxela2dElems(long rows, long stride) {
  // Comparing with the quotient keeps rows * stride from overflowing before it is checked. With a
  // stride of 4, at most 536870911 rows pass.
  if (rows <= 0 || stride <= 0 || rows > INT_MAX / stride) return;
  m_pdData.reset(new (std::nothrow) double[rows * stride]());
  m_nStride = static_cast<int>(stride);
  m_nRows = static_cast<int>(rows);
}

oxelMatrix::oxelMatrix(long rows, long cols) : m_oElems(rows, cols) {}

// Takes cols before rows, unlike the constructor from row pointers, and reads the bottom row
// first: for 2 rows of 3, elements[0] lands in (1, 0) and elements[3] in (0, 0).
oxelMatrix::oxelMatrix(const double* elements, long cols, long rows)
    : oxelMatrix(elements, cols, rows, OXEL_MATRIX_STORE_BY_ROWS, OXEL_MATRIX_ROWS_LAST_TO_FIRST,
                 OXEL_MATRIX_COLUMNS_FIRST_TO_LAST) {}

oxelMatrix::oxelMatrix(const double* elements, long cols, long rows, oxelMatrixStoringFormat format,
                       oxelMatrixRowOrder row_order, oxelMatrixColumnOrder column_order)
    : m_oElems(rows, cols) {
  SetMatrix(elements, format, row_order, column_order);
}

oxelMatrix::oxelMatrix(const double* const* row_pointers, long rows, long cols) : m_oElems(rows, cols) {
  for (long row = 0; row < GetNumRows(); ++row) std::copy_n(row_pointers[row], cols, m_oElems[row]);
}

oxelMatrix::oxelMatrix(const oxelMatrix& other) { *this = other; }

oxelMatrix& oxelMatrix::operator=(const oxelMatrix& other) {
  // SetSize zeroes a matrix that already has the right size, so without this test self-assignment
  // would wipe the elements.
  if (this == &other) return *this;
  SetSize(other.GetNumRows(), other.GetNumCols());
  if (IsValid()) std::ranges::copy(other.Elements(), Elements().begin());
  return *this;
}

oxelMatrix::~oxelMatrix() = default;

void oxelMatrix::SetSize(long rows, long cols) {
  // The old elements are lost either way; an equal size merely reuses the buffer.
  if (HasSize(rows, cols)) {
    SetToZero();
  } else {
    m_oElems = oxela2dElems(rows, cols);
  }
}

void oxelMatrix::SetToConstant(double value) { std::ranges::fill(Elements(), value); }

void oxelMatrix::SetToIdentity() {
  SetToZero();
  for (long i = 0; i < DiagonalLength(); ++i) (*this)(i, i) = 1;
}

// The count is ignored: `values` must hold DiagonalLength() entries.
void oxelMatrix::MakeDiag(const double* values, long) {
  SetToZero();
  for (long i = 0; i < DiagonalLength(); ++i) (*this)(i, i) = values[i];
}

void oxelMatrix::GetDiag(double* values) const {
  for (long i = 0; i < DiagonalLength(); ++i) values[i] = (*this)(i, i);
}

void oxelMatrix::SetMatrix(const double* source, oxelMatrixStoringFormat format, oxelMatrixRowOrder row_order,
                           oxelMatrixColumnOrder column_order) {
  ArrayTraversalParameters path;
  GetArrayTraversalParameters(path, format, row_order, column_order);
  LoadArray(source, path);
}

void oxelMatrix::StoreElems(double* destination, oxelMatrixStoringFormat format, oxelMatrixRowOrder row_order,
                            oxelMatrixColumnOrder column_order) const {
  ArrayTraversalParameters path;
  GetArrayTraversalParameters(path, format, row_order, column_order);
  StoreArray(destination, path);
}

// A line is a row or a column, whichever the array stores contiguously. One step moves along the
// line and the other from line to line, and a reversed order starts at the last index with a step
// of -1. For 2 rows of 3 stored by rows, last row first, the path starts at (1, 0), and array
// index 4 is (0, 1).
void oxelMatrix::GetArrayTraversalParameters(ArrayTraversalParameters& path, oxelMatrixStoringFormat format,
                                             oxelMatrixRowOrder row_order, oxelMatrixColumnOrder column_order) const {
  const long rows = GetNumRows();
  const long cols = GetNumCols();
  const int row_step = row_order == OXEL_MATRIX_ROWS_FIRST_TO_LAST ? 1 : -1;
  const int col_step = column_order == OXEL_MATRIX_COLUMNS_FIRST_TO_LAST ? 1 : -1;
  if (format == OXEL_MATRIX_STORE_BY_ROWS) {
    path = {.m_nLines = rows, .m_nPerLine = cols, .m_nRowStepPerLine = row_step, .m_nColStepInLine = col_step};
  } else {
    path = {.m_nLines = cols, .m_nPerLine = rows, .m_nRowStepInLine = row_step, .m_nColStepPerLine = col_step};
  }
  path.m_nFirstRow = row_step > 0 ? 0 : rows - 1;
  path.m_nFirstCol = col_step > 0 ? 0 : cols - 1;
}

void oxelMatrix::LoadArray(const double* source, const ArrayTraversalParameters& path) {
  // A null source leaves the elements as they were, so a matrix constructed from one stays zero.
  if (source) Traverse(path, [&](long index, long row, long col) { (*this)(row, col) = source[index]; });
}

void oxelMatrix::StoreArray(double* destination, const ArrayTraversalParameters& path) const {
  if (destination) Traverse(path, [&](long index, long row, long col) { destination[index] = (*this)(row, col); });
}

template <class Operation>
oxelMatrix oxelMatrix::Combine(const oxelMatrix& other, Operation operation) const {
  if (!HasSize(other.GetNumRows(), other.GetNumCols())) return {};
  oxelMatrix result(GetNumRows(), GetNumCols());
  if (result.IsValid()) std::ranges::transform(Elements(), other.Elements(), result.Elements().begin(), operation);
  return result;
}

oxelMatrix oxelMatrix::operator+(const oxelMatrix& other) const { return Combine(other, std::plus()); }

oxelMatrix oxelMatrix::operator-(const oxelMatrix& other) const { return Combine(other, std::minus()); }

oxelMatrix oxelMatrix::operator*(double factor) const {
  oxelMatrix result(*this);
  for (double& element : result.Elements()) element *= factor;
  return result;
}

oxelMatrix oxelMatrix::operator*(const oxelMatrix& other) const {
  oxelMatrix product;
  if (GetNumCols() == other.GetNumRows()) product.SetSize(GetNumRows(), other.GetNumCols());
  if (product.IsValid()) Multiply(*this, other, product.Elements().data());
  return product;
}

oxelMatrix& oxelMatrix::SetToProduct(const oxelMatrix& left, const oxelMatrix& right) {
  if (!left.HasSize(4, 4) || !right.HasSize(4, 4)) return *this = left * right;
  // Colour correction composes many of these, so they need no heap.
  std::array<double, 16> product;
  // Either operand may be this matrix, so the elements are replaced only once the product is
  // complete.
  Multiply(left, right, product.data());
  std::ranges::copy(product, Elements().begin());
  return *this;
}

// Feeds the rows to the new matrix as its columns, with the dimensions swapped. The elements 1 to
// 6 of a 2 by 3 matrix fill a 3 by 2 one with 1 2 3 down the first column and 4 5 6 down the
// second.
oxelMatrix oxelMatrix::Transpose() const {
  return oxelMatrix(Elements().data(), GetNumRows(), GetNumCols(), OXEL_MATRIX_STORE_BY_COLUMNS,
                    OXEL_MATRIX_ROWS_FIRST_TO_LAST, OXEL_MATRIX_COLUMNS_FIRST_TO_LAST);
}

// An empty matrix gives 0 / 0, which is NaN.
double oxelMatrix::Mean() const {
  const auto elements = Elements();
  return std::accumulate(elements.begin(), elements.end(), 0.0) / static_cast<double>(elements.size());
}

double oxelMatrix::Trace() const {
  double sum = 0;
  for (long i = 0; i < DiagonalLength(); ++i) sum += (*this)(i, i);
  return sum;
}

// Row counts must match, but surplus columns of the wider matrix are ignored. Norm takes the root
// of a matrix's product with itself.
double oxelMatrix::InnerProduct(const oxelMatrix& other) const {
  if (GetNumRows() != other.GetNumRows()) return std::numeric_limits<double>::quiet_NaN();
  const long cols = std::min(GetNumCols(), other.GetNumCols());
  double sum = 0;
  for (long row = 0; row < GetNumRows(); ++row) {
    sum = std::inner_product(m_oElems[row], m_oElems[row] + cols, other.m_oElems[row], sum);
  }
  return sum;
}

// The cosine of the angle between the two matrices once their means are removed. For (1, 3) and
// (2, 6) the deviations are (-1, 1) and (-2, 2), giving 4 / (sqrt(2) * sqrt(8)) = 1. Deviations
// that are all 0 give NaN.
double oxelMatrix::CorrelationCoefficient(const oxelMatrix& other) const {
  if (!HasSize(other.GetNumRows(), other.GetNumCols())) return std::numeric_limits<double>::quiet_NaN();
  const oxelMatrix a = LessItsMean(*this);
  const oxelMatrix b = LessItsMean(other);
  return a.InnerProduct(b) / (a.Norm(OXEL_MATRIX_NORM_FROBENIUS) * b.Norm(OXEL_MATRIX_NORM_FROBENIUS));
}

bool oxelMatrix::operator==(const oxelMatrix& other) const {
  if (this == &other) return true;
  const auto close = [](double a, double b) { return std::abs(a - b) < kEqualityTolerance; };
  return HasSize(other.GetNumRows(), other.GetNumCols()) && std::ranges::equal(Elements(), other.Elements(), close);
}

bool oxelMatrix::IsSymmetric() const { return IsSquare() && *this == Transpose(); }

// A b of 0, even a negative one, counts as positive.
double oxelMatrix::Sign(double a, double b) { return b >= 0 ? std::abs(a) : -std::abs(a); }

// Dividing by the larger side keeps the squares from overflowing: 3e200 and 4e200 give 4e200 *
// sqrt(1 + 0.5625) = 5e200. The test for 0 avoids 0 / 0 when both sides are 0.
double oxelMatrix::Pythagoras(double a, double b) {
  a = std::abs(a);
  b = std::abs(b);
  if (a > b) return a * std::sqrt(1 + Square(b / a));
  return b == 0 ? 0 : b * std::sqrt(1 + Square(a / b));
}
