// The AVX2 twins of the limiter's float conversions between RGBA and 4:2:2 lines and of its RGB limit of 4:2:2 lines:
// eight pairs a step, as two of the four-pair SSE2 blocks, with their plain sums. A step whose outputs hold a NaN
// writes nothing and answers false, and the caller then works it as the two SSE2 blocks, which keep the first NaN of
// each sum as their own steps do.
#pragma once

#include <cstdint>

#include "grade/legal/band_walk.h"
#include "grade/legal/lanes_avx2.h"
#include "jx/pixel/avx2.h"

namespace kojx::grade::legal::rgb_avx2 {

using lanes_avx2::AnyNan;
using lanes_avx2::Following;
using lanes_avx2::LoadPlanes;
using lanes_avx2::StorePlanes;

JX_AVX2 inline __m256 Row(float a, float b, float c, __m256 red, __m256 green, __m256 blue) {
  return _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(avx2::Splat(a), red), _mm256_mul_ps(avx2::Splat(b), green)),
                       _mm256_mul_ps(avx2::Splat(c), blue));
}

JX_AVX2 inline void ToRgb(const LineMatrix& m, __m256 luma, __m256 cb, __m256 cr, __m256& red, __m256& green,
                          __m256& blue) {
  red = _mm256_add_ps(luma, _mm256_mul_ps(avx2::Splat(m.red_cr), cr));
  green = _mm256_sub_ps(_mm256_sub_ps(luma, _mm256_mul_ps(avx2::Splat(m.green_cb), cb)),
                        _mm256_mul_ps(avx2::Splat(m.green_cr), cr));
  blue = _mm256_add_ps(luma, _mm256_mul_ps(avx2::Splat(m.blue_cb), cb));
}

/// The mean of each pair's chroma and the next pair's.
JX_AVX2 inline __m256 MeanWithNext(__m256 own, float ninth) {
  return _mm256_mul_ps(_mm256_add_ps(own, Following(own, ninth)), avx2::Splat(0.5f));
}

/// Eight pairs of RGBA pixels from `rgba` as Cb, Y0, Cr and Y1 at `pairs`, the chroma of each pair's first pixel.
JX_AVX2 inline bool RgbaToEightPairs(const LineMatrix& m, const float* rgba, float* pairs) {
  __m256 first[4], second[4];
  for (int i = 0; i < 4; ++i) {
    first[i] = avx2::Join(_mm_loadu_ps(rgba + 8 * i), _mm_loadu_ps(rgba + 32 + 8 * i));
    second[i] = avx2::Join(_mm_loadu_ps(rgba + 4 + 8 * i), _mm_loadu_ps(rgba + 36 + 8 * i));
  }
  lanes_avx2::Transpose(first[0], first[1], first[2], first[3]);
  lanes_avx2::Transpose(second[0], second[1], second[2], second[3]);
  __m256 out[4] = {Row(m.cb_red, m.cb_green, m.cb_blue, first[0], first[1], first[2]),
                   Row(m.luma_red, m.luma_green, m.luma_blue, first[0], first[1], first[2]),
                   Row(m.cr_red, m.cr_green, m.cr_blue, first[0], first[1], first[2]),
                   Row(m.luma_red, m.luma_green, m.luma_blue, second[0], second[1], second[2])};
  if (AnyNan(out)) return false;
  StorePlanes(pairs, out);
  return true;
}

/// Eight pairs from `in`, of which a ninth follows with one more pixel, as RGB pixels at `out`, whose fourth floats
/// stay as they are.
JX_AVX2 inline bool EightPairsToRgba(const LineMatrix& m, const float* in, float* out) {
  __m256 pairs[4];
  LoadPlanes(in, pairs);
  const __m256 cb1 = MeanWithNext(pairs[0], in[32]), cr1 = MeanWithNext(pairs[2], in[34]);
  __m256 first[4], second[4];
  ToRgb(m, pairs[1], pairs[0], pairs[2], first[0], first[1], first[2]);
  ToRgb(m, pairs[3], cb1, cr1, second[0], second[1], second[2]);
  const __m256 rgb[6] = {first[0], first[1], first[2], second[0], second[1], second[2]};
  if (AnyNan(rgb)) return false;
  first[3] = second[3] = _mm256_setzero_ps();
  lanes_avx2::Transpose(first[0], first[1], first[2], first[3]);
  lanes_avx2::Transpose(second[0], second[1], second[2], second[3]);
  const __m256 colour = _mm256_castsi256_ps(_mm256_setr_epi32(-1, -1, -1, 0, -1, -1, -1, 0));
  // After the turn, vector i holds pair i in its low half and pair i + 4 in its high one.
  for (int i = 0; i < 8; ++i) {
    float* low = out + 8 * (i / 2) + 4 * (i % 2);
    float* high = low + 32;
    const __m256 kept = avx2::Join(_mm_loadu_ps(low), _mm_loadu_ps(high));
    const __m256 stored = avx2::Select(colour, i % 2 == 0 ? first[i / 2] : second[i / 2], kept);
    _mm_storeu_ps(low, avx2::Low(stored));
    _mm_storeu_ps(high, avx2::High(stored));
  }
  return true;
}

