// Products of samples, in which unity counts as 1.
#pragma once

#include <cstdint>
#include <type_traits>

#include "jx/base/rounding.h"
#include "jx/pixel/over_channel.h"
#include "jx/pixel/sample_traits.h"

namespace kojx {

/// x * y / 255, to the nearest for bytes, where it equals oxelNormMult. The operands may be negative or beyond 255.
constexpr int64_t Mul8(int64_t x, int64_t y) { return (x * y * 257 + 0x8080) >> 16; }

/// The product of two bytes as many vector kernels form it: one below Mul8 for 24 pairs of operands.
constexpr uint8_t Mul8Coarse(uint8_t x, uint8_t y) { return uint8_t((((x * y * 257) >> 8) + 128) >> 8); }

/// x * y / 65535, to the nearest for 16-bit samples. The operands may be negative; |x * y| must stay below 2^46.
constexpr int64_t Mul16(int64_t x, int64_t y) { return (x * y * 65537 + 0x80008000) >> 32; }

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
