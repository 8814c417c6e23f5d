// The row pass of the box blur of 8-bit RGBA: running sums along a row of column sums, one pixel to a vector.
#pragma once

#include <cstddef>
#include <cstdint>

#include "filter/blur/byte_box_avx2.h"
#include "jx/pixel/sse2.h"

namespace kojx::filter {

/// The rounded high words of `sums * reciprocal` in 16-bit lanes, for two pixels. Each has four 32-bit sums, which are
/// given doubled: that keeps the one bit of the low word that rounding needs.
inline __m128i MeansOfTwo(__m128i first, __m128i second, __m128i reciprocal) {
  const auto scale_even_lanes = [&](__m128i sums) { return _mm_mul_epu32(sums, reciprocal); };
  const auto even_means = [&](__m128i a, __m128i b) {
    return sse2::OddLanes(scale_even_lanes(a), scale_even_lanes(b));
  };
  const __m128i odd_means = even_means(_mm_srli_epi64(first, 32), _mm_srli_epi64(second, 32));
  return _mm_avg_epu16(_mm_or_si128(even_means(first, second), _mm_slli_epi32(odd_means, 16)), _mm_setzero_si128());
}

/// 2 (entering - leaving) for two pixels of four uint16_t each, in 32-bit lanes.
struct DoubledSteps {
  DoubledSteps(__m128i entering, __m128i leaving) {
    // The products are signed, and moving both terms into their range leaves the difference as it is.
    const __m128i bias = _mm_set1_epi16(INT16_MIN);
    const __m128i plus = _mm_xor_si128(entering, bias), minus = _mm_xor_si128(leaving, bias);
    const __m128i factors = sse2::AlternateWords(2, -2);
    first = _mm_madd_epi16(_mm_unpacklo_epi16(plus, minus), factors);
    second = _mm_madd_epi16(_mm_unpackhi_epi16(plus, minus), factors);
  }

  __m128i first, second;
};

/// `width` means of boxes `side` pixels wide along `entries`, which are sums of columns. With `avx2`, the twin takes
/// the blocks that it can.
inline void SlideByteBox(ptrdiff_t side, ptrdiff_t width, uint32_t reciprocal, const uint16_t* entries, uint8_t* out,
                         bool avx2) {
  const __m128i factor = _mm_set1_epi64x(reciprocal);

  __m128i sums = _mm_setzero_si128();
  const auto slide = [&](ptrdiff_t entering, __m128i leaving) {
    sums = _mm_add_epi32(sums, DoubledSteps(sse2::Load<8>(entries + 4 * entering), leaving).first);
  };
  const auto two_pixels = [&](ptrdiff_t x) {
    const DoubledSteps steps(sse2::Load(entries + 4 * (x + side)), sse2::Load(entries + 4 * x));
    const __m128i first = sums, second = _mm_add_epi32(first, steps.first);
    sums = _mm_add_epi32(second, steps.second);
    return MeansOfTwo(first, second, factor);
  };

  for (ptrdiff_t x = 0; x < side; ++x) slide(x, _mm_setzero_si128());
  ptrdiff_t x = avx2 ? SlideByteBoxAvx2(side, width, reciprocal, entries, out, sums) : 0;
  for (; x + 4 < width; x += 4) {
    const __m128i words = two_pixels(x);
    sse2::Store(out + 4 * x, _mm_packus_epi16(words, two_pixels(x + 2)));
  }
  for (; x < width; ++x) {
    const __m128i words = MeansOfTwo(sums, sums, factor);
    sse2::Store<4>(out + 4 * x, _mm_packus_epi16(words, words));
    if (x + 1 < width) slide(x + side, sse2::Load<8>(entries + 4 * x));
  }
}

}  // namespace kojx::filter
