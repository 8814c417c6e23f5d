// The inside of the first pass on 8-bit pixels of four samples, at twice the width of horizontal_rgba_sse2.h: two rows
// of a block share a vector, and each takes four taps at a time; or, where outputs have four taps or fewer, two
// outputs of a row share one; or, where eight outputs take the same two or three weights of a few bits each, two pixels
// apart, as a reduction to half does, four share one in 16-bit lanes. The sums are as exact as WeighBytesSse2's, so
// they give its pixels.
#pragma once

#include <algorithm>
#include <bit>

#include "jx/base/scratch.h"
#include "jx/pixel/avx2.h"
#include "transform/pan_zoom/horizontal_rgba_sse2.h"

namespace kojx::transform::pan_zoom {

/// The taps that a row takes at a time.
inline constexpr int kTapGroup = 4;

/// The weights of an output of two or three taps, none negative, divided by the largest power of two that divides them
/// all, where that leaves a sum of bytes within 15 bits and rounds it by a shift of at least one: the sum weighed by
/// these, rounded to even by the shift, is the output that the float sums give.
struct SmallWeights {
  int16_t weights[3] = {};
  int shift = 0;  ///< 0 where the output's weights are not small.

  bool operator==(const SmallWeights&) const = default;

  template <class Weight>
  static SmallWeights Of(const Output<uint8_t>& output, const Weight* weights) {
    constexpr int kOneBits = std::countr_zero(unsigned(koJXTransFormatUByte::OneFixedPoint()));
    static_assert(1 << kOneBits == koJXTransFormatUByte::OneFixedPoint());
    if (output.count < 2 || output.count > 3) return {};
    int common = 0, total = 0;
    for (int tap = 0; tap < output.count; ++tap) {
      if (weights[tap] < 0) return {};
      common |= weights[tap];
    }
    if (common == 0) return {};
    const int factor_bits = std::countr_zero(unsigned(common));
    SmallWeights small;
    small.shift = kOneBits - factor_bits;
    for (int tap = 0; tap < output.count; ++tap) {
      small.weights[tap] = static_cast<int16_t>(weights[tap] >> factor_bits);
      total += small.weights[tap];
    }
    if (small.shift < 1 || total * 255 > 32767) return {};
    return small;
  }
};

/// The weights of a TapTable<uint8_t> as WeighBytesAvx2 multiplies them, laid out once for a run: for each group of
/// four taps of an output, sixteen 16-bit words, the first two weights by turns four times, then the other two. Each
/// keeps the low word of its weight, as AlternateWords does, and taps past an output's count weigh nothing.
class FourTapWeights {
 public:
  static constexpr int kWords = 4 * kTapGroup;

  /// For outputs 0 to `outputs` - 1 of `taps`, with at most `most_taps` taps each. Fails without memory.
  template <class Taps>
  [[nodiscard]] bool Build(const Taps& taps, int outputs, int most_taps) {
    groups_ = (most_taps + kTapGroup - 1) / kTapGroup;
    if (!words_.Allocate(outputs, groups_, kWords)) return false;
    for (int x = 0; x < outputs; ++x) {
      const Output<uint8_t>& output = taps[x];
      const int* weights = taps.Weights(x);
      for (int tap = 0; tap < groups_ * kTapGroup; ++tap) {
        const auto word = static_cast<int16_t>(tap < output.count ? weights[tap] : 0);
        int16_t* group = words_.data() + (int64_t{x} * groups_ + tap / kTapGroup) * kWords;
        const int first = tap % kTapGroup < 2 ? tap % 2 : 8 + tap % 2;
        for (int i = first; i < first + 8; i += 2) group[i] = word;
      }
    }
    if (!small_.Allocate(std::max(outputs, 1)) || !runs_.Allocate(std::max(outputs, 1))) return false;
    for (int x = outputs - 1; x >= 0; --x) {
      small_[x] = SmallWeights::Of(taps[x], taps.Weights(x));
      const bool joins = x + 1 < outputs && runs_[x + 1] > 0 && small_[x + 1] == small_[x] &&
                         int64_t{taps[x + 1].start} == int64_t{taps[x].start} + 2;
      runs_[x] = small_[x].shift == 0 ? 0 : joins ? runs_[x + 1] + 1 : 1;
    }
    return true;
  }

