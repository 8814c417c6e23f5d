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

/// Maps the colours of four pixels by (code * factor + addend) >> shift, where `factors` holds the 16-bit factor of
/// each sample of two pixels and `addends` the 32-bit addend of each sample of one.
template <int kShift>
inline __m128i ScaleBytes(__m128i pixels, __m128i factors, __m128i addends) {
  const auto two_pixels = [&](__m128i words) {
    const __m128i low = _mm_mullo_epi16(words, factors);
    const __m128i high = _mm_mulhi_epu16(words, factors);
    const auto finish = [&](__m128i product) { return _mm_srai_epi32(_mm_add_epi32(product, addends), kShift); };
    return _mm_packs_epi32(finish(_mm_unpacklo_epi16(low, high)), finish(_mm_unpackhi_epi16(low, high)));
  };
  return _mm_packus_epi16(two_pixels(sse2::WidenLow<uint8_t>(pixels)), two_pixels(sse2::WidenHigh<uint8_t>(pixels)));
}

}  // namespace kojx::convert
