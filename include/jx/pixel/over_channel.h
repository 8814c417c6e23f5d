// "Over", one channel at a time, for channels whose zero is not the code 0.
#pragma once

#include "jx/pixel/sample_traits.h"

namespace kojx {

/// The OverChannel members of koJXImageMath, which passes itself as `Math`. Each lays a front sample over a back
/// sample:
///
///     result = front + (1 - front alpha) * (back - zero)
///
/// The front is always premultiplied about the channel's zero (FP), so a transparent one holds that zero. The back is
/// premultiplied too (BP), or is not (BN) and is first scaled by its own alpha, with a rounding of its own.
///
/// Integer results saturate. No alpha is clamped: callers do that where it can leave [0, unity].
template <class Math, class T>
struct OverChannels {
  /// For red, green and blue, whose zero depends on the format's levels.
  static constexpr T OverChannelFPBP_BlackLevel(T front, T front_alpha, T back, T black) {
    return AddBehind(front, front_alpha, back - black);
  }
  static constexpr T OverChannelFPBN_BlackLevel(T front, T front_alpha, T back, T back_alpha, T black) {
    return AddBehind(front, front_alpha, Math::NormMult(back - black, back_alpha));
  }

  /// For a zero of 0. The alpha of the result is OverChannelFPBP(front_alpha, front_alpha, back_alpha).
  static constexpr T OverChannelFPBP(T front, T front_alpha, T back) { return AddBehind(front, front_alpha, back); }

  /// For luma: 16 is zero in 8 bits, 0 in S2.14 and float.
  static constexpr T OverChannelY_FPBP(T front, T front_alpha, T back) {
    return OverChannelFPBP_BlackLevel(front, front_alpha, back, koJXFormat<T>::kLumaBlack);
  }
  static constexpr T OverChannelY_FPBN(T front, T front_alpha, T back, T back_alpha) {
    return OverChannelFPBN_BlackLevel(front, front_alpha, back, back_alpha, koJXFormat<T>::kLumaBlack);
  }

  /// For chroma: 128 is zero in 8 bits, 0 in S2.14 and float.
  static constexpr T OverChannelUV_FPBP(T front, T front_alpha, T back) {
    return OverChannelFPBP_BlackLevel(front, front_alpha, back, koJXFormat<T>::kNeutralChroma);
  }
  static constexpr T OverChannelUV_FPBN(T front, T front_alpha, T back, T back_alpha) {
    return OverChannelFPBN_BlackLevel(front, front_alpha, back, back_alpha, koJXFormat<T>::kNeutralChroma);
  }

 private:
  static constexpr T AddBehind(T front, T front_alpha, auto back_from_zero) {
    return Math::SaturateStore(front + Math::NormMult(back_from_zero, Math::Complement(front_alpha)));
  }
};

}  // namespace kojx
