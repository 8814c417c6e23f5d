// The vector steps of ColumnRunSums and of its sums in Q15, sixteen samples at a time.
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

#include "jx/pixel/sse2.h"

namespace kojx::filter {

/// The most lines whose differences RunDifferences holds exactly: each lies within ±255, and their sum within int16.
constexpr int kMostRunLines = 128;

/// Sixteen samples' differences between the lines that come in and those that go, summed in 16-bit lanes that wrap: the
/// words of two samples each, and the second sample of each alone, from which the first follows.
struct RunDifferences {
  static constexpr ptrdiff_t kSamples = 16;
  static __m128i Load(const uint8_t* samples) { return sse2::Load(samples); }

  __m128i words = _mm_setzero_si128();
  __m128i seconds = _mm_setzero_si128();

  void Add(__m128i added, __m128i taken) {
    words = _mm_sub_epi16(_mm_add_epi16(words, added), taken);
    seconds = _mm_sub_epi16(_mm_add_epi16(seconds, sse2::OddBytes(added)), sse2::OddBytes(taken));
  }

  /// Adds them to the sums of the sixteen samples.
  void AddTo(uint32_t* sums) const {
    const __m128i firsts = _mm_sub_epi16(words, _mm_slli_epi16(seconds, 8));
    const __m128i low = _mm_unpacklo_epi16(firsts, seconds);
    const __m128i high = _mm_unpackhi_epi16(firsts, seconds);
    AddLanes(sums, sse2::WidenLow<int16_t>(low));
    AddLanes(sums + 4, sse2::WidenHigh<int16_t>(low));
    AddLanes(sums + 8, sse2::WidenLow<int16_t>(high));
    AddLanes(sums + 12, sse2::WidenHigh<int16_t>(high));
  }

 private:
  static void AddLanes(uint32_t* sums, __m128i lanes) { sse2::Store(sums, _mm_add_epi32(sse2::Load(sums), lanes)); }
};

/// The samples of `lines` pairs of lines, of at most kMostRunLines, added to `sums` and taken off, from `first` on, in
/// blocks of two and then of one Differences (RunDifferences, or its AVX2 twin, whose caller is flattened so that the
/// blocks compile for AVX2); gives where it stopped, the rest of `count` being left.
template <class Differences>
inline ptrdiff_t AddDifferenceBlocks(const uint8_t* const* added, const uint8_t* const* taken, int lines,
                                     ptrdiff_t first, ptrdiff_t count, uint32_t* sums) {
  constexpr ptrdiff_t kSamples = Differences::kSamples;
  ptrdiff_t i = first;
  for (; i + 2 * kSamples <= count; i += 2 * kSamples) {
    Differences low;
    Differences high;
    for (int line = 0; line < lines; ++line) {
      low.Add(Differences::Load(added[line] + i), Differences::Load(taken[line] + i));
      high.Add(Differences::Load(added[line] + i + kSamples), Differences::Load(taken[line] + i + kSamples));
    }
    low.AddTo(sums + i);
    high.AddTo(sums + i + kSamples);
  }
  for (; i + kSamples <= count; i += kSamples) {
    Differences low;
    for (int line = 0; line < lines; ++line)
      low.Add(Differences::Load(added[line] + i), Differences::Load(taken[line] + i));
    low.AddTo(sums + i);
  }
  return i;
}

/// The Q15 weights of a kernel of column runs, for four samples.
struct Q15RunWeights {
  __m128i weight;  ///< In each lane.
  __m128i center;  ///< In the low word of each lane, for a multiply-add with the centres.

  Q15RunWeights(int16_t others, int16_t at_center)
      : weight(_mm_set1_epi32(others)), center(_mm_set1_epi32(uint16_t(at_center))) {}

  /// q (S - c) + qc c + 2^14, shifted by 15, from the sums S and the centres c of four samples in 32-bit lanes.
  __m128i Finish(const uint32_t* sums, __m128i centers) const {
    const __m128i others = _mm_sub_epi32(sse2::Load(sums), centers);
    const __m128i sum = _mm_add_epi32(sse2::MultiplyLow32(others, weight), _mm_madd_epi16(centers, center));
    return _mm_srai_epi32(_mm_add_epi32(sum, _mm_set1_epi32(1 << 14)), 15);
  }
};

}  // namespace kojx::filter
