// The inner loop of a convolution: weighted sums of samples at fixed distances.
#pragma once

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "jx/base/geometry.h"
#include "jx/pixel/sse2.h"

namespace kojx::filter {

/// Weights, and how to reach the samples under them.
struct TapGrid {
  const float* weights;
  koJXVector2l radius;
  ptrdiff_t column_step;  ///< In samples, as is the next.
  ptrdiff_t row_step;
};

template <class Weight>
struct Tap {
  ptrdiff_t offset;  ///< From the sample under the centre.
  Weight weight;
};

/// The grid's taps in the kernel's order, with `convert` applied to each weight. Zero weights are left out, so that not
/// even an infinite sample counts under them.
template <class Convert>
auto ListTaps(const TapGrid& grid, Convert convert) {
  // Counted first, so that a kernel far larger than the frame takes no more than its list.
  const ptrdiff_t count = (2 * ptrdiff_t{grid.radius.x} + 1) * (2 * ptrdiff_t{grid.radius.y} + 1);
  std::vector<Tap<decltype(convert(0.0f))>> taps;
  taps.reserve(size_t(std::count_if(grid.weights, grid.weights + count, [](float weight) { return weight != 0; })));
  const float* weight = grid.weights;
  for (int y = -grid.radius.y; y <= grid.radius.y; ++y) {
    for (int x = -grid.radius.x; x <= grid.radius.x; ++x, ++weight) {
      if (*weight != 0) taps.push_back({y * grid.row_step + x * grid.column_step, convert(*weight)});
    }
  }
  return taps;
}

/// ListTaps's taps as runs along the kernel's rows, in the same order: a run's taps lie one column apart, and their
/// weights one after the other. A run has at most kMostTaps, so that the line of its samples stays small.
template <class Weight>
struct TapRuns {
  static constexpr ptrdiff_t kMostTaps = 1024;

  struct Run {
    ptrdiff_t offset;  ///< Of the first tap, from the sample under the centre.
    ptrdiff_t first;   ///< Its weight's index.
    ptrdiff_t count;
    ptrdiff_t kernel_row;  ///< Counted from the kernel's first.
    ptrdiff_t across;      ///< The first tap's columns times the column step.
  };
  std::vector<Run> runs;
  std::vector<Weight> weights;
  ptrdiff_t column_step;
  ptrdiff_t longest = 0;  ///< Of the runs' counts.
};

/// ListTaps, in runs.
template <class Convert>
auto ListTapRuns(const TapGrid& grid, Convert convert) {
  const ptrdiff_t count = (2 * ptrdiff_t{grid.radius.x} + 1) * (2 * ptrdiff_t{grid.radius.y} + 1);
  TapRuns<decltype(convert(0.0f))> taps;
  taps.column_step = grid.column_step;
  taps.weights.reserve(
      size_t(std::count_if(grid.weights, grid.weights + count, [](float weight) { return weight != 0; })));
  const float* weight = grid.weights;
  for (int y = -grid.radius.y; y <= grid.radius.y; ++y) {
    bool in_run = false;
    for (int x = -grid.radius.x; x <= grid.radius.x; ++x, ++weight) {
      if (*weight == 0) {
        in_run = false;
        continue;
      }
      if (!in_run || taps.runs.back().count == taps.kMostTaps) {
        taps.runs.push_back({y * grid.row_step + x * grid.column_step, std::ssize(taps.weights), 0,
                             ptrdiff_t{y} + grid.radius.y, x * grid.column_step});
      }
      in_run = true;
      taps.longest = std::max(taps.longest, ++taps.runs.back().count);
      taps.weights.push_back(convert(*weight));
    }
  }
  return taps;
}

/// The samples under the kernels of several centres of one column, as floats, for summing the centres side by side:
/// for each distinct column of the kernel's window and each of four channels, runs of the lines. The centres lie
/// `stride` lines apart, up or down, and a centre meets the lines of its kernel in order, so that each of `stride`
/// phases has runs of every stride-th line: centre c meets kernel row k (counted from 0) at entry k / stride + c of
/// phase k % stride, with k counted from the kernel's other end where the centres go down. The runs are cut into
/// blocks of kBlock entries, each with the kCenters after it, and a block of all the runs lies together, so that the
/// loads of a kernel row stay within a few pages.
struct SideBySideRuns {
  static constexpr int kCenters = 16;
  static constexpr ptrdiff_t kBlock = 64;
  static constexpr ptrdiff_t kSpan = kBlock + kCenters;  ///< From one channel's run to the next.

