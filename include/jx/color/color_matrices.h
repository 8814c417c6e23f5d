// The stored matrices between RGB and YCbCr.
#pragma once

#include "jx/base/api.h"

namespace kojx {

/// The stored RGB and YCbCr conversion matrices, all compile-time constants. Name them through koJXColor, which
/// inherits them.
///
/// A colour is a row vector: output[j] is the sum of input[i] * matrix[i][j]. Where row 3 holds offsets, the fourth
/// input is the constant 1. `YCCA` is centred Rec. 601 YCbCr (Y in 0..1, Cb and Cr in -0.5..0.5) and `YCCA709` the same
/// with Rec. 709 weights; `Offset` marks studio levels in units of full scale (black at 16/255).
///
/// The values are rounded, and results depend on these very digits. They are not interchangeable with the matrices that
/// color_coefficients.h derives from the luma weights.
struct JX_API ColorMatrices {
  static constexpr double s_dfArrayRGBAtoYCCA[4][4] = {
      {0.299, -0.16874, 0.5, 0},
      {0.587, -0.33126, -0.41869, 0},
      {0.114, 0.5, -0.08131, 0},
      {0, 0, 0, 1},
  };
  static constexpr double s_dfArrayYCCAtoRGBA[4][4] = {
      {1, 1, 1, 0},
      {0, -0.34414, 1.772, 0},
      {1.402, -0.71414, 0, 0},
      {0, 0, 0, 1},
  };
  static constexpr double s_dfArrayRGBAtoYCCAOffset[4][4] = {
      {0.25678824, -0.14822651, 0.43921569, 0},
      {0.50412941, -0.29098918, -0.36779043, 0},
      {0.09790588, 0.43921569, -0.07142525, 0},
      {0.0627451, 0.50196078, 0.50196078, 1},
  };
  static constexpr double s_dfArrayYCCAOffsettoRGBA[4][4] = {
      {1.16438356, 1.16438356, 1.16438356, 0},
      {0, -0.39176652, 2.01723214, 0},
      {1.59602679, -0.81297187, 0, 0},
      {-0.87420222, 0.53167207, -1.08563079, 1},
  };
  static constexpr double s_dfArrayRGBAOffsettoYCCAOffset[4][4] = {
      {0.299, -0.172588309, 0.511415524, 0},
      {0.587, -0.338827215, -0.428246665, 0},
      {0.114, 0.511415525, -0.0831688582, 0},
      {0, 0.501960784, 0.501960784, 1},
  };
  static constexpr double s_dfArrayYCCAOffsettoRGBAOffset[4][4] = {
      {1, 1, 1, 0},
      {0, -0.336454672, 1.73244642, 0},
      {1.37070536, -0.698195741, 0, 0},
      {-0.688040334, 0.519353934, -0.869620168, 1},
  };
  static constexpr double s_dfArrayRGBAtoYCCA709[4][4] = {
      {0.2126, -0.11457211, 0.5, 0},
      {0.7152, -0.3854279, -0.4541529, 0},
      {0.0722, 0.5, -0.04584709, 0},
      {0, 0, 0, 1},
  };
  static constexpr double s_dfArrayYCCA709toRGBA[4][4] = {
      {1, 1, 1, 0},
      {0, -0.18732427, 1.8556, 0},
      {1.5748, -0.46812427, 0, 0},
      {0, 0, 0, 1},
  };
  static constexpr double s_dfArrayRGBAtoYCCA709Offset[4][4] = {
      {0.18258588, -0.10064373, 0.43921569, 0},
      {0.61423059, -0.33857196, -0.39894216, 0},
      {0.06200706, 0.43921569, -0.04027352, 0},
      {0.0627451, 0.50196078, 0.50196078, 1},
  };
  static constexpr double s_dfArrayYCCA709OffsettoRGBA[4][4] = {
      {1.16438356, 1.16438356, 1.16438357, 0},
      {0, -0.21324861, 2.11240179, 0},
      {1.79274107, -0.53290933, 0, 0},
      {-0.97294508, 0.30148267, -1.13340222, 1},
  };
  static constexpr double s_dfArrayRGBAOffsettoYCCA709Offset[4][4] = {
      {0.2126, -0.117187908, 0.511415525, 0},
      {0.7152, -0.394227619, -0.464521696, 0},
      {0.0722, 0.511415525, -0.0468938289, 0},
      {0, 0.501960784, 0.501960784, 1},
  };
  static constexpr double s_dfArrayYCCA709OffsettoRGBAOffset[4][4] = {
      {1, 1, 1, 0},
      {0, -0.183142928, 1.81418036, 0},
      {1.53964822, -0.457675069, 0, 0},
      {-0.772843023, 0.321665504, -0.910647394, 1},
  };
  static constexpr double s_dfArrayYCCA601toYCCA709[4][4] = {
      {1, 0, 0, 0},
      {-0.11818787, 1.01863973, 0.07504945, 0},
      {-0.21268508, 0.11461796, 1.02532707, 0},
      {0, 0, 0, 1},
  };
  static constexpr double s_dfArrayYCCA709toYCCA601[4][4] = {
      {1, 0, 0, 0},
      {0.10157905, 0.98985381, -0.07245296, 0},
      {0.19607625, -0.11065251, 0.98339782, 0},
      {0, 0, 0, 1},
  };
  static constexpr double s_dfArrayYCCA601OffsettoYCCA709Offset[4][4] = {
      {1.00000001, 0, 0, 0},
      {-0.11554975, 1.01863973, 0.07504945, 0},
      {-0.20793764, 0.11461795, 1.02532708, 0},
      {0.16237798, -0.06689013, -0.05038508, 1},
  };
  static constexpr double s_dfArrayYCCA709OffsettoYCCA601Offset[4][4] = {
      {1, 0, 0, 0},
      {0.09931166, 0.98985381, -0.07245296, 0},
      {0.19169955, -0.11065251, 0.98339782, 0},
      {-0.14607622, 0.06063621, 0.04470218, 1},
  };

