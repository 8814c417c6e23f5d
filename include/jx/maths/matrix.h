// A small dense matrix of doubles, with its decompositions and solvers.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>

#include "jx/base/api.h"
#include "jx/base/error_codes.h"

namespace kojx::maths {
struct Separation;
class StepBudget;
}  // namespace kojx::maths

/// How a flat array holds a matrix. In these three enumerations any value but 0 acts as 1.
enum oxelMatrixStoringFormat : int32_t { OXEL_MATRIX_STORE_BY_ROWS = 0, OXEL_MATRIX_STORE_BY_COLUMNS = 1 };
enum oxelMatrixRowOrder : int32_t { OXEL_MATRIX_ROWS_FIRST_TO_LAST = 0, OXEL_MATRIX_ROWS_LAST_TO_FIRST = 1 };
enum oxelMatrixColumnOrder : int32_t {
  OXEL_MATRIX_COLUMNS_FIRST_TO_LAST = 0,
  OXEL_MATRIX_COLUMNS_LAST_TO_FIRST = 1,
};

/// How an inversion went. A result is returned in every case.
enum oxelMatrixCondition : int32_t {
  OXEL_MATRIX_WELL_CONDITIONED = 0,
  OXEL_MATRIX_POORLY_CONDITIONED = 1,  ///< A singular value below the matrix's epsilon was dropped.
  OXEL_MATRIX_SINGULAR = 2,            ///< A singular value was exactly zero, or the decomposition failed.
};

/// Ways to measure the size of a matrix.
enum oxelMatrixNorm : int32_t {
  OXEL_MATRIX_NORM_ONE = 0,        ///< The largest sum of magnitudes in a column.
  OXEL_MATRIX_NORM_TWO = 1,        ///< The largest singular value.
  OXEL_MATRIX_NORM_INFINITY = 2,   ///< The largest sum of magnitudes in a row.
  OXEL_MATRIX_NORM_FROBENIUS = 3,  ///< The root of the sum of squares. Unknown values select it too.
};

/// A dense matrix of doubles.
///
/// A matrix is either valid, with at least one row and one column, or empty: 0 by 0. Nothing throws: a size that is not
/// positive, more than 2^31 - 1 elements, a lack of memory and operands whose sizes do not match all give the empty
/// matrix.
///
/// Each matrix has a tolerance, its epsilon: 1e-6 until SetEpsilon. Copying and assigning do not carry it over.
class JX_API oxelMatrix {
 public:
  /// An owned block of zeroed doubles, row after row. It is empty if it cannot be had.
  class JX_API oxela2dElems {
   public:
    oxela2dElems() = default;
    oxela2dElems(long rows, long stride);

    long GetNumRows() const { return m_pdData ? m_nRows : 0; }
    long GetStride() const { return m_pdData ? m_nStride : 0; }
    double* operator[](long row) { return m_pdData.get() + row * m_nStride; }
    const double* operator[](long row) const { return m_pdData.get() + row * m_nStride; }

   private:
    std::unique_ptr<double[]> m_pdData;
    int m_nStride = 0;
    int m_nRows = 0;
  };

  /// The path of a flat array through the matrix: line after line, and element after element in each line.
  struct ArrayTraversalParameters {
    int64_t m_nLines = 0;
    int64_t m_nPerLine = 0;
    int64_t m_nFirstRow = 0;
    int64_t m_nRowStepInLine = 0;
    int64_t m_nRowStepPerLine = 0;
    int64_t m_nFirstCol = 0;
    int64_t m_nColStepInLine = 0;
    int64_t m_nColStepPerLine = 0;
  };

  oxelMatrix() = default;
  /// All zeros.
  oxelMatrix(long rows, long cols);
  /// From an array that holds the rows last to first. Mind the order: columns, then rows.
  oxelMatrix(const double* elements, long cols, long rows);
  /// From an array in any layout. Mind the order: columns, then rows.
  oxelMatrix(const double* elements, long cols, long rows, oxelMatrixStoringFormat format, oxelMatrixRowOrder row_order,
             oxelMatrixColumnOrder column_order);
  oxelMatrix(const double* const* row_pointers, long rows, long cols);
  oxelMatrix(const oxelMatrix& other);
  oxelMatrix& operator=(const oxelMatrix& other);
  virtual ~oxelMatrix();

  // ---- Size and elements