  const int16_t* At(int64_t x) const { return words_.data() + x * groups_ * kWords; }

  /// How many outputs from `x` on have small weights, the same as x's, each starting two pixels after the one before.
  int StepTwoRun(int64_t x) const { return runs_[size_t(x)]; }
  const SmallWeights& SmallAt(int64_t x) const { return small_[size_t(x)]; }

 private:
  int groups_ = 0;
  AlignedBuffer<int16_t> words_;
  AlignedBuffer<SmallWeights> small_;
  AlignedBuffer<int> runs_;
};

/// Four pixels of four samples times a group of FourTapWeights: the sums of the first two in the lower half, and of
/// the other two above.
JX_AVX2 inline __m256i FourTaps(const uint8_t* pixels, __m256i weights) {
  // Pixels a, b, c and d, in 16-bit lanes, as a0 b0 a1 b1 a2 b2 a3 b3 below and c0 d0 c1 d1 c2 d2 c3 d3 above.
  constexpr char kZero = -1;
  const __m256i by_turns =
      _mm256_setr_epi8(0, kZero, 4, kZero, 1, kZero, 5, kZero, 2, kZero, 6, kZero, 3, kZero, 7, kZero, 8, kZero, 12,
                       kZero, 9, kZero, 13, kZero, 10, kZero, 14, kZero, 11, kZero, 15, kZero);
  return _mm256_madd_epi16(_mm256_shuffle_epi8(_mm256_broadcastsi128_si256(sse2::Load(pixels)), by_turns), weights);
}

/// Sums of 32 bits in codes, as ExactSum::Floats and StoreRounded have them. A sum is below 2^17 codes, which converts
/// without overflow.
JX_AVX2 inline __m256i RoundedCodes(__m256i sums) {
  const __m256 to_codes = _mm256_set1_ps(1.0f / koJXTransFormatUByte::OneFixedPoint());
  return _mm256_cvtps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(sums), to_codes));
}

/// The sums of outputs x and x + 1 of a row, which have one group of taps each: `pixels` holds the four pixels from
/// x's start below and from x + 1's above, and `first` and `second` each one's first two weights by turns, then the
/// other two. The sums of x are below, and of x + 1 above.
JX_AVX2 inline __m256i OneGroupPair(__m256i pixels, __m256i first, __m256i second) {
  // Within each half, pixels a and b as a0 b0 a1 b1 a2 b2 a3 b3, and c and d alike.
  constexpr char kZero = -1;
  const __m256i first_two =
      _mm256_setr_epi8(0, kZero, 4, kZero, 1, kZero, 5, kZero, 2, kZero, 6, kZero, 3, kZero, 7, kZero, 0, kZero, 4,
                       kZero, 1, kZero, 5, kZero, 2, kZero, 6, kZero, 3, kZero, 7, kZero);
  const __m256i other_two =
      _mm256_setr_epi8(8, kZero, 12, kZero, 9, kZero, 13, kZero, 10, kZero, 14, kZero, 11, kZero, 15, kZero, 8, kZero,
                       12, kZero, 9, kZero, 13, kZero, 10, kZero, 14, kZero, 11, kZero, 15, kZero);
  return _mm256_add_epi32(_mm256_madd_epi16(_mm256_shuffle_epi8(pixels, first_two), first),
                          _mm256_madd_epi16(_mm256_shuffle_epi8(pixels, other_two), second));
}

