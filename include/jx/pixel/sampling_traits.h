// The arithmetic of resampling: how each sample type holds interpolation fractions, filter weights and weighted sums.
#pragma once

#include <cstdint>
#include <type_traits>

#include "jx/base/api.h"
#include "jx/base/rounding.h"
#include "jx/pixel/sample_mix.h"

namespace kojx {

/// Fixed-point sampling with `kBits` fraction bits.
template <class Sample, class Fraction, int kBits>
struct JX_API FixedPointSampling {
  using Type = Sample;
  /// A fraction of a pixel, from 0 to OneFixedPoint() inclusive.
  using FractionType = Fraction;
  /// A weight, a step or a weighted sum.
  using FixedPointType = int32_t;

  static constexpr int NumBits() { return kBits; }
  static constexpr FixedPointType OneFixedPoint() { return 1 << kBits; }
  /// One half: what a weighted sum starts from, so that NormalizeAndClamp rounds it.
  static constexpr FixedPointType RoundFixedPoint() { return 1 << (kBits - 1); }

  /// Halves are rounded away from zero. Saturates.
  static constexpr FixedPointType ConvertToFixedPoint(double value) { return oxelRnd(value * OneFixedPoint()); }
  /// The same for a value in [0, 1], which needs no tests.
  static constexpr FractionType ConvertToFraction(double fraction) {
    return static_cast<FractionType>(static_cast<int32_t>(fraction * OneFixedPoint() + 0.5));
  }
  /// The whole part of a weighted sum, within the full range of the sample type.
  static constexpr int NormalizeAndClamp(int sum) { return Saturate<Sample>(sum >> kBits); }
  /// The floor. Saturates.
  static constexpr int GetIntegerPortion(double value) { return oxelRndDown(value); }
};

}  // namespace kojx

/// 8-bit samples, with 14 fraction bits.
struct JX_API koJXTransFormatUByte : kojx::FixedPointSampling<uint8_t, uint16_t, 14> {};

/// 16-bit samples, with 16 fraction bits. A sample times a fraction needs more than 32 bits.
struct JX_API koJXTransFormatUShort : kojx::FixedPointSampling<uint16_t, int32_t, 16> {};

/// S2.14 samples. Their fractions and weights have 15 bits, not 14.
struct JX_API koJXTransFormatS2_14 : kojx::FixedPointSampling<int16_t, uint16_t, 15> {};

/// Float samples: the same formulas, with nothing to round, shift or clamp.
struct JX_API koJXTransFormatFloat {
  using Type = float;
  using FractionType = float;
  using FixedPointType = float;

  static constexpr float OneFixedPoint() { return 1.0f; }
  static constexpr float RoundFixedPoint() { return 0.0f; }
  static constexpr float ConvertToFixedPoint(double value) { return static_cast<float>(value); }
  static constexpr float ConvertToFraction(double fraction) { return static_cast<float>(fraction); }
  static constexpr float NormalizeAndClamp(float sum) { return sum; }
  static constexpr int GetIntegerPortion(double value) { return oxelRndDown(value); }
};

/// A pixel that is one sample. `Trait` is any class of sample traits, whose members pass through.
template <class Trait>
struct JX_API koJXFormat1Channel : Trait {
  static constexpr int kChannels = 1;
};

/// A pixel that is four consecutive samples, in any order.
template <class Trait>
struct JX_API koJXFormat4Channel : Trait {
  static constexpr int kChannels = 4;

  /// Copies one pixel.
  template <class Sample>
  static constexpr void CopyPixel(Sample* dst, const Sample* src) {
    for (int i = 0; i < kChannels; ++i) dst[i] = src[i];
  }

  /// Mixes the pixel at `result` with the one at `source` by one mask sample, if there is one.
  template <class Sample>
  static constexpr void ApplyPixelMask(const Sample* mask, const Sample* source, Sample* result) {
    if (!mask) return;
    const Sample weight = *mask;
    for (int i = 0; i < kChannels; ++i) result[i] = kojx::ApplyMask(source[i], result[i], weight);
  }
};

namespace kojx {

/// The linear step of the transforms, from `a` towards `b` by a fraction of the sampling trait `Trait`. Halves go up,
/// whichever way the step goes. Exact at both ends for integer samples, and never outside them.
template <class Trait, class Sample = typename Trait::Type>
constexpr Sample LerpFraction(std::type_identity_t<Sample> a, std::type_identity_t<Sample> b,
                              typename Trait::FractionType fraction) {
  if constexpr (std::is_floating_point_v<Sample>) {
    return a + fraction * (b - a);
  } else {
    using Wide = std::conditional_t<(Trait::NumBits() > 15), int64_t, int32_t>;
    return static_cast<Sample>(a + ShiftHalfUp<Wide>((Wide{b} - a) * fraction, Trait::NumBits()));
  }
}

}  // namespace kojx
