// Vector twins of the mixes of sample_mix.h, equal to them in every bit.
#pragma once

#include <cstdint>

#include "jx/pixel/sse2.h"

namespace kojx::sse2 {

/// LerpNorm for sixteen bytes.
inline __m128i LerpNormBytes(__m128i from, __m128i to, __m128i weight) {
  const __m128i low = _mm_min_epu8(from, to);
  const __m128i distance = _mm_sub_epi8(_mm_max_epu8(from, to), low);
  const __m128i falls = _mm_cmpeq_epi8(low, to);

  // Mul8 takes the floor of a negative product, which is to round its magnitude with a bias of 127 instead of 128.
  const __m128i bias = _mm_add_epi8(_mm_set1_epi8(INT8_MIN), falls);
  const auto steps = [&](auto widen) {
    return _mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(widen(distance), widen(weight)), widen(bias)),
                           _mm_set1_epi16(257));
  };
  const __m128i step = _mm_packus_epi16(steps(WidenLow<uint8_t>), steps(WidenHigh<uint8_t>));
  return _mm_add_epi8(from, _mm_sub_epi8(_mm_xor_si128(step, falls), falls));
}

/// LerpTable for sixteen bytes.
inline __m128i LerpTableBytes(__m128i from, __m128i to, __m128i weight) {
  return _mm_add_epi8(Mul8Bytes(to, weight), Mul8Bytes(from, Not(weight)));
}

/// LerpMinMax for sixteen bytes.
inline __m128i LerpMinMax(__m128i from, __m128i to, __m128i weight) {
  const __m128i low = _mm_min_epu8(from, to);
  const __m128i distance = _mm_sub_epi8(_mm_max_epu8(from, to), low);
  const __m128i weight_of_high = _mm_xor_si128(weight, _mm_cmpeq_epi8(low, to));
  return _mm_add_epi8(low, Mul8CoarseBytes(distance, weight_of_high));
}

}  // namespace kojx::sse2
