// The fixed conversions between RGB and YCbCr of both corrections, as matrices on column vectors.
#pragma once

#include "jx/color/color.h"
#include "jx/maths/matrix.h"

namespace kojx::grade {

/// A stored colour matrix, whose rows are the column vectors of its transform.
inline oxelMatrix ColumnMajor(const double (&rows)[4][4]) {
  return oxelMatrix(&rows[0][0], 4, 4, OXEL_MATRIX_STORE_BY_COLUMNS, OXEL_MATRIX_ROWS_FIRST_TO_LAST,
                    OXEL_MATRIX_COLUMNS_FIRST_TO_LAST);
}

// Each is made when it is asked for, so that a failed allocation fails one run and no later one. A matrix that could
// not be made is empty, and so is every product with it: test the result with IsFourByFour.

/// Full-range RGB to YCbCr with chroma about 0, and back; Rec. 601 or Rec. 709.
inline oxelMatrix RgbToYcc(bool rec601) {
  return ColumnMajor(rec601 ? koJXColor::s_dfArrayRGBAtoYCCA : koJXColor::s_dfArrayRGBAtoYCCA709);
}
inline oxelMatrix YccToRgb(bool rec601) {
  return ColumnMajor(rec601 ? koJXColor::s_dfArrayYCCAtoRGBA : koJXColor::s_dfArrayYCCA709toRGBA);
}

/// RGB in 0 to 1 to studio YCbCr in units of full scale (black at 16/255, chroma about 128/255), and back.
inline oxelMatrix RgbToStudioYcc(bool rec601) {
  return ColumnMajor(rec601 ? koJXColor::s_dfArrayRGBAtoYCCAOffset : koJXColor::s_dfArrayRGBAtoYCCA709Offset);
}
inline oxelMatrix StudioYccToRgb(bool rec601) {
  return ColumnMajor(rec601 ? koJXColor::s_dfArrayYCCAOffsettoRGBA : koJXColor::s_dfArrayYCCA709OffsettoRGBA);
}

inline bool IsFourByFour(const oxelMatrix& matrix) { return matrix.GetNumRows() == 4 && matrix.GetNumCols() == 4; }

}  // namespace kojx::grade
