// The recursions of the two windows in Q15, on eight samples at once.
#pragma once

#include <cstdint>

#include "jx/base/rounding.h"
#include "jx/filter/window_filters.h"
#include "jx/pixel/sse2.h"

namespace kojx::filter {

inline constexpr int16_t kHalfQ15 = 1 << 14;

inline int16_t Q16ToQ15(int32_t coefficient) { return Saturate<int16_t>(coefficient >> 1); }

/// Eight 32-bit sums in Q15.
struct Q15Sums {
  __m128i low;
  __m128i high;

  static Q15Sums Half() { return {_mm_set1_epi32(kHalfQ15), _mm_set1_epi32(kHalfQ15)}; }

  Q15Sums operator+(const Q15Sums& other) const {
    return {_mm_add_epi32(low, other.low), _mm_add_epi32(high, other.high)};
  }
  /// The floor, saturated to 16 bits.
  __m128i Whole() const { return _mm_packs_epi32(_mm_srai_epi32(low, 15), _mm_srai_epi32(high, 15)); }
};

/// Computes first * a + second * b in eight 16-bit lanes.
class Q15Weights {
 public:
  Q15Weights(int first, int second) : weights_(sse2::AlternateWords(first, second)) {}

  Q15Sums operator()(__m128i a, __m128i b) const {
    return {_mm_madd_epi16(_mm_unpacklo_epi16(a, b), weights_), _mm_madd_epi16(_mm_unpackhi_epi16(a, b), weights_)};
  }

 private:
  __m128i weights_;
};

inline auto Q15Recursion(const koJXBlurIIR1D& filter) {
  const Q15Weights ends(Q16ToQ15(filter.m_nGainQ16), -Q16ToQ15(filter.m_nTailEndQ16));
  const Q15Weights decay_and_round(Q16ToQ15(filter.m_nDecayQ16), kHalfQ15);
  __m128i sum = _mm_setzero_si128();
  return [=](__m128i entering, __m128i, __m128i leaving) mutable {
    sum = (ends(entering, leaving) + decay_and_round(sum, _mm_set1_epi16(1))).Whole();
    return sum;
  };
}

/// Both sums carry a rounding half, so this comes out half a step higher than Q16.
inline auto Q15Recursion(const koJXBlurUniformIIR1D& filter) {
  const int16_t level = Q16ToQ15(filter.m_nInvNormQ16);
  const Q15Weights flat_ends(level, -level);
  const Q15Weights shoulder_ends(Q16ToQ15(filter.m_nTailStartQ16), -Q16ToQ15(filter.m_nTailEndQ16));
  const Q15Weights decay_and_round(Q16ToQ15(filter.m_nDecayQ16), kHalfQ15);
  Q15Sums flat = Q15Sums::Half();
  Q15Sums shoulder = Q15Sums::Half();
  return [=](__m128i entering, __m128i leaving_flat, __m128i leaving) mutable {
    flat = flat + flat_ends(entering, leaving_flat);
    shoulder = shoulder_ends(leaving_flat, leaving) + decay_and_round(shoulder.Whole(), _mm_set1_epi16(1));
    return (flat + shoulder).Whole();
  };
}

/// A four-channel pixel of each of two lines, side by side.
inline __m128i LoadPixelPair(const int16_t* a, const int16_t* b) {
  return _mm_unpacklo_epi64(sse2::Load<8>(a), sse2::Load<8>(b));
}

inline void StorePixelPair(int16_t* a, int16_t* b, __m128i pixels) {
  sse2::Store<8>(a, pixels);
  sse2::Store<8>(b, _mm_unpackhi_epi64(pixels, pixels));
}

}  // namespace kojx::filter
