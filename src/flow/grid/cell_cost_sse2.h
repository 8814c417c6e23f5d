// The SSE2 twin of the fast sample cost: the 2 x 2 blends of both frames in 16-bit lanes with 15-bit weights,
// keeping 6 fraction bits, and the channel differences rounded from those. It may differ from the scalar cost by a
// unit in a channel difference.
#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "flow/grid/cell_cost.h"

namespace kojx::flow {

/// Two 8-bit fractions made 15-bit weights: the first in lanes 0 to 3, the second in lanes 4 to 7.
inline __m128i Weights15(int first, int second) {
  const __m128i both = _mm_cvtsi32_si128((first << 7) | (second << 23));
  const __m128i pairs = _mm_unpacklo_epi16(both, both);
  return _mm_unpacklo_epi32(pairs, pairs);
}

/// A pixel and the one to its right, the first in lanes 0 to 3, with 6 fraction bits; in the last column the pixel
/// twice.
inline __m128i LoadAcross6(const uint8_t* pixel, bool last) {
  __m128i bytes;
  if (!last) {
    bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pixel));
  } else {
    int32_t value;
    std::memcpy(&value, pixel, 4);
    bytes = _mm_shuffle_epi32(_mm_cvtsi32_si128(value), 0);
  }
  return _mm_slli_epi16(_mm_unpacklo_epi8(bytes, _mm_setzero_si128()), 6);
}

/// from + (to - from) w / 2^15 in every lane, w a fraction in 8 bits made a 15-bit weight.
inline __m128i BlendLanes15(__m128i from, __m128i to, __m128i weights) {
  return _mm_add_epi16(from, _mm_mulhi_epi16(_mm_slli_epi16(_mm_sub_epi16(to, from), 1), weights));
}

/// The cost of one sample: per colour channel the rounded difference, clamped to 255 and squared, summed. Each frame's
/// pixel pairs across are read in one load and blended down the columns; the two frames then share the registers,
/// each holding one value of either frame, so that the blend across is one step for both.
inline int SampleCostSse2(const Frame4& frame1, int64_t x1, int64_t y1, const Frame4& frame2, int64_t x2, int64_t y2) {
  const __m128i down = Weights15(static_cast<int>((y1 >> 8) & 255), static_cast<int>((y2 >> 8) & 255));
  const __m128i across = Weights15(static_cast<int>((x1 >> 8) & 255), static_cast<int>((x2 >> 8) & 255));
  // The left and the right value of a frame's sample: lanes 0 to 3 and 4 to 7. `weights` holds its fraction down.
  const auto columns = [](const Frame4& frame, int64_t x, int64_t y, __m128i weights) {
    const int x0 = static_cast<int>(x >> 16), y0 = static_cast<int>(y >> 16);
    const int y1 = y0 + 1 < frame.height ? y0 + 1 : y0;
    const bool last = x0 + 1 >= frame.width;
    const __m128i top = LoadAcross6(frame.base + frame.pitch * y0 + 4 * x0, last);
    const __m128i bottom = LoadAcross6(frame.base + frame.pitch * y1 + 4 * x0, last);
    return BlendLanes15(top, bottom, weights);
  };
  const __m128i one = columns(frame1, x1, y1, _mm_shuffle_epi32(down, 0x00));
  const __m128i two = columns(frame2, x2, y2, _mm_shuffle_epi32(down, 0xAA));
  const __m128i values = BlendLanes15(_mm_unpacklo_epi64(one, two), _mm_unpackhi_epi64(one, two), across);
  __m128i difference =
      _mm_srai_epi16(_mm_add_epi16(_mm_sub_epi16(_mm_srli_si128(values, 8), values), _mm_set1_epi16(32)), 6);
  difference = _mm_max_epi16(_mm_min_epi16(difference, _mm_set1_epi16(255)), _mm_set1_epi16(-255));
  difference = _mm_and_si128(difference, _mm_set_epi16(0, 0, 0, 0, 0, -1, -1, -1));
  const __m128i squares = _mm_madd_epi16(difference, difference);
  return _mm_cvtsi128_si32(squares) + _mm_cvtsi128_si32(_mm_srli_si128(squares, 4));
}

/// A coordinate in 16.16 fixed point as the SSE2 cost of a single sample takes it: rounded to single precision, scaled,
/// and then to nearest, ties to even, as the processor's conversion does.
inline int64_t ToFixed16Nearest(double coordinate) {
  return _mm_cvtsd_si64(_mm_set_sd(static_cast<double>(static_cast<float>(coordinate)) * 65536.0));
}

/// The SSE2 cost for K = 1: the one sample at the node's two points. The caller that stops at a limit compares the sum
/// itself, the one sample being the whole cost.
inline CellCost NodeCostSse2(const CostSetup& setup, const NodePoints& node) {
  CellCost result;
  result.sum = SampleCostSse2(setup.frame1, ToFixed16Nearest(node.first.x), ToFixed16Nearest(node.first.y),
                              setup.frame2, ToFixed16Nearest(node.second.x), ToFixed16Nearest(node.second.y));
  return result;
}

}  // namespace kojx::flow
