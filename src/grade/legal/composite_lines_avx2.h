// The AVX2 twin of the composite limit's lanes on float 4:2:2 lines: eight pairs a step, the low half the four pairs
// of one SSE2 block and the high half the next four, with the SSE2 lanes' operations in their order. What a decoder
// rebuilds between pairs stays with the caller, pair by pair after each step.
#pragma once

#include <cstdint>

#include "grade/legal/lanes_avx2.h"
#include "jx/grade/legalize.h"
#include "jx/pixel/avx2.h"

namespace kojx::grade::legal::composite_avx2 {

/// The limiter's constants of the composite test and of the luma range.
struct Settings {
  float luma_scale, luma_offset, cb_scale, cr_scale, inverse_luma_scale;
  float luma_min, luma_max;
  float no_chroma;  ///< Chroma lengths within this of 0 have no hue to keep.
};

JX_AVX2 inline __m256 Splat(float value) { return _mm256_set1_ps(value); }

/// ClampLanes: low at or below low, else at most high; NaN stays.
JX_AVX2 inline __m256 Clamp(__m256 value, __m256 low, __m256 high) {
  return _mm256_min_ps(high, avx2::Select(_mm256_cmp_ps(value, low, _CMP_LE_OQ), low, value));
}

using lanes_avx2::Transpose;

/// TestLanes: the scaled luma e and the terms of the window test.
struct Test {
  __m256 e, a, f, g, h, clips;
};

JX_AVX2 inline Test TestOf(const Settings& s, __m256 luma, __m256 cb, __m256 cr) {
  const __m256 edge = Splat(128.0f);
  Test t;
  t.e = _mm256_add_ps(_mm256_mul_ps(luma, Splat(s.luma_scale)), Splat(s.luma_offset));
  const __m256 scaled_cb = _mm256_mul_ps(cb, Splat(s.cb_scale)), scaled_cr = _mm256_mul_ps(cr, Splat(s.cr_scale));
  t.a = _mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(scaled_cb, scaled_cb), _mm256_mul_ps(scaled_cr, scaled_cr)));
  const __m256 magnitude = _mm256_andnot_ps(Splat(-0.0f), t.e);
  t.f = _mm256_min_ps(_mm256_add_ps(magnitude, edge), t.a);
  t.g = _mm256_sub_ps(edge, magnitude);
  t.h = _mm256_sub_ps(t.f, t.g);
  t.clips = _mm256_cmp_ps(t.h, _mm256_setzero_ps(), _CMP_GT_OQ);
  return t;
}

/// CompositeClipLanes: the pixels outside the window moved into it, chroma and all.
JX_AVX2 inline void Clip(const Settings& s, __m256& luma, __m256& cb, __m256& cr) {
  const Test t = TestOf(s, luma, cb, cr);
  const __m256 zero = _mm256_setzero_ps();
  const __m256 shift = _mm256_mul_ps(_mm256_mul_ps(Splat(0.5f), t.h), Splat(s.inverse_luma_scale));
  const __m256 moved =
      avx2::Select(_mm256_cmp_ps(t.e, zero, _CMP_LE_OQ), _mm256_add_ps(luma, shift), _mm256_sub_ps(luma, shift));
  const __m256 grey = _mm256_and_ps(_mm256_cmp_ps(t.a, Splat(-s.no_chroma), _CMP_GT_OQ),
                                    _mm256_cmp_ps(t.a, Splat(s.no_chroma), _CMP_LT_OQ));
  const __m256 factor =
      avx2::Select(grey, Splat(1.0f), _mm256_div_ps(_mm256_add_ps(t.g, t.f), _mm256_mul_ps(Splat(2.0f), t.a)));
  luma = avx2::Select(t.clips, moved, luma);
  cb = avx2::Select(t.clips, _mm256_mul_ps(cb, factor), cb);
  cr = avx2::Select(t.clips, _mm256_mul_ps(cr, factor), cr);
}

JX_AVX2 inline __m256i FlagWhere(__m256 mask, uint32_t flag) {
  return _mm256_and_si256(_mm256_castps_si256(mask), _mm256_set1_epi32(int(flag)));
}

/// FlagsOf: the luma's range bits, then the side of the composite test that the clamped luma fails.
JX_AVX2 inline __m256i FlagsOf(const Settings& s, __m256 luma, __m256 clamped, __m256 cb, __m256 cr) {
  const __m256 below = _mm256_cmp_ps(luma, Splat(s.luma_min), _CMP_LT_OQ);
  const Test t = TestOf(s, clamped, cb, cr);
  const __m256 positive = _mm256_cmp_ps(t.e, _mm256_setzero_ps(), _CMP_GT_OQ);
  const __m256 above = _mm256_andnot_ps(below, _mm256_cmp_ps(luma, Splat(s.luma_max), _CMP_GT_OQ));
  return _mm256_or_si256(
      _mm256_or_si256(FlagWhere(below, koJXLegalizeImg::kLumaBelow), FlagWhere(above, koJXLegalizeImg::kLumaAbove)),
      _mm256_or_si256(FlagWhere(_mm256_andnot_ps(positive, t.clips), koJXLegalizeImg::kCompositeBelow),
                      FlagWhere(_mm256_and_ps(positive, t.clips), koJXLegalizeImg::kCompositeAbove)));
}

