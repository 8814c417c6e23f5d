// What the decompositions work on, so that one routine serves matrices and arrays indexed from 1 alike.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "jx/maths/matrix.h"

namespace kojx::maths {

/// Borrowed elements of a matrix that has at least one row and one column.
struct MatrixView {
  double* origin;
  long rows;
  long cols;
  long row_step;
  long col_step = 1;

  double& operator()(long row, long col) const { return origin[row * row_step + col * col_step]; }
  MatrixView Transposed() const { return {origin, cols, rows, col_step, row_step}; }
};

inline MatrixView ViewOf(oxelMatrix& valid_matrix) {
  return {&valid_matrix(0, 0), valid_matrix.GetNumRows(), valid_matrix.GetNumCols(), valid_matrix.GetNumCols()};
}

/// The elements [1..rows][1..cols]; nothing if the array is too small.
inline std::optional<MatrixView> UnitOffsetMatrix(oxelMatrix::oxela2dElems& array, long rows, long cols) {
  if (array.GetNumRows() <= rows || array.GetStride() <= cols) return std::nullopt;
  return MatrixView{array[1] + 1, rows, cols, array.GetStride()};
}

/// The elements [1..count] of the first row; nothing if the array is too small.
inline std::optional<std::span<double>> UnitOffsetVector(oxelMatrix::oxela2dElems& array, long count) {
  if (array.GetStride() <= count) return std::nullopt;
  return std::span(array[0] + 1, count);
}

/// The steps that a decomposition may take, each an entry that one of its inner loops reads or writes: 2^28 take a
/// core about a fifth of a second. Past them it stops, and fails.
class StepBudget {
 public:
  /// Infinity counts without a bound.
  explicit StepBudget(double most) : most_(most) {}
  /// Whether the budget lasts with these steps taken too.
  bool Take(double steps) {
    taken_ += steps;
    return taken_ <= most_;
  }
  bool IsSpent() const { return taken_ > most_; }
  double Taken() const { return taken_; }

 private:
  double most_;
  double taken_ = 0;
};

/// ThinSVD, with v cut to the columns of the values that can be other than 0: a wide matrix has at most rows + 1 of
/// them, and building all of its cols by cols v cost time and memory in the square of its columns. The values and those
/// columns are ThinSVD's, to the bit; a matrix of no more columns than rows + 1 has all of v. It fails too where the
/// decomposition would pass `budget`, if one is given.
oxelStatus LeadingSVD(const oxelMatrix& matrix, oxelMatrix& u, std::vector<double>& values, oxelMatrix& v,
                      StepBudget* budget = nullptr);

/// What IsSeparable and SeparateIntoTensorProduct give for one matrix.
struct Separation {
  bool separable = false;
  /// Whether `column` and `row` hold the factors, which IsSeparable may do without.
  bool has_factors = false;
  oxelMatrix column;
  oxelMatrix row;
};

}  // namespace kojx::maths
