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
#include "jx/base/globals.h"
#include "jx/pixel/avx2.h"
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
/// weights one after the other. A run has at most kMostTaps, so that the line of its samples stays small. Where
/// kLeastOfOneWeight or more taps in a row have one weight, as nearly all of a disc's do, they are a run of their own.
template <class Weight>
struct TapRuns {
  static constexpr ptrdiff_t kMostTaps = 1024;
  /// Fewer make too few products once to pay for a line of them.
  static constexpr ptrdiff_t kLeastOfOneWeight = 4;

  struct Run {
    ptrdiff_t offset;  ///< Of the first tap, from the sample under the centre.
    ptrdiff_t first;   ///< Its weight's index.
    ptrdiff_t count;
    ptrdiff_t kernel_row;  ///< Counted from the kernel's first.
    ptrdiff_t across;      ///< The first tap's columns times the column step.
    bool one_weight;       ///< Whether all its taps have that of the first.
  };
  std::vector<Run> runs;
  std::vector<Weight> weights;
  ptrdiff_t column_step;
  ptrdiff_t longest = 0;  ///< Of the runs' counts.

  /// Adds as runs `count` taps one column apart, the first placed as `start` says, whose weights are the last added.
  void AddRuns(const Run& start, ptrdiff_t count) {
    const auto add = [&](ptrdiff_t from, ptrdiff_t end, bool one_weight) {
      runs.push_back({start.offset + from * column_step, start.first + from, end - from, start.kernel_row,
                      start.across + from * column_step, one_weight});
      longest = std::max(longest, end - from);
    };
    ptrdiff_t mixed = -1;  // Where the taps of several weights not yet in a run start.
    // Weights that compare equal are one weight bit for bit, so that one product serves them all: zeros, the one pair
    // of equal values with two forms, are left out already, and a NaN weight equals none and stays in a mixed run.
    for (ptrdiff_t i = 0; i < count;) {
      ptrdiff_t end = i + 1;
      while (end < count && weights[size_t(start.first + end)] == weights[size_t(start.first + i)]) ++end;
      if (end - i >= kLeastOfOneWeight) {
        if (mixed >= 0) add(mixed, i, false);
        mixed = -1;
        add(i, end, true);
      } else if (mixed < 0) {
        mixed = i;
      }
      i = end;
    }
    if (mixed >= 0) add(mixed, count, false);
  }
};