/// Adds the flags of four pixels to four words.
JX_AVX2 inline void AddFlags(uint32_t* words, __m128i flags) {
  sse2::Store(words, _mm_or_si128(sse2::Load(words), flags));
}

/// The pixels of lanes 0 to 6 of each pair before lanes 1 to 7, with `first` before lane 0.
JX_AVX2 inline __m256 Preceding(__m256 lanes, float first) {
  const __m256 shifted = _mm256_permutevar8x32_ps(lanes, _mm256_setr_epi32(0, 0, 1, 2, 3, 4, 5, 6));
  return _mm256_blend_ps(shifted, _mm256_set1_ps(first), 0x01);
}

/// Eight pairs of a line, of which a ninth follows, from `in` to `out`, which may be `in`: each pixel's luma limited,
/// and, without `words`, clipped into the window; with `words`, flagged only. Unless `second_cb` is null, it and
/// `second_cr` get each second pixel's chroma as its clip left it; and unless `before` is null too, the answer holds
/// the pairs that RebuiltFailures finds with `before` the pair before `out`, else 0.
JX_AVX2 inline unsigned LimitEightPairs(const Settings& s, const float* in, float* out, uint32_t* words,
                                        float* second_cb, float* second_cr, const float* before) {
  __m256 cb = avx2::Join(_mm_loadu_ps(in), _mm_loadu_ps(in + 16));
  __m256 luma0 = avx2::Join(_mm_loadu_ps(in + 4), _mm_loadu_ps(in + 20));
  __m256 cr = avx2::Join(_mm_loadu_ps(in + 8), _mm_loadu_ps(in + 24));
  __m256 luma1 = avx2::Join(_mm_loadu_ps(in + 12), _mm_loadu_ps(in + 28));
  Transpose(cb, luma0, cr, luma1);
  const __m256 half = Splat(0.5f);
  __m256 cb1 = _mm256_mul_ps(_mm256_add_ps(cb, lanes_avx2::Following(cb, in[32])), half);
  __m256 cr1 = _mm256_mul_ps(_mm256_add_ps(cr, lanes_avx2::Following(cr, in[34])), half);
  const __m256 low = Splat(s.luma_min), high = Splat(s.luma_max);
  const __m256 clamped0 = Clamp(luma0, low, high), clamped1 = Clamp(luma1, low, high);
  if (words) {
    const __m256i first = FlagsOf(s, luma0, clamped0, cb, cr), second = FlagsOf(s, luma1, clamped1, cb1, cr1);
    // Each half's words in the order of its pairs: the first and the second pixel of each by turns.
    const __m256i front = _mm256_unpacklo_epi32(first, second), back = _mm256_unpackhi_epi32(first, second);
    AddFlags(words, avx2::Low(front));
    AddFlags(words + 4, avx2::Low(back));
    AddFlags(words + 8, avx2::High(front));
    AddFlags(words + 12, avx2::High(back));
    luma0 = clamped0, luma1 = clamped1;
  } else {
    luma0 = clamped0, luma1 = clamped1;
    Clip(s, luma0, cb, cr);
    Clip(s, luma1, cb1, cr1);
  }
  unsigned failing = 0;
  if (second_cb) {
    _mm256_storeu_ps(second_cb, cb1);
    _mm256_storeu_ps(second_cr, cr1);
    if (before) {
      const __m256 mean_cb = _mm256_mul_ps(_mm256_add_ps(Preceding(cb, before[0]), cb), half);
      const __m256 mean_cr = _mm256_mul_ps(_mm256_add_ps(Preceding(cr, before[2]), cr), half);
      failing = unsigned(_mm256_movemask_ps(TestOf(s, Preceding(luma1, before[3]), mean_cb, mean_cr).clips));
    }
  }
  Transpose(cb, luma0, cr, luma1);
  const __m256 rows[4] = {cb, luma0, cr, luma1};
  for (int i = 0; i < 4; ++i) {
    _mm_storeu_ps(out + 4 * i, avx2::Low(rows[i]));
    _mm_storeu_ps(out + 16 + 4 * i, avx2::High(rows[i]));
  }
  return failing;
}

/// The lanes of eight pairs that a decoder's rebuilt pixel takes out of the window, as bits 0 to 7: bit j where the
/// second pixel of the pair before pair j, with its luma and the mean of the chroma of both pairs, fails the test.
/// `pairs` points at the pair before the first of the eight.
JX_AVX2 inline unsigned RebuiltFailures(const Settings& s, const float* pairs) {
  __m256 before[4], own[4];
  lanes_avx2::LoadPlanes(pairs, before);
  lanes_avx2::LoadPlanes(pairs + 4, own);
  const __m256 half = Splat(0.5f);
  const __m256 mean_cb = _mm256_mul_ps(_mm256_add_ps(before[0], own[0]), half);
  const __m256 mean_cr = _mm256_mul_ps(_mm256_add_ps(before[2], own[2]), half);
  return unsigned(_mm256_movemask_ps(TestOf(s, before[3], mean_cb, mean_cr).clips));
}

}  // namespace kojx::grade::legal::composite_avx2
