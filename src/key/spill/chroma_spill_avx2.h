// The AVX2 twin of the chroma spill of 8-bit RGBA: eight pixels a step, each half the four pixels of one SSE2 step,
// with the same lane arithmetic; the pixels that are left go to the SSE2 kernel.
#pragma once

#include <cstdint>

#include "jx/key/spill_correction.h"
#include "jx/pixel/avx2.h"
#include "key/spill/chroma_spill_sse2.h"

namespace kojx::key {

namespace spill_avx2 {

JX_AVX2 inline __m256 Splat(float value) { return _mm256_set1_ps(value); }
JX_AVX2 inline __m256i Splat32(int32_t value) { return _mm256_set1_epi32(value); }

JX_AVX2 inline __m256 Select(__m256 mask, __m256 if_set, __m256 if_clear) {
  return _mm256_or_ps(_mm256_and_ps(mask, if_set), _mm256_andnot_ps(mask, if_clear));
}
JX_AVX2 inline __m256i Select(__m256i mask, __m256i if_set, __m256i if_clear) {
  return _mm256_or_si256(_mm256_and_si256(mask, if_set), _mm256_andnot_si256(mask, if_clear));
}

JX_AVX2 inline __m256i Shift16(__m256 sum) { return _mm256_srai_epi32(_mm256_cvtps_epi32(sum), 16); }

JX_AVX2 inline __m256 ClampPs(__m256 value, __m256 low, __m256 high) {
  const __m256 result = Select(_mm256_cmp_ps(value, high, _CMP_GT_OQ), high, value);
  return Select(_mm256_cmp_ps(value, low, _CMP_LT_OQ), low, result);
}

JX_AVX2 inline __m256i StoreBytes(__m256 value) {
  const __m256 rounded = _mm256_min_ps(_mm256_add_ps(value, Splat(0.5f)), Splat(255));
  return _mm256_and_si256(_mm256_castps_si256(_mm256_cmp_ps(value, Splat(0.5f), _CMP_GE_OQ)),
                          _mm256_cvttps_epi32(rounded));
}

JX_AVX2 inline __m256i Mix(__m256i a, __m256i b, __m256i weight) {
  const __m256i difference = _mm256_packs_epi32(_mm256_sub_epi32(b, a), _mm256_sub_epi32(b, a));
  const __m256i w = _mm256_packs_epi32(weight, weight);
  const __m256i product = _mm256_unpacklo_epi16(_mm256_mullo_epi16(difference, w), _mm256_mulhi_epi16(difference, w));
  const __m256i scaled = _mm256_add_epi32(_mm256_add_epi32(_mm256_slli_epi32(product, 8), product), Splat32(32896));
  return _mm256_and_si256(_mm256_add_epi32(a, _mm256_srai_epi32(scaled, 16)), Splat32(0xFF));
}

JX_AVX2 inline __m256i Byte16_16(__m256i sum) {
  const __m256i top = Splat32(16777215);
  sum = _mm256_andnot_si256(_mm256_cmpgt_epi32(_mm256_setzero_si256(), sum), sum);
  sum = Select(_mm256_cmpgt_epi32(sum, top), top, sum);
  return _mm256_srai_epi32(sum, 16);
}

JX_AVX2 inline __m256i Shifted(__m256i value, const spill_sse2::SplitWeight& weight) {
  if (weight.shift == 0) return _mm256_setzero_si256();
  const __m256i shifted = weight.shift == 16 ? _mm256_slli_epi32(value, 16) : _mm256_slli_epi32(value, 17);
  return weight.sign > 0 ? shifted : _mm256_sub_epi32(_mm256_setzero_si256(), shifted);
}

JX_AVX2 inline __m256i Sum3(__m256i x, __m256i y, __m256i z, int32_t wx, int32_t wy, int32_t wz, int32_t constant) {
  const spill_sse2::SplitWeight sx = spill_sse2::Split(wx), sy = spill_sse2::Split(wy), sz = spill_sse2::Split(wz);
  const __m256i xy = _mm256_or_si256(x, _mm256_slli_epi32(y, 16));
  const __m256i xy_weights = Splat32(int32_t(uint32_t(uint16_t(sx.rest)) | uint32_t(uint16_t(sy.rest)) << 16));
  const __m256i z_weights = Splat32(int32_t(uint32_t(uint16_t(sz.rest))));
  __m256i sum = _mm256_add_epi32(_mm256_madd_epi16(xy, xy_weights), _mm256_madd_epi16(z, z_weights));
  sum = _mm256_add_epi32(sum, _mm256_add_epi32(Shifted(x, sx), _mm256_add_epi32(Shifted(y, sy), Shifted(z, sz))));
  return _mm256_add_epi32(sum, Splat32(constant));
}

/// The weights of one conversion to YCbCr.
struct Weights {
  __m256 red, green, blue, constant;
};

JX_AVX2 inline Weights WeightsOf(float red, float green, float blue, float constant) {
  return {Splat(red), Splat(green), Splat(blue), Splat(constant)};
}

JX_AVX2 inline __m256i Dot(const Weights& w, __m256 red, __m256 green, __m256 blue) {
  return Shift16(_mm256_add_ps(_mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(w.red, red), _mm256_mul_ps(w.green, green)),
                                             _mm256_mul_ps(w.blue, blue)),
                               w.constant));
}

