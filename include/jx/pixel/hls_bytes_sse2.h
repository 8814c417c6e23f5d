// HlsBytes of eight pixels at a time, in 16-bit lanes. Each quotient is a float division, exact here: numerators stay
// below 2^24, so a quotient that is not whole lies further from the next whole number than the division's error.
#pragma once

#include <emmintrin.h>

#include "jx/pixel/sse2.h"

namespace kojx::sse2 {

/// Hue, lightness and saturation of eight pixels, as words in [0, 255].
struct HlsWords {
  __m128i hue, lightness, saturation;
};

/// numerator / divisor, rounded down, for 32-bit numerators in [0, 2^24) and positive 16-bit divisors. The quotients
/// must fit 16 bits.
inline __m128i HlsQuotient(__m128i numerator_low, __m128i numerator_high, __m128i divisor) {
  const auto divide = [](__m128i numerator, __m128i by) {
    return _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(numerator), _mm_cvtepi32_ps(by)));
  };
  return _mm_packs_epi32(divide(numerator_low, WidenLow<uint16_t>(divisor)),
                         divide(numerator_high, WidenHigh<uint16_t>(divisor)));
}

/// HlsBytes of the eight pixels whose red, green and blue are words in [0, 255]. A divisor of 0 gives a lane that the
/// selects then throw away.
inline HlsWords HlsBytes(__m128i red, __m128i green, __m128i blue) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i max = _mm_max_epi16(_mm_max_epi16(red, green), blue);
  const __m128i min = _mm_min_epi16(_mm_min_epi16(red, green), blue);
  const __m128i sum = _mm_add_epi16(max, min), difference = _mm_sub_epi16(max, min);
  const __m128i lightness = _mm_srli_epi16(_mm_add_epi16(sum, SplatWords(1)), 1);
  const __m128i grey = _mm_or_si128(_mm_cmpeq_epi16(lightness, zero), _mm_cmpeq_epi16(difference, zero));
  const __m128i safe_difference = Select(grey, SplatWords(1), difference);

  // oxelNormDiv: 255 * difference / spread, rounded; the spread is never below the difference.
  const __m128i spread = Select(_mm_cmpgt_epi16(lightness, SplatWords(127)), _mm_sub_epi16(SplatWords(510), sum), sum);
  const __m128i safe_spread = Select(grey, SplatWords(1), spread);
  const __m128i rounded = _mm_add_epi16(_mm_mullo_epi16(difference, SplatWords(255)), _mm_srli_epi16(safe_spread, 1));
  const __m128i ratio = HlsQuotient(WidenLow<uint16_t>(rounded), WidenHigh<uint16_t>(rounded), safe_spread);

  // From the sixth of the largest component, red before green before blue.
  const __m128i red_is_max = _mm_cmpeq_epi16(max, red);
  const __m128i green_is_max = _mm_andnot_si128(red_is_max, _mm_cmpeq_epi16(max, green));
  const __m128i toward = Select(red_is_max, _mm_sub_epi16(green, blue),
                                Select(green_is_max, _mm_sub_epi16(blue, red), _mm_sub_epi16(red, green)));
  const __m128i start = Select(red_is_max, zero, Select(green_is_max, SplatWords(85), SplatWords(170)));
  // oxelHueTable: 255 * |toward| / (6 * difference), rounded. The numerator can pass 16 bits.
  const __m128i magnitude = _mm_max_epi16(toward, _mm_sub_epi16(zero, toward));
  const __m128i scaled = _mm_mullo_epi16(magnitude, SplatWords(255));
  const __m128i thirds = _mm_mullo_epi16(safe_difference, SplatWords(3));
  const __m128i offset = HlsQuotient(_mm_add_epi32(WidenLow<uint16_t>(scaled), WidenLow<uint16_t>(thirds)),
                                     _mm_add_epi32(WidenHigh<uint16_t>(scaled), WidenHigh<uint16_t>(thirds)),
                                     _mm_mullo_epi16(safe_difference, SplatWords(6)));
  const __m128i turned =
      Select(_mm_cmplt_epi16(toward, zero), _mm_sub_epi16(start, offset), _mm_add_epi16(start, offset));
  return {.hue = _mm_andnot_si128(grey, _mm_and_si128(turned, SplatWords(255))),
          .lightness = lightness,
          .saturation = _mm_andnot_si128(grey, ratio)};
}

}  // namespace kojx::sse2