  const float* samples;
  /// Where the runs of the distinct column under each column of the kernel start within a block.
  const ptrdiff_t* column_starts;
  ptrdiff_t block_size;  ///< All the runs' spans.
  ptrdiff_t phase_size;  ///< All of a phase's blocks.
  ptrdiff_t stride;
  bool down;
  ptrdiff_t rows;  ///< Of the kernel.

  /// The entries of the runs that the first centre meets at kernel row `k`.
  const float* AtKernelRow(ptrdiff_t k) const {
    const ptrdiff_t line = down ? rows - 1 - k : k;
    const ptrdiff_t entry = line / stride;
    return samples + line % stride * phase_size + entry / kBlock * block_size + entry % kBlock;
  }
};

/// What SumTaps gives over ListTaps of the grid's own weights, for pixels of four bytes, at kCenters centres, from
/// their runs: each sum adds every weight's product in the kernel's order, and the products are those of each pixel
/// made floats. A weight of 0 is added as any other: its product leaves a sum of samples as it was, since that sum,
/// from +0, never becomes -0. `sums` takes each channel's sums of the centres, the first channel first, of at least the
/// first `centers`. The centres go eight at a time, each of whose 32 sums waits only on itself.
inline void SumSideBySide(const TapGrid& grid, const SideBySideRuns& runs, int centers, float* sums) {
  const ptrdiff_t width = 2 * ptrdiff_t{grid.radius.x} + 1;
  const ptrdiff_t height = 2 * ptrdiff_t{grid.radius.y} + 1;
  constexpr ptrdiff_t length = SideBySideRuns::kSpan;
  for (int half = 0; half < centers; half += 8) {
    __m128 low0 = _mm_setzero_ps(), low1 = low0, low2 = low0, low3 = low0;
    __m128 high0 = low0, high1 = low0, high2 = low0, high3 = low0;
    const float* weight = grid.weights;
    for (ptrdiff_t k = 0; k < height; ++k) {
      const float* lines = runs.AtKernelRow(k) + half;
      for (ptrdiff_t x = 0; x < width; ++x, ++weight) {
        const __m128 w = _mm_set1_ps(*weight);
        const float* run = lines + runs.column_starts[x];
        low0 = _mm_add_ps(low0, _mm_mul_ps(w, _mm_loadu_ps(run)));
        high0 = _mm_add_ps(high0, _mm_mul_ps(w, _mm_loadu_ps(run + 4)));
        low1 = _mm_add_ps(low1, _mm_mul_ps(w, _mm_loadu_ps(run + length)));
        high1 = _mm_add_ps(high1, _mm_mul_ps(w, _mm_loadu_ps(run + length + 4)));
        low2 = _mm_add_ps(low2, _mm_mul_ps(w, _mm_loadu_ps(run + 2 * length)));
        high2 = _mm_add_ps(high2, _mm_mul_ps(w, _mm_loadu_ps(run + 2 * length + 4)));
        low3 = _mm_add_ps(low3, _mm_mul_ps(w, _mm_loadu_ps(run + 3 * length)));
        high3 = _mm_add_ps(high3, _mm_mul_ps(w, _mm_loadu_ps(run + 3 * length + 4)));
      }
    }
    float* out = sums + half;
    constexpr ptrdiff_t kChannel = SideBySideRuns::kCenters;
    _mm_storeu_ps(out, low0);
    _mm_storeu_ps(out + 4, high0);
    _mm_storeu_ps(out + kChannel, low1);
    _mm_storeu_ps(out + kChannel + 4, high1);
    _mm_storeu_ps(out + 2 * kChannel, low2);
    _mm_storeu_ps(out + 2 * kChannel + 4, high2);
    _mm_storeu_ps(out + 3 * kChannel, low3);
    _mm_storeu_ps(out + 3 * kChannel + 4, high3);
  }
}

/// Writes `finish(sum)` for `count` consecutive centres, whose samples under a tap start at `samples_at(offset)`. Sums
/// have the type of the weights.
template <class Sum, class SamplesAt, class Out, class Finish>
void SumTapsAt(const std::vector<Tap<Sum>>& taps, SamplesAt samples_at, ptrdiff_t count, Out* out, Finish finish) {
  // With the taps outermost the compiler vectorises across samples, and each sum keeps the order of its terms.
  constexpr ptrdiff_t kBlock = 256;
  for (ptrdiff_t first = 0; first < count; first += kBlock) {
    const ptrdiff_t size = std::min(kBlock, count - first);
    Sum sums[kBlock] = {};
    for (const auto [offset, weight] : taps) {
      const auto* samples = samples_at(offset) + first;
      for (ptrdiff_t i = 0; i < size; ++i) sums[i] += weight * Sum(samples[i]);
    }
    for (ptrdiff_t i = 0; i < size; ++i) out[first + i] = finish(sums[i]);
  }
}

/// The sums of up to kCenters consecutive centres, which stay in the lanes of vectors over every tap:
/// `for_each_tap(add)` calls `add(weight, samples)` for each tap in the kernel's order, with the samples under it as
/// floats, from that of the first centre on. Each sum adds every tap's product in that order, and the products are
/// those of each sample made a float, so the sums are SumTaps's, with the NaNs that it keeps.
class LaneSums {
 public:
  static constexpr int kCenters = 32;

