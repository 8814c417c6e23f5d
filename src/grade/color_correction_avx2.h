// The AVX2 twin of the RGBA kernel of the simple colour correction: eight pixels a step, each half of a vector the
// four pixels of an SSE2 step with its operations, so the same bytes.
#pragma once

#include <immintrin.h>

#include "jx/pixel/avx2.h"
#include "jx/processor/row.h"

namespace kojx::grade::color_avx2 {

/// The multipliers and offsets of the SSE2 kernel, in both halves.
struct RgbaWeights {
  __m256i red_green, blue_alpha, offsets;
};

JX_AVX2 inline RgbaWeights Twice(__m128i red_green, __m128i blue_alpha, __m128i offsets) {
  return {avx2::Twice(red_green), avx2::Twice(blue_alpha), avx2::Twice(offsets)};
}

/// The four results of the pixel in lanes 2 * kPixel and 2 * kPixel + 1 of each half, shifted right by 8.
template <int kPixel>
JX_AVX2 inline __m256i RgbaProduct(__m256i pixels, const RgbaWeights& w) {
  const __m256i red_green = _mm256_shuffle_epi32(pixels, _MM_SHUFFLE(2 * kPixel, 2 * kPixel, 2 * kPixel, 2 * kPixel));
  const __m256i blue_alpha =
      _mm256_shuffle_epi32(pixels, _MM_SHUFFLE(2 * kPixel + 1, 2 * kPixel + 1, 2 * kPixel + 1, 2 * kPixel + 1));
  const __m256i sum =
      _mm256_add_epi32(_mm256_madd_epi16(red_green, w.red_green), _mm256_madd_epi16(blue_alpha, w.blue_alpha));
  return _mm256_srai_epi32(_mm256_add_epi32(sum, w.offsets), 8);
}

/// Corrects the row's pixels eight at a time, from its start, with the SSE2 kernel's multipliers and offsets and its
/// mask of the channels that change; gives the first pixel that it left.
JX_AVX2 inline int CorrectRgba32Pixels(const Row& row, __m128i red_green, __m128i blue_alpha, __m128i offsets,
                                       __m128i channels) {
  const RgbaWeights weights = Twice(red_green, blue_alpha, offsets);
  const __m256i kept = avx2::Join(channels, channels), zero = _mm256_setzero_si256();
  int x = 0;
  for (; x + 8 <= row.width; x += 8) {
    const __m256i bytes = avx2::Load(row.in + 4 * x);
    const __m256i first = _mm256_unpacklo_epi8(bytes, zero), second = _mm256_unpackhi_epi8(bytes, zero);
    const __m256i low = _mm256_packs_epi32(RgbaProduct<0>(first, weights), RgbaProduct<1>(first, weights));
    const __m256i high = _mm256_packs_epi32(RgbaProduct<0>(second, weights), RgbaProduct<1>(second, weights));
    avx2::Stream(row.out + 4 * x, avx2::Select(kept, _mm256_packus_epi16(low, high), bytes));
  }
  return x;
}

}  // namespace kojx::grade::color_avx2
