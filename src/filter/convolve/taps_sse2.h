#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>
#include <vector>

#include "filter/convolve/taps.h"

namespace kojx::filter {

/// A weight in 1.15 fixed point, rounded, as the sums in Q15 take it.
int16_t ToQ15(float weight);

/// Whether every weight lies in the range of 1.15 fixed point.
bool FitsQ15(std::span<const float> weights);

/// Whether rounding the weights to 1.15 changes their sum by at most 1/32. Many small weights can all round one way.
bool KeepsGainInQ15(std::span<const float> weights);

/// Two weights of 1.15 fixed point, for one multiply-add. Each has `kTaps` taps, whose samples are added first.
template <int kTaps>
struct Q15Pair {
  std::array<int16_t, 8> weights;  ///< The first and the second, by turns.
  std::array<ptrdiff_t, kTaps> first;
  std::array<ptrdiff_t, kTaps> second;
};

/// SumTaps with weights in 1.15 fixed point, for a count that is a multiple of 8. Results are rounded and saturate.
class Q15Taps {
 public:
  /// No sample will be larger in magnitude than `largest_sample`. Sums run at twice the width where UseAvx2() holds.
  Q15Taps(const TapGrid& grid, int largest_sample);

  /// The same bound for the results.
  int LargestResult() const { return largest_result_; }

  /// In and Out are uint8_t or int16_t.
  template <class In, class Out>
  void Sum(const In* centers, ptrdiff_t count, Out* out) const;

 private:
  /// Sums `8 * kVectors` centres.
  template <int kVectors, class In, class Out>
  void SumBlock(const In* centers, Out* out) const;

  int largest_result_;
  bool avx2_;
  std::vector<Q15Pair<1>> plain_;
  /// Opposite taps of equal weight, which halves the multiplications of a symmetric kernel. They come first.
  std::vector<Q15Pair<2>> folded_;
};

/// Q15Taps along one factor of a kernel far longer than the lines that its taps read past the frame, where the edges
/// repeat a few lines again and again: for each centre, the weights of the taps that read one line are added first, and
/// each line is multiplied once. The sums of Q15Taps wrap at 32 bits, so in any order they come to the same, and so do
/// the results.
class FoldedQ15Taps {
 public:
  /// `factor` has the kernel's weights along one axis, of which a weight of 0 counts as none.
  explicit FoldedQ15Taps(std::span<const float> factor);

  /// The sets of weights that WeightsOf takes turns among.
  static constexpr size_t kTurns = 4;

  /// The weight of each of `lines` lines, into `line_weights`, for a centre whose tap `tap` reads line `line_of(tap)`.
  /// Past the frame many taps in a row read one line, and each addition to its weight in memory waited on the one
  /// before: the taps take turns among kTurns sets of weights in `turns`, kTurns times `lines` words of scratch memory
  /// of the caller's, and are added up at the end.
  template <class LineOf>
  void WeightsOf(LineOf line_of, int lines, uint32_t* turns, uint32_t* line_weights) const {
    std::fill_n(turns, kTurns * size_t(lines), 0u);
    const size_t whole = weights_.size() / kTurns * kTurns;
    for (size_t tap = 0; tap < whole; tap += kTurns) {
      for (size_t turn = 0; turn < kTurns; ++turn) {
        turns[turn * size_t(lines) + size_t(line_of(ptrdiff_t(tap + turn)))] += weights_[tap + turn];
      }
    }
    for (size_t tap = whole; tap < weights_.size(); ++tap) turns[size_t(line_of(ptrdiff_t(tap)))] += weights_[tap];
    for (size_t line = 0; line < size_t(lines); ++line) {
      uint32_t sum = 0;
      for (size_t turn = 0; turn < kTurns; ++turn) sum += turns[turn * size_t(lines) + line];
      line_weights[line] = sum;
    }
  }

  /// For the taps of a kernel of `width` columns whose factor is its weights row by row, where those of kernel row `k`
  /// read line `line_of(k)` and the lines come `width` apart: the weight of each column of each of `lines` lines.
  template <class LineOf>
  void WeightsOfRows(LineOf line_of, int lines, int width, uint32_t* line_weights) const {
    std::fill_n(line_weights, ptrdiff_t{lines} * width, 0u);
    const uint32_t* weight = weights_.data();
    for (size_t k = 0; k < weights_.size() / size_t(width); ++k, weight += width) {
      uint32_t* row = line_weights + ptrdiff_t{line_of(ptrdiff_t(k))} * width;
      for (int x = 0; x < width; ++x) row[x] += weight[x];
    }
  }

  /// The sums of `count` centres of one line each, with `line_weights[line]` for the samples of `samples[line]`.
  template <class In, class Out>
  static void SumLines(const uint32_t* line_weights, int lines, const In* const* samples, ptrdiff_t count, Out* out) {
    constexpr ptrdiff_t kBlock = 256;
    uint32_t sums[kBlock];
    for (ptrdiff_t first = 0; first < count; first += kBlock) {
      const ptrdiff_t block = std::min(kBlock, count - first);
      std::fill_n(sums, block, kRounding);
      for (int line = 0; line < lines; ++line) {
        const uint32_t weight = line_weights[line];
        const In* in = samples[line] + first;
        if (weight == 0) continue;
        for (ptrdiff_t i = 0; i < block; ++i) sums[i] += weight * uint32_t(int32_t{in[i]});
      }
      for (ptrdiff_t i = 0; i < block; ++i) out[first + i] = Finish<Out>(sums[i]);
    }
  }

  /// The sum of a pixel of `channels` samples whose lines are the pixels of `row`.
  template <class In, class Out>
  static void SumPixel(const uint32_t* line_weights, int lines, const In* row, int channels, Out* out) {
    for (int c = 0; c < channels; ++c) {
      uint32_t sum = kRounding;
      for (int line = 0; line < lines; ++line) {
        sum += line_weights[line] * uint32_t(int32_t{row[ptrdiff_t{line} * channels + c]});
      }
      out[c] = Finish<Out>(sum);
    }
  }

 private:
  static constexpr uint32_t kRounding = 1u << 14;

  /// As Q15Taps rounds a sum: shifted, and saturated to 16 bits and then to the output's samples.
  template <class Out>
  static Out Finish(uint32_t sum) {
    const int shifted = std::clamp(int32_t(sum) >> 15, int{INT16_MIN}, int{INT16_MAX});
    if constexpr (std::is_same_v<Out, uint8_t>) {
      return uint8_t(std::clamp(shifted, 0, int{UINT8_MAX}));
    } else {
      return int16_t(shifted);
    }
  }

  std::vector<uint32_t> weights_;
};

}  // namespace kojx::filter
