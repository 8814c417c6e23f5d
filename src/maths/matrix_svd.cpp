// The singular value decomposition by the method of Golub and Reinsch: Householder reflections bring the matrix to
// upper bidiagonal form, and shifted QR steps then drive the superdiagonal to zero.
#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "jx/base/scratch.h"
#include "jx/maths/matrix.h"
#include "maths/matrix_view.h"

namespace kojx::maths {
namespace {

constexpr int kMaxStepsPerValue = 29;

// A budget's count of steps, or no count.
class StepCount {
 public:
  explicit StepCount(StepBudget* budget) : budget_(budget) {}
  /// Whether the budget lasts with these steps taken too.
  bool Take(double steps) { return !budget_ || budget_->Take(steps); }

 private:
  StepBudget* budget_;
};

struct Rotation {
  double cosine;
  double sine;

  // Becomes the rotation that turns (kept, cancelled) onto the first axis, unless that vector is zero. Gives its
  // length.
  double AimAt(double kept, double cancelled) {
    const double length = oxelMatrix::Pythagoras(kept, cancelled);
    if (length != 0) *this = {kept / length, cancelled / length};
    return length;
  }

  void Apply(double& first, double& second) const {
    const double turned_first = first * cosine + second * sine;
    second = second * cosine - first * sine;
    first = turned_first;
  }

  void ApplyToColumns(const MatrixView& matrix, long first, long second) const {
    for (long row = 0; row < matrix.rows; ++row) Apply(matrix(row, first), matrix(row, second));
  }
};

// One column of a matrix from row `top` down.
struct ColumnTail {
  const MatrixView& matrix;
  long top;
  long col;

  long size() const { return matrix.rows - top; }
  double& operator[](long i) const { return matrix(top + i, col); }

  double Dot(const ColumnTail& other) const {
    double sum = 0;
    for (long i = 0; i < size(); ++i) sum += (*this)[i] * other[i];
    return sum;
  }
  void AddMultiple(double factor, const ColumnTail& other) const {
    for (long i = 0; i < size(); ++i) (*this)[i] += factor * other[i];
  }
  void Scale(double factor) const {
    for (long i = 0; i < size(); ++i) (*this)[i] *= factor;
  }
  void Clear() const {
    for (long i = 0; i < size(); ++i) (*this)[i] = 0;
  }
};

// For each column `col` of `matrix` from `first_col` on, from row `top` down: adds factor(dot) times `added` to it,
// where dot is `taken`'s dot product with it, as ColumnTail's Dot and AddMultiple do column by column. No column
// changes what another reads, so where a row's entries lie side by side, a pass along the rows forms every sum, each
// in the order of its column, and a second makes every addition: the same operations, on the same values, without a
// walk down each column, which far outside the cache waits for memory at every entry. `sums` has room for a sum for
// each column of the matrix.
template <class Factor>
void AddMultiplesToColumns(const MatrixView& matrix, long top, long first_col, const ColumnTail& taken,
                           const ColumnTail& added, Factor factor, std::span<double> sums) {
  const long rows = matrix.rows - top;
  if (matrix.col_step != 1 || rows < 2 || first_col >= matrix.cols) {
    for (long col = first_col; col < matrix.cols; ++col) {
      const ColumnTail column{matrix, top, col};
      column.AddMultiple(factor(taken.Dot(column)), added);
    }
    return;
  }
  const long count = matrix.cols - first_col;
  std::fill_n(sums.begin(), count, 0.0);
  for (long i = 0; i < rows; ++i) {
    const double* row = &matrix(top + i, first_col);
    const double entry = taken[i];
    for (long c = 0; c < count; ++c) sums[size_t(c)] += entry * row[c];
  }
  for (double& sum : sums) sum = factor(sum);
  for (long i = 0; i < rows; ++i) {
    double* row = &matrix(top + i, first_col);
    const double entry = added[i];
    for (long c = 0; c < count; ++c) row[c] += sums[size_t(c)] * entry;
  }
}

// Finds the reflection that leaves only the top entry of `tail`, applies it to the columns further right, and returns
// that entry. The reflection's vector is left in `tail`. `steps` counts what it reads and writes.
double Reflect(const ColumnTail& tail, StepCount& steps, std::span<double> sums) {
  // Working at unit scale keeps the squares from overflowing.
  double scale = 0;
  for (long i = 0; i < tail.size(); ++i) scale += std::abs(tail[i]);
  steps.Take(double(tail.size()));
  if (scale == 0) return 0;
  steps.Take(double(tail.size()) * double(2 * (tail.matrix.cols - tail.col) + 1));
  for (long i = 0; i < tail.size(); ++i) tail[i] /= scale;

  const double squares = tail.Dot(tail);
  const double pivot = -oxelMatrix::Sign(std::sqrt(squares), tail[0]);
  const double divisor = tail[0] * pivot - squares;
  tail[0] -= pivot;
  AddMultiplesToColumns(
      tail.matrix, tail.top, tail.col + 1, tail, tail, [&](double dot) { return dot / divisor; }, sums);
  tail.Scale(scale);
  return scale * pivot;
}

class Decomposition {
 public:
  // `u` holds the matrix to begin with. `v` has a row for each of its columns, and may have fewer columns than rows:
  // each column of v is built on its own, and those of a wide matrix past its rows + 1 belong to values that stay 0
  // and are never turned, unless the matrix holds a NaN, with which the decomposition fails. Past the steps of
  // `budget`, if one is given, it stops and fails.
  Decomposition(MatrixView u, std::span<double> values, MatrixView v, StepBudget* budget = nullptr)
      : u_(u),
        v_(v),
        diagonal_(values),
        above_(values.size()),
        sums_(std::max({u.rows, u.cols, v.cols})),
        steps_(budget) {}

