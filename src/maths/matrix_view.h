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

/// ThinSVD, with v cut to the columns of the values that can be other than 0: a wide matrix has at most rows + 1 of
/// them, and building all of its cols by cols v cost time and memory in the square of its columns. The values and those
/// columns are ThinSVD's, to the bit.
oxelStatus LeadingSVD(const oxelMatrix& matrix, oxelMatrix& u, std::vector<double>& values, oxelMatrix& v);

}  // namespace kojx::maths
