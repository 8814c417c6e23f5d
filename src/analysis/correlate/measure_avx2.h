// The cross sums of the correlation measure at twice the SSE2 width.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "jx/pixel/avx2.h"

namespace kojx::correlate {

/// The sum of eight unsigned 32-bit lanes.
JX_AVX2 inline uint64_t SumOfLanes(__m256i lanes) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i wide = _mm256_add_epi64(_mm256_unpacklo_epi32(lanes, zero), _mm256_unpackhi_epi32(lanes, zero));
  const __m128i both = _mm_add_epi64(avx2::Low(wide), avx2::High(wide));
  return uint64_t(_mm_cvtsi128_si64(both)) + uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(both, both)));
}

/// Adds the products of the first `width` samples, a multiple of 16, of search bytes and target words to the lanes.
JX_AVX2 inline __m256i AddProductsAvx2(const uint8_t* search, const int16_t* target, int width, __m256i lanes) {
  for (int i = 0; i < width; i += 16) {
    lanes = _mm256_add_epi32(lanes, _mm256_madd_epi16(avx2::LoadBytesAsWords(search + i), avx2::Load(target + i)));
  }
  return lanes;
}

/// The sum of the products of the first `width` samples (a multiple of 16) of `rows` rows of search bytes and target
/// words, `search_pitch` and `target_pitch` samples apart. The products are whole numbers, so any order of adding
/// them gives the SSE2 loop's total. Each 32-bit lane gains at most 2 x 255^2 per 16 samples; as there, the lanes are
/// emptied into the total before a row that would take them past 32768 samples, and a longer row goes in blocks of
/// 32768, emptied after each.
JX_AVX2 inline uint64_t WindowDotAvx2(const uint8_t* search, ptrdiff_t search_pitch, const int16_t* target,
                                      ptrdiff_t target_pitch, int width, int rows) {
  constexpr int kBlock = 32768;
  uint64_t total = 0;
  __m256i lanes = _mm256_setzero_si256();
  int pending = 0;
  for (int j = 0; j < rows; ++j, search += search_pitch, target += target_pitch) {
    if (width <= kBlock) {
      if (pending + width > kBlock) total += SumOfLanes(lanes), lanes = _mm256_setzero_si256(), pending = 0;
      lanes = AddProductsAvx2(search, target, width, lanes);
      pending += width;
      continue;
    }
    for (int from = 0; from < width; from += kBlock) {
      lanes = AddProductsAvx2(search + from, target + from, std::min(width - from, kBlock), lanes);
      total += SumOfLanes(lanes), lanes = _mm256_setzero_si256();
    }
  }
  total += SumOfLanes(lanes);
  avx2::LeaveAvx();
  return total;
}

}  // namespace kojx::correlate