  long GetNumRows() const { return m_oElems.GetNumRows(); }
  long GetNumCols() const { return m_oElems.GetStride(); }
  bool IsValid() const { return GetNumRows() > 0; }
  bool IsNotValid() const { return !IsValid(); }
  bool IsSquare() const { return GetNumRows() == GetNumCols(); }
  /// Both leave every element zero, also when the size stays the same.
  void SetSize(long rows, long cols);
  void Resize(long rows, long cols) { SetSize(rows, cols); }
  void SetEpsilon(double epsilon) { m_dEpsilon = epsilon; }

  /// The indexes are not checked.
  double& operator()(long row, long col) { return m_oElems[row][col]; }
  double operator()(long row, long col) const { return m_oElems[row][col]; }

  void SetToZero() { SetToConstant(0); }
  void SetToConstant(double value);
  void SetToIdentity();
  /// Zeros, with `values` on the diagonal. It reads min(rows, cols) values, whatever `count` says.
  void MakeDiag(const double* values, long count);
  /// Writes min(rows, cols) values.
  void GetDiag(double* values) const;

  // ---- Flat arrays of rows * cols doubles. A null array is neither read nor written.

  void SetMatrix(const double* source, oxelMatrixStoringFormat format, oxelMatrixRowOrder row_order,
                 oxelMatrixColumnOrder column_order);
  void StoreElems(double* destination, oxelMatrixStoringFormat format, oxelMatrixRowOrder row_order,
                  oxelMatrixColumnOrder column_order) const;
  void GetArrayTraversalParameters(ArrayTraversalParameters& path, oxelMatrixStoringFormat format,
                                   oxelMatrixRowOrder row_order, oxelMatrixColumnOrder column_order) const;
  void LoadArray(const double* source, const ArrayTraversalParameters& path);
  void StoreArray(double* destination, const ArrayTraversalParameters& path) const;

  // ---- Arithmetic

  oxelMatrix operator*(double factor) const;
  /// Multiplies by the reciprocal, which can differ from a division in the last bit.
  oxelMatrix operator/(double divisor) const { return *this * (1 / divisor); }
  oxelMatrix operator*(const oxelMatrix& other) const;
  oxelMatrix operator+(const oxelMatrix& other) const;
  oxelMatrix operator-(const oxelMatrix& other) const;
  /// this = other * this
  oxelMatrix& PreMultiply(const oxelMatrix& other) { return SetToProduct(other, *this); }
  /// this = this * other
  oxelMatrix& PostMultiply(const oxelMatrix& other) { return SetToProduct(*this, other); }
  oxelMatrix Transpose() const;
  double Mean() const;
  double Trace() const;
  /// The trace of other' * this: for equal sizes, the sum of the elements' products. NaN if the row counts differ.
  double InnerProduct(const oxelMatrix& other) const;
  /// The correlation of the two sets of elements, in [-1, 1]. NaN if either is constant or the sizes differ.
  double CorrelationCoefficient(const oxelMatrix& other) const;

  // ---- Comparisons: elements are equal when they differ by less than 1e-9, whatever the epsilon.

  bool operator==(const oxelMatrix& other) const;
  bool IsSymmetric() const;
  bool IsOrthogonal() const;

  // ---- The singular value decomposition, and what rests on it

  /// this = u * s * v', with `u` rows by cols and the others cols by cols. The diagonal of `s` is not sorted. Fails,
  /// leaving the outputs alone, if the iteration does not converge.
  oxelStatus ThinSVD(oxelMatrix& u, oxelMatrix& s, oxelMatrix& v) const;
  /// The same on arrays indexed from 1, whose row and column 0 are unused: `a` (m by n) becomes u, and `w` is one row
  /// that takes the n singular values. Fails too if an array is too small.
  oxelStatus ThinSVDUnitOffsetInPlace(oxela2dElems& a, int m, int n, oxela2dElems& w, oxela2dElems& v) const;

  /// The inverse, or for more rows than columns the pseudo-inverse, without the singular values below epsilon.
  oxelMatrix Inverse(oxelMatrixCondition& condition) const;
  /// (A'A)^-1 A'. The condition is that of A'A, with the default epsilon.
  oxelMatrix PseudoInverse(oxelMatrixCondition& condition) const;
  /// The x of this * x = `b`; by least squares unless the matrix is square. With `want_number`, stores an estimate of
  /// the condition number in `*number`.
  oxelMatrix SolveSystem(const oxelMatrix& b, oxelMatrixCondition& condition, bool want_number, oxelMatrixNorm norm,
                         double* number) const;

