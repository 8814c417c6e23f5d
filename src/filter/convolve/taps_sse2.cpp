#include "filter/convolve/taps_sse2.h"

#include <algorithm>
#include <cmath>

#include "jx/base/rounding.h"
#include "jx/pixel/sse2.h"

namespace kojx::filter {
namespace {

constexpr int kFractionBits = 15;
constexpr float kOne = 1 << kFractionBits;

int16_t ToQ15(float weight) { return Wrap<int16_t>(RoundSaturate<int32_t>(weight * kOne)); }

/// Eight samples of each of two taps, by turns, in 16-bit lanes.
struct Interleaved {
  __m128i low;
  __m128i high;
};

Interleaved Interleave(const uint8_t* first, const uint8_t* second) {
  const __m128i bytes = _mm_unpacklo_epi8(sse2::Load<8>(first), sse2::Load<8>(second));
  return {sse2::WidenLow<uint8_t>(bytes), sse2::WidenHigh<uint8_t>(bytes)};
}

Interleaved Interleave(const int16_t* first, const int16_t* second) {
  const __m128i a = sse2::Load(first);
  const __m128i b = sse2::Load(second);
  return {_mm_unpacklo_epi16(a, b), _mm_unpackhi_epi16(a, b)};
}

void StoreWords(uint8_t* out, __m128i words) { sse2::Store<8>(out, _mm_packus_epi16(words, words)); }
void StoreWords(int16_t* out, __m128i words) { sse2::Store(out, words); }

}  // namespace

bool FitsQ15(std::span<const float> weights) {
  return std::ranges::all_of(weights, [](float weight) { return std::abs(weight) < INT16_MAX / kOne; });
}

bool KeepsGainInQ15(std::span<const float> weights) {
  double error = 0;
  for (const float weight : weights) error += ToQ15(weight) - double{weight} * kOne;
  return std::abs(error) <= kOne / 32;
}

Q15Taps::Q15Taps(const TapGrid& grid) {
  std::vector<Tap<int16_t>> taps = ListTaps(grid, ToQ15);
  if (taps.size() % 2 != 0) taps.push_back({.offset = 0, .weight = 0});
  for (size_t i = 0; i < taps.size(); i += 2) {
    const int16_t a = taps[i].weight;
    const int16_t b = taps[i + 1].weight;
    pairs_.push_back({{a, b, a, b, a, b, a, b}, taps[i].offset, taps[i + 1].offset});
  }
}

template <int kVectors, class In, class Out>
void Q15Taps::SumBlock(const In* centers, Out* out) const {
  __m128i low[kVectors];
  __m128i high[kVectors];
  for (int i = 0; i < kVectors; ++i) low[i] = high[i] = _mm_set1_epi32(1 << (kFractionBits - 1));
  for (const Pair& pair : pairs_) {
    const __m128i weights = sse2::Load(pair.weights);
    for (int i = 0; i < kVectors; ++i) {
      const Interleaved samples = Interleave(centers + pair.first + 8 * i, centers + pair.second + 8 * i);
      low[i] = _mm_add_epi32(low[i], _mm_madd_epi16(samples.low, weights));
      high[i] = _mm_add_epi32(high[i], _mm_madd_epi16(samples.high, weights));
    }
  }
  for (int i = 0; i < kVectors; ++i) {
    StoreWords(out + 8 * i,
               _mm_packs_epi32(_mm_srai_epi32(low[i], kFractionBits), _mm_srai_epi32(high[i], kFractionBits)));
  }
}

template <class In, class Out>
void Q15Taps::Sum(const In* centers, ptrdiff_t count, Out* out) const {
  ptrdiff_t i = 0;
  for (; i + 32 <= count; i += 32) SumBlock<4>(centers + i, out + i);
  for (; i < count; i += 8) SumBlock<1>(centers + i, out + i);
}

template void Q15Taps::Sum(const uint8_t*, ptrdiff_t, uint8_t*) const;
template void Q15Taps::Sum(const uint8_t*, ptrdiff_t, int16_t*) const;
template void Q15Taps::Sum(const int16_t*, ptrdiff_t, uint8_t*) const;

}  // namespace kojx::filter