  // Single-precision twins of the matrices of the same names.
  static constexpr float s_fArrayRGBAtoYCCA[4][4] = {
      {0.299f, -0.16874f, 0.5f, 0},
      {0.587f, -0.33126f, -0.41869f, 0},
      {0.114f, 0.5f, -0.08131f, 0},
      {0, 0, 0, 1},
  };
  static constexpr float s_fArrayYCCAtoRGBA[4][4] = {
      {1, 1, 1, 0},
      {0, -0.34414f, 1.772f, 0},
      {1.402f, -0.71414f, 0, 0},
      {0, 0, 0, 1},
  };
  static constexpr float s_fArrayRGBAtoYCCAOffset[4][4] = {
      {0.25678824f, -0.14822651f, 0.43921569f, 0},
      {0.50412941f, -0.29098918f, -0.36779043f, 0},
      {0.09790588f, 0.43921569f, -0.07142525f, 0},
      {0.0627451f, 0.50196078f, 0.50196078f, 1},
  };
  static constexpr float s_fArrayYCCAOffsettoRGBA[4][4] = {
      {1.16438356f, 1.16438356f, 1.16438356f, 0},
      {0, -0.39176652f, 2.01723214f, 0},
      {1.59602679f, -0.81297187f, 0, 0},
      {-0.87420222f, 0.53167207f, -1.08563079f, 1},
  };
  static constexpr float s_fArrayRGBAtoYCCA709[4][4] = {
      {0.2126f, -0.11457211f, 0.5f, 0},
      {0.7152f, -0.3854279f, -0.4541529f, 0},
      {0.0722f, 0.5f, -0.04584709f, 0},
      {0, 0, 0, 1},
  };
  static constexpr float s_fArrayYCCA709toRGBA[4][4] = {
      {1, 1, 1, 0},
      {0, -0.18732427f, 1.8556f, 0},
      {1.5748f, -0.46812427f, 0, 0},
      {0, 0, 0, 1},
  };
  static constexpr float s_fArrayRGBAtoYCCA709Offset[4][4] = {
      {0.18258588f, -0.10064373f, 0.43921569f, 0},
      {0.61423059f, -0.33857196f, -0.39894216f, 0},
      {0.06200706f, 0.43921569f, -0.04027352f, 0},
      {0.0627451f, 0.50196078f, 0.50196078f, 1},
  };
  static constexpr float s_fArrayYCCA709OffsettoRGBA[4][4] = {
      {1.16438356f, 1.16438356f, 1.16438357f, 0},
      {0, -0.21324861f, 2.11240179f, 0},
      {1.79274107f, -0.53290933f, 0, 0},
      {-0.97294508f, 0.30148267f, -1.13340222f, 1},
  };
};

}  // namespace kojx