  /// The sums of `size` centres, finished into `out`. The lanes past them sum whatever the samples hold there, and are
  /// let go. A float sum that came out NaN is summed again keeping the NaNs that float rows have always kept. Where the
  /// centres before came out NaN, these are summed keeping the NaNs at once: a NaN that most of a kernel reaches makes
  /// most sums NaNs, and each was summed twice.
  template <class ForEachTap, class Out, class Finish>
  void Sum(ForEachTap for_each_tap, int size, Out* out, Finish finish) {
    SumIn(for_each_tap, size, out, finish);
  }

 private:
  /// SumCenters in the fewest vectors that hold `size` sums.
  template <int kVectors = 1, class ForEachTap, class Out, class Finish>
  void SumIn(ForEachTap& for_each_tap, int size, Out* out, Finish finish) {
    if constexpr (kVectors < kCenters / 4) {
      if (size > 4 * kVectors) return SumIn<kVectors + 1>(for_each_tap, size, out, finish);
    }
    SumCenters<kVectors>(for_each_tap, size, out, finish);
  }

  template <int kVectors, class ForEachTap, class Out, class Finish>
  void SumCenters(ForEachTap& for_each_tap, int size, Out* out, Finish finish) {
    float lanes[4 * kVectors];
    const auto is_nan = [](float sum) { return std::isnan(sum); };
    if constexpr (std::is_same_v<Out, float>) {
      if (!met_nans_) {
        SumLanes<kVectors, false>(for_each_tap, lanes);
        met_nans_ = std::any_of(lanes, lanes + size, is_nan);
      }
      if (met_nans_) {
        SumLanes<kVectors, true>(for_each_tap, lanes);
        met_nans_ = std::any_of(lanes, lanes + size, is_nan);
        // The finished sample keeps the sum's NaN.
        for (int i = 0; i < size; ++i) out[i] = std::isnan(lanes[i]) ? lanes[i] : finish(lanes[i]);
        return;
      }
    } else {
      SumLanes<kVectors, false>(for_each_tap, lanes);
    }
    for (int i = 0; i < size; ++i) out[i] = finish(lanes[i]);
  }

  /// Where a product or a sum meets two NaNs, the processor keeps the first operand's, quieted, and which operand
  /// comes first in a plain product or sum is the compiler's choice. With kKeepNaNs, each puts first the operand that
  /// float rows have always kept: a product the sample, a sum the product. Any other result is the same either way,
  /// and the plain ones are the quicker.
  template <int kVectors, bool kKeepNaNs, class ForEachTap>
  static void SumLanes(ForEachTap& for_each_tap, float* lanes) {
    __m128 sums[kVectors];
    for (__m128& sum : sums) sum = _mm_setzero_ps();
    for_each_tap([&sums](float tap_weight, const float* at) {
      const __m128 weight = _mm_set1_ps(tap_weight);
      if constexpr (kKeepNaNs) {
#pragma GCC unroll 8
        for (int v = 0; v < kVectors; ++v)
          sums[v] = sse2::FirstPlus(sse2::FirstTimes(_mm_loadu_ps(at + 4 * v), weight), sums[v]);
      } else {
#pragma GCC unroll 8
        for (int v = 0; v < kVectors; ++v) sums[v] = _mm_add_ps(sums[v], _mm_mul_ps(weight, _mm_loadu_ps(at + 4 * v)));
      }
    });
    for (int v = 0; v < kVectors; ++v) _mm_storeu_ps(lanes + 4 * v, sums[v]);
  }