JX_AVX2 inline __m256 Normalised(__m256i c) {
  return _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_sub_epi32(_mm256_add_epi32(c, c), Splat32(255))), Splat(0.003921569f));
}

}  // namespace spill_avx2

/// ChromaSpillRgbaSse2 on `count` pixels, a multiple of four.
JX_AVX2 inline void ChromaSpillRgbaAvx2(const koJXSpillCorrection::Prepared& p, bool rec709, const uint8_t* a,
                                        const uint8_t* b, uint8_t* out, int count) {
  using namespace spill_avx2;
  const __m256i byte = Splat32(0xFF);
  const __m256 key_x = Splat(p.key_x), key_y = Splat(p.key_y), slope = Splat(p.slope), lift = Splat(p.lift);
  const __m256 gain = Splat(p.gain), clip_low = Splat(p.clip_low), clip_scale = Splat(p.clip_scale);
  const __m256 luma_gain = Splat(p.luma_gain), luma_offset = Splat(p.luma_offset);
  const __m256i replace_cb = Splat32(int32_t(p.replace_cb)), replace_cr = Splat32(int32_t(p.replace_cr));
  const bool clip = p.clip;
  const Weights to_y = rec709 ? WeightsOf(11966, 40254, 4064, 1081344) : WeightsOf(16829, 33039, 6416, 1081344);
  const Weights to_cb = rec709 ? WeightsOf(-6596, -22189, 28784, 8421376) : WeightsOf(-9714, -19071, 28784, 8421376);
  const Weights to_cr = rec709 ? WeightsOf(28784, -26145, -2639, 8421376) : WeightsOf(28784, -24103, -4681, 8421376);
  const __m256 zero = _mm256_setzero_ps(), one = Splat(1);
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i pixels = avx2::Load(a + 4 * i);
    const __m256 rf = _mm256_cvtepi32_ps(_mm256_and_si256(pixels, byte));
    const __m256 gf = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(pixels, 8), byte));
    const __m256 bf = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(pixels, 16), byte));
    const __m256i y = Dot(to_y, rf, gf, bf);
    const __m256i cb = Dot(to_cb, rf, gf, bf);
    const __m256i cr = Dot(to_cr, rf, gf, bf);

    const __m256 x = Normalised(cb), yy = Normalised(cr);
    const __m256 along = _mm256_sub_ps(_mm256_mul_ps(key_x, x), _mm256_mul_ps(key_y, yy));
    const __m256 across = _mm256_add_ps(_mm256_mul_ps(key_y, x), _mm256_mul_ps(key_x, yy));
    const __m256 magnitude = Select(_mm256_cmp_ps(across, zero, _CMP_LT_OQ), _mm256_sub_ps(zero, across), across);
    const __m256 t = _mm256_mul_ps(_mm256_sub_ps(_mm256_sub_ps(along, _mm256_mul_ps(slope, magnitude)), lift), gain);
    __m256 limited = Select(_mm256_cmp_ps(t, one, _CMP_LT_OQ), t, one);
    limited = Select(_mm256_cmp_ps(t, zero, _CMP_LE_OQ), zero, limited);
    __m256 key = _mm256_sub_ps(one, limited);
    if (clip) key = ClampPs(_mm256_mul_ps(_mm256_sub_ps(key, clip_low), clip_scale), zero, one);

    const __m256i weight = StoreBytes(_mm256_mul_ps(key, Splat(255)));
    const __m256 adjusted = _mm256_add_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(y), luma_gain), luma_offset);
    const __m256i luma = StoreBytes(ClampPs(adjusted, zero, Splat(255)));
    const __m256i mixed_y = Mix(luma, y, weight);
    const __m256i mixed_cb = Mix(replace_cb, cb, weight);
    const __m256i mixed_cr = Mix(replace_cr, cr, weight);

    // Back to RGB with the SSE2 rows' 16.16 sums, eight lanes a time instead of four.
    __m256i red, green, blue;
    if (rec709) {
      red = Byte16_16(Sum3(mixed_y, mixed_cr, mixed_cb, 76309, 117489, 0, -16226779));
      green = Byte16_16(Sum3(mixed_y, mixed_cb, mixed_cr, 76309, -13975, -34925, 5071050));
      blue = Byte16_16(Sum3(mixed_y, mixed_cb, mixed_cr, 76309, 138438, 0, -18908287));
    } else {
      red = Byte16_16(Sum3(mixed_y, mixed_cr, mixed_cb, 76309, 104597, 0, -14576620));
      green = Byte16_16(Sum3(mixed_y, mixed_cb, mixed_cr, 76309, -25675, -53279, 8917902));
      blue = Byte16_16(Sum3(mixed_y, mixed_cb, mixed_cr, 76309, 132201, 0, -18109946));
    }
    const __m256i alpha = _mm256_and_si256(avx2::Load(b + 4 * i), Splat32(int32_t(0xFF000000u)));
    const __m256i result = _mm256_or_si256(_mm256_or_si256(red, _mm256_slli_epi32(green, 8)),
                                           _mm256_or_si256(_mm256_slli_epi32(blue, 16), alpha));
    avx2::Store(out + 4 * i, result);
  }
  avx2::LeaveAvx();
  ChromaSpillRgbaSse2(p, rec709, a + 4 * i, b + 4 * i, out + 4 * i, count - i);
}

}  // namespace kojx::key
