#pragma once

#include "jx/pixel/sse2.h"

namespace kojx::convert {

/// Exchanges the first and third bytes of four 8-bit pixels.
inline __m128i SwapRedBlueBytes(__m128i pixels) {
  const __m128i red_blue_mask = _mm_set1_epi16(0x00FF);
  const __m128i red_blue = _mm_and_si128(red_blue_mask, pixels);
  const __m128i swapped = _mm_or_si128(_mm_slli_epi32(red_blue, 16), _mm_srli_epi32(red_blue, 16));
  return _mm_or_si128(swapped, _mm_andnot_si128(red_blue_mask, pixels));
}

/// Sixteen 32-bit lanes as bytes, saturated.
inline __m128i PackBytes(const __m128i (&lanes)[4]) {
  return _mm_packus_epi16(_mm_packs_epi32(lanes[0], lanes[1]), _mm_packs_epi32(lanes[2], lanes[3]));
}

}  // namespace kojx::convert