  bool met_nans_ = false;  ///< Whether the last centres summed came out NaN.
};

/// SumTaps over runs of float taps, for kCenters consecutive centres at a time, as LaneSums sums them. The samples that
/// a run reaches are made floats once, into a line, rather than once for each of its taps. With few centres to a row,
/// as far past the frame, sums held in memory waited at every tap on their own stores, and each tap of ListTaps takes
/// four times the bytes of a weight.
class TapRunSummer {
 public:
  static constexpr int kCenters = LaneSums::kCenters;

  explicit TapRunSummer(const TapRuns<float>& taps)
      : taps_(taps), line_(size_t(std::max<ptrdiff_t>(taps.longest - 1, 0) * taps.column_step + kCenters)) {}

  template <class In, class Out, class Finish>
  void Sum(const In* centers, ptrdiff_t count, Out* out, Finish finish) {
    for (ptrdiff_t first = 0; first < count; first += kCenters) {
      const auto size = int(std::min<ptrdiff_t>(kCenters, count - first));
      SumRuns(
          [&](const TapRuns<float>::Run& run) {
            const In* samples = centers + first + run.offset;
            const ptrdiff_t reached = (run.count - 1) * taps_.column_step + size;
            float* line = line_.data();
            for (ptrdiff_t i = 0; i < reached; ++i) line[i] = float(samples[i]);
            return static_cast<const float*>(line);
          },
          size, out + first, finish);
    }
  }

  /// The same, where the samples of each kernel row are floats already: those under the first centre at kernel row `k`
  /// start at `kernel_rows[k]`, and each line holds kCenters floats more than the centres reach.
  template <class Out, class Finish>
  void SumMadeFloats(const float* const* kernel_rows, ptrdiff_t count, Out* out, Finish finish) {
    for (ptrdiff_t first = 0; first < count; first += kCenters) {
      const auto size = int(std::min<ptrdiff_t>(kCenters, count - first));
      SumRuns([&](const TapRuns<float>::Run& run) { return kernel_rows[run.kernel_row] + run.across + first; }, size,
              out + first, finish);
    }
  }

 private:
  /// `run_line(run)` gives the run's samples as floats, from those under its first tap for the first centre.
  template <class RunLine, class Out, class Finish>
  void SumRuns(RunLine run_line, int size, Out* out, Finish finish) {
    const auto for_each_tap = [&](auto add) {
      for (const auto& run : taps_.runs) {
        const float* line = run_line(run);
        const float* weights = taps_.weights.data() + run.first;
        for (ptrdiff_t k = 0; k < run.count; ++k) add(weights[k], line + k * taps_.column_step);
      }
    };
    sums_.Sum(for_each_tap, size, out, finish);
  }

  const TapRuns<float>& taps_;
  std::vector<float> line_;
  LaneSums sums_;
};

/// TapRunSummer::SumMadeFloats for a kernel of one column, from its weights as they stand, those of 0 passed over: its
/// runs would have one tap each, and take ten times the memory of the weights.
class ColumnTapSummer {
 public:
  static constexpr int kCenters = LaneSums::kCenters;

  /// The weights of the kernel's `rows`, from its first.
  ColumnTapSummer(const float* weights, ptrdiff_t rows) : weights_(weights), rows_(rows) {}

  template <class Out, class Finish>
  void SumMadeFloats(const float* const* kernel_rows, ptrdiff_t count, Out* out, Finish finish) {
    for (ptrdiff_t first = 0; first < count; first += kCenters) {
      const auto size = int(std::min<ptrdiff_t>(kCenters, count - first));
      const auto for_each_tap = [&](auto add) {
        for (ptrdiff_t k = 0; k < rows_; ++k) {
          if (weights_[k] != 0) add(weights_[k], kernel_rows[k] + first);
        }
      };
      sums_.Sum(for_each_tap, size, out + first, finish);
    }
  }

 private:
  const float* weights_;
  ptrdiff_t rows_;
  LaneSums sums_;
};

/// The same where a tap's offset counts samples from `centers`.
template <class Sum, class In, class Out, class Finish>
void SumTaps(const std::vector<Tap<Sum>>& taps, const In* centers, ptrdiff_t count, Out* out, Finish finish) {
  SumTapsAt(
      taps, [centers](ptrdiff_t offset) { return centers + offset; }, count, out, finish);
}

}  // namespace kojx::filter
