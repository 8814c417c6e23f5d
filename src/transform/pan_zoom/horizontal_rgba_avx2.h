// The inside of the first pass on 8-bit pixels of four samples, at twice the width of horizontal_rgba_sse2.h: two rows
// of a block share a vector, and each takes four taps at a time. The sums are as exact as WeighBytesSse2's, so they
// give its pixels.
#pragma once

#include "jx/pixel/avx2.h"
#include "transform/pan_zoom/horizontal_rgba_sse2.h"

namespace kojx::transform::pan_zoom {

/// The taps that a row takes at a time.
inline constexpr int kTapGroup = 4;

/// The weights of four taps as 16-bit words for a multiply-add: the first two by turns in the lower half, as
/// AlternateWords has them, and the other two in the upper half. Taps from `count` on weigh nothing, and their weights
/// are not read.
JX_AVX2 inline __m256i FourWeights(const int* weights, int count) {
  const __m128i used = _mm_cmpgt_epi32(_mm_set1_epi32(count), _mm_setr_epi32(0, 1, 2, 3));
  const __m256i all = _mm256_broadcastsi128_si256(_mm_maskload_epi32(weights, used));
  // The low word of each weight, as AlternateWords keeps it.
  return _mm256_shuffle_epi8(all, _mm256_setr_epi8(0, 1, 4, 5, 0, 1, 4, 5, 0, 1, 4, 5, 0, 1, 4, 5,  //
                                                   8, 9, 12, 13, 8, 9, 12, 13, 8, 9, 12, 13, 8, 9, 12, 13));
}

/// WeighBytesSse2 over `columns`. Pixels are read in whole groups of taps, so an output whose last group would reach
/// past the `source_width` pixels of a row goes to WeighBytesSse2.
template <class Taps>
JX_AVX2 void WeighBytesAvx2(const Taps& taps, const WholeBlock& rows, Range columns, int source_width) {
  using two_pass::kChannels;
  // Four pixels a, b, c and d, in 16-bit lanes, as a0 b0 a1 b1 a2 b2 a3 b3 and c0 d0 c1 d1 c2 d2 c3 d3.
  const __m256i by_turns = _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15,  //
                                            0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
  const __m256 to_codes = _mm256_set1_ps(1.0f / koJXTransFormatUByte::OneFixedPoint());
  for (int64_t x = columns.first; x <= columns.last; ++x) {
    const Output<uint8_t>& output = taps[x];
    const int count = output.count;
    const int64_t start = output.start;
    if (start + ((count + kTapGroup - 1) & -kTapGroup) > source_width) {
      WeighBytesSse2(taps, rows, x);
      continue;
    }
    const int* weights = taps.Weights(x);
    // Each holds the sums of the first two taps of each group in its lower half, and those of the others above.
    __m256i halves[kBlockRows];
    for (__m256i& sum : halves) sum = _mm256_setzero_si256();
    for (int tap = 0; tap < count; tap += kTapGroup) {
      const __m256i four = FourWeights(weights + tap, count - tap);
      const int64_t offset = (start + tap) * kChannels;
      for (int row = 0; row < kBlockRows; ++row) {
        const __m256i pixels = _mm256_cvtepu8_epi16(sse2::Load(rows.in_color[row] + offset));
        halves[row] = _mm256_add_epi32(halves[row], _mm256_madd_epi16(_mm256_shuffle_epi8(pixels, by_turns), four));
      }
    }
    // Two rows at a time, as ExactSum::Floats and StoreRounded have it. A sum of 32 bits is below 2^17 codes, which
    // converts without overflow, and the packs saturate at 255 as StoreRounded's clamp does.
    for (int row = 0; row < kBlockRows; row += 2) {
      const __m256i lower = _mm256_permute2x128_si256(halves[row], halves[row + 1], 0x20);
      const __m256i upper = _mm256_permute2x128_si256(halves[row], halves[row + 1], 0x31);
      const __m256 values = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_add_epi32(lower, upper)), to_codes);
      const __m256i codes = _mm256_cvtps_epi32(values);
      const __m256i words = _mm256_packs_epi32(codes, codes);
      const __m256i bytes = _mm256_packus_epi16(words, words);
      sse2::Store<kChannels>(rows.out_color[row] + x * kChannels, avx2::Low(bytes));
      sse2::Store<kChannels>(rows.out_color[row + 1] + x * kChannels, avx2::High(bytes));
    }
  }
}

}  // namespace kojx::transform::pan_zoom
