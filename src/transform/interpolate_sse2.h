// The kernels of interpolate.h for four 8-bit channels. Each channel gets exactly what a mono image would, so they
// serve whether or not the SSE2 switch is on.
#pragma once

#include <emmintrin.h>

#include <array>
#include <bit>
#include <cstdint>

#include "transform/interpolate.h"

namespace kojx::transform {

using ByteQuad = koJXFormat4Channel<koJXTransFormatUByte>;

/// The lowest four 16-bit lanes, clamped to bytes.
inline PixelOf<ByteQuad> PixelFromWords(__m128i words) {
  return std::bit_cast<PixelOf<ByteQuad>>(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
}

/// LerpFraction on 8-bit samples in 16-bit lanes. The high half of the product keeps one bit for the rounding.
inline __m128i LerpByteLanes(__m128i from, __m128i to, uint16_t fraction) {
  const __m128i scaled_difference = _mm_slli_epi16(_mm_sub_epi16(to, from), 3);
  const __m128i doubled = _mm_mulhi_epi16(scaled_difference, _mm_set1_epi16(static_cast<int16_t>(fraction)));
  return _mm_add_epi16(from, _mm_srai_epi16(_mm_add_epi16(doubled, _mm_set1_epi16(1)), 1));
}

template <FloatForm>
PixelOf<ByteQuad> Bilinear(const Window<ByteQuad>& square, uint16_t across, uint16_t down) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i columns =
      _mm_unpacklo_epi32(_mm_loadu_si64(square.Address(0, 0)), _mm_loadu_si64(square.Address(0, 1)));
  const __m128i top_and_bottom =
      LerpByteLanes(_mm_unpacklo_epi8(columns, zero), _mm_unpackhi_epi8(columns, zero), across);
  return PixelFromWords(LerpByteLanes(top_and_bottom, _mm_srli_si128(top_and_bottom, 8), down));
}

/// Applies four 16.16 weights. They do not fit 16-bit lanes, so their high and low parts are applied apart.
class CubicLanes {
 public:
  explicit CubicLanes(const std::array<int32_t, 4>& weights) {
    const __m128i whole = _mm_setr_epi32(weights[0], weights[1], weights[2], weights[3]);
    const __m128i parts = _mm_packs_epi32(_mm_srai_epi32(whole, 8), _mm_and_si128(whole, _mm_set1_epi32(0xFF)));
    front_high_ = _mm_shuffle_epi32(parts, 0x00);
    back_high_ = _mm_shuffle_epi32(parts, 0x55);
    front_low_ = _mm_shuffle_epi32(parts, 0xAA);
    back_low_ = _mm_shuffle_epi32(parts, 0xFF);
  }

  /// `front` interleaves the channels of the first two pixels in 16-bit lanes, and `back` those of the last two. The
  /// result is each channel's sum, shifted half up.
  __m128i Weigh(__m128i front, __m128i back, int shift) const {
    const __m128i high = _mm_add_epi32(_mm_madd_epi16(front, front_high_), _mm_madd_epi16(back, back_high_));
    const __m128i low = _mm_add_epi32(_mm_madd_epi16(front, front_low_), _mm_madd_epi16(back, back_low_));
    const __m128i sum = _mm_add_epi32(_mm_slli_epi32(high, 8), low);
    return _mm_srai_epi32(_mm_add_epi32(sum, _mm_set1_epi32(1 << (shift - 1))), shift);
  }

 private:
  __m128i front_high_, back_high_, front_low_, back_low_;
};

/// The sums of two columns, interleaved in 16-bit lanes. `upper` interleaves the bytes of their first two rows, and
/// `lower` those of the last two.
inline __m128i WeighTwoColumns(const CubicLanes& weights, __m128i upper, __m128i lower) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i left = weights.Weigh(_mm_unpacklo_epi8(upper, zero), _mm_unpacklo_epi8(lower, zero), kCubicColumnShift);
  const __m128i right =
      weights.Weigh(_mm_unpackhi_epi8(upper, zero), _mm_unpackhi_epi8(lower, zero), kCubicColumnShift);
  return _mm_or_si128(_mm_and_si128(left, _mm_set1_epi32(0xFFFF)), _mm_slli_epi32(right, 16));
}

inline PixelOf<ByteQuad> Bicubic(const Window<ByteQuad>& square, double across, double down) {
  __m128i rows[4];
  for (int y = 0; y < 4; ++y) rows[y] = _mm_loadu_si128(reinterpret_cast<const __m128i_u*>(square.Address(0, y)));

  const CubicLanes weights(FixedCubicWeights(down));
  const __m128i left =
      WeighTwoColumns(weights, _mm_unpacklo_epi8(rows[0], rows[1]), _mm_unpacklo_epi8(rows[2], rows[3]));
  const __m128i right =
      WeighTwoColumns(weights, _mm_unpackhi_epi8(rows[0], rows[1]), _mm_unpackhi_epi8(rows[2], rows[3]));
  const __m128i sums = CubicLanes(FixedCubicWeights(across)).Weigh(left, right, kCubicRowShift);
  return PixelFromWords(_mm_packs_epi32(sums, sums));
}

}  // namespace kojx::transform
