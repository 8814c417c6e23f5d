// The bilinear sample of frame_access.h for two output pixels at a time. Each double vector holds one coordinate of
// the two places, the left pixel's in the lower lane; each lane takes the scalar steps in the scalar order, and a pair
// that the vector form does not cover goes through the scalar functions themselves.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "jx/pixel/sse2.h"
#include "jx/stylise/stylise_frame.h"
#include "stylise/frame_access.h"

namespace kojx::stylise::sse2 {

/// What a pass over many pairs asks of the record, splatted once.
struct TwoSampler {
  explicit TwoSampler(const ZarnVexor::CommonInfo& info)
      : info(info),
        left(_mm_set1_pd(info.marginLeft)),
        right(_mm_set1_pd(info.maxX - info.marginRight)),
        top(_mm_set1_pd(info.marginTop)),
        bottom(_mm_set1_pd(info.maxY - info.marginBottom)),
        width(_mm_sub_pd(right, left)),
        height(_mm_sub_pd(bottom, top)),
        max_x(_mm_set1_pd(info.maxX)),
        max_y(_mm_set1_pd(info.maxY)),
        folds(info.maxX - info.marginRight - info.marginLeft > 0 &&
              info.maxY - info.marginBottom - info.marginTop > 0) {}

  const ZarnVexor::CommonInfo& info;
  __m128d left, right, top, bottom;  ///< The active region, as ReflectReal bounds it.
  __m128d width, height;             ///< Its spans.
  __m128d max_x, max_y;
  bool folds;  ///< Both spans are above 0, so that a place outside is folded rather than clamped.
};

/// mask ? if_set : if_clear, bit by bit.
inline __m128d Select(__m128d mask, __m128d if_set, __m128d if_clear) {
  return _mm_or_pd(_mm_and_pd(mask, if_set), _mm_andnot_pd(mask, if_clear));
}

/// The floor of values that are not below 0, exact under any rounding: whole numbers from 2^52 on are their own floor,
/// and below it adding and taking away 2^52 gives a whole number next to the value, one too many where it lies above.
inline __m128d FloorOfNonNegative(__m128d value) {
  const __m128d whole_from = _mm_set1_pd(4503599627370496.0);
  __m128d near = _mm_sub_pd(_mm_add_pd(value, whole_from), whole_from);
  near = _mm_sub_pd(near, _mm_and_pd(_mm_cmpgt_pd(near, value), _mm_set1_pd(1.0)));
  return Select(_mm_cmpge_pd(value, whole_from), value, near);
}

/// FoldReal of two values into [low, low + span], for a span above 0, in its order of operations.
inline __m128d FoldTwo(__m128d value, __m128d low, __m128d span) {
  const __m128d two = _mm_set1_pd(2.0);
  const __m128d distance = _mm_andnot_pd(_mm_set1_pd(-0.0), _mm_sub_pd(value, low));
  const __m128d turns = FloorOfNonNegative(_mm_div_pd(distance, _mm_mul_pd(two, span)));
  const __m128d folded = _mm_sub_pd(distance, _mm_mul_pd(_mm_mul_pd(turns, two), span));
  const __m128d mirrored = Select(_mm_cmpgt_pd(folded, span), _mm_sub_pd(_mm_mul_pd(two, span), folded), folded);
  return _mm_add_pd(low, Select(_mm_cmpgt_pd(distance, span), mirrored, distance));
}

/// ReflectReal of both places with only_inside_frame off: a coordinate inside the active region stays as it is, and
/// one outside it is folded back. Where a span of the region is not above 0 the scalar function clamps it.
inline void ReflectTwo(const TwoSampler& sampler, __m128d& x, __m128d& y) {
  const __m128d across = _mm_and_pd(_mm_cmpge_pd(x, sampler.left), _mm_cmple_pd(x, sampler.right));
  const __m128d down = _mm_and_pd(_mm_cmpge_pd(y, sampler.top), _mm_cmple_pd(y, sampler.bottom));
  if (_mm_movemask_pd(_mm_and_pd(across, down)) == 3) return;
  if (sampler.folds) {
    x = Select(across, x, FoldTwo(x, sampler.left, sampler.width));
    y = Select(down, y, FoldTwo(y, sampler.top, sampler.height));
    return;
  }
  alignas(16) double xs[2], ys[2];
  _mm_store_pd(xs, x);
  _mm_store_pd(ys, y);
  for (int i = 0; i < 2; ++i) ReflectReal(xs[i], ys[i], sampler.info, false);
  x = _mm_load_pd(xs);
  y = _mm_load_pd(ys);
}

/// AxisOf of two coordinates: each clamped into [0, high], NaN giving 0, then its whole pixel, its fraction in 256ths
/// and whether it blends with the next pixel.
struct TwoAxes {
  __m128i whole;     ///< In the two low 32-bit lanes.
  __m128i fraction;  ///< Likewise.
  int blends;        ///< Bit i for lane i.
};

inline TwoAxes AxesOf(__m128d value, __m128d high) {
  // The maximum takes its second operand, 0, where the value is NaN or not above 0; the minimum its first where it
  // lies below `high`.
  value = _mm_min_pd(_mm_max_pd(value, _mm_setzero_pd()), high);
  const __m128i whole = _mm_cvttpd_epi32(value);
  const __m128d fraction = _mm_mul_pd(_mm_sub_pd(value, _mm_cvtepi32_pd(whole)), _mm_set1_pd(256.0));
  return {whole, _mm_cvttpd_epi32(fraction), _mm_movemask_pd(_mm_cmplt_pd(value, high))};
}

/// Lane i of the two low 32-bit lanes.
template <int kLane>
inline int LaneOf(__m128i lanes) {
  return _mm_cvtsi128_si32(_mm_srli_si128(lanes, 4 * kLane));
}

/// The 256ths of two fractions as words, the first four of the left pixel and the last four of the right one.
inline __m128i FractionWords(__m128i fraction) {
  const __m128i pairs = _mm_shufflelo_epi16(fraction, _MM_SHUFFLE(2, 2, 0, 0));
  return _mm_unpacklo_epi32(pairs, pairs);
}

/// BlendLanes of the words of two pixels with their weights, which total 256: every sum fits a word.
inline __m128i BlendWords(__m128i a, __m128i weight_a, __m128i b, __m128i weight_b) {
  const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(a, weight_a), _mm_mullo_epi16(b, weight_b));
  return _mm_srli_epi16(_mm_add_epi16(sum, _mm_set1_epi16(128)), 8);
}