/// Outputs `x` to `x` + 3 of all rows of a block, which have one group of taps each that lies inside the row: two
/// outputs to a vector, and four to a store.
template <class Taps>
JX_AVX2 void WeighFourOutputsAvx2(const Taps& taps, const FourTapWeights& weights, const WholeBlock& rows, int64_t x) {
  using two_pass::kChannels;
  // The weights of outputs x and x + 1, and of x + 2 and x + 3: the first two of each, then the other two.
  __m256i first[2], second[2];
  int64_t starts[4];
  for (int i = 0; i < 4; ++i) starts[i] = int64_t{taps[x + i].start} * kChannels;
  for (int pair = 0; pair < 2; ++pair) {
    const int16_t* lower = weights.At(x + 2 * pair);
    const int16_t* upper = weights.At(x + 2 * pair + 1);
    first[pair] = avx2::Join(sse2::Load(lower), sse2::Load(upper));
    second[pair] = avx2::Join(sse2::Load(lower + 8), sse2::Load(upper + 8));
  }
  // After the packs, the lower half holds outputs x and x + 2, and the upper x + 1 and x + 3, twice over.
  const __m256i in_order = _mm256_setr_epi32(0, 4, 1, 5, 0, 4, 1, 5);
  for (int row = 0; row < kBlockRows; ++row) {
    const uint8_t* in = rows.in_color[row];
    __m256i codes[2];
    for (int pair = 0; pair < 2; ++pair) {
      const __m256i pixels = avx2::Join(sse2::Load(in + starts[2 * pair]), sse2::Load(in + starts[2 * pair + 1]));
      codes[pair] = RoundedCodes(OneGroupPair(pixels, first[pair], second[pair]));
    }
    // The packs saturate at 255 as StoreRounded's clamp does.
    const __m256i words = _mm256_packs_epi32(codes[0], codes[1]);
    const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(words, words), in_order);
    sse2::Store(rows.out_color[row] + x * kChannels, avx2::Low(bytes));
  }
}

/// One SmallWeights in vector lanes.
struct SmallWeightLanes {
  JX_AVX2 explicit SmallWeightLanes(const SmallWeights& small)
      : taps{_mm256_set1_epi16(small.weights[0]), _mm256_set1_epi16(small.weights[1]),
             _mm256_set1_epi16(small.weights[2])},
        below_half(_mm256_set1_epi16(static_cast<int16_t>((1 << (small.shift - 1)) - 1))),
        shift(_mm_cvtsi32_si128(small.shift)) {}

  __m256i taps[3];
  __m256i below_half;  ///< Half the shift's divisor, less one.
  __m128i shift;
};

/// The sums of four outputs that start two pixels apart from `first`, weighed and rounded to even as `weights` say, in
/// 16-bit lanes: the first two outputs below, the other two above. Reads ten pixels.
JX_AVX2 inline __m256i StepTwoSums(const uint8_t* first, const SmallWeightLanes& weights) {
  using two_pass::kChannels;
  // Pixels p0 to p7 as p0 p2 p1 p3 below and p4 p6 p5 p7 above, and p2 to p9 alike: the outputs take p0 p1 p2, p2 p3
  // p4, p4 p5 p6 and p6 p7 p8, so the low bytes of each half hold their first taps and third, and the high the second.
  const __m256i near = _mm256_shuffle_epi32(avx2::Load(first), 0xD8);
  const __m256i far = _mm256_shuffle_epi32(avx2::Load(first + 2 * kChannels), 0xD8);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i sums =
      _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(near, zero), weights.taps[0]),
                                        _mm256_mullo_epi16(_mm256_unpackhi_epi8(near, zero), weights.taps[1])),
                       _mm256_mullo_epi16(_mm256_unpacklo_epi8(far, zero), weights.taps[2]));
  // Half less one, and one more where the quotient is odd: ties go to even, as the float sums' conversion takes them.
  // Both stay below 2^16, and the shifts fill with zeros.
  const __m256i odd = _mm256_and_si256(_mm256_srl_epi16(sums, weights.shift), _mm256_set1_epi16(1));
  return _mm256_srl_epi16(_mm256_add_epi16(_mm256_add_epi16(sums, weights.below_half), odd), weights.shift);
}

