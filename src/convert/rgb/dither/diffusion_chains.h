// The two recurrences of error diffusion. A chain is one channel of one row: Next turns its next sample into a byte.
#pragma once

#include <cstdint>

#include "jx/base/rounding.h"
#include "jx/pixel/sse2.h"

namespace kojx::convert {

/// Four float chains side by side.
struct FloatLanes {
  /// Lanes that the saturating packs turn into the next four bytes.
  __m128i Next(__m128 samples) {
    // From here on floats are whole numbers, so the limit changes neither a byte nor a remainder. It keeps an infinity
    // or a NaN out of the remainder, where it would spoil the rest of the row.
    constexpr float kLimit = 0x1p24f;
    const __m128 values = sse2::Clamp(samples * gains + offsets, sse2::Splat(-kLimit), sse2::Splat(kLimit));
    const __m128 sums = values + remainders;
    remainders = FractionOf(sums, Floor(values));
    return _mm_cvttps_epi32(sums);  // Not the floor below 0, but the byte is 0 either way.
  }

  __m128 gains;
  __m128 offsets;
  __m128 remainders;

 private:
  static __m128 Floor(__m128 values) {
    const __m128 whole = _mm_cvtepi32_ps(_mm_cvttps_epi32(values));
    return whole - _mm_and_ps(_mm_cmpgt_ps(whole, values), sse2::Splat(1));
  }

  /// sums - Floor(sums). Every sample waits for this, and Floor is slow. But the floor is nearly always `guess` or the
  /// next integer, and those are known before the sums are.
  static __m128 FractionOf(__m128 sums, __m128 guess) {
    const __m128 one = sse2::Splat(1);
    const __m128 next = guess + one;
    const __m128 fractions = sse2::Select(_mm_cmplt_ps(sums, next), sums - guess, sums - next);
    const bool negative_or_too_large = _mm_movemask_ps(_mm_or_ps(fractions, _mm_cmpge_ps(fractions, one))) != 0;
    if (negative_or_too_large) [[unlikely]] {
      return sums - Floor(sums);
    }
    return fractions;
  }
};

/// One float chain, in the first lane.
struct FloatChain {
  FloatChain(float gain, float offset, double start)
      : lanes{_mm_set_ss(gain), _mm_set_ss(offset), _mm_set_ss(static_cast<float>(start))} {}

  uint8_t Next(float sample) { return Saturate<uint8_t>(_mm_cvtsi128_si32(lanes.Next(_mm_set_ss(sample)))); }

  FloatLanes lanes;
};

/// In 16.16 fixed point. Unsigned, so that the sum wraps as it does in a vector lane.
struct FixedChain {
  static constexpr uint32_t kFraction = 0xFFFF;

  FixedChain(int gain, int offset, double start)
      : gain(Wrap<uint32_t>(gain)), offset(Wrap<uint32_t>(offset)), remainder(oxelRnd(start * 65536) & kFraction) {}

  uint8_t Next(int sample) {
    const uint32_t sum = Wrap<uint32_t>(sample) * gain + offset + remainder;
    remainder = sum & kFraction;
    return Saturate<uint8_t>(Wrap<int32_t>(sum) >> 16);
  }

  uint32_t gain;
  uint32_t offset;
  uint32_t remainder;
};

}  // namespace kojx::convert
