// The AVX2 twins of byte_pixels_sse2.h, for eight pixels. Each half of a vector does what the SSE2 form does.
#pragma once

#include "jx/pixel/avx2.h"

namespace kojx::convert {

JX_AVX2 inline __m256i SwapRedBlueBytes(__m256i pixels) {
  const __m256i order = _mm256_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15, 2, 1, 0, 3, 6, 5, 4, 7,
                                         10, 9, 8, 11, 14, 13, 12, 15);
  return _mm256_shuffle_epi8(pixels, order);
}

template <int kShift>
JX_AVX2 inline __m256i ScaleWords(__m256i words, __m256i factors, __m256i addends) {
  const __m256i low = _mm256_mullo_epi16(words, factors);
  const __m256i high = _mm256_mulhi_epu16(words, factors);
  const __m256i first = _mm256_srai_epi32(_mm256_add_epi32(_mm256_unpacklo_epi16(low, high), addends), kShift);
  const __m256i second = _mm256_srai_epi32(_mm256_add_epi32(_mm256_unpackhi_epi16(low, high), addends), kShift);
  return _mm256_packs_epi32(first, second);
}

/// `factors` and `addends` are those of ScaleBytes in both halves.
template <int kShift>
JX_AVX2 inline __m256i ScaleBytes(__m256i pixels, __m256i factors, __m256i addends) {
  const __m256i zero = _mm256_setzero_si256();
  return _mm256_packus_epi16(ScaleWords<kShift>(_mm256_unpacklo_epi8(pixels, zero), factors, addends),
                             ScaleWords<kShift>(_mm256_unpackhi_epi8(pixels, zero), factors, addends));
}

}  // namespace kojx::convert
