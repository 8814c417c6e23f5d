// Long runs of pixels of weight 1 added to a pixel sum at once, with the bytes of adding them one by one.
#pragma once

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <optional>
#include <type_traits>
#include <vector>

#include "jx/base/geometry.h"
#include "transform/one_pass/line_kernel.h"
#include "transform/one_pass/run_memo.h"
#include "transform/one_pass/source.h"

namespace kojx::transform {

/// How much the magnitudes of whole numbers added one by one to `sum` may come to while every partial sum stays exact
/// (RowSums says why): a whole number of at least 0, below 2^53.
inline int64_t ExactRoom(double sum) {
  constexpr uint64_t kExponentBits = 0x7ff0000000000000;
  if (sum == 0) return int64_t{1} << 52;
  const double magnitude = std::abs(sum);
  if (!(magnitude >= DBL_MIN && magnitude < 0x1p52)) return 0;
  // The power of two above the magnitude: its exponent, plus one.
  const double bound = 2 * std::bit_cast<double>(std::bit_cast<uint64_t>(magnitude) & kExponentBits);
  // Exact, as the magnitude lies within a factor of two of the bound.
  const double room = bound - magnitude;
  const auto whole = static_cast<int64_t>(room);
  return whole + (static_cast<double>(whole) < room);
}

/// `sum` with 1 added to it `count` times, one by one, as that would round.
inline double AddOnes(double sum, int64_t count) {
  while (count > 0) {
    const int64_t exact = std::min(count, ExactRoom(sum) - 1);
    if (exact > 0) {
      sum += static_cast<double>(exact);
      count -= exact;
    } else {
      sum += 1;
      --count;
    }
  }
  return sum;
}

/// Adds the samples of a row one by one to a double, as a footprint's sum does, but in few steps: the running sums of
/// each row, channel by channel, give at once what a stretch of it adds.
///
/// That is exact only where each addition of the stretch is. A sample is a whole number; a sum `s` of magnitude in
/// [2^e, 2^(e+1)) is a multiple of 2^(e-52), and so is every whole number added to it, so each partial sum is exact as
/// long as its magnitude stays below 2^(e+1). The running sums of the magnitudes bound that for a whole stretch, and
/// the addition that would leave the bound is made on its own, rounded as before. With samples of one sign that
/// happens only where a sum passes a power of two, a few dozen times over a whole footprint.
///
/// Float samples, which are no whole numbers, are not served: their sums keep to the pixel-by-pixel order.
template <class Format>
class RowSums {
 public:
  using Sample = typename Format::Type;
  static constexpr bool kServes = std::is_integral_v<Sample>;
  /// The fewest pixels for which a stretch is worth the look-up.
  static constexpr int64_t kShortest = 16;

  /// The running sums over the pixels of `box`. Left empty, and so of no use, where the memory is not to be had or
  /// the box is wider than 32-bit running sums hold.
  RowSums(const Source<Format>& source, const koJXBbox2l& box) : box_(box), stride_(int64_t{box.size.x} + 1) {
    static_assert(kServes);
    if (box.IsEmpty() || box.size.x > kWidest) return;
    const size_t size = static_cast<size_t>(stride_) * box.size.y * Format::kChannels;
    try {
      sums_.resize(size);
      if constexpr (std::is_signed_v<Sample>) magnitudes_.resize(size);
    } catch (const std::bad_alloc&) {
      sums_ = {};
      magnitudes_ = {};
      return;
    }
    for (int64_t y = 0; y < box.size.y; ++y) {
      for (int c = 0; c < Format::kChannels; ++c) {
        Running* sum = Row(sums_, y, c);
        [[maybe_unused]] Magnitude* magnitude = nullptr;
        if constexpr (std::is_signed_v<Sample>) magnitude = Row(magnitudes_, y, c);
        Running total = 0;
        Magnitude total_magnitude = 0;
        sum[0] = 0;
        if constexpr (std::is_signed_v<Sample>) magnitude[0] = 0;
        for (int64_t x = 0; x < box.size.x; ++x) {
          const Sample sample = source.At(box.offset.x + x, box.offset.y + y)[c];
          sum[x + 1] = total += sample;
          if constexpr (std::is_signed_v<Sample>) {
            magnitude[x + 1] = total_magnitude += static_cast<Magnitude>(sample < 0 ? -sample : sample);
          }
        }
      }
    }
  }

