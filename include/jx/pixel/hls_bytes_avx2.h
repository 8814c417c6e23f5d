// The AVX2 twin of sse2::HlsBytes: sixteen pixels at a time in 16-bit lanes, with the same lane arithmetic but for
// fewer steps where they give the same words, so that each lane holds the bytes that the SSE2 form gives its pixel.
#pragma once

#include "jx/pixel/avx2.h"

namespace kojx::avx2 {

/// Hue, lightness and saturation of sixteen pixels, as words in [0, 255].
struct HlsWords {
  __m256i hue, lightness, saturation;
};

/// The low and the high four words of each half, unsigned, as 32-bit lanes: sse2::WidenLow and WidenHigh of uint16_t.
JX_AVX2 inline __m256i WidenLowWords(__m256i words) { return _mm256_unpacklo_epi16(words, _mm256_setzero_si256()); }
JX_AVX2 inline __m256i WidenHighWords(__m256i words) { return _mm256_unpackhi_epi16(words, _mm256_setzero_si256()); }

/// sse2::HlsQuotient: numerator / divisor, rounded down, by the same float division.
JX_AVX2 inline __m256i HlsQuotient(__m256i numerator_low, __m256i numerator_high, __m256i divisor) {
  const __m256 low = _mm256_div_ps(_mm256_cvtepi32_ps(numerator_low), _mm256_cvtepi32_ps(WidenLowWords(divisor)));
  const __m256 high = _mm256_div_ps(_mm256_cvtepi32_ps(numerator_high), _mm256_cvtepi32_ps(WidenHighWords(divisor)));
  return _mm256_packs_epi32(_mm256_cvttps_epi32(low), _mm256_cvttps_epi32(high));
}

/// sse2::HlsBytes of the sixteen pixels whose red, green and blue are words in [0, 255].
JX_AVX2 inline HlsWords HlsBytes(__m256i red, __m256i green, __m256i blue) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i max = _mm256_max_epi16(_mm256_max_epi16(red, green), blue);
  const __m256i min = _mm256_min_epi16(_mm256_min_epi16(red, green), blue);
  const __m256i sum = _mm256_add_epi16(max, min), difference = _mm256_sub_epi16(max, min);
  const __m256i lightness = _mm256_srli_epi16(_mm256_add_epi16(sum, SplatWords(1)), 1);
  // A lightness of 0 has no difference either, so the grey lanes are those without one, and they alone have a
  // difference below 1. Every other lane has a spread of 1 or more; what the grey ones divide by is dropped.
  const __m256i grey = _mm256_cmpeq_epi16(difference, zero);
  const __m256i safe_difference = _mm256_max_epi16(difference, SplatWords(1));

  const __m256i spread =
      Select(_mm256_cmpgt_epi16(lightness, SplatWords(127)), _mm256_sub_epi16(SplatWords(510), sum), sum);
  const __m256i safe_spread = _mm256_max_epi16(spread, SplatWords(1));
  const __m256i rounded =
      _mm256_add_epi16(_mm256_mullo_epi16(difference, SplatWords(255)), _mm256_srli_epi16(safe_spread, 1));
  const __m256i ratio = HlsQuotient(WidenLowWords(rounded), WidenHighWords(rounded), safe_spread);

  const __m256i red_is_max = _mm256_cmpeq_epi16(max, red);
  const __m256i green_is_max = _mm256_andnot_si256(red_is_max, _mm256_cmpeq_epi16(max, green));
  const __m256i toward = Select(red_is_max, _mm256_sub_epi16(green, blue),
                                Select(green_is_max, _mm256_sub_epi16(blue, red), _mm256_sub_epi16(red, green)));
  const __m256i start = Select(red_is_max, zero, Select(green_is_max, SplatWords(85), SplatWords(170)));
  const __m256i magnitude = _mm256_max_epi16(toward, _mm256_sub_epi16(zero, toward));
  const __m256i scaled = _mm256_mullo_epi16(magnitude, SplatWords(255));
  const __m256i thirds = _mm256_mullo_epi16(safe_difference, SplatWords(3));
  const __m256i offset = HlsQuotient(_mm256_add_epi32(WidenLowWords(scaled), WidenLowWords(thirds)),
                                     _mm256_add_epi32(WidenHighWords(scaled), WidenHighWords(thirds)),
                                     _mm256_mullo_epi16(safe_difference, SplatWords(6)));
  const __m256i turned =
      Select(_mm256_cmpgt_epi16(zero, toward), _mm256_sub_epi16(start, offset), _mm256_add_epi16(start, offset));
  return {.hue = _mm256_andnot_si256(grey, _mm256_and_si256(turned, SplatWords(255))),
          .lightness = lightness,
          .saturation = _mm256_andnot_si256(grey, ratio)};
}

}  // namespace kojx::avx2