/// Outputs `x` to `x` + 7 of all rows of a block, which have the same small weights and start two pixels apart, and
/// whose pixels and the next two lie inside the row.
template <class Taps>
JX_AVX2 void WeighEightStepTwoAvx2(const Taps& taps, const FourTapWeights& weights, const WholeBlock& rows, int64_t x) {
  using two_pass::kChannels;
  const SmallWeightLanes lanes(weights.SmallAt(x));
  const int64_t start = int64_t{taps[x].start} * kChannels;
  for (int row = 0; row < kBlockRows; ++row) {
    const uint8_t* in = rows.in_color[row] + start;
    // Eight rows are read side by side faster than the processor fetches them ahead unasked.
    _mm_prefetch(reinterpret_cast<const char*>(in) + 512, _MM_HINT_T0);
    const __m256i first = StepTwoSums(in, lanes), second = StepTwoSums(in + 8 * kChannels, lanes);
    // The pack leaves outputs 0 1, 4 5, 2 3 and 6 7.
    avx2::Store(rows.out_color[row] + x * kChannels,
                _mm256_permute4x64_epi64(_mm256_packus_epi16(first, second), 0xD8));
  }
}

/// Whether outputs `x` to `x` + 3 have one group of taps each, which lies inside the `source_width` pixels of a row.
template <class Taps>
bool HaveOneGroupEach(const Taps& taps, int64_t x, int source_width) {
  for (int64_t i = x; i < x + 4; ++i) {
    const Output<uint8_t>& output = taps[i];
    if (output.count < 1 || output.count > kTapGroup || int64_t{output.start} + kTapGroup > source_width) return false;
  }
  return true;
}

/// WeighBytesSse2 over `columns`, with the weights of `taps` laid out in `weights`. Pixels are read in whole groups of
/// taps, so an output whose last group would reach past the `source_width` pixels of a row goes to WeighBytesSse2.
/// Eight outputs in a row that StepTwoRun joins, as a reduction to half has, are made together, and else four that have
/// one group of taps each, as a reduction to half or more has.
template <class Taps>
JX_AVX2 void WeighBytesAvx2(const Taps& taps, const FourTapWeights& weights, const WholeBlock& rows, Range columns,
                            int source_width) {
  using two_pass::kChannels;
  for (int64_t x = columns.first; x <= columns.last; ++x) {
    if (x + 7 <= columns.last && weights.StepTwoRun(x) >= 8 && int64_t{taps[x].start} + 18 <= source_width) {
      WeighEightStepTwoAvx2(taps, weights, rows, x);
      x += 7;
      continue;
    }
    if (x + 3 <= columns.last && HaveOneGroupEach(taps, x, source_width)) {
      WeighFourOutputsAvx2(taps, weights, rows, x);
      x += 3;
      continue;
    }
    const Output<uint8_t>& output = taps[x];
    const int count = output.count;
    const int64_t start = output.start;
    if (count == 0 || start + ((count + kTapGroup - 1) & -kTapGroup) > source_width) {
      WeighBytesSse2(taps, rows, x);
      continue;
    }
    // Each holds the sums of the first two taps of each group in its lower half, and those of the others above.
    __m256i halves[kBlockRows];
    const int16_t* four = weights.At(x);
    const __m256i first = avx2::Load(four);
    for (int row = 0; row < kBlockRows; ++row) halves[row] = FourTaps(rows.in_color[row] + start * kChannels, first);
    for (int tap = kTapGroup; tap < count; tap += kTapGroup) {
      four += FourTapWeights::kWords;
      const __m256i next = avx2::Load(four);
      for (int row = 0; row < kBlockRows; ++row) {
        halves[row] = _mm256_add_epi32(halves[row], FourTaps(rows.in_color[row] + (start + tap) * kChannels, next));
      }
    }
    // Two rows at a time. The packs saturate at 255 as StoreRounded's clamp does.
    for (int row = 0; row < kBlockRows; row += 2) {
      const __m256i lower = _mm256_permute2x128_si256(halves[row], halves[row + 1], 0x20);
      const __m256i upper = _mm256_permute2x128_si256(halves[row], halves[row + 1], 0x31);
      const __m256i codes = RoundedCodes(_mm256_add_epi32(lower, upper));
      const __m256i words = _mm256_packs_epi32(codes, codes);
      const __m256i bytes = _mm256_packus_epi16(words, words);
      sse2::Store<kChannels>(rows.out_color[row] + x * kChannels, avx2::Low(bytes));
      sse2::Store<kChannels>(rows.out_color[row + 1] + x * kChannels, avx2::High(bytes));
    }
  }
}

}  // namespace kojx::transform::pan_zoom
