// Products of samples, in which unity counts as 1, and "over" for one channel.
#pragma once

#include <cstdint>
#include <type_traits>

#include "jx/base/rounding.h"
#include "jx/pixel/sample_traits.h"

namespace kojx {

/// x * y / 255, to the nearest for bytes, where it equals oxelNormMult. The operands may be negative or beyond 255.
constexpr int64_t Mul8(int64_t x, int64_t y) { return (x * y * 257 + 0x8080) >> 16; }

/// The product of two bytes as many vector kernels form it: one below Mul8 for 24 pairs of operands.
constexpr uint8_t Mul8Coarse(uint8_t x, uint8_t y) { return uint8_t((((x * y * 257) >> 8) + 128) >> 8); }

/// x * y / 65535, to the nearest for 16-bit samples. The operands may be negative; |x * y| must stay below 2^46.
constexpr int64_t Mul16(int64_t x, int64_t y) { return (x * y * 65537 + 0x80008000) >> 32; }

/// The same, rounded down.
constexpr uint16_t Mul16Truncated(uint16_t x, uint16_t y) { return uint16_t(uint32_t{x} * y / 65535); }

/// x * y / 16384, halves rounded up. Not limited to the range of S2.14.
constexpr int64_t Mul14(int64_t x, int64_t y) { return ShiftHalfUp(x * y, 14); }

/// Mul14, limited to the range of S2.14.
constexpr int16_t Mul14Saturated(int64_t x, int64_t y) { return Saturate<int16_t>(Mul14(x, y)); }

/// Whichever of Mul8, Mul16, Mul14 and the plain product belongs to samples stored as T. Gives int64_t or float.
template <class T, class X, class Y>
constexpr auto MulNorm(X x, Y y) {
  if constexpr (std::is_same_v<T, float>) {
    return float(x) * float(y);
  } else if constexpr (std::is_same_v<T, uint8_t>) {
    return Mul8(x, y);
  } else if constexpr (std::is_same_v<T, uint16_t>) {
    return Mul16(x, y);
  } else {
    static_assert(std::is_same_v<T, int16_t>);
    return Mul14(x, y);
  }
}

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

/// The arithmetic of one sample type. `Format` is any trait with a `Type`.
template <class Format>
struct koJXImageMath : Format, kojx::OverChannels<koJXImageMath<Format>, typename Format::Type> {
  using Type = typename Format::Type;
  /// Holds sums and products that have left the range of a sample, until they are stored.
  using Wide = std::conditional_t<std::is_floating_point_v<Type>, float, int64_t>;

  static constexpr Type Unity() { return koJXFormat<Type>::kUnity; }

  /// unity - x.
  static constexpr Wide Complement(Wide x) { return Unity() - x; }

  /// x * y / unity, not limited to the range of a sample.
  static constexpr Wide NormMult(Wide x, Wide y) { return kojx::MulNorm<Type>(x, y); }
  static constexpr Type NormMultSaturated(Wide x, Wide y) { return SaturateStore(NormMult(x, y)); }

  /// from + (to - from) * weight / unity, not limited to the range of a sample.
  static constexpr Wide BlendNorm(Wide from, Wide to, Wide weight) { return from + NormMult(to - from, weight); }

  /// BlendNorm of samples. Unsigned ones cannot leave their range; S2.14 saturates.
  static constexpr Type NormMix(Type from, Type to, Type weight) {
    const Wide mixed = BlendNorm(from, to, weight);
    return std::is_signed_v<Type> ? SaturateStore(mixed) : static_cast<Type>(mixed);
  }

  /// The sample for a value in which 1.0 is unity, scaled in single precision. Saturates; NaN gives 0 in integers.
  static constexpr Type FromFloat(float value) { return kojx::FromUnit<Type>(value); }
  /// The same, scaled in double precision: how a mix or an opacity becomes a weight.
  static constexpr Type WeightFromReal(double value) { return kojx::FromUnit<Type>(value); }

  /// Into [0, unity]. NaN passes.
  static constexpr Wide ClampUnit(Wide x) { return kojx::Clamp<Wide>(x, 0, Unity()); }

  /// Into the range of the stored type, which for S2.14 and float is wider than [0, unity].
  static constexpr Type SaturateStore(Wide x) { return koJXFormat<Type>::ClampToType(x); }
};

namespace kojx {

/// The arithmetic of samples that are stored as T.
template <class T>
using MathOf = koJXImageMath<koJXFormat<T>>;

}  // namespace kojx
