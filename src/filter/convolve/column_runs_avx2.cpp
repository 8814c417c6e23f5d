/*
 * Does the bulk of the column-run arithmetic with AVX2 in whole blocks and returns how many
 * samples it covered, so that the caller's narrower loops go on from there. The differences pass
 * through the shared block loop with an accumulator of 32 samples; the Q15 step computes eight
 * samples at a time and packs two such groups into sixteen bytes.
 */
#include "filter/convolve/column_runs_avx2.h"

namespace kojx::filter {
namespace {

/// RunDifferences of 32 samples.
struct WideRunDifferences {
  static constexpr ptrdiff_t kSamples = 32;
  JX_AVX2 static __m256i Load(const uint8_t* samples) { return avx2::Load(samples); }

  __m256i words;
  __m256i seconds;

  JX_AVX2 WideRunDifferences() : words(_mm256_setzero_si256()), seconds(_mm256_setzero_si256()) {}

  JX_AVX2 void Add(__m256i added, __m256i taken) {
    words = _mm256_sub_epi16(_mm256_add_epi16(words, added), taken);
    seconds = _mm256_sub_epi16(_mm256_add_epi16(seconds, avx2::OddBytes(added)), avx2::OddBytes(taken));
  }

  // Each 128-bit half holds sixteen neighbouring samples, so the SSE2 code can split and widen it
  // with no reordering across lanes.
  JX_AVX2 void AddTo(uint32_t* sums) const {
    RunDifferences{avx2::Low(words), avx2::Low(seconds)}.AddTo(sums);
    RunDifferences{avx2::High(words), avx2::High(seconds)}.AddTo(sums + 16);
  }
};

/// Q15RunWeights::Finish of eight samples, as eight words in order.
JX_AVX2 __m128i FinishEight(const uint32_t* sums, const uint8_t* centers, __m256i weight, __m256i center) {
  const __m256i samples = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(centers)));
  const __m256i others = _mm256_sub_epi32(avx2::Load(sums), samples);
  const __m256i sum = _mm256_add_epi32(_mm256_mullo_epi32(others, weight), _mm256_madd_epi16(samples, center));
  const __m256i shifted = _mm256_srai_epi32(_mm256_add_epi32(sum, _mm256_set1_epi32(1 << 14)), 15);
  // Packing the halves as two 128-bit vectors keeps the eight words in order; a 256-bit pack would
  // interleave them by lane.
  return _mm_packs_epi32(avx2::Low(shifted), avx2::High(shifted));
}

}  // namespace

JX_AVX2 [[gnu::flatten]] ptrdiff_t AddDifferencesAvx2(const uint8_t* const* added, const uint8_t* const* taken,
                                                      int lines, ptrdiff_t count, uint32_t* sums) {
  const ptrdiff_t done = AddDifferenceBlocks<WideRunDifferences>(added, taken, lines, 0, count, sums);
  avx2::LeaveAvx();
  return done;
}

JX_AVX2 ptrdiff_t FinishQ15SumsAvx2(const uint32_t* sums, const uint8_t* centers, const Q15RunWeights& weights,
                                    ptrdiff_t count, uint8_t* out) {
  const __m256i weight = avx2::Twice(weights.weight);
  const __m256i center = avx2::Twice(weights.center);
  ptrdiff_t i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m128i first = FinishEight(sums + i, centers + i, weight, center);
    const __m128i second = FinishEight(sums + i + 8, centers + i + 8, weight, center);
    sse2::Store(out + i, _mm_packus_epi16(first, second));
  }
  avx2::LeaveAvx();
  // For a count of 40 this is 32, and the caller finishes the last eight.
  return i;
}

}  // namespace kojx::filter
