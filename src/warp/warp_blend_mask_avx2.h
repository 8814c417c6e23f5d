// MaskBlock at twice the width: each half of a vector is one SSE2 block, and the unpacking and packing stay within
// the halves. What is left of a row goes to WriteByteMasks.
#pragma once

#include "jx/pixel/avx2.h"
#include "warp/warp_blend_mask_sse2.h"

namespace kojx::warp {

// Both conversions are exact: a float holds integers up to 2^24 and the numerators stay below
// 2^16. The lanes are read as signed, so callers pass zero-extended words.
JX_AVX2 inline __m256i TruncatedQuotientsAvx2(__m256i numerators, __m256i divisors) {
  return _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(numerators), _mm256_cvtepi32_ps(divisors)));
}

// Packing works half by half just as the unpacking did, so the quotients come back in the order of
// their numerators. It saturates to signed words, which a quotient of at most 255 does not reach.
JX_AVX2 inline __m256i WholeQuotientsAvx2(__m256i numerators, __m256i divisors) {
  const __m256i zero = _mm256_setzero_si256();
  return _mm256_packs_epi32(
      TruncatedQuotientsAvx2(_mm256_unpacklo_epi16(numerators, zero), _mm256_unpacklo_epi16(divisors, zero)),
      TruncatedQuotientsAvx2(_mm256_unpackhi_epi16(numerators, zero), _mm256_unpackhi_epi16(divisors, zero)));
}

JX_AVX2 inline __m256i MaskWordsAvx2(__m256i low, __m256i high, __m256i b_below, __m256i factor, __m256i complement) {
  const __m256i weight = _mm256_or_si256(_mm256_and_si256(b_below, factor), _mm256_andnot_si256(b_below, complement));
  // The sum fits 16 unsigned bits: with weight, low and high all 255 it is 65025 + 127 = 65152.
  // For a = 200, b = 50 and a factor of 128 it is 6400 + 100, and the mask is 6500 / 200 = 32.
  const __m256i numerators = _mm256_add_epi16(_mm256_mullo_epi16(weight, low), _mm256_srli_epi16(high, 1));
  const __m256i quotients = WholeQuotientsAvx2(numerators, _mm256_max_epi16(high, _mm256_set1_epi16(1)));
  const __m256i above = _mm256_sub_epi16(_mm256_set1_epi16(255), quotients);
  return _mm256_or_si256(_mm256_and_si256(b_below, quotients), _mm256_andnot_si256(b_below, above));
}

JX_AVX2 inline __m256i MaskBlockAvx2(__m256i a, __m256i b, const ByteMaskLanes& lanes) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i factor_bytes = _mm256_broadcastsi128_si256(lanes.factor_bytes);
  const __m256i factor = _mm256_broadcastsi128_si256(lanes.factor_words);
  const __m256i complement = _mm256_broadcastsi128_si256(lanes.complement_words);
  const __m256i equal = _mm256_cmpeq_epi8(a, b);
  const __m256i high = _mm256_max_epu8(a, b), low = _mm256_min_epu8(a, b);
  // A maximum equal to a means a >= b, in place of the unsigned byte comparison that AVX2 lacks;
  // dropping the equal pairs leaves b < a.
  const __m256i b_below = _mm256_andnot_si256(equal, _mm256_cmpeq_epi8(high, a));
  // b_below is unpacked with itself, not with zero, so that a set byte becomes a word of all ones.
  const __m256i first = MaskWordsAvx2(_mm256_unpacklo_epi8(low, zero), _mm256_unpacklo_epi8(high, zero),
                                      _mm256_unpacklo_epi8(b_below, b_below), factor, complement);
  const __m256i second = MaskWordsAvx2(_mm256_unpackhi_epi8(low, zero), _mm256_unpackhi_epi8(high, zero),
                                       _mm256_unpackhi_epi8(b_below, b_below), factor, complement);
  const __m256i masks = _mm256_packus_epi16(first, second);
  return _mm256_or_si256(_mm256_and_si256(equal, factor_bytes), _mm256_andnot_si256(equal, masks));
}

JX_AVX2 inline void WriteByteMasksAvx2(const uint8_t* a, const uint8_t* b, uint8_t* out, int width,
                                       const ByteMaskLanes& lanes) {
  int x = 0;
  for (; x + 32 <= width; x += 32) avx2::Store(out + x, MaskBlockAvx2(avx2::Load(a + x), avx2::Load(b + x), lanes));
  avx2::LeaveAvx();
  // Takes over at x with at most 31 pixels left: of a width of 50 the loop does 32, and this call
  // 16 in one block and 2 through the stack.
  WriteByteMasks(a, b, out, x, width, lanes);
}

}  // namespace kojx::warp
