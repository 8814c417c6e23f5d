// The luma of 8-bit RGBA pixels, four at a time: Luma601 of each, lane by lane.
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

#include "jx/pixel/luma.h"

namespace kojx::sse2 {

/// Luma601 of the first three samples of each of four 8-bit RGBA pixels, in the low byte of each 32-bit lane. The
/// green weight does not fit a signed word, so its part above 2^15 is added as green shifted up by 16.
inline __m128i Luma601OfPixels(__m128i pixels) {
  constexpr int kRed = int(kRec601FixedWeights[0]);
  constexpr int kGreen = int(kRec601FixedWeights[1]) - 65536;
  constexpr int kBlue = int(kRec601FixedWeights[2]);
  const __m128i low_byte = _mm_set1_epi32(0xFF);
  const __m128i green = _mm_and_si128(_mm_srli_epi32(pixels, 8), low_byte);
  const __m128i red_green = _mm_or_si128(_mm_and_si128(pixels, low_byte), _mm_slli_epi32(green, 16));
  const __m128i blue = _mm_and_si128(_mm_srli_epi32(pixels, 16), low_byte);
  __m128i sum = _mm_madd_epi16(red_green, _mm_set1_epi32(int(uint32_t(uint16_t(kGreen)) << 16 | uint32_t(kRed))));
  sum = _mm_add_epi32(sum, _mm_slli_epi32(green, 16));
  sum = _mm_add_epi32(sum, _mm_madd_epi16(blue, _mm_set1_epi32(kBlue)));
  sum = _mm_add_epi32(sum, _mm_set1_epi32(1 << (kLumaFractionBits - 1)));
  return _mm_srli_epi32(sum, kLumaFractionBits);
}

/// Luma601 of `count` 8-bit RGBA pixels into `luma`, a byte each.
inline void Luma601OfRow(const uint8_t* pixels, size_t count, uint8_t* luma) {
  size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    __m128i lumas[4];
    for (int k = 0; k < 4; ++k) {
      lumas[k] = Luma601OfPixels(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 4 * (i + 4 * size_t(k)))));
    }
    const __m128i words = _mm_packs_epi32(lumas[0], lumas[1]);
    const __m128i more = _mm_packs_epi32(lumas[2], lumas[3]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(luma + i), _mm_packus_epi16(words, more));
  }
  for (; i < count; ++i) luma[i] = Luma601(pixels[4 * i], pixels[4 * i + 1], pixels[4 * i + 2]);
}

}  // namespace kojx::sse2
