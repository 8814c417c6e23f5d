// The AVX2 twin of the affine warp's rows of 16-bit luma: eight outputs at a time, each half of the lanes doing what a
// block of four does in SSE2, with each pixel's pairs of samples gathered instead of loaded one lane at a time.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "flow/records/records.h"
#include "jx/pixel/avx2.h"

namespace kojx::flow {

/// The positions and the region of one row of the affine warp.
struct AffineRow {
  float m0, row_x, m2, m3, row_y, m5;  ///< sx = (m0 x + row_x) + m2, row_x = m1 y; and the same for sy.
  float x_low, x_high, y_low, y_high;  ///< The region: low <= position < high.
};

/// Whether every sample of the plane lies within 32-bit indices of its base, in samples, as the gathers take them.
inline bool GathersReach(const Luma16View& plane) {
  const int64_t span = (int64_t{plane.height} + 1) * (plane.pitch < 0 ? -plane.pitch : plane.pitch);
  return span < (int64_t{1} << 30);
}

/// RoundHalfUp of eight lanes: the whole part, plus one where the rest is a half or more.
JX_AVX2 inline __m256i RoundHalfUpAvx2(__m256 scaled) {
  const __m256i whole = _mm256_cvttps_epi32(scaled);
  const __m256 fraction = _mm256_sub_ps(scaled, _mm256_cvtepi32_ps(whole));
  return _mm256_sub_epi32(whole, _mm256_castps_si256(_mm256_cmp_ps(fraction, _mm256_set1_ps(0.5f), _CMP_GE_OQ)));
}

/// Writes outputs from x_begin on in groups of eight, as far as whole groups go, and answers where it stopped. The
/// plane must satisfy GathersReach.
JX_AVX2 inline int WarpAffineRowAvx2(const Luma16View& plane, const AffineRow& row, int x_begin, int x_end,
                                     uint16_t* out) {
  int x = x_begin;
  const __m256 m0 = _mm256_set1_ps(row.m0), row_x = _mm256_set1_ps(row.row_x), m2 = _mm256_set1_ps(row.m2);
  const __m256 m3 = _mm256_set1_ps(row.m3), row_y = _mm256_set1_ps(row.row_y), m5 = _mm256_set1_ps(row.m5);
  const __m256 x_low = _mm256_set1_ps(row.x_low), x_high = _mm256_set1_ps(row.x_high);
  const __m256 y_low = _mm256_set1_ps(row.y_low), y_high = _mm256_set1_ps(row.y_high);
  const __m256 one = _mm256_set1_ps(1.0f), level = _mm256_set1_ps(0.00390625f), scale = _mm256_set1_ps(256.0f);
  const __m256 zero = _mm256_setzero_ps(), white = _mm256_set1_ps(255.0f);
  const __m256i bias = _mm256_set1_epi32(0x8000), low_halves = _mm256_set1_epi32(0xFFFF);
  const __m128i bias16 = _mm_set1_epi16(static_cast<int16_t>(0x8000));
  const __m256i pitch = _mm256_set1_epi32(static_cast<int32_t>(plane.pitch));
  const int* base = reinterpret_cast<const int*>(plane.base);
  for (; x + 8 <= x_end; x += 8) {
    const __m256 xs =
        _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(x), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)));
    const __m256 sx = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(m0, xs), row_x), m2);
    const __m256 sy = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(m3, xs), row_y), m5);
    const __m256 inside =
        _mm256_and_ps(_mm256_and_ps(_mm256_cmp_ps(sx, x_low, _CMP_GE_OQ), _mm256_cmp_ps(sx, x_high, _CMP_LT_OQ)),
                      _mm256_and_ps(_mm256_cmp_ps(sy, y_low, _CMP_GE_OQ), _mm256_cmp_ps(sy, y_high, _CMP_LT_OQ)));
    if (_mm256_movemask_ps(inside) == 0) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_setzero_si128());
      continue;
    }
    // Outside lanes read pixel (0, 0); inside ones lie before the last column and row, so the 2 x 2 rule holds.
    const __m256 px = _mm256_and_ps(sx, inside), py = _mm256_and_ps(sy, inside);
    const __m256i ix = _mm256_cvttps_epi32(px), iy = _mm256_cvttps_epi32(py);
    const __m256 fx = _mm256_sub_ps(px, _mm256_cvtepi32_ps(ix)), fy = _mm256_sub_ps(py, _mm256_cvtepi32_ps(iy));
    // Each lane's top and bottom pairs of samples, gathered as 32-bit values two bytes a step from the base.
    const __m256i top = _mm256_add_epi32(_mm256_mullo_epi32(iy, pitch), ix);
    const __m256i top_pairs = _mm256_i32gather_epi32(base, top, 2);
    const __m256i bottom_pairs = _mm256_i32gather_epi32(base, _mm256_add_epi32(top, pitch), 2);
    const __m256 top_left = _mm256_cvtepi32_ps(_mm256_and_si256(top_pairs, low_halves));
    const __m256 bottom_left = _mm256_cvtepi32_ps(_mm256_and_si256(bottom_pairs, low_halves));
    const __m256 top_right = _mm256_cvtepi32_ps(_mm256_srli_epi32(top_pairs, 16));
    const __m256 bottom_right = _mm256_cvtepi32_ps(_mm256_srli_epi32(bottom_pairs, 16));
    const __m256 rest_y = _mm256_sub_ps(one, fy), rest_x = _mm256_sub_ps(one, fx);
    const __m256 left = _mm256_add_ps(_mm256_mul_ps(rest_y, top_left), _mm256_mul_ps(fy, bottom_left));
    const __m256 right = _mm256_add_ps(_mm256_mul_ps(rest_y, top_right), _mm256_mul_ps(fy, bottom_right));
    const __m256 value = _mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(left, rest_x), _mm256_mul_ps(right, fx)), level);
    const __m256 scaled = _mm256_mul_ps(_mm256_min_ps(_mm256_max_ps(value, zero), white), scale);
    const __m256i levels = _mm256_and_si256(RoundHalfUpAvx2(scaled), _mm256_castps_si256(inside));
    // Levels up to 65280 packed to unsigned 16 bits through the signed pack, each half of the lanes on its own, and
    // the two halves' words then put side by side.
    const __m256i packed = _mm256_packs_epi32(_mm256_sub_epi32(levels, bias), _mm256_setzero_si256());
    const __m128i words = _mm256_castsi256_si128(_mm256_permute4x64_epi64(packed, _MM_SHUFFLE(3, 1, 2, 0)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_xor_si128(words, bias16));
  }
  return x;
}

}  // namespace kojx::flow
