// The SSE2 twin of the fast sample cost: the 2 x 2 blends of both frames in 16-bit lanes with 15-bit weights,
// keeping 6 fraction bits, and the channel differences rounded from those. It may differ from the scalar cost by a
// unit in a channel difference.
#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "flow/grid/cell_cost.h"

namespace kojx::flow {

/// The 2 x 2 pixels at pixel (x0, y0) as 16-bit lanes with 6 fraction bits: the top pair, and the bottom pair.
inline void LoadSquare6(const Frame4& frame, int x0, int y0, int x1, int y1, __m128i* top, __m128i* bottom) {
  const uint8_t* row0 = frame.base + frame.pitch * y0;
  const uint8_t* row1 = frame.base + frame.pitch * y1;
  int32_t a, b, c, d;
  std::memcpy(&a, row0 + 4 * x0, 4);
  std::memcpy(&b, row0 + 4 * x1, 4);
  std::memcpy(&c, row1 + 4 * x0, 4);
  std::memcpy(&d, row1 + 4 * x1, 4);
  const __m128i zero = _mm_setzero_si128();
  *top = _mm_slli_epi16(_mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(a), _mm_cvtsi32_si128(b)), zero), 6);
  *bottom = _mm_slli_epi16(_mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(c), _mm_cvtsi32_si128(d)), zero), 6);
}

/// from + (to - from) f / 256 in every lane, f a fraction in 8 bits made a 15-bit weight.
inline __m128i Blend15(__m128i from, __m128i to, int fraction) {
  const __m128i weight = _mm_set1_epi16(static_cast<int16_t>(fraction << 7));
  return _mm_add_epi16(from, _mm_mulhi_epi16(_mm_slli_epi16(_mm_sub_epi16(to, from), 1), weight));
}

/// The blended value of the pixel at 16.16 position (x, y), channels in lanes 0 .. 3, 6 fraction bits.
inline __m128i SamplePixel6(const Frame4& frame, int64_t x, int64_t y) {
  const int x0 = static_cast<int>(x >> 16), y0 = static_cast<int>(y >> 16);
  const int x1 = x0 + 1 < frame.width ? x0 + 1 : x0, y1 = y0 + 1 < frame.height ? y0 + 1 : y0;
  __m128i top, bottom;
  LoadSquare6(frame, x0, y0, x1, y1, &top, &bottom);
  const __m128i left_right = Blend15(top, bottom, static_cast<int>((y >> 8) & 255));
  return Blend15(left_right, _mm_srli_si128(left_right, 8), static_cast<int>((x >> 8) & 255));
}

/// The cost of one sample: per colour channel the rounded difference, clamped to 255 and squared, summed.
inline int SampleCostSse2(const Frame4& frame1, int64_t x1, int64_t y1, const Frame4& frame2, int64_t x2, int64_t y2) {
  const __m128i v1 = SamplePixel6(frame1, x1, y1);
  const __m128i v2 = SamplePixel6(frame2, x2, y2);
  __m128i difference = _mm_srai_epi16(_mm_add_epi16(_mm_sub_epi16(v2, v1), _mm_set1_epi16(32)), 6);
  difference = _mm_max_epi16(_mm_min_epi16(difference, _mm_set1_epi16(255)), _mm_set1_epi16(-255));
  difference = _mm_and_si128(difference, _mm_set_epi16(0, 0, 0, 0, 0, -1, -1, -1));
  const __m128i squares = _mm_madd_epi16(difference, difference);
  return _mm_cvtsi128_si32(squares) + _mm_cvtsi128_si32(_mm_srli_si128(squares, 4));
}

}  // namespace kojx::flow