/// The flags of each lane where `value` lies below `low` or, if not, above `high`.
JX_AVX2 inline __m256i RangeBits(__m256 value, __m256 low, __m256 high, uint32_t below_bit, uint32_t above_bit) {
  const __m256 below = _mm256_cmp_ps(value, low, _CMP_LT_OQ);
  const __m256 above = _mm256_andnot_ps(below, _mm256_cmp_ps(value, high, _CMP_GT_OQ));
  return _mm256_or_si256(_mm256_and_si256(_mm256_castps_si256(below), _mm256_set1_epi32(int(below_bit))),
                         _mm256_and_si256(_mm256_castps_si256(above), _mm256_set1_epi32(int(above_bit))));
}

JX_AVX2 inline __m256 Clamp(__m256 value, __m256 low, __m256 high) {
  return _mm256_min_ps(high, avx2::Select(_mm256_cmp_ps(value, low, _CMP_LE_OQ), low, value));
}

/// The RGB of lanes of pixels, flagged against the RGB range and limited to it.
JX_AVX2 inline __m256i LimitedRgb(const LineMatrix& m, __m256 luma, __m256 cb, __m256 cr, __m256 low, __m256 high,
                                  __m256& red, __m256& green, __m256& blue) {
  ToRgb(m, luma, cb, cr, red, green, blue);
  const __m256i bits = _mm256_or_si256(
      _mm256_or_si256(RangeBits(red, low, high, koJXLegalizeImg::kRedBelow, koJXLegalizeImg::kRedAbove),
                      RangeBits(green, low, high, koJXLegalizeImg::kGreenBelow, koJXLegalizeImg::kGreenAbove)),
      RangeBits(blue, low, high, koJXLegalizeImg::kBlueBelow, koJXLegalizeImg::kBlueAbove));
  red = Clamp(red, low, high), green = Clamp(green, low, high), blue = Clamp(blue, low, high);
  return bits;
}

/// Eight pairs from `in`, of which a ninth follows with one more pixel, each pixel to RGB by `to_rgb`, flagged into
/// `words` unless it is null, limited to the range and back by `m` at `out`, which may be `in`.
JX_AVX2 inline bool LimitEightPairs(const LineMatrix& to_rgb, const LineMatrix& m, float low_limit, float high_limit,
                                    const float* in, float* out, uint32_t* words) {
  const __m256 low = avx2::Splat(low_limit), high = avx2::Splat(high_limit);
  __m256 pairs[4];
  LoadPlanes(in, pairs);
  const __m256 cb1 = MeanWithNext(pairs[0], in[32]), cr1 = MeanWithNext(pairs[2], in[34]);
  __m256 red0, green0, blue0, red1, green1, blue1;
  const __m256i first = LimitedRgb(to_rgb, pairs[1], pairs[0], pairs[2], low, high, red0, green0, blue0);
  const __m256i second = LimitedRgb(to_rgb, pairs[3], cb1, cr1, low, high, red1, green1, blue1);
  __m256 limited[4] = {Row(m.cb_red, m.cb_green, m.cb_blue, red0, green0, blue0),
                       Row(m.luma_red, m.luma_green, m.luma_blue, red0, green0, blue0),
                       Row(m.cr_red, m.cr_green, m.cr_blue, red0, green0, blue0),
                       Row(m.luma_red, m.luma_green, m.luma_blue, red1, green1, blue1)};
  if (AnyNan(limited)) return false;
  if (words) {
    // Each half's words in the order of its pairs: the first and the second pixel of each by turns.
    const __m256i front = _mm256_unpacklo_epi32(first, second), back = _mm256_unpackhi_epi32(first, second);
    const __m128i flags[4] = {avx2::Low(front), avx2::Low(back), avx2::High(front), avx2::High(back)};
    for (int i = 0; i < 4; ++i) {
      __m128i* at = reinterpret_cast<__m128i*>(words + 4 * i);
      _mm_storeu_si128(at, _mm_or_si128(_mm_loadu_si128(at), flags[i]));
    }
  }
  StorePlanes(out, limited);
  return true;
}

}  // namespace kojx::grade::legal::rgb_avx2
