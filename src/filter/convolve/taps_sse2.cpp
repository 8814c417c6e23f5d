/*
 * Converts float weights to 1.15 fixed point and sums taps with them, eight centres to a vector.
 * The Q15Taps constructor lists the taps, bounds the results and sorts the taps into folded and
 * plain pairs, which stay unchanged while Sum runs. Sum gives the leading blocks to the AVX2 code
 * if that is enabled and does the remaining ones here. FoldedQ15Taps takes its weights through the
 * same ToQ15, so both classes multiply by equal integers.
 */
#include "filter/convolve/taps_sse2.h"

#include <algorithm>
#include <cmath>

#include "filter/convolve/taps_avx2.h"
#include "jx/base/globals.h"
#include "jx/base/rounding.h"
#include "jx/pixel/sse2.h"

namespace kojx::filter {
namespace {

constexpr int kFractionBits = 15;
constexpr float kOne = 1 << kFractionBits;

// Matches the interleaving of first and second samples ahead of the multiply-add.
std::array<int16_t, 8> ByTurns(int16_t a, int16_t b) { return {a, b, a, b, a, b, a, b}; }

/// Eight samples in 16-bit lanes.
__m128i LoadWords(const uint8_t* samples) { return sse2::LoadBytesAsWords(samples); }
__m128i LoadWords(const int16_t* samples) { return sse2::Load(samples); }

/// What one weight multiplies, for eight centres.
template <class In, size_t kTaps>
__m128i SamplesUnder(const std::array<ptrdiff_t, kTaps>& offsets, const In* centers) {
  __m128i sum = LoadWords(centers + offsets[0]);
  for (size_t i = 1; i < kTaps; ++i) sum = _mm_add_epi16(sum, LoadWords(centers + offsets[i]));
  return sum;
}

void StoreWords(uint8_t* out, __m128i words) { sse2::StoreWordsAsBytes(out, words); }
void StoreWords(int16_t* out, __m128i words) { sse2::Store(out, words); }

}  // namespace

// 0.25 becomes 8192. Weights should pass FitsQ15 first: 1.0 scales to 32768, one more than int16_t
// holds.
int16_t ToQ15(float weight) { return Wrap<int16_t>(RoundSaturate<int32_t>(weight * kOne)); }

bool FitsQ15(std::span<const float> weights) {
  // The bound is strict and symmetric, so 1.0 and -1.0 both fail, as does NaN. An empty list
  // passes.
  return std::ranges::all_of(weights, [](float weight) { return std::abs(weight) < INT16_MAX / kOne; });
}

bool KeepsGainInQ15(std::span<const float> weights) {
  double error = 0;
  // Errors keep their sign, so opposite ones cancel. 3000 weights of 0.4 / 32768 all round to 0
  // and add up to -1200, beyond the limit of 1024.
  for (const float weight : weights) error += ToQ15(weight) - double{weight} * kOne;
  return std::abs(error) <= kOne / 32;
}

Q15Taps::Q15Taps(const TapGrid& grid, int largest_sample) : avx2_(UseAvx2()) {
  const std::vector<Tap<int16_t>> listed = ListTaps(grid, ToQ15);
  int64_t gain = 0;
  // Absolute weights give the worst case, where each sample has the sign of its weight.
  for (const auto& tap : listed) gain += std::abs(tap.weight);
  // Weights of 8192, 16384 and 8192 have a gain of 32768, so samples up to 255 give a bound of
  // 256. The extra 1 covers rounding.
  largest_result_ = Saturate<int>((gain * largest_sample >> kFractionBits) + 1);

  // Taps leave from both ends, as long as those are alike and the sum of two samples fits a lane.
  std::span<const Tap<int16_t>> taps(listed);
  const auto is_mirrored = [&](size_t i) { return taps[i].weight == taps[taps.size() - 1 - i].weight; };
  const auto both_ends = [&](size_t i) { return std::array{taps[i].offset, taps[taps.size() - 1 - i].offset}; };
  // Each round takes two taps from either end, hence the minimum of four. Weights a, b, c, b, a
  // make one folded pair of a and b, and c stays for the plain pairs. The lambdas see the
  // shortened span, so index 0 is its current end.
  while (largest_sample <= INT16_MAX / 2 && taps.size() >= 4 && is_mirrored(0) && is_mirrored(1)) {
    folded_.push_back({ByTurns(taps[0].weight, taps[1].weight), both_ends(0), both_ends(1)});
    taps = taps.subspan(2, taps.size() - 4);
  }
  for (size_t i = 0; i < taps.size(); i += 2) {
    // An odd tap at the end is paired with a default Tap, because the multiply-add takes two.
    const Tap<int16_t> second = i + 1 < taps.size() ? taps[i + 1] : Tap<int16_t>{};
    plain_.push_back({ByTurns(taps[i].weight, second.weight), {taps[i].offset}, {second.offset}});
  }
}

FoldedQ15Taps::FoldedQ15Taps(std::span<const float> factor) {
  weights_.reserve(factor.size());
  // Going through int32_t extends the sign, so a negative weight gives the right low 32 bits when
  // multiplied as unsigned.
  for (const float weight : factor) weights_.push_back(weight != 0 ? Wrap<uint32_t>(int32_t{ToQ15(weight)}) : 0);
}

template <int kVectors, class In, class Out>
void Q15Taps::SumBlock(const In* centers, Out* out) const {
  __m128i low[kVectors];
  __m128i high[kVectors];
  // The same half unit as kRounding in FoldedQ15Taps, whose results have to equal these.
  for (int i = 0; i < kVectors; ++i) low[i] = high[i] = _mm_set1_epi32(1 << (kFractionBits - 1));
  const auto add = [&](const auto& pair) {
    const __m128i weights = sse2::Load(pair.weights.data());
    for (int i = 0; i < kVectors; ++i) {
      const __m128i first = SamplesUnder(pair.first, centers + 8 * i);
      const __m128i second = SamplesUnder(pair.second, centers + 8 * i);
      low[i] = _mm_add_epi32(low[i], _mm_madd_epi16(_mm_unpacklo_epi16(first, second), weights));
      high[i] = _mm_add_epi32(high[i], _mm_madd_epi16(_mm_unpackhi_epi16(first, second), weights));
    }
  };
  for (const auto& pair : folded_) add(pair);
  for (const auto& pair : plain_) add(pair);
  for (int i = 0; i < kVectors; ++i) {
    StoreWords(out + 8 * i,
               _mm_packs_epi32(_mm_srai_epi32(low[i], kFractionBits), _mm_srai_epi32(high[i], kFractionBits)));
  }
}

// Only when the blocks are inlined do their sums stay in registers.
template <class In, class Out>
[[gnu::flatten]] void Q15Taps::Sum(const In* centers, ptrdiff_t count, Out* out) const {
  ptrdiff_t i = avx2_ ? SumQ15PairsAvx2(folded_, plain_, centers, count, out) : 0;
  for (; i + 32 <= count; i += 32) SumBlock<4>(centers + i, out + i);
  // Each step writes eight results, which is why the count must be a multiple of 8. For 56
  // centres, AVX2 does 48 and this loop the last 8; without AVX2, a block of 32 is followed by
  // three of 8.
  for (; i < count; i += 8) SumBlock<1>(centers + i, out + i);
}

template void Q15Taps::Sum(const uint8_t*, ptrdiff_t, uint8_t*) const;
template void Q15Taps::Sum(const int16_t*, ptrdiff_t, int16_t*) const;
template void Q15Taps::Sum(const int16_t*, ptrdiff_t, uint8_t*) const;

}  // namespace kojx::filter