  bool Usable() const { return !sums_.empty(); }

  /// `sum` plus channel `c` of the pixels from `begin` to before `end` on row `y` of the box, each added on its own
  /// in rising x, exactly as that would round.
  double Add(double sum, int c, int64_t y, int64_t begin, int64_t end) const {
    const Running* sums = Row(sums_, y - box_.offset.y, c);
    const Magnitude* magnitudes;
    if constexpr (std::is_signed_v<Sample>) {
      magnitudes = Row(magnitudes_, y - box_.offset.y, c);
    } else {
      magnitudes = sums;
    }
    const int64_t last = end - box_.offset.x;
    for (int64_t from = begin - box_.offset.x; from < last;) {
      // The stretch from `from` to before `to` keeps every partial sum below the bound.
      const int64_t room = ExactRoom(sum);
      int64_t to = last;
      if (room == 0) {
        to = from;
      } else if (static_cast<int64_t>(magnitudes[last] - magnitudes[from]) >= room) {
        const Magnitude most = magnitudes[from] + static_cast<Magnitude>(room - 1);
        to = std::upper_bound(magnitudes + from, magnitudes + last + 1, most) - magnitudes - 1;
      }
      if (to - from < kShortest) {
        // A short stretch, as of small sums or of samples of both signs, is added pixel by pixel.
        for (const int64_t stop = std::min(from + kShortest, last); from < stop; ++from) {
          sum += static_cast<double>(static_cast<int64_t>(sums[from + 1]) - static_cast<int64_t>(sums[from]));
        }
        continue;
      }
      sum += static_cast<double>(static_cast<int64_t>(sums[to]) - static_cast<int64_t>(sums[from]));
      if (to == last) break;
      sum += static_cast<double>(static_cast<int64_t>(sums[to + 1]) - static_cast<int64_t>(sums[to]));
      from = to + 1;
    }
    return sum;
  }

 private:
  using Running = std::conditional_t<std::is_signed_v<Sample>, int32_t, uint32_t>;
  using Magnitude = uint32_t;
  /// Running sums of 32 bits hold a row of this many samples of 16 bits.
  static constexpr int kWidest = 65536;

  template <class Value>
  Value* Row(std::vector<Value>& values, int64_t y, int c) const {
    return values.data() + (y * Format::kChannels + c) * stride_;
  }
  template <class Value>
  const Value* Row(const std::vector<Value>& values, int64_t y, int c) const {
    return values.data() + (y * Format::kChannels + c) * stride_;
  }

  koJXBbox2l box_;
  int64_t stride_;
  std::vector<Running> sums_;
  std::vector<Magnitude> magnitudes_;  ///< Only for signed samples; for the others, the running sums.
};

/// The running sums of the input that the long footprints of a line read: those of the run, or outside a run the
/// line's own, made when the first such footprint asks.
template <class Format>
class LineRowSums {
 public:
  /// `memo` is that of the run, if the line has one.
  LineRowSums(const LineInput& input, RunMemo* memo) : input_(input), memo_(memo) {}

  /// Null where they cannot be made.
  [[gnu::noinline]] const RowSums<Format>* Get() const {
    if (!made_) {
      const auto make = [&] { return RowSums<Format>(input_.Pixels<Format>(), input_.box); };
      made_ = memo_ ? &memo_->GetTable<RowSums<Format>>(make) : &own_.emplace(make());
    }
    return made_->Usable() ? made_ : nullptr;
  }

 private:
  const LineInput& input_;
  RunMemo* memo_;
  /// Each line has its own, so this is never shared between threads.
  mutable const RowSums<Format>* made_ = nullptr;
  mutable std::optional<RowSums<Format>> own_;
};

}  // namespace kojx::transform
