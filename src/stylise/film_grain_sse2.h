// The grain of two pixels at a time: each vector holds one plane's noise, or its weighted grain, of columns x (lower
// lane) and x + 1. The lanes take the scalar operations in the scalar order.
#pragma once

#include <emmintrin.h>

#include <cstdint>

namespace ZarnVexor::film_grain_sse2 {

/// Truncated towards zero as TruncSaturate<int32_t> does it, for values that are not NaN, in the two low lanes.
inline __m128i Truncated(__m128d value) {
  return _mm_cvttpd_epi32(_mm_max_pd(_mm_min_pd(value, _mm_set1_pd(2147483647.0)), _mm_set1_pd(-2147483648.0)));
}

/// The same, back in doubles.
inline __m128d TruncatedNoise(__m128d value) { return _mm_cvtepi32_pd(Truncated(value)); }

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
