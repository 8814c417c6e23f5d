// The blue-green matte of 8-bit RGBA, four pixels a step, for weights whose sums fit 32 bits: each weight is split into
// a multiple of 65536 and a signed 16-bit rest, whose products with bytes come from _mm_madd_epi16, and the sum wraps
// only where the whole sum, which fits, does not.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "jx/pixel/sse2.h"

namespace kojx::key::blue_green_sse2 {

using namespace kojx::sse2;

/// A weight as 65536 high + low, low within the signed 16 bits.
struct SplitWeight {
  int16_t high, low;
};

constexpr SplitWeight Split(int32_t weight) {
  const int32_t low = int32_t(int16_t(uint16_t(uint32_t(weight) & 0xFFFF)));
  return {int16_t((int64_t{weight} - low) / 65536), int16_t(low)};
}

/// What one run of the matte reads.
struct MatteLanes {
  int key_shift, reference_shift, third_shift;  ///< Where each channel's byte lies in a pixel, in bits.
  int32_t reference, key, third;                ///< The weights.
  int32_t cap;
  bool keep_alpha;
};

/// The pair (a, b) of 16-bit lanes in each 32-bit lane, as weights of _mm_madd_epi16.
inline __m128i WordPair(int16_t a, int16_t b) {
  return _mm_set1_epi32(int32_t(uint32_t(uint16_t(a)) | uint32_t(uint16_t(b)) << 16));
}

/// Keys `count` pixels, four a step, into `out`: the fill's colour with the matte as its alpha. Returns the pixels
/// done.
inline int KeyPixels(const MatteLanes& m, const uint8_t* key, const uint8_t* fill, uint8_t* out, int count) {
  const __m128i byte = _mm_set1_epi32(0xFF), cap = _mm_set1_epi32(m.cap);
  const SplitWeight reference = Split(m.reference), keyed = Split(m.key), third = Split(m.third);
  const __m128i low_pair = WordPair(reference.low, keyed.low), high_pair = WordPair(reference.high, keyed.high);
  const __m128i low_third = _mm_set1_epi32(uint16_t(third.low)), high_third = _mm_set1_epi32(uint16_t(third.high));
  const __m128i bias = _mm_set1_epi32((255 << 16) + (1 << 15));
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128i pixels = Load(key + 4 * i);
    const auto channel = [&](int shift) {
      return _mm_and_si128(_mm_srl_epi32(pixels, _mm_cvtsi32_si128(shift)), byte);
    };
    const __m128i capped = channel(m.key_shift);
    const __m128i key_channel = Select(_mm_cmplt_epi32(capped, cap), capped, cap);
    const __m128i pair = _mm_or_si128(channel(m.reference_shift), _mm_slli_epi32(key_channel, 16));
    const __m128i rest = channel(m.third_shift);
    const __m128i low = _mm_add_epi32(_mm_madd_epi16(pair, low_pair), _mm_madd_epi16(rest, low_third));
    const __m128i high = _mm_add_epi32(_mm_madd_epi16(pair, high_pair), _mm_madd_epi16(rest, high_third));
    const __m128i sum = _mm_add_epi32(_mm_add_epi32(low, _mm_slli_epi32(high, 16)), bias);
    __m128i alpha = _mm_srai_epi32(sum, 16);
    alpha = _mm_andnot_si128(_mm_cmplt_epi32(alpha, _mm_setzero_si128()), alpha);
    alpha = Select(_mm_cmpgt_epi32(alpha, byte), byte, alpha);
    const __m128i front = Load(fill + 4 * i);
    if (m.keep_alpha) {
      const __m128i fill_alpha = _mm_srli_epi32(front, 24);
      alpha = Select(_mm_cmplt_epi32(fill_alpha, alpha), fill_alpha, alpha);
    }
    Store(out + 4 * i, _mm_or_si128(_mm_and_si128(front, _mm_set1_epi32(0xFFFFFF)), _mm_slli_epi32(alpha, 24)));
  }
  return i;
}

}  // namespace kojx::key::blue_green_sse2
