// The bilinear sample of frame_access.h for four output pixels at a time: the pairs of frame_access_sse2.h side by
// side. Each double vector holds one coordinate of the four places, the leftmost pixel's in the lowest lane; each lane
// takes the scalar steps in the scalar order, and four places that the vector form does not cover go through the
// scalar functions themselves.
#pragma once

#include <cstdint>

#include "jx/pixel/avx2.h"
#include "jx/stylise/stylise_frame.h"
#include "stylise/frame_access.h"
#include "stylise/frame_access_sse2.h"

namespace kojx::stylise::avx2 {

/// The two-pixel sampler's bounds in four lanes.
struct FourSampler {
  JX_AVX2 explicit FourSampler(const sse2::TwoSampler& two)
      : info(two.info),
        left(kojx::avx2::Twice(two.left)),
        right(kojx::avx2::Twice(two.right)),
        top(kojx::avx2::Twice(two.top)),
        bottom(kojx::avx2::Twice(two.bottom)),
        width(kojx::avx2::Twice(two.width)),
        height(kojx::avx2::Twice(two.height)),
        max_x(kojx::avx2::Twice(two.max_x)),
        max_y(kojx::avx2::Twice(two.max_y)),
        folds(two.folds) {}

  const ZarnVexor::CommonInfo& info;
  __m256d left, right, top, bottom;
  __m256d width, height;
  __m256d max_x, max_y;
  bool folds;
};

/// mask ? if_set : if_clear, bit by bit.
JX_AVX2 inline __m256d Select(__m256d mask, __m256d if_set, __m256d if_clear) {
  return _mm256_or_pd(_mm256_and_pd(mask, if_set), _mm256_andnot_pd(mask, if_clear));
}

/// sse2::FloorOfNonNegative of four values.
JX_AVX2 inline __m256d FloorOfNonNegative(__m256d value) {
  const __m256d whole_from = _mm256_set1_pd(4503599627370496.0);
  __m256d near = _mm256_sub_pd(_mm256_add_pd(value, whole_from), whole_from);
  near = _mm256_sub_pd(near, _mm256_and_pd(_mm256_cmp_pd(near, value, _CMP_GT_OS), _mm256_set1_pd(1.0)));
  return Select(_mm256_cmp_pd(value, whole_from, _CMP_GE_OS), value, near);
}

/// sse2::FoldTwo of four values.
JX_AVX2 inline __m256d FoldFour(__m256d value, __m256d low, __m256d span) {
  const __m256d two = _mm256_set1_pd(2.0);
  const __m256d distance = _mm256_andnot_pd(_mm256_set1_pd(-0.0), _mm256_sub_pd(value, low));
  const __m256d turns = FloorOfNonNegative(_mm256_div_pd(distance, _mm256_mul_pd(two, span)));
  const __m256d folded = _mm256_sub_pd(distance, _mm256_mul_pd(_mm256_mul_pd(turns, two), span));
  const __m256d mirrored =
      Select(_mm256_cmp_pd(folded, span, _CMP_GT_OS), _mm256_sub_pd(_mm256_mul_pd(two, span), folded), folded);
  return _mm256_add_pd(low, Select(_mm256_cmp_pd(distance, span, _CMP_GT_OS), mirrored, distance));
}

/// sse2::ReflectTwo of four places.
JX_AVX2 inline void ReflectFour(const FourSampler& sampler, __m256d& x, __m256d& y) {
  const __m256d across =
      _mm256_and_pd(_mm256_cmp_pd(x, sampler.left, _CMP_GE_OS), _mm256_cmp_pd(x, sampler.right, _CMP_LE_OS));
  const __m256d down =
      _mm256_and_pd(_mm256_cmp_pd(y, sampler.top, _CMP_GE_OS), _mm256_cmp_pd(y, sampler.bottom, _CMP_LE_OS));
  const int inside_across = _mm256_movemask_pd(across), inside_down = _mm256_movemask_pd(down);
  if ((inside_across & inside_down) == 15) return;
  if (sampler.folds) {
    // Only an axis with a place outside is folded.
    if (inside_across != 15) x = Select(across, x, FoldFour(x, sampler.left, sampler.width));
    if (inside_down != 15) y = Select(down, y, FoldFour(y, sampler.top, sampler.height));
    return;
  }
  double xs[4], ys[4];
  _mm256_storeu_pd(xs, x);
  _mm256_storeu_pd(ys, y);
  for (int i = 0; i < 4; ++i) ReflectReal(xs[i], ys[i], sampler.info, false);
  x = _mm256_loadu_pd(xs);
  y = _mm256_loadu_pd(ys);
}

/// sse2::AxesOf of four coordinates, in 32-bit lanes.
struct FourAxes {
  __m128i whole;
  __m128i fraction;
  int blends;  ///< Bit i for lane i.
};

JX_AVX2 inline FourAxes AxesOf(__m256d value, __m256d high) {
  value = _mm256_min_pd(_mm256_max_pd(value, _mm256_setzero_pd()), high);
  const __m128i whole = _mm256_cvttpd_epi32(value);
  const __m256d fraction = _mm256_mul_pd(_mm256_sub_pd(value, _mm256_cvtepi32_pd(whole)), _mm256_set1_pd(256.0));
  return {whole, _mm256_cvttpd_epi32(fraction), _mm256_movemask_pd(_mm256_cmp_pd(value, high, _CMP_LT_OS))};
}

/// sse2::BlendWords in both halves.
JX_AVX2 inline __m256i BlendWords(__m256i a, __m256i weight_a, __m256i b, __m256i weight_b) {
  const __m256i sum = _mm256_add_epi16(_mm256_mullo_epi16(a, weight_a), _mm256_mullo_epi16(b, weight_b));
  return _mm256_srli_epi16(_mm256_add_epi16(sum, _mm256_set1_epi16(128)), 8);
}

/// sse2::SampleTwo at four places, into four neighbouring pixels at `out`. Always inlined: called, it passes its
/// vectors and the sampler's through memory, which costs a third of the time of a pixel.
[[gnu::always_inline]] JX_AVX2 inline void SampleFour(const FourSampler& sampler, const unsigned char* base, __m256d x,
                                                      __m256d y, unsigned char* out) {
  ReflectFour(sampler, x, y);
  const FourAxes across = AxesOf(x, sampler.max_x), down = AxesOf(y, sampler.max_y);
  const int64_t width = sampler.info.width;
  alignas(16) int32_t x_whole[4], y_whole[4], x_fraction[4], y_fraction[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(x_whole), across.whole);
  _mm_store_si128(reinterpret_cast<__m128i*>(y_whole), down.whole);
  if ((across.blends & down.blends) != 15) {
    // A place on the last column or row reads fewer pixels: the scalar sample of each.
    _mm_store_si128(reinterpret_cast<__m128i*>(x_fraction), across.fraction);
    _mm_store_si128(reinterpret_cast<__m128i*>(y_fraction), down.fraction);
    for (int i = 0; i < 4; ++i) {
      const SampleAxis x_axis{x_whole[i], uint32_t(x_fraction[i]), (across.blends >> i & 1) != 0};
      const SampleAxis y_axis{y_whole[i], uint32_t(y_fraction[i]), (down.blends >> i & 1) != 0};
      StorePixel(out + 4 * i, SampleCell(base, width, x_axis, y_axis));
    }
    return;
  }
  const int64_t pitch = width * 4;
  const unsigned char* cells[4];
  for (int i = 0; i < 4; ++i) cells[i] = PixelAt(base, width, x_whole[i], y_whole[i]);
  const __m256i x_right =
      kojx::avx2::Join(sse2::FractionWords(across.fraction), sse2::FractionWords(_mm_srli_si128(across.fraction, 8)));
  const __m256i y_below =
      kojx::avx2::Join(sse2::FractionWords(down.fraction), sse2::FractionWords(_mm_srli_si128(down.fraction, 8)));
  const __m256i whole = _mm256_set1_epi16(256);
  const __m256i x_left = _mm256_sub_epi16(whole, x_right), y_above = _mm256_sub_epi16(whole, y_below);
  __m128i at[4], next[4];  // the top row of the first two places, of the last two, then the bottom rows
  sse2::CellRow(cells[0], cells[1], at[0], next[0]);
  sse2::CellRow(cells[2], cells[3], at[1], next[1]);
  sse2::CellRow(cells[0] + pitch, cells[1] + pitch, at[2], next[2]);
  sse2::CellRow(cells[2] + pitch, cells[3] + pitch, at[3], next[3]);
  const __m256i top = BlendWords(kojx::avx2::Join(at[0], at[1]), x_left, kojx::avx2::Join(next[0], next[1]), x_right);
  const __m256i bottom =
      BlendWords(kojx::avx2::Join(at[2], at[3]), x_left, kojx::avx2::Join(next[2], next[3]), x_right);
  const __m256i sample = BlendWords(top, y_above, bottom, y_below);
  kojx::sse2::Store(out, _mm_packus_epi16(_mm256_castsi256_si128(sample), _mm256_extracti128_si256(sample, 1)));
}

}  // namespace kojx::stylise::avx2
