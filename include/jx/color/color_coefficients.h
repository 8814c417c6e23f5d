// Affine maps between the sample codes of two pixel formats, derived from the luma weights.
//
// A matrix has five rows of four: output[j] is the sum of input[i] * matrix[i][j], plus the offset matrix[4][j].
// Component 3 is alpha. A new matrix works on native ranges: 0..1, but -0.5..0.5 for Cb and Cr.
#pragma once

#include <cstdint>

#include "jx/base/api.h"
#include "jx/base/uid.h"

namespace kojx {

/// The shares of red, green and blue in luma.
struct LumaWeights {
  double red;
  double green;
  double blue;
};

inline constexpr LumaWeights kRec601Weights = {0.299, 0.587, 0.114};
inline constexpr LumaWeights kRec709Weights = {0.2126, 0.7152, 0.0722};

}  // namespace kojx

/// The weights and offsets with which a converter goes from the codes of one format to those of another.
class JX_API ConversionCoefficients {
 public:
  /// The map from the codes of `source` to those of `destination`, as 16 floats. Entries marked - keep their contents.
  ///
  ///     RGB to YCbCr:    Yr Yg Yb Y0    -  Cbr Cbg Cbb    Crr Crg Crb C0     - - - A
  ///     YCbCr to YCbCr:  Yy Yu Yv Y0   Cby Cbu Cbv Cb0    Cry Cru Crv Cr0    - A - -
  ///
  /// A 0 marks an offset, and A is the scale of alpha. Full-range YCbCr is taken as studio levels.
  ///
  /// Returns oxelResultOk; oxelResultNullPointer; oxelErrConversionNotSupported, with nothing written, for any other
  /// pair of colour models; or oxelErrComponentTypeNotHandled for a sample type that has no mapping, whose side of the
  /// map is then left native. The last two are positive.
  static int32_t GetCoefficients(const _hmwUID& source, const _hmwUID& destination, float coefficients[16]);
};

JX_API void CreateRGBAToYCCAMatrix(double kr, double kg, double kb, double matrix[5][4]);
JX_API void CreateYCCAToRGBAMatrix(double kr, double kg, double kb, double matrix[5][4]);

/// The map from one YCbCr standard to another, each given by its RGB-to-YCbCr matrix.
JX_API void CreateYCCToYCCMatrix(const double source[5][4], const double destination[5][4], double matrix[5][4]);

/// Maps input `row` from in_low..in_high to out_low..out_high before the matrix. The input bounds must differ.
JX_API void TransformInput(double matrix[5][4], long row, double in_low, double in_high, double out_low,
                           double out_high);

/// Maps output `column` from in_low..in_high to out_low..out_high after the matrix. The input bounds must differ.
JX_API void TransformOutput(double matrix[5][4], long column, double in_low, double in_high, double out_low,
                            double out_high);

/// Rounds every entry to single precision.
JX_API void CopyMat(const double matrix[5][4], float rounded[5][4]);

// ---- `SetInput...` makes a native matrix accept the codes of an encoding, and `SetOutput...` makes it produce them.

/// Y 16..235, Cb and Cr 16..240, alpha 0..255.
JX_API void SetInputYCC8(double matrix[5][4]);
JX_API void SetOutputYCC8(double matrix[5][4]);

/// Centred, with 16384 as one.
JX_API void SetInputYCC_S2_14(double matrix[5][4]);
JX_API void SetOutputYCC_S2_14(double matrix[5][4]);

/// Y 4096..60160, Cb and Cr 4096..61440, alpha 0..65535.
JX_API void SetInputYCC_10_6(double matrix[5][4]);
JX_API void SetOutputYCC_10_6(double matrix[5][4]);

/// Y 64..940, Cb and Cr 64..960, alpha 0..65535.
JX_API void SetInputYCC_V210(double matrix[5][4]);
JX_API void SetOutputYCC_V210(double matrix[5][4]);

/// Studio YCbCr in units of full scale; alpha is left alone.
JX_API void SetInputYCCA_Offset(double matrix[5][4]);
JX_API void SetOutputYCCA_Offset(double matrix[5][4]);

/// 0..255.
JX_API void SetInputRGBA8(double matrix[5][4]);
JX_API void SetOutputRGBA8(double matrix[5][4]);

/// 16..235, alpha 0..255.
JX_API void SetInputRGBA_VIDEO8(double matrix[5][4]);
JX_API void SetOutputRGBA_VIDEO8(double matrix[5][4]);

/// 16384 as one.
JX_API void SetInputRGBA_S2_14(double matrix[5][4]);
JX_API void SetOutputRGBA_S2_14(double matrix[5][4]);

/// 4096..60160, alpha 0..65535.
JX_API void SetInputRGBA_10_6(double matrix[5][4]);
JX_API void SetOutputRGBA_10_6(double matrix[5][4]);

/// 0..1023.
JX_API void SetInputRGBA_10(double matrix[5][4]);
JX_API void SetOutputRGBA_10(double matrix[5][4]);

/// 64..940, alpha 0..1023.
JX_API void SetInputRGBA_10_VIDEO(double matrix[5][4]);
JX_API void SetOutputRGBA_10_VIDEO(double matrix[5][4]);

/// 0..65535.
JX_API void SetInputRGBA_16(double matrix[5][4]);
JX_API void SetOutputRGBA_16(double matrix[5][4]);

/// 4112..60395, alpha 0..65535.
JX_API void SetInputRGBA_16_QTVIDEO(double matrix[5][4]);
JX_API void SetOutputRGBA_16_QTVIDEO(double matrix[5][4]);

/// Video RGB in units of full scale; alpha is left alone.
JX_API void SetInputRGBA_Offset(double matrix[5][4]);
JX_API void SetOutputRGBA_Offset(double matrix[5][4]);
