// Four samples of 16-bit luma at a time in SSE2 lanes: the pieces of the bilinear rule and of the rounding to a level
// that give the bits of BilinearLuma16 and ToLevel16.
#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "flow/records/records.h"

namespace kojx::flow {

/// ToLevel16 of four samples already clamped and scaled: a float x plus a half in double, truncated, is the whole part
/// n of x, plus one where x - n (exact in float) is a half or more.
inline __m128i RoundHalfUp(__m128 scaled) {
  const __m128i whole = _mm_cvttps_epi32(scaled);
  const __m128 fraction = _mm_sub_ps(scaled, _mm_cvtepi32_ps(whole));
  return _mm_sub_epi32(whole, _mm_castps_si128(_mm_cmpge_ps(fraction, _mm_set1_ps(0.5f))));
}

/// Four 32-bit values from the unsigned 16-bit samples in their low or high halves.
inline __m128 LowHalves(__m128i pairs) { return _mm_cvtepi32_ps(_mm_and_si128(pairs, _mm_set1_epi32(0xFFFF))); }
inline __m128 HighHalves(__m128i pairs) { return _mm_cvtepi32_ps(_mm_srli_epi32(pairs, 16)); }

/// Two adjacent 16-bit samples as one 32-bit value, the first in the low half.
inline int32_t PairAt(const uint16_t* sample) {
  int32_t pair;
  std::memcpy(&pair, sample, sizeof pair);
  return pair;
}

/// Stores the levels of four bilinear samples of `plane` at (sx, sy) to out[0..3], with the same float operations in
/// the same order as BilinearLuma16 and ToLevel16. A lane set in `inside` must lie at or after the origin and before
/// the last column and row, where the 2 x 2 rule holds; the others store 0 and read pixel (0, 0), which an inside lane
/// shows to have a column and a row after it.
inline void StoreBilinearLevels(const Luma16View& plane, __m128 sx, __m128 sy, __m128 inside, uint16_t* out) {
  if (_mm_movemask_ps(inside) == 0) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_setzero_si128());
    return;
  }
  const __m128 px = _mm_and_ps(sx, inside), py = _mm_and_ps(sy, inside);
  const __m128i ix = _mm_cvttps_epi32(px), iy = _mm_cvttps_epi32(py);
  const __m128 fx = _mm_sub_ps(px, _mm_cvtepi32_ps(ix)), fy = _mm_sub_ps(py, _mm_cvtepi32_ps(iy));
  alignas(16) int32_t columns[4], rows[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(columns), ix);
  _mm_store_si128(reinterpret_cast<__m128i*>(rows), iy);
  // Each lane's top and bottom pairs of samples, one load each.
  alignas(16) int32_t tops[4], bottoms[4];
  for (int lane = 0; lane < 4; ++lane) {
    const uint16_t* top = plane.base + rows[lane] * plane.pitch + columns[lane];
    tops[lane] = PairAt(top);
    bottoms[lane] = PairAt(top + plane.pitch);
  }
  const __m128i top_pairs = _mm_load_si128(reinterpret_cast<const __m128i*>(tops));
  const __m128i bottom_pairs = _mm_load_si128(reinterpret_cast<const __m128i*>(bottoms));
  const __m128 one = _mm_set1_ps(1.0f);
  const __m128 rest_y = _mm_sub_ps(one, fy), rest_x = _mm_sub_ps(one, fx);
  const __m128 left = _mm_add_ps(_mm_mul_ps(rest_y, LowHalves(top_pairs)), _mm_mul_ps(fy, LowHalves(bottom_pairs)));
  const __m128 right = _mm_add_ps(_mm_mul_ps(rest_y, HighHalves(top_pairs)), _mm_mul_ps(fy, HighHalves(bottom_pairs)));
  const __m128 value =
      _mm_mul_ps(_mm_add_ps(_mm_mul_ps(left, rest_x), _mm_mul_ps(right, fx)), _mm_set1_ps(0.00390625f));
  const __m128 scaled =
      _mm_mul_ps(_mm_min_ps(_mm_max_ps(value, _mm_setzero_ps()), _mm_set1_ps(255.0f)), _mm_set1_ps(256.0f));
  const __m128i levels = _mm_and_si128(RoundHalfUp(scaled), _mm_castps_si128(inside));
  // Levels up to 65280 packed to unsigned 16 bits through the signed pack, moved down by half the range and back.
  const __m128i packed = _mm_packs_epi32(_mm_sub_epi32(levels, _mm_set1_epi32(0x8000)), _mm_setzero_si128());
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out),
                   _mm_xor_si128(packed, _mm_set1_epi16(static_cast<int16_t>(0x8000))));
}

}  // namespace kojx::flow
