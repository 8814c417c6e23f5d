// Eigenvalues of a symmetric matrix by cyclic Jacobi rotations, with Rutishauser's thresholds and updates.
#include <cmath>

#include "jx/base/scratch.h"
#include "jx/maths/matrix.h"
#include "maths/matrix_view.h"

namespace kojx::maths {
namespace {

// The sum is tested before each sweep, so a matrix cleared only by the last one still fails.
constexpr int kMaxSweeps = 50;
// The first sweeps rotate only the larger entries away.
constexpr int kLastThresholdSweep = 3;
// Later ones drop an entry that could not change the diagonal any more.
constexpr int kFirstDroppingSweep = 5;

// True if even a hundred times the entry vanishes in rounding when added to `large`: 1e-19 is lost
// in 1, but 1e-17 is not.
bool IsLostIn(double large, double entry) { return std::abs(large) + 100 * std::abs(entry) == std::abs(large); }

// The tangent of the smaller rotation that cancels `entry` between two diagonal values `gap` apart.
double RotationTangent(double gap, double entry) {
  // For so small an angle the tangent is the plain quotient, and squaring a huge cotangent, which
  // could overflow, is avoided. A gap of 0 can't get here, since Cancel is only called for entries
  // other than 0.
  if (IsLostIn(gap, entry)) return entry / gap;
  const double cotangent = 0.5 * gap / entry;  // Of twice the angle.
  const double tangent = 1 / (std::abs(cotangent) + std::sqrt(1 + cotangent * cotangent));
  return cotangent < 0 ? -tangent : tangent;
}

// Diagonalises in place, using only the diagonal and upper triangle of the matrix. The diagonal is
// read once, into the values, and the entries above it are used up; the columns of `vectors`
// gather the rotations and end as the eigenvectors, in the order of the values.
class JacobiSolver {
 public:
  JacobiSolver(MatrixView matrix, std::span<double> values, MatrixView vectors)
      : matrix_(matrix), vectors_(vectors), size_(matrix.rows), values_(values), changes_(size_) {}

  oxelStatus Run() {
    if (!changes_) return oxelFailure;
    for (long i = 0; i < size_; ++i) {
      for (long col = 0; col < size_; ++col) vectors_(i, col) = i == col;
      values_[i] = matrix_(i, i);
      changes_[i] = {.start = values_[i]};
    }
    for (int sweep = 1; sweep <= kMaxSweeps; ++sweep) {
      const double remaining = OffDiagonalSum();
      if (remaining == 0) return oxelSuccess;
      // For a 3 by 3 matrix whose entries above the diagonal sum to 9 in magnitude, the threshold
      // is 0.2 * 9 / 9 = 0.2. Sizes 0 and 1 have returned by now.
      Sweep(sweep, sweep <= kLastThresholdSweep ? 0.2 * remaining / static_cast<double>(size_ * size_) : 0);
    }
    return oxelFailure;
  }

 private:
  // A sweep's changes to a value are also summed apart from it, which loses fewer digits.
  struct Change {
    double start;
    double sum;
  };

  double& Upper(long a, long b) const { return matrix_(std::min(a, b), std::max(a, b)); }

  double OffDiagonalSum() const {
    double sum = 0;
    for (long p = 0; p < size_; ++p) {
      for (long q = p + 1; q < size_; ++q) sum += std::abs(matrix_(p, q));
    }
    return sum;
  }

  void Sweep(int sweep, double threshold) {
    for (long p = 0; p < size_; ++p) {
      for (long q = p + 1; q < size_; ++q) {
        double& entry = matrix_(p, q);
        if (sweep >= kFirstDroppingSweep && IsLostIn(values_[p], entry) && IsLostIn(values_[q], entry)) {
          entry = 0;
        } else if (std::abs(entry) > threshold) {
          Cancel(p, q);
        }
      }
    }
    for (long i = 0; i < size_; ++i) {
      // Replaces the value that took each shift in turn with the start plus the summed shifts.
      values_[i] = changes_[i].start + changes_[i].sum;
      changes_[i] = {.start = values_[i]};
    }
  }

  // Rotates columns p and q, with p < q, so that their shared entry becomes 0. With both values 2
  // and an entry of 1, the tangent is 1 and the values become 1 and 3.
  void Cancel(long p, long q) {
    const double tangent = RotationTangent(values_[q] - values_[p], matrix_(p, q));
    const double shift = tangent * matrix_(p, q);
    matrix_(p, q) = 0;
    values_[p] -= shift;
    values_[q] += shift;
    changes_[p].sum -= shift;
    changes_[q].sum += shift;

    const double cosine = 1 / std::sqrt(1 + tangent * tangent);
    const double sine = tangent * cosine;
    const double half_tangent = sine / (1 + cosine);
    const auto rotate = [&](double& first, double& second) {
      // Equals first * cosine - second * sine, because sine * half_tangent is 1 - cosine; written
      // as a correction, it loses less to rounding. The next line still needs the old `first`.
      const double turned_first = first - sine * (second + first * half_tangent);
      second += sine * (first - second * half_tangent);
      first = turned_first;
    };
    for (long i = 0; i < size_; ++i) {
      // The entries at p and q themselves are already settled by the shift and the zero above.
      if (i != p && i != q) rotate(Upper(i, p), Upper(i, q));
      rotate(vectors_(i, p), vectors_(i, q));
    }
  }

  const MatrixView matrix_;
  const MatrixView vectors_;
  // Must stay declared before the buffer, which is sized from it.
  const long size_;
  const std::span<double> values_;
  AlignedBuffer<Change> changes_;
};

}  // namespace
}  // namespace kojx::maths

// The values come out unsorted, one to a row, and column i of `vectors` belongs to value i.
// Symmetry is not checked: the elements below the diagonal are ignored.
oxelStatus oxelMatrix::SymmetricEigensolve(oxelMatrix& values, oxelMatrix& vectors) const {
  using namespace kojx::maths;
  if (!IsSquare()) return oxelFailure;
  const long size = GetNumRows();
  oxelMatrix work(*this);  // Before the outputs change: either may be this matrix.
  values.SetSize(size, 1);
  vectors.SetSize(size, size);
  if (size == 0) return oxelSuccess;
  if (work.IsNotValid() || !values.HasSize(size, 1) || vectors.IsNotValid()) return oxelFailure;
  return JacobiSolver(ViewOf(work), values.Elements(), ViewOf(vectors)).Run();
}

// Works directly in the caller's arrays, so the upper triangle of `a` is overwritten. This matrix
// only supplies the size; its own elements are not read.
oxelStatus oxelMatrix::DestructiveJacobiUnitOffset(oxela2dElems& a, oxela2dElems& d, oxela2dElems& v) const {
  using namespace kojx::maths;
  const long size = GetNumRows();
  if (size == 0) return oxelSuccess;
  const auto matrix = UnitOffsetMatrix(a, size, size);
  const auto values = UnitOffsetVector(d, size);
  const auto vectors = UnitOffsetMatrix(v, size, size);
  return matrix && values && vectors ? JacobiSolver(*matrix, *values, *vectors).Run() : oxelFailure;
}
