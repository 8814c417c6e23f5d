// The adaptive blend of 8-bit 4:2:2 lines weighed by the difference from the comparison line, four pairs a step, with
// the scalar kernel's numbers: each pair's weight is 0 at or below the low level, 2^20 at or above the high one, and
// the reciprocal times the difference from the low level between; each sample is (t (2^20 - a) + s a + 2^19) >> 20
// of its temporal and spatial averages t and s, which is also exactly t at 0 and s at 2^20.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "jx/pixel/sse2.h"

namespace kojx::deinterlace::adaptive_sse2 {

using namespace kojx::sse2;

/// The levels of a line, as LineWeights holds them.
struct PairLevels {
  int low;
  int high;
  int32_t reciprocal;  ///< A whole number of at most 2^20.
};

/// The weights of four pairs from their luma differences, one pair in each 32-bit lane.
inline __m128i PairWeights(const PairLevels& levels, __m128i differences) {
  const __m128i low = _mm_set1_epi32(levels.low), high = _mm_set1_epi32(levels.high);
  const __m128i above_low = _mm_sub_epi32(differences, low);
  // Each product lies below 2^32.
  const __m128i between = sse2::MultiplyLow32(above_low, _mm_set1_epi32(levels.reciprocal));
  const __m128i weight = Select(_mm_cmplt_epi32(differences, high), between, _mm_set1_epi32(1 << 20));
  return _mm_and_si128(_mm_cmpgt_epi32(differences, low), weight);
}

/// Eight samples of two pairs, as words, blended by the weights split into 2^10 times `high` plus `low`, each a word
/// for its sample. Gives the results as words.
inline __m128i BlendWords(__m128i temporal, __m128i spatial, __m128i high, __m128i low) {
  const __m128i difference = _mm_sub_epi16(spatial, temporal);
  const auto products = [&](__m128i weights, bool upper) {
    const __m128i low_bits = _mm_mullo_epi16(difference, weights), high_bits = _mm_mulhi_epi16(difference, weights);
    return upper ? _mm_unpackhi_epi16(low_bits, high_bits) : _mm_unpacklo_epi16(low_bits, high_bits);
  };
  const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi32(1 << 19);
  const auto half_of = [&](bool upper) {
    const __m128i t = upper ? _mm_unpackhi_epi16(temporal, zero) : _mm_unpacklo_epi16(temporal, zero);
    const __m128i sum = _mm_add_epi32(_mm_add_epi32(_mm_slli_epi32(t, 20), _mm_slli_epi32(products(high, upper), 10)),
                                      _mm_add_epi32(products(low, upper), half));
    return _mm_srai_epi32(sum, 20);
  };
  return _mm_packs_epi32(half_of(false), half_of(true));
}

/// Blends `pairs` pairs of the line, four a step, where luma is the second byte of each two when `luma_second`.
/// Returns the pairs done.
inline int BlendPairs(const PairLevels& levels, bool luma_second, const uint8_t* above, const uint8_t* below,
                      const uint8_t* input, const uint8_t* comparison, uint8_t* out, int pairs) {
  const __m128i zero = _mm_setzero_si128();
  int p = 0;
  for (; p + 4 <= pairs; p += 4) {
    const size_t at = size_t(p) * 4;
    const __m128i in = Load(input + at), compared = Load(comparison + at);
    const __m128i distance = _mm_or_si128(_mm_subs_epu8(in, compared), _mm_subs_epu8(compared, in));
    const __m128i luma = luma_second ? OddBytes(distance) : EvenBytes(distance);
    // The larger of each pair's two, in the low word of its 32-bit lane.
    const __m128i largest = _mm_max_epi16(luma, _mm_srli_epi32(luma, 16));
    const __m128i weights = PairWeights(levels, _mm_and_si128(largest, _mm_set1_epi32(0xFFFF)));
    // Each pair's weight in the four words of its samples, as 2^10 times a high part plus a low one.
    const auto spread = [](__m128i lanes, bool upper) {
      const __m128i words = _mm_packs_epi32(lanes, lanes);
      const __m128i doubled = _mm_unpacklo_epi16(words, words);
      return upper ? _mm_unpackhi_epi32(doubled, doubled) : _mm_unpacklo_epi32(doubled, doubled);
    };
    const __m128i high = _mm_srli_epi32(weights, 10), low = _mm_and_si128(weights, _mm_set1_epi32(1023));
    const __m128i temporal = AverageBytes(in, compared);
    const __m128i spatial = AverageBytes(Load(above + at), Load(below + at));
    const __m128i first = BlendWords(_mm_unpacklo_epi8(temporal, zero), _mm_unpacklo_epi8(spatial, zero),
                                     spread(high, false), spread(low, false));
    const __m128i second = BlendWords(_mm_unpackhi_epi8(temporal, zero), _mm_unpackhi_epi8(spatial, zero),
                                      spread(high, true), spread(low, true));
    Store(out + at, _mm_packus_epi16(first, second));
  }
  return p;
}

}  // namespace kojx::deinterlace::adaptive_sse2
