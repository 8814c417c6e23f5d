// Four samples of 16-bit luma at a time in SSE2 lanes: the pieces of the bilinear rule and of the rounding to a level
// that give the bits of BilinearLuma16 and ToLevel16.
#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

namespace kojx::flow {

/// ToLevel16 of four samples already clamped and scaled: a float x plus a half in double, truncated, is the whole part
/// n of x, plus one where x - n (exact in float) is a half or more.
inline __m128i RoundHalfUp(__m128 scaled) {
  const __m128i whole = _mm_cvttps_epi32(scaled);
  const __m128 fraction = _mm_sub_ps(scaled, _mm_cvtepi32_ps(whole));
  return _mm_sub_epi32(whole, _mm_castps_si128(_mm_cmpge_ps(fraction, _mm_set1_ps(0.5f))));
}

/// Four 32-bit values from the unsigned 16-bit samples in their low or high halves.
inline __m128 LowHalves(__m128i pairs) { return _mm_cvtepi32_ps(_mm_and_si128(pairs, _mm_set1_epi32(0xFFFF))); }
inline __m128 HighHalves(__m128i pairs) { return _mm_cvtepi32_ps(_mm_srli_epi32(pairs, 16)); }

/// Two adjacent 16-bit samples as one 32-bit value, the first in the low half.
inline int32_t PairAt(const uint16_t* sample) {
  int32_t pair;
  std::memcpy(&pair, sample, sizeof pair);
  return pair;
}

}  // namespace kojx::flow
