#pragma once

#include "jx/pixel/sse2.h"

namespace kojx::convert {

/// Exchanges the first and third bytes of four 8-bit pixels.
inline __m128i SwapRedBlueBytes(__m128i pixels) {
  const __m128i red_blue_mask = _mm_set1_epi16(0x00FF);
  return sse2::Select(red_blue_mask, sse2::ShuffleWords<1, 0, 3, 2>(pixels), pixels);
}

/// Sixteen 32-bit lanes as bytes, saturated.
inline __m128i PackBytes(const __m128i (&lanes)[4]) {
  return _mm_packus_epi16(_mm_packs_epi32(lanes[0], lanes[1]), _mm_packs_epi32(lanes[2], lanes[3]));
}

}  // namespace kojx::convert