  oxelStatus Run() {
    if (!above_ || !sums_) return oxelFailure;
    // Each stage goes on only while the budget lasts; the arithmetic is the same with it or without.
    if (!Bidiagonalize() || !AccumulateRowReflections() || !AccumulateColumnReflections()) return oxelFailure;
    for (long last = u_.cols - 1; last >= 0; --last) {
      if (!Isolate(last)) return oxelFailure;
      if (diagonal_[last] < 0 && last < v_.cols) {
        diagonal_[last] = -diagonal_[last];
        ColumnTail{v_, 0, last}.Scale(-1);
      }
    }
    return oxelSuccess;
  }

 private:
  bool IsNegligible(double entry) const { return std::abs(entry) + norm_ == norm_; }

  bool Bidiagonalize() {
    const MatrixView transposed = u_.Transposed();
    above_.Fill(0);
    for (long i = 0; i < u_.cols; ++i) {
      if (!steps_.Take(1)) return false;
      diagonal_[i] = i < u_.rows ? Reflect({u_, i, i}, steps_, sums_.span()) : 0;
      if (i < u_.rows && i + 1 < u_.cols) above_[i + 1] = Reflect({transposed, i + 1, i}, steps_, sums_.span());
      norm_ = std::max(norm_, std::abs(diagonal_[i]) + std::abs(above_[i]));
    }
    return steps_.Take(0);
  }

  // Builds v from the bottom right corner outwards.
  bool AccumulateRowReflections() {
    const MatrixView transposed = u_.Transposed();
    for (long i = v_.cols - 1; i >= 0; --i) {
      const ColumnTail scaled{v_, i + 1, i};
      const bool reflects = i + 1 < v_.rows && above_[i + 1] != 0;
      const double columns = double(v_.cols - i);
      if (!steps_.Take(double(scaled.size()) * (reflects ? 2 * columns : 1) + columns)) return false;
      if (reflects) {
        const ColumnTail reflection{transposed, i + 1, i};
        // Two divisions, because the product of the divisors can underflow.
        for (long k = 0; k < scaled.size(); ++k) scaled[k] = reflection[k] / reflection[0] / above_[i + 1];
        AddMultiplesToColumns(
            v_, i + 1, i + 1, reflection, scaled, [](double dot) { return dot; }, sums_.span());
      }
      scaled.Clear();
      for (long col = i + 1; col < v_.cols; ++col) v_(i, col) = 0;
      v_(i, i) = 1;
    }
    return true;
  }

  // Builds u in the same way, over the reflections' vectors.
  bool AccumulateColumnReflections() {
    for (long i = std::min(u_.rows, u_.cols) - 1; i >= 0; --i) {
      const double columns = double(u_.cols - i);
      if (!steps_.Take(double(u_.rows - i) * (diagonal_[i] == 0 ? 1 : 2 * columns) + columns)) return false;
      for (long col = i + 1; col < u_.cols; ++col) u_(i, col) = 0;
      const ColumnTail reflection{u_, i, i};
      if (diagonal_[i] == 0) {
        reflection.Clear();
      } else {
        const double reciprocal = 1 / diagonal_[i];
        AddMultiplesToColumns(
            u_, i, i + 1, reflection, reflection, [&](double dot) { return dot / reflection[0] * reciprocal; },
            sums_.span());
        reflection.Scale(reciprocal);
      }
      u_(i, i) += 1;
    }
    return true;
  }

  // Iterates until diagonal entry `last` stands alone.
  bool Isolate(long last) {
    for (int steps = 0;; ++steps) {
      const long first = SplitOffBlock(last);
      if (first == last) return true;
      if (steps == kMaxStepsPerValue) return false;
      // Each rotation turns two columns of u and of v.
      if (!steps_.Take(double(last - first + 1) * double(u_.rows + v_.rows))) return false;
      StepQR(first, last);
    }
  }

  // The start of the block that ends at `last` and has no negligible entry.
  long SplitOffBlock(long last) {
    for (long first = last; first > 0; --first) {
      if (IsNegligible(above_[first])) return first;
      if (IsNegligible(diagonal_[first - 1])) {
        ClearRowAbove(first, last);
        return first;
      }
    }
    return 0;
  }

