// The vector forms of error diffusion. Each does whole steps of sixteen samples from the start of the row, leaves its
// remainders in the chains for the scalar form to go on with, and returns how many samples or pixels it did.
#pragma once

#include <array>
#include <cstdint>
#include <type_traits>

#include "convert/rgb/dither/diffusion_chains.h"
#include "convert/rgb/rows/byte_pixels_sse2.h"
#include "jx/pixel/sse2.h"

namespace kojx::convert {

/// sample * gain + offset, modulo 2^32, with a gain and an offset for each of four neighbouring samples.
class FixedLanes {
 public:
  explicit FixedLanes(const std::array<FixedChain, 4>& chains) {
    uint16_t low[8];
    uint16_t high[8];
    for (int i = 0; i < 8; ++i) {
      low[i] = Wrap<uint16_t>(chains[i % 4].gain);
      high[i] = Wrap<uint16_t>(chains[i % 4].gain >> 16);
    }
    const uint32_t offsets[] = {chains[0].offset, chains[1].offset, chains[2].offset, chains[3].offset};
    gain_low_ = sse2::Load(low);
    gain_high_ = sse2::Load(high);
    offset_ = sse2::Load(offsets);
  }

  /// Scales sixteen samples into four vectors.
  template <class Sample>
  void Scale(const Sample* samples, __m128i (&values)[4]) const {
    const __m128i first = sse2::Load(samples);
    if constexpr (sizeof(Sample) == 1) {
      ScaleWords<Sample>(sse2::WidenLow<uint8_t>(first), values);
      ScaleWords<Sample>(sse2::WidenHigh<uint8_t>(first), values + 2);
    } else {
      ScaleWords<Sample>(first, values);
      ScaleWords<Sample>(sse2::Load(samples + 8), values + 2);
    }
  }

 private:
  template <class Sample>
  void ScaleWords(__m128i words, __m128i* values) const {
    const __m128i low = _mm_mullo_epi16(words, gain_low_);
    __m128i high = _mm_add_epi16(_mm_mulhi_epu16(words, gain_low_), _mm_mullo_epi16(words, gain_high_));
    // The unsigned multiplication took a negative sample for 65536 more than it is.
    if constexpr (std::is_signed_v<Sample>) {
      high = _mm_sub_epi16(high, _mm_and_si128(_mm_srai_epi16(words, 15), gain_low_));
    }
    values[0] = _mm_add_epi32(_mm_unpacklo_epi16(low, high), offset_);
    values[1] = _mm_add_epi32(_mm_unpackhi_epi16(low, high), offset_);
  }

  __m128i gain_low_;
  __m128i gain_high_;
  __m128i offset_;
};

inline __m128i Fractions(__m128i values) { return _mm_and_si128(values, _mm_set1_epi32(FixedChain::kFraction)); }

inline __m128i LoadRemainders(const std::array<FixedChain, 4>& chains) {
  const uint32_t lanes[] = {chains[0].remainder, chains[1].remainder, chains[2].remainder, chains[3].remainder};
  return sse2::Load(lanes);
}

/// How remainders pass between the four samples of a vector. `Add` adds to each value the remainder that reaches it,
/// and leaves in each lane of `remainders` what its chain takes to the next vector.
struct FourChains {
  static __m128i Add(__m128i values, __m128i& remainders) {
    const __m128i sums = _mm_add_epi32(values, remainders);
    remainders = Fractions(sums);
    return sums;
  }
};

struct OneChain {
  // A remainder is the fraction of the sum of everything before it, so the lanes need not wait for one another.
  static __m128i Add(__m128i values, __m128i& remainders) {
    const __m128i pairs = _mm_add_epi32(values, _mm_slli_si128(values, 4));
    const __m128i totals = _mm_add_epi32(pairs, _mm_slli_si128(pairs, 8));
    const __m128i incoming = Fractions(_mm_add_epi32(_mm_slli_si128(totals, 4), remainders));
    remainders = Fractions(_mm_add_epi32(sse2::Shuffle<3, 3, 3, 3>(totals), remainders));
    return _mm_add_epi32(values, incoming);
  }
};

/// The two lumas of a 4:2:2 pair, in lanes kFirstLuma and kFirstLuma + 2, are one chain.
template <int kFirstLuma>
struct PairChains {
  static __m128i Add(__m128i values, __m128i& remainders) {
    const __m128i second_luma = kFirstLuma == 0 ? _mm_setr_epi32(0, 0, -1, 0) : _mm_setr_epi32(0, 0, 0, -1);
    const __m128i first_luma_value = _mm_and_si128(_mm_slli_si128(values, 8), second_luma);
    const __m128i sums = _mm_add_epi32(values, Fractions(_mm_add_epi32(remainders, first_luma_value)));
    constexpr int kOutgoing = kFirstLuma == 0 ? _MM_SHUFFLE(3, 2, 1, 2) : _MM_SHUFFLE(3, 2, 3, 0);
    remainders = Fractions(_mm_shuffle_epi32(sums, kOutgoing));
    return sums;
  }
};

/// `chains` are those of four neighbouring source samples. `reorder` rearranges the sixteen bytes of a step.
template <class Layout, class Sample, class Reorder>
int DiffuseSteps(std::array<FixedChain, 4>& chains, const Sample* source, uint8_t* destination, int count,
                 Reorder reorder) {
  const FixedLanes lanes(chains);
  __m128i remainders = LoadRemainders(chains);
  int done = 0;
  for (; count - done >= 16; done += 16) {
    __m128i values[4];
    lanes.Scale(source + done, values);
    for (__m128i& four : values) four = _mm_srai_epi32(Layout::Add(four, remainders), 16);
    sse2::Store(destination + done, reorder(PackBytes(values)));
  }

  uint32_t left[4];
  sse2::Store(left, remainders);
  for (int i = 0; i < 4; ++i) chains[i].remainder = left[i];
  return done;
}

template <class Sample>
int DiffuseRgbaSteps(std::array<FixedChain, 4>& chains, const Sample* source, uint8_t* destination, int pixels,
                     bool swap_red_blue) {
  const auto reorder = [swap_red_blue](__m128i bytes) { return swap_red_blue ? SwapRedBlueBytes(bytes) : bytes; };
  return DiffuseSteps<FourChains>(chains, source, destination, 4 * pixels, reorder) / 4;
}

inline int DiffuseRgbaSteps(std::array<FloatChain, 4>& chains, const float* source, uint8_t* destination, int pixels,
                            bool swap_red_blue) {
  const auto gather = [&chains](__m128 FloatLanes::*member) {
    const auto of = [&](int channel) { return _mm_cvtss_f32(chains[channel].lanes.*member); };
    return _mm_setr_ps(of(0), of(1), of(2), of(3));
  };
  FloatLanes lanes = {gather(&FloatLanes::gains), gather(&FloatLanes::offsets), gather(&FloatLanes::remainders)};

  int done = 0;
  for (; pixels - done >= 4; done += 4) {
    __m128i codes[4];
    for (int i = 0; i < 4; ++i) codes[i] = lanes.Next(sse2::LoadFloats(source + 4 * (done + i)));
    const __m128i bytes = PackBytes(codes);
    sse2::Store(destination + 4 * done, swap_red_blue ? SwapRedBlueBytes(bytes) : bytes);
  }

  for (int i = 0; i < 4; ++i) chains[i].lanes.remainders = _mm_set_ss(lanes.remainders[i]);
  return done;
}

}  // namespace kojx::convert
