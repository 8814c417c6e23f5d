// The second pass's sums of bytes at twice the width of vertical_sums_sse2.h. Each half of a block is summed as a
// block of SumBytesSse2 is, or, for a few rows of weights of a few bits each, as a reduction to half has, to the same
// bytes in 16-bit lanes; what is left of a row goes to SumBytesSse2.
#pragma once

#include <bit>

#include "jx/pixel/avx2.h"
#include "transform/pan_zoom/byte_sums_avx2.h"
#include "transform/pan_zoom/vertical_sums_sse2.h"

namespace kojx::transform::pan_zoom {

inline constexpr size_t kByteBlockAvx2 = 2 * kByteBlock;

/// The bytes of each half in 16-bit lanes: the lower or the upper eight.
JX_AVX2 inline __m256i WidenLowBytes(__m256i bytes) { return _mm256_unpacklo_epi8(bytes, _mm256_setzero_si256()); }
JX_AVX2 inline __m256i WidenHighBytes(__m256i bytes) { return _mm256_unpackhi_epi8(bytes, _mm256_setzero_si256()); }

/// As ExactBlock.
JX_AVX2 inline __m256i ExactBlockAvx2(Rows<uint8_t> rows, size_t index) {
  ExactSumAvx2 sums[4];
  for (size_t row = 0; row < rows.size(); row += 2) {
    const WeightedRow<uint8_t> first = rows[row];
    const WeightedRow<uint8_t> second = row + 1 < rows.size() ? rows[row + 1] : WeightedRow<uint8_t>{first.samples, 0};
    const __m256i weights = _mm256_set1_epi32(second.weight << 16 | static_cast<uint16_t>(first.weight));
    const __m256i upper = avx2::Load(first.samples + index);
    const __m256i lower = avx2::Load(second.samples + index);
    const __m256i pairs[] = {_mm256_unpacklo_epi8(upper, lower), _mm256_unpackhi_epi8(upper, lower)};
    for (int i = 0; i < 2; ++i) {
      sums[2 * i].Add(WidenLowBytes(pairs[i]), weights);
      sums[2 * i + 1].Add(WidenHighBytes(pairs[i]), weights);
    }
  }
  return _mm256_packus_epi16(_mm256_packs_epi32(sums[0].Rounded(), sums[1].Rounded()),
                             _mm256_packs_epi32(sums[2].Rounded(), sums[3].Rounded()));
}

/// As CoarseBlock, for `kBlocks` blocks side by side, which share the loads of the rows and weights.
template <int kBlocks>
JX_AVX2 void CoarseBlocksAvx2(Rows<uint8_t> rows, size_t index, uint8_t* out) {
  CoarseSumAvx2 low[kBlocks];
  CoarseSumAvx2 high[kBlocks];
  for (const WeightedRow<uint8_t>& row : rows) {
    const __m256i weight = _mm256_set1_epi16(static_cast<int16_t>(row.weight));
    for (int i = 0; i < kBlocks; ++i) {
      const __m256i bytes = avx2::Load(row.samples + index + i * kByteBlockAvx2);
      low[i].Add(WidenLowBytes(bytes), weight);
      high[i].Add(WidenHighBytes(bytes), weight);
    }
  }
  for (int i = 0; i < kBlocks; ++i) {
    avx2::Store(out + index + i * kByteBlockAvx2, _mm256_packus_epi16(low[i].Words(), high[i].Words()));
  }
}

/// At most four rows whose weights, none below zero, divided by the largest power of two that divides them all, leave a
/// sum of bytes within 15 bits and a shift of at least one. Then the sum weighed by those, with half the shift's
/// divisor added and shifted, is ExactBlock's: the power of two divides the half that it adds, too.
struct SmallRowsAvx2 {
  static constexpr size_t kMostRows = 4;

  /// Whether `rows` are such rows.
  JX_AVX2 bool Take(Rows<uint8_t> rows) {
    constexpr int kOneBits = koJXTransFormatUByte::NumBits();
    if (rows.size() > kMostRows) return false;
    int common = 0;
    for (const WeightedRow<uint8_t>& row : rows) {
      if (row.weight < 0) return false;
      common |= row.weight;
    }
    if (common == 0) return false;
    const int factor_bits = std::countr_zero(unsigned(common));
    const int shift_bits = kOneBits - factor_bits;
    int total = 0;
    for (const WeightedRow<uint8_t>& row : rows) total += row.weight >> factor_bits;
    if (shift_bits < 1 || total * 255 > 32767) return false;
    count = rows.size();
    for (size_t row = 0; row < count; ++row) {
      samples[row] = rows[row].samples;
      weights[row] = _mm256_set1_epi16(static_cast<int16_t>(rows[row].weight >> factor_bits));
    }
    half = _mm256_set1_epi16(static_cast<int16_t>(1 << (shift_bits - 1)));
    shift = _mm_cvtsi32_si128(shift_bits);
    return true;
  }

  size_t count = 0;
  const uint8_t* samples[kMostRows] = {};
  __m256i weights[kMostRows];
  __m256i half;
  __m128i shift;
};

/// As ExactBlock, for SmallRowsAvx2, in 16-bit lanes. The sums stay below 2^16, and the shift fills with zeros.
JX_AVX2 inline __m256i SmallBlockAvx2(const SmallRowsAvx2& rows, size_t index) {
  __m256i low = rows.half, high = rows.half;
  for (size_t row = 0; row < rows.count; ++row) {
    const __m256i bytes = avx2::Load(rows.samples[row] + index);
    // A reduction meets rows that no output row has read yet, faster than the processor fetches them unasked.
    _mm_prefetch(reinterpret_cast<const char*>(rows.samples[row] + index) + 512, _MM_HINT_T0);
    low = _mm256_add_epi16(low, _mm256_mullo_epi16(WidenLowBytes(bytes), rows.weights[row]));
    high = _mm256_add_epi16(high, _mm256_mullo_epi16(WidenHighBytes(bytes), rows.weights[row]));
  }
  return _mm256_packus_epi16(_mm256_srl_epi16(low, rows.shift), _mm256_srl_epi16(high, rows.shift));
}

/// SumBytesSse2 from the first sample. `rows` is not empty.
JX_AVX2 inline void SumBytesAvx2(bool signed_weights, Rows<uint8_t> rows, std::span<uint8_t> out) {
  size_t i = 0;
  if (signed_weights) {
    for (; i + 2 * kByteBlockAvx2 <= out.size(); i += 2 * kByteBlockAvx2) CoarseBlocksAvx2<2>(rows, i, out.data());
    for (; i + kByteBlockAvx2 <= out.size(); i += kByteBlockAvx2) CoarseBlocksAvx2<1>(rows, i, out.data());
  } else if (SmallRowsAvx2 small; small.Take(rows)) {
    for (; i + kByteBlockAvx2 <= out.size(); i += kByteBlockAvx2) avx2::Store(&out[i], SmallBlockAvx2(small, i));
  } else {
    for (; i + kByteBlockAvx2 <= out.size(); i += kByteBlockAvx2) avx2::Store(&out[i], ExactBlockAvx2(rows, i));
  }
  avx2::LeaveAvx();
  SumBytesSse2(signed_weights, rows, out, i);
}

}  // namespace kojx::transform::pan_zoom
