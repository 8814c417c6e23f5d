// The AVX2 twin of the luma key's vector rows: eight 8-bit RGBA pixels a step, each half the four pixels of one SSE2
// step with the same lane arithmetic; the pixels that are left go to the SSE2 rows.
#pragma once

#include <cstdint>

#include "jx/pixel/avx2.h"
#include "key/luma/luma_rows_sse2.h"

namespace kojx::key {

namespace luma_avx2 {

JX_AVX2 inline __m256 Splat(float value) { return _mm256_set1_ps(value); }

JX_AVX2 inline __m256 Choose(__m256 mask, __m256 if_set, __m256 if_clear) {
  return _mm256_or_ps(_mm256_and_ps(mask, if_set), _mm256_andnot_ps(mask, if_clear));
}

JX_AVX2 inline __m256 Curve(const koJXLumaKeyerBase::LumaKeyerParams& c, __m256 luma) {
  __m256 key = _mm256_add_ps(_mm256_mul_ps(luma, Splat(c.riseSlope)), Splat(c.riseIntercept));
  const __m256 fall = _mm256_add_ps(_mm256_mul_ps(luma, Splat(c.fallSlope)), Splat(c.fallIntercept));
  key = Choose(_mm256_cmp_ps(luma, Splat(c.x2), _CMP_GE_OQ), fall, key);
  key = Choose(_mm256_cmp_ps(luma, Splat(c.x3), _CMP_GE_OQ), Splat(c.levelAbove), key);
  key = Choose(_mm256_cmp_ps(luma, Splat(c.x0), _CMP_LE_OQ), Splat(c.levelBelow), key);
  const __m256 inside =
      _mm256_and_ps(_mm256_cmp_ps(Splat(c.x1), luma, _CMP_LT_OQ), _mm256_cmp_ps(luma, Splat(c.x2), _CMP_LT_OQ));
  return Choose(inside, Splat(c.levelInside), key);
}

JX_AVX2 inline __m256i ToBytes(__m256 raw) {
  const __m256 half = Splat(0.5f);
  const __m256 rounded = _mm256_min_ps(_mm256_add_ps(raw, half), Splat(255));
  return _mm256_and_si256(_mm256_castps_si256(_mm256_cmp_ps(raw, half, _CMP_GE_OQ)), _mm256_cvttps_epi32(rounded));
}

}  // namespace luma_avx2

/// KeyRgbaPixelsSse2 on `count` pixels, a multiple of four.
JX_AVX2 inline void KeyRgbaPixelsAvx2(const LumaVectorRun& run, const uint8_t* key_source, const uint8_t* fill,
                                      uint8_t* out, int count) {
  using namespace luma_avx2;
  const auto& p = *run.params;
  const __m256i byte = _mm256_set1_epi32(0xFF);
  const bool weighted = run.model == oxelColorModelYCC709 || run.model == oxelColorModelYCC;
  const bool rec709 = run.model == oxelColorModelYCC709;
  const __m256 w0 = Splat(rec709 ? 0.2126f / 255 : 0.299f / 255);
  const __m256 w1 = Splat(rec709 ? 0.7152f / 255 : 0.587f / 255);
  const __m256 w2 = Splat(rec709 ? 0.0722f / 255 : 0.114f / 255);
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i source = avx2::Load(key_source + 4 * i);
    const __m256 c0 = _mm256_cvtepi32_ps(_mm256_and_si256(source, byte));
    const __m256 c1 = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(source, 8), byte));
    const __m256 c2 = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(source, 16), byte));
    __m256 luma;
    if (weighted) {
      luma = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(w0, c0), _mm256_mul_ps(w1, c1)), _mm256_mul_ps(w2, c2));
    } else {
      const __m256 largest = _mm256_max_ps(_mm256_max_ps(c0, c1), c2);
      const __m256 smallest = _mm256_min_ps(_mm256_min_ps(c0, c1), c2);
      luma = _mm256_div_ps(_mm256_mul_ps(_mm256_add_ps(smallest, largest), Splat(0.5f)), Splat(255));
    }
    if (run.gain_in_use) {
      const __m256 adjusted = _mm256_add_ps(_mm256_mul_ps(luma, Splat(p.gain)), Splat(p.offset));
      luma = Choose(_mm256_cmp_ps(adjusted, _mm256_setzero_ps(), _CMP_LE_OQ), _mm256_setzero_ps(),
                    _mm256_min_ps(adjusted, Splat(1)));
    }
    __m256i key = ToBytes(Curve(p, luma));
    if (run.matte_map) {
      alignas(32) int32_t keys[8];
      _mm256_store_si256(reinterpret_cast<__m256i*>(keys), key);
      for (int32_t& k : keys) k = run.matte_map[k];
      key = _mm256_load_si256(reinterpret_cast<const __m256i*>(keys));
    }
    if (run.invert) key = _mm256_sub_epi32(byte, key);
    const __m256i front = avx2::Load(fill + 4 * i);
    const __m256i fill_alpha = _mm256_srli_epi32(front, 24);
    // Native signed 32-bit min and max, which the SSE2 rows build from a compare and a select.
    if (run.min_with_fill) {
      key = _mm256_min_epi32(key, fill_alpha);
    } else if (run.max_with_fill) {
      key = _mm256_max_epi32(key, fill_alpha);
    }
    __m256i result;
    if (run.show_matte) {
      result = _mm256_or_si256(_mm256_or_si256(key, _mm256_slli_epi32(key, 8)),
                               _mm256_or_si256(_mm256_slli_epi32(key, 16), _mm256_set1_epi32(int32_t(0xFF000000u))));
    } else {
      result = _mm256_or_si256(_mm256_and_si256(front, _mm256_set1_epi32(0xFFFFFF)), _mm256_slli_epi32(key, 24));
    }
    avx2::Store(out + 4 * i, result);
  }
  avx2::LeaveAvx();
  KeyRgbaPixelsSse2(run, key_source + 4 * i, fill + 4 * i, out + 4 * i, count - i);
}

}  // namespace kojx::key