  // The row above the block has nothing on the diagonal, so its one entry can be rotated along and out of the block.
  void ClearRowAbove(long first, long last) {
    Rotation rotation{0, 1};
    for (long i = first; i <= last; ++i) {
      const double carried = rotation.sine * above_[i];
      above_[i] *= rotation.cosine;
      if (IsNegligible(carried)) return;
      diagonal_[i] = rotation.AimAt(diagonal_[i], -carried);
      rotation.ApplyToColumns(u_, first - 1, i);
    }
  }

  // The block's leading entry, shifted by the eigenvalue that its trailing 2 by 2 corner suggests.
  double ShiftedLead(long first, long last) const {
    const double lead = diagonal_[first];
    const double upper = diagonal_[last - 1];
    const double lower = diagonal_[last];
    const double outer = above_[last - 1];
    const double inner = above_[last];
    const double ratio = ((upper - lower) * (upper + lower) + (outer - inner) * (outer + inner)) / (2 * inner * upper);
    const double root = oxelMatrix::Sign(oxelMatrix::Pythagoras(ratio, 1), ratio);
    return ((lead - lower) * (lead + lower) + inner * (upper / (ratio + root) - inner)) / lead;
  }

  // The first rotation makes a bulge outside the two diagonals. The rest chase it down and out of the block.
  void StepQR(long first, long last) {
    double pivot = ShiftedLead(first, last);
    double current = diagonal_[first];
    Rotation rotation{1, 1};
    for (long i = first; i < last; ++i) {
      const double upper_bulge = rotation.sine * above_[i + 1];
      double coupling = rotation.cosine * above_[i + 1];
      above_[i] = rotation.AimAt(pivot, upper_bulge);
      rotation.Apply(current, coupling);
      if (i + 1 < v_.cols) rotation.ApplyToColumns(v_, i, i + 1);

      const double lower_bulge = rotation.sine * diagonal_[i + 1];
      double next = rotation.cosine * diagonal_[i + 1];
      diagonal_[i] = rotation.AimAt(current, lower_bulge);
      rotation.Apply(coupling, next);
      rotation.ApplyToColumns(u_, i, i + 1);

      pivot = coupling;
      current = next;
    }
    above_[first] = 0;
    above_[last] = pivot;
    diagonal_[last] = current;
  }

  const MatrixView u_;
  const MatrixView v_;
  const std::span<double> diagonal_;
  AlignedBuffer<double> above_;  // above_[i] lies over diagonal_[i], so the first is always 0.
  AlignedBuffer<double> sums_;   // Of the columns that a reflection turns.
  double norm_ = 0;
  StepCount steps_;
};

}  // namespace
}  // namespace kojx::maths

oxelStatus oxelMatrix::ThinSVD(oxelMatrix& u, oxelMatrix& s, oxelMatrix& v) const {
  using namespace kojx::maths;
  const long cols = GetNumCols();
  oxelMatrix left(*this);
  oxelMatrix values(1, cols);
  oxelMatrix right(cols, cols);
  if (IsValid()) {
    if (left.IsNotValid() || values.IsNotValid() || right.IsNotValid()) return oxelFailure;
    if (Decomposition(ViewOf(left), values.Elements(), ViewOf(right)).Run() != oxelSuccess) return oxelFailure;
  }
  u = left;
  s.SetSize(cols, cols);
  s.MakeDiag(values.Elements().data(), cols);
  v = right;
  const bool stored = u.GetNumCols() == cols && s.GetNumCols() == cols && v.GetNumCols() == cols;
  return stored ? oxelSuccess : oxelFailure;
}

oxelStatus kojx::maths::LeadingSVD(const oxelMatrix& matrix, oxelMatrix& u, std::vector<double>& values, oxelMatrix& v,
                                   StepBudget* budget) {
  const long cols = matrix.GetNumCols();
  oxelMatrix left(matrix);
  values.assign(size_t(std::max(cols, 0L)), 0);
  oxelMatrix right(cols, std::min(matrix.GetNumRows() + 1, cols));
  if (matrix.IsValid()) {
    if (left.IsNotValid() || right.IsNotValid()) return oxelFailure;
    if (Decomposition(ViewOf(left), values, ViewOf(right), budget).Run() != oxelSuccess) return oxelFailure;
  }
  u = left;
  v = right;
  return u.GetNumCols() == cols && v.GetNumRows() == cols ? oxelSuccess : oxelFailure;
}

oxelStatus oxelMatrix::ThinSVDUnitOffsetInPlace(oxela2dElems& a, int m, int n, oxela2dElems& w, oxela2dElems& v) const {
  using namespace kojx::maths;
  if (m <= 0 || n <= 0) return n == 0 ? oxelSuccess : oxelFailure;
  const auto left = UnitOffsetMatrix(a, m, n);
  const auto values = UnitOffsetVector(w, n);
  const auto right = UnitOffsetMatrix(v, n, n);
  return left && values && right ? Decomposition(*left, *values, *right).Run() : oxelFailure;
}
