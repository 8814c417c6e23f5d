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

/// Full-range RGB to YCbCr with chroma about 0, and back; Rec. 601 or Rec. 709.
inline const oxelMatrix& RgbToYcc(bool rec601) {
  static const oxelMatrix k601 = ColumnMajor(koJXColor::s_dfArrayRGBAtoYCCA);
  static const oxelMatrix k709 = ColumnMajor(koJXColor::s_dfArrayRGBAtoYCCA709);
  return rec601 ? k601 : k709;
}
inline const oxelMatrix& YccToRgb(bool rec601) {
  static const oxelMatrix k601 = ColumnMajor(koJXColor::s_dfArrayYCCAtoRGBA);
  static const oxelMatrix k709 = ColumnMajor(koJXColor::s_dfArrayYCCA709toRGBA);
  return rec601 ? k601 : k709;
}

/// RGB in 0 to 1 to studio YCbCr in units of full scale (black at 16/255, chroma about 128/255), and back.
inline const oxelMatrix& RgbToStudioYcc(bool rec601) {
  static const oxelMatrix k601 = ColumnMajor(koJXColor::s_dfArrayRGBAtoYCCAOffset);
  static const oxelMatrix k709 = ColumnMajor(koJXColor::s_dfArrayRGBAtoYCCA709Offset);
  return rec601 ? k601 : k709;
}
inline const oxelMatrix& StudioYccToRgb(bool rec601) {
  static const oxelMatrix k601 = ColumnMajor(koJXColor::s_dfArrayYCCAOffsettoRGBA);
  static const oxelMatrix k709 = ColumnMajor(koJXColor::s_dfArrayYCCA709OffsettoRGBA);
  return rec601 ? k601 : k709;
}

}  // namespace kojx::grade
