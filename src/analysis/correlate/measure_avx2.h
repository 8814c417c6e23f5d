// The cross sums of the correlation measure at twice the SSE2 width.
#pragma once

#include <algorithm>
#include <bit>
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

/// Adds the products of the first `width` samples, a multiple of 16, of search bytes and target words to the lanes:
/// blocks of 16 at even places of 16 to `even`, the others to `odd`, two chains that a row of 64 fills in two turns.
JX_AVX2 inline void AddProductsAvx2(const uint8_t* search, const int16_t* target, int width, __m256i& even,
                                    __m256i& odd) {
  int i = 0;
  for (; i + 32 <= width; i += 32) {
    even = _mm256_add_epi32(even, _mm256_madd_epi16(avx2::LoadBytesAsWords(search + i), avx2::Load(target + i)));
    odd =
        _mm256_add_epi32(odd, _mm256_madd_epi16(avx2::LoadBytesAsWords(search + i + 16), avx2::Load(target + i + 16)));
  }
  if (i < width) {
    even = _mm256_add_epi32(even, _mm256_madd_epi16(avx2::LoadBytesAsWords(search + i), avx2::Load(target + i)));
  }
}

/// The sum of the products of the first `width` samples (a multiple of 16) of `rows` rows of search bytes and target
/// words, `search_pitch` and `target_pitch` samples apart. The products are whole numbers, so any order of adding
/// them gives the SSE2 loop's total. Each 32-bit lane gains at most 2 x 255^2 per 16 samples; as there, the lanes are
/// emptied into the total before they hold more than 32768 samples, and a longer row goes in blocks of 32768, emptied
/// after each.
JX_AVX2 inline uint64_t WindowDotAvx2(const uint8_t* search, ptrdiff_t search_pitch, const int16_t* target,
                                      ptrdiff_t target_pitch, int width, int rows) {
  constexpr int kBlock = 32768;
  uint64_t total = 0;
  if (width <= kBlock) {
    // The lanes are emptied after as many rows as 32768 samples hold, the width taken up to a power of 2, so that the
    // loop over those rows tests nothing.
    const int rows_a_flush = kBlock >> std::bit_width(unsigned(std::max(width, 1) - 1));
    for (int j = 0; j < rows;) {
      const int end = j + std::min(rows - j, rows_a_flush);
      __m256i even = _mm256_setzero_si256(), odd = _mm256_setzero_si256();
      for (; j < end; ++j, search += search_pitch, target += target_pitch) {
        AddProductsAvx2(search, target, width, even, odd);
      }
      total += SumOfLanes(_mm256_add_epi32(even, odd));
    }
  } else {
    for (int j = 0; j < rows; ++j, search += search_pitch, target += target_pitch) {
      for (int from = 0; from < width; from += kBlock) {
        __m256i even = _mm256_setzero_si256(), odd = _mm256_setzero_si256();
        AddProductsAvx2(search + from, target + from, std::min(width - from, kBlock), even, odd);
        total += SumOfLanes(_mm256_add_epi32(even, odd));
      }
    }
  }
  avx2::LeaveAvx();
  return total;
}

}  // namespace kojx::correlate
