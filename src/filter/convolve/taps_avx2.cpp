/*
 * Computes rounded sums of weighted taps in 1.15 fixed point with 256-bit integer vectors, in
 * blocks of 64 and then 16 centres. Each block starts its 32-bit sums at the rounding term, adds
 * the products of the folded pairs and then of the plain ones, and shifts, packs and stores the
 * results. The pair lists come from Q15Taps, which also finishes the centres that no whole block
 * covers.
 */
#include "filter/convolve/taps_avx2.h"

#include "jx/pixel/avx2.h"
#include "jx/pixel/sse2.h"

namespace kojx::filter {
namespace {

// Has to match the scale that ToQ15 gives the weights, or the two vector widths would disagree.
constexpr int kFractionBits = 15;

/// Sixteen samples in 16-bit lanes.
JX_AVX2 __m256i LoadWords(const uint8_t* samples) { return avx2::LoadBytesAsWords(samples); }
JX_AVX2 __m256i LoadWords(const int16_t* samples) { return avx2::Load(samples); }

JX_AVX2 void StoreWords(uint8_t* out, __m256i words) { avx2::StoreWordsAsBytes(out, words); }
JX_AVX2 void StoreWords(int16_t* out, __m256i words) { avx2::Store(out, words); }

/// What one weight multiplies, for sixteen centres.
template <class In, size_t kTaps>
JX_AVX2 __m256i SamplesUnder(const std::array<ptrdiff_t, kTaps>& offsets, const In* centers) {
  __m256i sum = LoadWords(centers + offsets[0]);
  // The 16-bit addition wraps. Q15Taps builds two-tap pairs only for samples up to 16383, so a sum
  // reaches 32766 at most.
  for (size_t i = 1; i < kTaps; ++i) sum = _mm256_add_epi16(sum, LoadWords(centers + offsets[i]));
  return sum;
}

/// Adds one pair's products to the sums of `16 * kVectors` centres. The unpacking works within each half, as it does
/// in SSE2, and the packing after it puts the halves back in order.
template <int kVectors, int kTaps, class In>
JX_AVX2 void AddPair(const Q15Pair<kTaps>& pair, const In* centers, __m256i* low, __m256i* high) {
  // Both halves get the same alternating weights, so each 32-bit lane of the multiply-add is first
  // * weight 0 + second * weight 1.
  const __m256i weights = _mm256_broadcastsi128_si256(sse2::Load(pair.weights.data()));
  for (int i = 0; i < kVectors; ++i) {
    const __m256i first = SamplesUnder(pair.first, centers + 16 * i);
    const __m256i second = SamplesUnder(pair.second, centers + 16 * i);
    // The low sums belong to centres 0-3 and 8-11, the high ones to 4-7 and 12-15.
    low[i] = _mm256_add_epi32(low[i], _mm256_madd_epi16(_mm256_unpacklo_epi16(first, second), weights));
    high[i] = _mm256_add_epi32(high[i], _mm256_madd_epi16(_mm256_unpackhi_epi16(first, second), weights));
  }
}

template <int kVectors, class In, class Out>
JX_AVX2 void SumBlock(std::span<const Q15Pair<2>> folded, std::span<const Q15Pair<1>> plain, const In* centers,
                      Out* out) {
  __m256i low[kVectors];
  __m256i high[kVectors];
  // Half a unit, so that the shift rounds to nearest: 49152 (1.5) becomes 65536 and gives 2, while
  // -1.5 gives -1.
  for (int i = 0; i < kVectors; ++i) low[i] = high[i] = _mm256_set1_epi32(1 << (kFractionBits - 1));
  for (const auto& pair : folded) AddPair<kVectors>(pair, centers, low, high);
  for (const auto& pair : plain) AddPair<kVectors>(pair, centers, low, high);
  for (int i = 0; i < kVectors; ++i) {
    StoreWords(out + 16 * i,
               _mm256_packs_epi32(_mm256_srai_epi32(low[i], kFractionBits), _mm256_srai_epi32(high[i], kFractionBits)));
  }
}

}  // namespace

// Only when the blocks are inlined do their sums stay in registers.
template <class In, class Out>
JX_AVX2 [[gnu::flatten]] ptrdiff_t SumQ15PairsAvx2(std::span<const Q15Pair<2>> folded,
                                                   std::span<const Q15Pair<1>> plain, const In* centers,
                                                   ptrdiff_t count, Out* out) {
  ptrdiff_t i = 0;
  // A count of 104 takes one block of 64 and two of 16, returns 96 and leaves 8 centres.
  for (; i + 64 <= count; i += 64) SumBlock<4>(folded, plain, centers + i, out + i);
  for (; i + 16 <= count; i += 16) SumBlock<1>(folded, plain, centers + i, out + i);
  avx2::LeaveAvx();
  return i;
}

// The template's body is in this file, so it needs an instantiation for each pair of sample types
// that Q15Taps::Sum uses.
template ptrdiff_t SumQ15PairsAvx2(std::span<const Q15Pair<2>>, std::span<const Q15Pair<1>>, const uint8_t*, ptrdiff_t,
                                   uint8_t*);
template ptrdiff_t SumQ15PairsAvx2(std::span<const Q15Pair<2>>, std::span<const Q15Pair<1>>, const int16_t*, ptrdiff_t,
                                   int16_t*);
template ptrdiff_t SumQ15PairsAvx2(std::span<const Q15Pair<2>>, std::span<const Q15Pair<1>>, const int16_t*, ptrdiff_t,
                                   uint8_t*);

}  // namespace kojx::filter