  /// Of the empty matrix: minus infinity, but 0 for the Frobenius norm. NaN if a decomposition fails.
  double Norm(oxelMatrixNorm norm) const;
  /// Infinite for a singular matrix.
  double ConditionNumber(oxelMatrixNorm norm) const;
  long Rank() const { return EffectiveRank(0); }
  /// The number of singular values above `threshold`; 0 if the decomposition fails.
  long EffectiveRank(double threshold) const;
  /// Whether the matrix is, within epsilon, the outer product of two non-zero vectors. A matrix with an entry that is
  /// not finite is not, and is told so without the decomposition.
  bool IsSeparable() const;
  /// Whether IsSeparable answers without the decomposition, whose cost grows with the rows times the columns times the
  /// lesser of the two.
  JX_LOCAL bool IsSeparabilitySettledCheaply() const;
  /// The same for the matrix that oxelMatrix(elements, cols, rows) makes of these weights, without making it.
  JX_LOCAL static bool IsSeparabilitySettledCheaply(const float* weights, long cols, long rows);
  /// Whether those weights are no row times a column, as IsSeparable would find, by a second quick bound for a matrix
  /// that one entry outweighs, such as a kernel whose centre holds all but a sliver, which the first does not settle.
  /// False says nothing: weights that are not finite give it, and so does a want of memory.
  JX_LOCAL static bool IsInseparableBesideItsPeak(const float* weights, long cols, long rows);
  /// The column vectors (rows by 1, cols by 1) whose outer product comes closest to the matrix. They are of one length,
  /// and may both be negated; zero if the decomposition fails.
  void SeparateIntoTensorProduct(oxelMatrix& column_factor, oxelMatrix& row_factor) const;
  /// IsSeparable's answer and, with `factors` or where it needs the decomposition, SeparateIntoTensorProduct's factors,
  /// to the bit, from one decomposition. False, with nothing written, where that would take more than `budget`.
  JX_LOCAL bool Separate(kojx::maths::Separation& separation, bool factors,
                         kojx::maths::StepBudget* budget = nullptr) const;

  // ---- Eigenvalues of a symmetric matrix, of which only the upper triangle is read

  /// `values` becomes a column, not sorted; column k of `vectors` is the unit eigenvector of value k. Fails if the
  /// matrix is not square, and after 50 sweeps without convergence, when the outputs hold what was reached.
  oxelStatus SymmetricEigensolve(oxelMatrix& values, oxelMatrix& vectors) const;
  /// The same on arrays indexed from 1, of the size that this matrix's row count gives. It destroys what lies above the
  /// diagonal of `a`; `d` is one row that takes the values. Fails too if an array is too small.
  oxelStatus DestructiveJacobiUnitOffset(oxela2dElems& a, oxela2dElems& d, oxela2dElems& v) const;

  // ---- Numbers

  /// |a|, negated unless b >= 0.
  static double Sign(double a, double b);
  static double Square(double x) { return x * x; }
  /// sqrt(a * a + b * b), without overflow or underflow on the way.
  static double Pythagoras(double a, double b);
  bool IsVerySmall(double x) const { return -m_dEpsilon < x && x < m_dEpsilon; }
  bool IsAlmostEqual(double a, double b) const { return IsVerySmall(a - b); }

  /// Does nothing.
  void OutputToDebug() const {}

 protected:
  bool HasSize(long rows, long cols) const { return GetNumRows() == rows && GetNumCols() == cols; }

 private:
  std::span<double> Elements() { return {m_oElems[0], static_cast<size_t>(GetNumRows() * GetNumCols())}; }
  std::span<const double> Elements() const { return {m_oElems[0], static_cast<size_t>(GetNumRows() * GetNumCols())}; }
  long DiagonalLength() const { return std::min(GetNumRows(), GetNumCols()); }
  template <class Operation>
  JX_LOCAL oxelMatrix Combine(const oxelMatrix& other, Operation operation) const;
  oxelMatrix& SetToProduct(const oxelMatrix& left, const oxelMatrix& right);

  oxela2dElems m_oElems;
  double m_dEpsilon = 1e-6;
};

/// Fits z = sum of coefficients[px][py] * x^px * y^py, for px < `nx` and py < `ny`, to `count` samples by least
/// squares. The last four arguments are those of oxelMatrix::SolveSystem. Without samples the coefficients are zero and
/// the condition is OXEL_MATRIX_SINGULAR.
JX_API void oxelFitBiPolynomial(const double* z, const double* x, const double* y, long count, long nx, long ny,
                                double* const* coefficients, oxelMatrixCondition& condition, bool want_number,
                                oxelMatrixNorm norm, double* number);
