// What the dissolve and the colour blend have in common.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

#include "jx/base/rounding.h"
#include "jx/image/processing_mode.h"
#include "jx/pixel/sample_mix.h"
#include "jx/pixel/sample_mix_sse2.h"
#include "jx/processor/channels.h"

namespace kojx::blend {

/// A value for each sample of an RGBA pixel, of a pair, or of four mono pixels: sample i of a row has lane i % 4.
template <class T>
using Lanes = std::array<T, 4>;

template <class T>
Lanes<T> AllLanes(T value) {
  return {value, value, value, value};
}

template <class T>
Lanes<T> LanesByChannel(unsigned channels, T enabled, T disabled) {
  Lanes<T> lanes;
  for (int i = 0; i < 4; ++i) lanes[i] = IsChannelEnabled(channels, i) ? enabled : disabled;
  return lanes;
}

/// False for NaN.
constexpr bool IsWeight(double alpha) { return alpha >= 0 && alpha <= 1; }

/// The nearest weight to one that was never verified.
constexpr double NearestWeight(double alpha) { return alpha > 0 ? Clamp(alpha, 0, 1) : 0; }

/// Scales 8-bit masks by a weight in which 256 is one, and by 0 in disabled channels.
class ByteMaskGain {
 public:
  ByteMaskGain(double weight, unsigned channels)
      : gains_(LanesByChannel<uint16_t>(channels, RoundSaturate<uint16_t>(256 * weight), 0)) {}

  int operator[](int lane) const { return gains_[lane]; }

  __m128i Scale(__m128i mask) const {
    const auto scaled = [gains = sse2::Repeat(gains_)](__m128i words) {
      return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(words, gains), _mm_set1_epi16(128)), 8);
    };
    return _mm_packus_epi16(scaled(sse2::WidenLow<uint8_t>(mask)), scaled(sse2::WidenHigh<uint8_t>(mask)));
  }

 private:
  Lanes<uint16_t> gains_;
};

/// Scales an S2.14 mask in [0, 1] by a weight of sixteen fraction bits, which is two more than the samples have.
class FineMaskGain {
 public:
  explicit FineMaskGain(double weight) : gain_(oxelRnd(65536 * weight)) {}

  int16_t operator()(int16_t mask) const { return static_cast<int16_t>(ShiftHalfUp(mask * gain_, 16)); }

 private:
  int32_t gain_;
};

/// S2.14 or float mask samples, not normalised, within [0, unity].
template <class T>
__m128 ClampMask(__m128 mask) {
  return sse2::Clamp(mask, _mm_setzero_ps(), sse2::Splat(koJXFormat<T>::kUnity));
}

}  // namespace kojx::blend
