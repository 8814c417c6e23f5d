// Four 8-bit RGBA pixels at a time, for the luma key without a background, mask or disabled channel. The same bits as
// the scalar rows: the same products and sums in the same order, the same selections and roundings.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "jx/key/luma_keyer_base.h"
#include "jx/pixel/sse2.h"

namespace kojx::key {

/// The constants of the vector rows.
struct LumaVectorRun {
  const koJXLumaKeyerBase::LumaKeyerParams* params;
  bool gain_in_use;
  int model;
  const uint8_t* matte_map;  ///< Or null.
  bool invert;
  bool min_with_fill;
  bool max_with_fill;
  bool show_matte;
};

namespace luma_sse2 {

inline __m128 Choose(__m128 mask, __m128 if_set, __m128 if_clear) { return sse2::Select(mask, if_set, if_clear); }

inline __m128 Curve(const koJXLumaKeyerBase::LumaKeyerParams& c, __m128 luma) {
  const auto splat = [](float value) { return _mm_set1_ps(value); };
  __m128 key = _mm_add_ps(_mm_mul_ps(luma, splat(c.riseSlope)), splat(c.riseIntercept));
  const __m128 fall = _mm_add_ps(_mm_mul_ps(luma, splat(c.fallSlope)), splat(c.fallIntercept));
  key = Choose(_mm_cmpge_ps(luma, splat(c.x2)), fall, key);
  key = Choose(_mm_cmpge_ps(luma, splat(c.x3)), splat(c.levelAbove), key);
  key = Choose(_mm_cmple_ps(luma, splat(c.x0)), splat(c.levelBelow), key);
  const __m128 inside = _mm_and_ps(_mm_cmplt_ps(splat(c.x1), luma), _mm_cmplt_ps(luma, splat(c.x2)));
  return Choose(inside, splat(c.levelInside), key);
}

/// trunc(raw + 0.5), the half added in double, within [0, 255]; NaN gives 0. In single precision the sum is exact
/// from 0.5 up to where the result saturates anyway, and below 0.5 the result is 0 however the sum rounds.
inline __m128i ToBytes(__m128 raw) {
  const __m128 half = _mm_set1_ps(0.5f);
  const __m128 rounded = _mm_min_ps(_mm_add_ps(raw, half), _mm_set1_ps(255));
  return _mm_and_si128(_mm_castps_si128(_mm_cmpge_ps(raw, half)), _mm_cvttps_epi32(rounded));
}

inline __m128i MinEpi32(__m128i a, __m128i b) { return sse2::Select(_mm_cmplt_epi32(a, b), a, b); }
inline __m128i MaxEpi32(__m128i a, __m128i b) { return sse2::Select(_mm_cmpgt_epi32(a, b), a, b); }

}  // namespace luma_sse2

/// Keys `count` pixels, a multiple of four.
inline void KeyRgbaPixelsSse2(const LumaVectorRun& run, const uint8_t* key_source, const uint8_t* fill, uint8_t* out,
                              int count) {
  using namespace luma_sse2;
  const auto& p = *run.params;
  const __m128i byte = _mm_set1_epi32(0xFF);
  for (int i = 0; i < count; i += 4) {
    const __m128i source = sse2::Load(key_source + 4 * i);
    const __m128 c0 = _mm_cvtepi32_ps(_mm_and_si128(source, byte));
    const __m128 c1 = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(source, 8), byte));
    const __m128 c2 = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(source, 16), byte));
    __m128 luma;
    if (run.model == oxelColorModelYCC709 || run.model == oxelColorModelYCC) {
      const bool rec709 = run.model == oxelColorModelYCC709;
      const __m128 w0 = _mm_set1_ps(rec709 ? 0.2126f / 255 : 0.299f / 255);
      const __m128 w1 = _mm_set1_ps(rec709 ? 0.7152f / 255 : 0.587f / 255);
      const __m128 w2 = _mm_set1_ps(rec709 ? 0.0722f / 255 : 0.114f / 255);
      luma = _mm_add_ps(_mm_add_ps(_mm_mul_ps(w0, c0), _mm_mul_ps(w1, c1)), _mm_mul_ps(w2, c2));
    } else {
      const __m128 largest = _mm_max_ps(_mm_max_ps(c0, c1), c2);
      const __m128 smallest = _mm_min_ps(_mm_min_ps(c0, c1), c2);
      luma = _mm_div_ps(_mm_mul_ps(_mm_add_ps(smallest, largest), _mm_set1_ps(0.5f)), _mm_set1_ps(255));
    }
    if (run.gain_in_use) {
      const __m128 adjusted = _mm_add_ps(_mm_mul_ps(luma, _mm_set1_ps(p.gain)), _mm_set1_ps(p.offset));
      luma = Choose(_mm_cmple_ps(adjusted, _mm_setzero_ps()), _mm_setzero_ps(), _mm_min_ps(adjusted, _mm_set1_ps(1)));
    }
    __m128i key = ToBytes(Curve(p, luma));
    if (run.matte_map) {
      alignas(16) int32_t keys[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(keys), key);
      for (int32_t& k : keys) k = run.matte_map[k];
      key = _mm_load_si128(reinterpret_cast<const __m128i*>(keys));
    }
    if (run.invert) key = _mm_sub_epi32(byte, key);
    const __m128i front = sse2::Load(fill + 4 * i);
    const __m128i fill_alpha = _mm_srli_epi32(front, 24);
    // SSE2 has no signed 32-bit min or max, so these pick by compare where the AVX2 rows use them directly.
    if (run.min_with_fill) {
      key = MinEpi32(key, fill_alpha);
    } else if (run.max_with_fill) {
      key = MaxEpi32(key, fill_alpha);
    }
    __m128i result;
    if (run.show_matte) {
      result = _mm_or_si128(_mm_or_si128(key, _mm_slli_epi32(key, 8)),
                            _mm_or_si128(_mm_slli_epi32(key, 16), _mm_set1_epi32(int32_t(0xFF000000u))));
    } else {
      result = _mm_or_si128(_mm_and_si128(front, _mm_set1_epi32(0xFFFFFF)), _mm_slli_epi32(key, 24));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i), result);
  }
}

}  // namespace kojx::key
