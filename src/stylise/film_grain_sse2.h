// The grain of two pixels at a time: each vector holds one plane's noise, or its weighted grain, of columns x (lower
// lane) and x + 1. The lanes take the scalar operations in the scalar order.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "jx/pixel/sse2.h"

namespace ZarnVexor::film_grain_sse2 {

/// Truncated towards zero as TruncSaturate<int32_t> does it, for values that are not NaN, in the two low lanes.
inline __m128i Truncated(__m128d value) {
  return _mm_cvttpd_epi32(_mm_max_pd(_mm_min_pd(value, _mm_set1_pd(2147483647.0)), _mm_set1_pd(-2147483648.0)));
}

/// The same, back in doubles.
inline __m128d TruncatedNoise(__m128d value) { return _mm_cvtepi32_pd(Truncated(value)); }

/// The 24 samples that four shift registers give one after another, from their states after all 24 steps: sample n
/// sums the low bytes of the states shifted down by 23 - n, takes away 512 and shifts the sum down by 2. Four samples
/// at a time, each a sum of the four lanes.
inline void Samples24(const uint32_t* states, int32_t* samples) {
  const __m128i stepped = kojx::sse2::Load(states);
  const __m128i low_byte = _mm_set1_epi32(0xFF), bias = _mm_set1_epi32(512);
  for (int n = 0; n < 24; n += 4) {
    __m128i bytes[4];
    for (int k = 0; k < 4; ++k)
      bytes[k] = _mm_and_si128(_mm_srl_epi32(stepped, _mm_cvtsi32_si128(23 - n - k)), low_byte);
    // Lanes 0 and 2, then 1 and 3, of the first two samples, then of the last two.
    const __m128i first = _mm_add_epi32(_mm_unpacklo_epi32(bytes[0], bytes[1]), _mm_unpackhi_epi32(bytes[0], bytes[1]));
    const __m128i last = _mm_add_epi32(_mm_unpacklo_epi32(bytes[2], bytes[3]), _mm_unpackhi_epi32(bytes[2], bytes[3]));
    const __m128i sums = _mm_add_epi32(_mm_unpacklo_epi64(first, last), _mm_unpackhi_epi64(first, last));
    kojx::sse2::Store(samples + n, _mm_srai_epi32(_mm_sub_epi32(sums, bias), 2));
  }
}

/// The noise of two pixels from their three samples each, the first pixel's three at `u` and the second's after them:
/// green is the first sample, and red and blue truncate (1 - colour) times it, plus 0.5, plus the colour times the
/// second or the third. `keep` is 1 - colour; no sum may be NaN.
inline void NoiseOfTwo(const int32_t* u, __m128d keep, __m128d color, int32_t* green, int32_t* red, int32_t* blue) {
  const __m128d first = _mm_cvtepi32_pd(_mm_setr_epi32(u[0], u[3], 0, 0));
  const __m128d second = _mm_cvtepi32_pd(_mm_setr_epi32(u[1], u[4], 0, 0));
  const __m128d third = _mm_cvtepi32_pd(_mm_setr_epi32(u[2], u[5], 0, 0));
  const __m128d shared = _mm_add_pd(_mm_mul_pd(keep, first), _mm_set1_pd(0.5));
  green[0] = u[0];
  green[1] = u[3];
  _mm_storel_epi64(reinterpret_cast<__m128i*>(red), Truncated(_mm_add_pd(shared, _mm_mul_pd(second, color))));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(blue), Truncated(_mm_add_pd(shared, _mm_mul_pd(third, color))));
}

/// Two samples interpolated across a noise row and stored at `out`: `left` and `next` blended by `weight`.
inline void StoreAcross(__m128d left, __m128d next, __m128d weight, int32_t* out) {
  const __m128d blend = _mm_add_pd(_mm_mul_pd(left, _mm_sub_pd(_mm_set1_pd(1.0), weight)), _mm_mul_pd(next, weight));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), Truncated(blend));
}

/// The noise of two columns: `top` blended with the row below it, `stride` further on, by `below`.
inline __m128d BlendedNoise(const int32_t* top, int64_t stride, double below) {
  const __m128d upper = _mm_cvtepi32_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(top)));
  const __m128d lower = _mm_cvtepi32_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(top + stride)));
  return TruncatedNoise(_mm_add_pd(_mm_mul_pd(upper, _mm_set1_pd(1 - below)), _mm_mul_pd(lower, _mm_set1_pd(below))));
}

/// The noise of two columns as it stands.
inline __m128d PlainNoise(const int32_t* top) {
  return _mm_cvtepi32_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(top)));
}

/// The truncated grain of two columns, limited to -256 to 256: added to a level of 0 to 255 and limited to 0 to 255,
/// that gives the byte that the unlimited grain would. The weights must be finite.
inline void Grain(__m128d noise, __m128d weights, int32_t (&grain)[2]) {
  const __m128d limited = _mm_max_pd(_mm_min_pd(_mm_mul_pd(noise, weights), _mm_set1_pd(256.0)), _mm_set1_pd(-256.0));
  const __m128i whole = _mm_cvttpd_epi32(limited);
  grain[0] = _mm_cvtsi128_si32(whole);
  grain[1] = _mm_cvtsi128_si32(_mm_srli_si128(whole, 4));
}

}  // namespace ZarnVexor::film_grain_sse2
