// SlideByteBox at twice the width.
#pragma once

#include <cstddef>
#include <cstdint>

#include "jx/pixel/avx2.h"

namespace kojx::filter {
namespace byte_box_avx2 {

/// MeansOfTwo in each half: pixels 0 and 1 from the low halves, 2 and 3 from the high ones.
JX_AVX2 inline __m256i MeansOfFour(__m256i first, __m256i second, __m256i reciprocal) {
  const __m256i even_means = avx2::OddLanes(_mm256_mul_epu32(first, reciprocal), _mm256_mul_epu32(second, reciprocal));
  const __m256i odd_means = avx2::OddLanes(_mm256_mul_epu32(_mm256_srli_epi64(first, 32), reciprocal),
                                           _mm256_mul_epu32(_mm256_srli_epi64(second, 32), reciprocal));
  return _mm256_avg_epu16(_mm256_or_si256(even_means, _mm256_slli_epi32(odd_means, 16)), _mm256_setzero_si256());
}

/// DoubledSteps for four pixels: `first` has those of pixels 0 and 2, `second` those of 1 and 3.
struct DoubledSteps {
  JX_AVX2 DoubledSteps(__m256i entering, __m256i leaving) {
    const __m256i bias = _mm256_set1_epi16(INT16_MIN);
    const __m256i plus = _mm256_xor_si256(entering, bias), minus = _mm256_xor_si256(leaving, bias);
    const __m256i factors = _mm256_set1_epi32(-2 * 65536 + 2);  // 2 and -2 by turns.
    first = _mm256_madd_epi16(_mm256_unpacklo_epi16(plus, minus), factors);
    second = _mm256_madd_epi16(_mm256_unpackhi_epi16(plus, minus), factors);
  }

  __m256i first, second;
};

}  // namespace byte_box_avx2

/// The column pass of the same box: `sums[i] += entering[i] - leaving[i]` in 16 bits, which wrap as the loop of
/// ColumnSums does, for the leading blocks of 32. Gives how many it did.
JX_AVX2 inline ptrdiff_t SlideWordSumsAvx2(uint16_t* sums, const uint8_t* entering, const uint8_t* leaving,
                                           ptrdiff_t count) {
  ptrdiff_t i = 0;
  for (; i + 32 <= count; i += 32) {
    for (int half = 0; half < 32; half += 16) {
      const __m256i added = _mm256_add_epi16(avx2::Load(sums + i + half), avx2::LoadBytesAsWords(entering + i + half));
      avx2::Store(sums + i + half, _mm256_sub_epi16(added, avx2::LoadBytesAsWords(leaving + i + half)));
    }
  }
  avx2::LeaveAvx();
  return i;
}

/// The blocks of SlideByteBox from its first pixel, eight pixels at a time as long as more follow. Each sum is the
/// SSE2 loop's, formed by the same additions in the same order. Gives the first pixel that it left, with `sums` those
/// of that pixel's box.
JX_AVX2 inline ptrdiff_t SlideByteBoxAvx2(ptrdiff_t side, ptrdiff_t width, uint32_t reciprocal, const uint16_t* entries,
                                          uint8_t* out, __m128i& running_sums) {
  const __m256i factor = _mm256_set1_epi64x(reciprocal);
  __m128i sums = running_sums;
  ptrdiff_t x = 0;
  for (; x + 8 < width; x += 8) {
    __m256i words[2];
    for (int half = 0; half < 2; ++half) {
      const ptrdiff_t first = x + 4 * half;
      const byte_box_avx2::DoubledSteps steps(avx2::Load(entries + 4 * (first + side)),
                                              avx2::Load(entries + 4 * first));
      const __m128i sums_0 = sums;
      const __m128i sums_1 = _mm_add_epi32(sums_0, avx2::Low(steps.first));
      const __m128i sums_2 = _mm_add_epi32(sums_1, avx2::Low(steps.second));
      const __m128i sums_3 = _mm_add_epi32(sums_2, avx2::High(steps.first));
      sums = _mm_add_epi32(sums_3, avx2::High(steps.second));
      words[half] = byte_box_avx2::MeansOfFour(avx2::Join(sums_0, sums_2), avx2::Join(sums_1, sums_3), factor);
    }
    // Each half of the packing holds pixels 0, 1, 4, 5 and 2, 3, 6, 7.
    const __m256i bytes = _mm256_packus_epi16(words[0], words[1]);
    avx2::Store(out + 4 * x, _mm256_permute4x64_epi64(bytes, _MM_SHUFFLE(3, 1, 2, 0)));
  }
  running_sums = sums;
  avx2::LeaveAvx();
  return x;
}

}  // namespace kojx::filter
