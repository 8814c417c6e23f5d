// The 8-bit blend mask of sixteen pixels at once, without the table of every pair: each quotient is taken in single
// precision and truncated. A numerator is below 2^16 and its divisor below 256, so where the quotient is not whole it
// lies at least 1/255 below the next integer, far more than the float's rounding near 256, and the truncation gives the
// table's integer quotient exactly.
#pragma once

#include <cstdint>
#include <cstring>

#include "jx/pixel/sse2.h"

namespace kojx::warp {

/// The constants of a row: the factor (0 to 255) in each byte and in each word, and 255 less it in each word.
struct ByteMaskLanes {
  __m128i factor_bytes, factor_words, complement_words;

  explicit ByteMaskLanes(int factor)
      : factor_bytes(_mm_set1_epi8(char(factor))),
        factor_words(_mm_set1_epi16(int16_t(factor))),
        complement_words(_mm_set1_epi16(int16_t(255 - factor))) {}
};

/// The whole quotients of eight unsigned words by eight divisors from 1 to 255.
inline __m128i WholeQuotients(__m128i numerators, __m128i divisors) {
  const __m128i zero = _mm_setzero_si128();
  const auto four = [](__m128i n, __m128i d) {
    return _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(n), _mm_cvtepi32_ps(d)));
  };
  return _mm_packs_epi32(four(_mm_unpacklo_epi16(numerators, zero), _mm_unpacklo_epi16(divisors, zero)),
                         four(_mm_unpackhi_epi16(numerators, zero), _mm_unpackhi_epi16(divisors, zero)));
}

/// Eight masks as words, from the pairs' smaller fraction, larger fraction and whether b < a, widened to words. The
/// divisor is the larger fraction, the numerator the smaller times the factor (b < a) or its complement (b > a), plus
/// half the divisor; where the smaller is 0 that gives 0 and so 0 or 255, as the table has it.
inline __m128i MaskWords(__m128i low, __m128i high, __m128i b_below, const ByteMaskLanes& lanes) {
  const __m128i weight =
      _mm_or_si128(_mm_and_si128(b_below, lanes.factor_words), _mm_andnot_si128(b_below, lanes.complement_words));
  const __m128i numerators = _mm_add_epi16(_mm_mullo_epi16(weight, low), _mm_srli_epi16(high, 1));
  // A pair of zeros divides by 1 instead: its lane takes the factor.
  const __m128i quotients = WholeQuotients(numerators, _mm_max_epi16(high, _mm_set1_epi16(1)));
  const __m128i above = _mm_sub_epi16(_mm_set1_epi16(255), quotients);
  return _mm_or_si128(_mm_and_si128(b_below, quotients), _mm_andnot_si128(b_below, above));
}

/// The masks of sixteen pairs of fractions.
inline __m128i MaskBlock(__m128i a, __m128i b, const ByteMaskLanes& lanes) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i equal = _mm_cmpeq_epi8(a, b);
  const __m128i high = _mm_max_epu8(a, b), low = _mm_min_epu8(a, b);
  const __m128i b_below = _mm_andnot_si128(equal, _mm_cmpeq_epi8(high, a));
  const __m128i first = MaskWords(_mm_unpacklo_epi8(low, zero), _mm_unpacklo_epi8(high, zero),
                                  _mm_unpacklo_epi8(b_below, b_below), lanes);
  const __m128i second = MaskWords(_mm_unpackhi_epi8(low, zero), _mm_unpackhi_epi8(high, zero),
                                   _mm_unpackhi_epi8(b_below, b_below), lanes);
  const __m128i masks = _mm_packus_epi16(first, second);
  return _mm_or_si128(_mm_and_si128(equal, lanes.factor_bytes), _mm_andnot_si128(equal, masks));
}

/// The masks of pixels `x` on of a row of `width`, sixteen at a time and the rest through a block on the stack. Each
/// block reads both inputs before it writes, so an output that is one of them is safe.
inline void WriteByteMasks(const uint8_t* a, const uint8_t* b, uint8_t* out, int x, int width,
                           const ByteMaskLanes& lanes) {
  for (; x + 16 <= width; x += 16) sse2::Store(out + x, MaskBlock(sse2::Load(a + x), sse2::Load(b + x), lanes));
  if (x == width) return;
  const size_t rest = size_t(width - x);
  alignas(16) uint8_t block_a[16] = {}, block_b[16] = {}, block_out[16];
  std::memcpy(block_a, a + x, rest);
  std::memcpy(block_b, b + x, rest);
  sse2::Store(block_out, MaskBlock(sse2::Load(block_a), sse2::Load(block_b), lanes));
  std::memcpy(out + x, block_out, rest);
}

}  // namespace kojx::warp