/// The pixels at two places, `at`, and the pixels right of them, `next`, as words, the first place's in the low half.
inline void CellRow(const unsigned char* first, const unsigned char* second, __m128i& at, __m128i& next) {
  const __m128i pixels = _mm_unpacklo_epi32(kojx::sse2::Load<8>(first), kojx::sse2::Load<8>(second));
  at = _mm_unpacklo_epi8(pixels, _mm_setzero_si128());
  next = _mm_unpackhi_epi8(pixels, _mm_setzero_si128());
}

/// sampleRGBImg at two places, folded first as ReflectReal folds them, into two neighbouring pixels at `out`.
inline void SampleTwo(const TwoSampler& sampler, const unsigned char* base, __m128d x, __m128d y, unsigned char* out) {
  ReflectTwo(sampler, x, y);
  const TwoAxes across = AxesOf(x, sampler.max_x), down = AxesOf(y, sampler.max_y);
  const int64_t width = sampler.info.width;
  const unsigned char* const first = PixelAt(base, width, LaneOf<0>(across.whole), LaneOf<0>(down.whole));
  const unsigned char* const second = PixelAt(base, width, LaneOf<1>(across.whole), LaneOf<1>(down.whole));
  if ((across.blends & down.blends) != 3) {
    // A place on the last column or row reads fewer pixels: the scalar sample of each.
    for (int i = 0; i < 2; ++i) {
      const __m128i x_whole = i ? _mm_srli_si128(across.whole, 4) : across.whole;
      const __m128i y_whole = i ? _mm_srli_si128(down.whole, 4) : down.whole;
      const __m128i x_fraction = i ? _mm_srli_si128(across.fraction, 4) : across.fraction;
      const __m128i y_fraction = i ? _mm_srli_si128(down.fraction, 4) : down.fraction;
      const SampleAxis x_axis{_mm_cvtsi128_si32(x_whole), uint32_t(_mm_cvtsi128_si32(x_fraction)),
                              (across.blends >> i & 1) != 0};
      const SampleAxis y_axis{_mm_cvtsi128_si32(y_whole), uint32_t(_mm_cvtsi128_si32(y_fraction)),
                              (down.blends >> i & 1) != 0};
      StorePixel(out + 4 * i, SampleCell(base, width, x_axis, y_axis));
    }
    return;
  }
  const int64_t pitch = width * 4;
  const __m128i x_right = FractionWords(across.fraction), y_below = FractionWords(down.fraction);
  const __m128i whole = _mm_set1_epi16(256);
  const __m128i x_left = _mm_sub_epi16(whole, x_right), y_above = _mm_sub_epi16(whole, y_below);
  __m128i top_left, top_right, bottom_left, bottom_right;
  CellRow(first, second, top_left, top_right);
  CellRow(first + pitch, second + pitch, bottom_left, bottom_right);
  const __m128i top = BlendWords(top_left, x_left, top_right, x_right);
  const __m128i bottom = BlendWords(bottom_left, x_left, bottom_right, x_right);
  const __m128i sample = BlendWords(top, y_above, bottom, y_below);
  kojx::sse2::Store<8>(out, _mm_packus_epi16(sample, sample));
}

}  // namespace kojx::stylise::sse2