/// ListTaps, in runs.
template <class Convert>
auto ListTapRuns(const TapGrid& grid, Convert convert) {
  const ptrdiff_t count = (2 * ptrdiff_t{grid.radius.x} + 1) * (2 * ptrdiff_t{grid.radius.y} + 1);
  using Runs = TapRuns<decltype(convert(0.0f))>;
  Runs taps;
  taps.column_step = grid.column_step;
  taps.weights.reserve(
      size_t(std::count_if(grid.weights, grid.weights + count, [](float weight) { return weight != 0; })));
  const float* weight = grid.weights;
  for (int y = -grid.radius.y; y <= grid.radius.y; ++y) {
    // The taps between zeros, at most kMostTaps at a time.
    typename Runs::Run start{};
    ptrdiff_t taken = 0;
    const auto end_taps = [&] {
      if (taken > 0) taps.AddRuns(start, taken);
      taken = 0;
    };
    for (int x = -grid.radius.x; x <= grid.radius.x; ++x, ++weight) {
      if (*weight == 0 || taken == Runs::kMostTaps) end_taps();
      if (*weight == 0) continue;
      if (taken == 0) {
        start = {y * grid.row_step + x * grid.column_step,
                 std::ssize(taps.weights),
                 0,
                 ptrdiff_t{y} + grid.radius.y,
                 x * grid.column_step,
                 false};
      }
      ++taken;
      taps.weights.push_back(convert(*weight));
    }
    end_taps();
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
/// `for_each_tap(add)` calls, for each tap in the kernel's order, `add(weight, samples)` with the samples under it as
/// floats, from that of the first centre on, or `add.Plus(products)` with those samples' products by its weight. Such
/// products are made by `add.Products`, so that a run of taps of one weight makes each product once and sums it at
/// each of its taps. Each sum adds every tap's product in that order, and the products are those of each sample made a
/// float, so the sums are SumTaps's, with the NaNs that it keeps.
class LaneSums {
 public:
  /// The most that go at once.
  static constexpr int kCenters = 64;

  LaneSums() : avx2_(UseAvx2()) {}

  /// So many go at once: eight vectors of AVX2, or of SSE2, each of whose sums waits only on itself.
  int Centers() const { return avx2_ ? kCenters : kCenters / 2; }

  /// The sums of `size` centres, at most Centers(), finished into `out`. The lanes past them sum whatever the samples
  /// hold there, and are let go. A float sum that came out NaN is summed again keeping the NaNs that float rows have
  /// always kept. Where the centres before came out NaN, these are summed keeping the NaNs at once: a NaN that most of
  /// a kernel reaches makes most sums NaNs, and each was summed twice.
  template <class ForEachTap, class Out, class Finish>
  void Sum(ForEachTap for_each_tap, int size, Out* out, Finish finish) {
    if (avx2_) return SumIn<true>(for_each_tap, size, out, finish);
    SumIn<false>(for_each_tap, size, out, finish);
  }

 private:
  static constexpr int kMostVectors = 8;

  /// SumCenters in the fewest vectors that hold `size` sums.
  template <bool kAvx2, int kVectors = 1, class ForEachTap, class Out, class Finish>
  void SumIn(ForEachTap& for_each_tap, int size, Out* out, Finish finish) {
    constexpr int kLanes = kAvx2 ? 8 : 4;
    if constexpr (kVectors < kMostVectors) {
      if (size > kLanes * kVectors) return SumIn<kAvx2, kVectors + 1>(for_each_tap, size, out, finish);
    }
    SumCenters<kAvx2, kVectors>(for_each_tap, size, out, finish);
  }

  template <bool kAvx2, int kVectors, class ForEachTap, class Out, class Finish>
  void SumCenters(ForEachTap& for_each_tap, int size, Out* out, Finish finish) {
    float lanes[(kAvx2 ? 8 : 4) * kVectors];
    constexpr auto sum_lanes =
        kAvx2 ? SumLanesAvx2<kVectors, false, ForEachTap> : SumLanes<kVectors, false, ForEachTap>;
    constexpr auto sum_lanes_keeping_nans =
        kAvx2 ? SumLanesAvx2<kVectors, true, ForEachTap> : SumLanes<kVectors, true, ForEachTap>;
    const auto is_nan = [](float sum) { return std::isnan(sum); };
    if constexpr (std::is_same_v<Out, float>) {
      if (!met_nans_) {
        sum_lanes(for_each_tap, lanes);
        met_nans_ = std::any_of(lanes, lanes + size, is_nan);
      }
      if (met_nans_) {
        sum_lanes_keeping_nans(for_each_tap, lanes);
        met_nans_ = std::any_of(lanes, lanes + size, is_nan);
        // The finished sample keeps the sum's NaN.
        for (int i = 0; i < size; ++i) out[i] = std::isnan(lanes[i]) ? lanes[i] : finish(lanes[i]);
        return;
      }
    } else {
      sum_lanes(for_each_tap, lanes);
    }
    for (int i = 0; i < size; ++i) out[i] = finish(lanes[i]);
  }

  /// Where a product or a sum meets two NaNs, the processor keeps the first operand's, quieted, and which operand
  /// comes first in a plain product or sum is the compiler's choice. With kKeepNaNs, each puts first the operand that
  /// float rows have always kept: a product the sample, a sum the product. Any other result is the same either way,
  /// and the plain ones are the quicker. Products made for Plus put the sample first either way.
  template <int kVectors, bool kKeepNaNs>
  struct Sse2Add {
    __m128* sums;

    void operator()(float tap_weight, const float* at) const {
      const __m128 weight = _mm_set1_ps(tap_weight);
      if constexpr (kKeepNaNs) {
#pragma GCC unroll 8
        for (int v = 0; v < kVectors; ++v)
          sums[v] = sse2::FirstPlus(sse2::FirstTimes(_mm_loadu_ps(at + 4 * v), weight), sums[v]);
      } else {
#pragma GCC unroll 8
        for (int v = 0; v < kVectors; ++v) sums[v] = _mm_add_ps(sums[v], _mm_mul_ps(weight, _mm_loadu_ps(at + 4 * v)));
      }
    }

    void Plus(const float* products) const {
#pragma GCC unroll 8
      for (int v = 0; v < kVectors; ++v) {
        const __m128 product = _mm_loadu_ps(products + 4 * v);
        sums[v] = kKeepNaNs ? sse2::FirstPlus(product, sums[v]) : _mm_add_ps(sums[v], product);
      }
    }

    /// `count` products into `products`, which may be `samples`. Both go on to the next whole vector: the lines have
    /// room for it, and what lies past `count` reaches only the lanes past the centres summed.
    static void Products(float tap_weight, const float* samples, ptrdiff_t count, float* products) {
      const __m128 weight = _mm_set1_ps(tap_weight);
      for (ptrdiff_t i = 0; i < count; i += 4)
        _mm_storeu_ps(products + i, sse2::FirstTimes(_mm_loadu_ps(samples + i), weight));
    }
  };

  template <int kVectors, bool kKeepNaNs>
  struct Avx2Add {
    __m256* sums;

    JX_AVX2 void operator()(float tap_weight, const float* at) const {
      const __m256 weight = _mm256_set1_ps(tap_weight);
      if constexpr (kKeepNaNs) {
#pragma GCC unroll 8
        for (int v = 0; v < kVectors; ++v)
          sums[v] = avx2::FirstPlus(avx2::FirstTimes(_mm256_loadu_ps(at + 8 * v), weight), sums[v]);
      } else {
#pragma GCC unroll 8
        for (int v = 0; v < kVectors; ++v)
          sums[v] = _mm256_add_ps(sums[v], _mm256_mul_ps(weight, _mm256_loadu_ps(at + 8 * v)));
      }
    }

    JX_AVX2 void Plus(const float* products) const {
#pragma GCC unroll 8
      for (int v = 0; v < kVectors; ++v) {
        const __m256 product = _mm256_loadu_ps(products + 8 * v);
        sums[v] = kKeepNaNs ? avx2::FirstPlus(product, sums[v]) : _mm256_add_ps(sums[v], product);
      }
    }

    JX_AVX2 static void Products(float tap_weight, const float* samples, ptrdiff_t count, float* products) {
      const __m256 weight = _mm256_set1_ps(tap_weight);
      for (ptrdiff_t i = 0; i < count; i += 8)
        _mm256_storeu_ps(products + i, avx2::FirstTimes(_mm256_loadu_ps(samples + i), weight));
    }
  };

  template <int kVectors, bool kKeepNaNs, class ForEachTap>
  static void SumLanes(ForEachTap& for_each_tap, float* lanes) {
    __m128 sums[kVectors];
    for (__m128& sum : sums) sum = _mm_setzero_ps();
    for_each_tap(Sse2Add<kVectors, kKeepNaNs>{sums});
    for (int v = 0; v < kVectors; ++v) _mm_storeu_ps(lanes + 4 * v, sums[v]);
  }

  // Only where the taps' loop is inlined do the sums stay in registers, and only then is it compiled for AVX2.
  template <int kVectors, bool kKeepNaNs, class ForEachTap>
  JX_AVX2 [[gnu::flatten]] static void SumLanesAvx2(ForEachTap& for_each_tap, float* lanes) {
    __m256 sums[kVectors];
    for (__m256& sum : sums) sum = _mm256_setzero_ps();
    for_each_tap(Avx2Add<kVectors, kKeepNaNs>{sums});
    for (int v = 0; v < kVectors; ++v) _mm256_storeu_ps(lanes + 8 * v, sums[v]);
    avx2::LeaveAvx();
  }

  bool avx2_;
  bool met_nans_ = false;  ///< Whether the last centres summed came out NaN.
};

/// SumTaps over runs of float taps, for LaneSums::Centers() consecutive centres at a time, as LaneSums sums them. The
/// samples that a run reaches are made floats once, into a line, rather than once for each of its taps, and where its
/// taps have one weight, their products too: each tap then only adds. With few centres to a row, as far past the
/// frame, sums held in memory waited at every tap on their own stores, and each tap of ListTaps takes four times the
/// bytes of a weight.
class TapRunSummer {
 public:
  static constexpr int kCenters = LaneSums::kCenters;

  explicit TapRunSummer(const TapRuns<float>& taps)
      : taps_(taps), line_(size_t(std::max<ptrdiff_t>(taps.longest - 1, 0) * taps.column_step + kCenters + kLineEnd)) {}

  template <class In, class Out, class Finish>
  void Sum(const In* centers, ptrdiff_t count, Out* out, Finish finish) {
    for (ptrdiff_t first = 0; first < count; first += sums_.Centers()) {
      const auto size = int(std::min<ptrdiff_t>(sums_.Centers(), count - first));
      SumRuns(
          [&](const TapRuns<float>::Run& run, ptrdiff_t reached) {
            const In* samples = centers + first + run.offset;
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
    for (ptrdiff_t first = 0; first < count; first += sums_.Centers()) {
      const auto size = int(std::min<ptrdiff_t>(sums_.Centers(), count - first));
      SumRuns(
          [&](const TapRuns<float>::Run& run, ptrdiff_t) { return kernel_rows[run.kernel_row] + run.across + first; },
          size, out + first, finish);
    }
  }

 private:
  /// The line's floats past the most that a run reaches, which the products of its last vector take.
  static constexpr ptrdiff_t kLineEnd = 8;

  /// `run_line(run, reached)` gives the run's `reached` samples as floats, from those under its first tap for the
  /// first centre.
  template <class RunLine, class Out, class Finish>
  void SumRuns(RunLine run_line, int size, Out* out, Finish finish) {
    const auto for_each_tap = [&](auto add) {
      for (const auto& run : taps_.runs) {
        const ptrdiff_t reached = (run.count - 1) * taps_.column_step + size;
        const float* line = run_line(run, reached);
        const float* weights = taps_.weights.data() + run.first;
        if (run.one_weight) {
          float* products = line_.data();
          add.Products(weights[0], line, reached, products);
          for (ptrdiff_t k = 0; k < run.count; ++k) add.Plus(products + k * taps_.column_step);
        } else {
          for (ptrdiff_t k = 0; k < run.count; ++k) add(weights[k], line + k * taps_.column_step);
        }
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
    for (ptrdiff_t first = 0; first < count; first += sums_.Centers()) {
      const auto size = int(std::min<ptrdiff_t>(sums_.Centers(), count - first));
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
