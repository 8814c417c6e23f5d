// Long runs of pixels of weight 1 added to a pixel sum at once, with the bytes of adding them one by one.
#pragma once

#include <algorithm>
#include <bit>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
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

/// How many units (of 1 unless given) the magnitudes of multiples of the unit added one by one to `sum` may come to
/// while every partial sum stays exact (RowSums says why): a whole number of at least 0, below 2^53. `cap` is 2^52
/// units and `per_unit` their reciprocal, both powers of two.
inline int64_t ExactRoom(double sum, double cap = 0x1p52, double per_unit = 1) {
  constexpr uint64_t kExponentBits = 0x7ff0000000000000;
  if (sum == 0) return int64_t{1} << 52;
  const double magnitude = std::abs(sum);
  if (!(magnitude >= DBL_MIN && magnitude < cap)) return 0;
  // The power of two above the magnitude: its exponent, plus one.
  const double bound = 2 * std::bit_cast<double>(std::bit_cast<uint64_t>(magnitude) & kExponentBits);
  // Exact, as the magnitude lies within a factor of two of the bound, and so is the scaling by a power of two.
  const double room = (bound - magnitude) * per_unit;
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
/// That is exact only where each addition of the stretch is. Every sample of a row is a multiple of one unit, a power
/// of two: 1 for whole-number samples, and for floats the lowest bit of the row's finest sample. A sum `s` of
/// magnitude in [2^e, 2^(e+1)) is a multiple of 2^(e-52); while that is no coarser than the unit, so is every sum of
/// it and samples, and each partial sum is exact as long as its magnitude stays below 2^(e+1). The running sums, of
/// samples of one sign, bound that for a whole stretch, and the addition that would leave the bound is made on its
/// own, rounded as before. With samples of one sign that happens only where a sum passes a power of two, a few dozen
/// times over a whole footprint. A row of samples of both signs, where it would happen far more often, is not served
/// (ServesRow), and is added pixel by pixel; nor is a float row whose samples are not all finite, holds a -0, or spans
/// more than 2^38 units in one sample.
template <class Format>
class RowSums {
 public:
  using Sample = typename Format::Type;
  /// The fewest pixels for which a stretch is worth the look-up.
  static constexpr int64_t kShortest = 16;

  /// The running sums over the pixels of `box`. Left empty, and so of no use, where the memory is not to be had or
  /// the box of whole-number samples is wider than 32-bit running sums hold.
  RowSums(const Source<Format>& source, const koJXBbox2l& box) : box_(box), stride_(int64_t{box.size.x} + 1) {
    if (box.IsEmpty() || (!kFloat && box.size.x > kWidest)) return;
    const size_t size = static_cast<size_t>(stride_) * box.size.y * Format::kChannels;
    std::vector<Sample> row;
    try {
      row.resize(static_cast<size_t>(box.size.x));
      sums_.resize(size);
      if constexpr (kSigned) units_.resize(static_cast<size_t>(box.size.y) * Format::kChannels);
      largest_.resize(static_cast<size_t>(box.size.y) * Format::kChannels);
    } catch (const std::bad_alloc&) {
      sums_ = {};
      units_ = {};
      largest_ = {};
      return;
    }
    for (int64_t y = 0; y < box.size.y; ++y) {
      for (int c = 0; c < Format::kChannels; ++c) {
        for (int64_t x = 0; x < box.size.x; ++x) row[x] = source.At(box.offset.x + x, box.offset.y + y)[c];
        Running* sum = Row(sums_, y, c);
        sum[0] = 0;
        if constexpr (kFloat) {
          units_[y * Format::kChannels + c] = FloatRow(row, sum, largest_[y * Format::kChannels + c]);
        } else {
          Running total = 0;
          [[maybe_unused]] bool negative = false, positive = false;
          for (int64_t x = 0; x < box.size.x; ++x) {
            const Sample sample = row[x];
            sum[x + 1] = total += sample;
            const auto size = static_cast<Magnitude>(sample < 0 ? -sample : sample);
            largest_[y * Format::kChannels + c] = std::max(largest_[y * Format::kChannels + c], size);
            if constexpr (kSigned) {
              negative = negative || sample < 0;
              positive = positive || sample > 0;
            }
          }
          if constexpr (kSigned) units_[y * Format::kChannels + c] = negative && positive ? kNotServed : 0;
        }
      }
    }
    for (int64_t y = 0; y < box.size.y && !served_; ++y) served_ = ServesRow(box.offset.y + y);
  }

  /// Whether any row is served.
  bool Usable() const { return served_; }

  /// Whether Add serves every channel of row `y`.
  bool ServesRow(int64_t y) const {
    if constexpr (kSigned) {
      const int64_t index = (y - box_.offset.y) * Format::kChannels;
      for (int c = 0; c < Format::kChannels; ++c) {
        if (units_[index + c] == kNotServed) return false;
      }
    }
    return true;
  }

  /// Whether Add serves every channel of the pixels from `begin` to before `end` on row `y` from `sums`, channel by
  /// channel, with room for a stretch of the row's largest samples and without reaching the sum at which the unit
  /// leaves no room: it takes one channel after another, so where it would add pixel by pixel it is slower than a
  /// loop over the pixels.
  template <class Sums>
  bool ServesRow(int64_t y, const Sums& sums, int64_t begin, int64_t end) const {
    if (!ServesRow(y)) return false;
    for (int c = 0; c < Format::kChannels; ++c) {
      const Unit unit = UnitOf(y, c);
      const auto room = static_cast<uint64_t>(ExactRoom(sums[c], unit.cap, unit.per_unit));
      if (room / kShortest < largest_[(y - box_.offset.y) * Format::kChannels + c]) return false;
      if constexpr (kFloat) {
        const Running* running = Row(sums_, y - box_.offset.y, c);
        const double below_cap = (unit.cap - std::abs(sums[c])) * unit.per_unit;
        if (!(below_cap >
              std::abs(static_cast<double>(running[end - box_.offset.x] - running[begin - box_.offset.x])))) {
          return false;
        }
      }
    }
    return true;
  }

  /// `sum` plus channel `c` of the pixels from `begin` to before `end` on row `y` of the box, each added on its own
  /// in rising x, exactly as that would round.
  double Add(double sum, int c, int64_t y, int64_t begin, int64_t end) const {
    const Running* sums = Row(sums_, y - box_.offset.y, c);
    // A served row's samples are of one sign, so the magnitude of a running sum is that of the samples before it.
    const bool falling = sums[stride_ - 1] < 0;
    const auto magnitude = [&](int64_t index) {
      const auto value = static_cast<int64_t>(sums[index]);
      return falling ? -value : value;
    };
    const auto [unit, per_unit, cap] = UnitOf(y, c);
    const auto between = [&](int64_t from, int64_t to) {
      return static_cast<double>(static_cast<int64_t>(sums[to]) - static_cast<int64_t>(sums[from])) * unit;
    };
    const int64_t last = end - box_.offset.x;
    int short_stretches = 0;
    for (int64_t from = begin - box_.offset.x; from < last;) {
      // The stretch from `from` to before `to` keeps every partial sum below the bound.
      const int64_t room = ExactRoom(sum, cap, per_unit);
      int64_t to = last;
      if (room == 0) {
        to = from;
      } else if (magnitude(last) - magnitude(from) >= room) {
        // The last running sum that lies within room - 1 of that at `from`, which is no further than that at `last`.
        const auto step = static_cast<Running>(room - 1);
        if (falling) {
          to = std::upper_bound(sums + from, sums + last + 1, Running(sums[from] - step), std::greater<>()) - sums - 1;
        } else {
          to = std::upper_bound(sums + from, sums + last + 1, Running(sums[from] + step)) - sums - 1;
        }
      }
      if (to - from < kShortest) {
        // A short stretch, as of a small sum, is added pixel by pixel, and so is the rest of the row after a second,
        // as of a sum that has outgrown the unit.
        const int64_t stop = ++short_stretches < 2 ? std::min(from + kShortest, last) : last;
        for (; from < stop; ++from) sum += between(from, from + 1);
        continue;
      }
      short_stretches = 0;
      sum += between(from, to);
      if (to == last) break;
      sum += between(to, to + 1);
      from = to + 1;
    }
    return sum;
  }

 private:
  static constexpr bool kFloat = std::is_floating_point_v<Sample>;
  static constexpr bool kSigned = std::is_signed_v<Sample>;
  using Running = std::conditional_t<kFloat, int64_t, std::conditional_t<kSigned, int32_t, uint32_t>>;
  using Magnitude = std::conditional_t<kFloat, uint64_t, uint32_t>;
  /// Running sums of 32 bits hold a row of this many samples of 16 bits.
  static constexpr int kWidest = 65536;
  /// The exponent of the unit of a float row that is not served.
  static constexpr int16_t kNotServed = INT16_MIN;

  static double PowerOfTwo(int exponent) { return std::bit_cast<double>(uint64_t(exponent + 1023) << 52); }

  /// The unit of a row's samples, its reciprocal and 2^52 units.
  struct Unit {
    double unit = 1, per_unit = 1, cap = 0x1p52;
  };
  Unit UnitOf(int64_t y, int c) const {
    if constexpr (kFloat) {
      const int exponent = units_[(y - box_.offset.y) * Format::kChannels + c];
      return {PowerOfTwo(exponent), PowerOfTwo(-exponent), PowerOfTwo(52 + exponent)};
    }
    return {};
  }

  /// Fills the running sums of a float row in units of its finest sample's lowest bit, and returns that bit's
  /// exponent, or kNotServed.
  static int16_t FloatRow(const std::vector<Sample>& row, Running* sum, Magnitude& largest) {
    // A float is a significand of up to 24 bits times 2^exponent.
    const auto parts = [](float sample, uint32_t& significand, int& exponent) {
      const uint32_t bits = std::bit_cast<uint32_t>(sample);
      const int biased = static_cast<int>(bits >> 23 & 0xff);
      significand = bits & 0x7fffff;
      exponent = biased == 0 ? -149 : biased - 150;
      if (biased != 0) significand |= 0x800000;
    };
    int finest = INT_MAX;
    bool negative = false, positive = false;
    for (const Sample sample : row) {
      if (!std::isfinite(sample) || std::bit_cast<uint32_t>(sample) == 0x80000000) return kNotServed;
      negative = negative || sample < 0;
      positive = positive || sample > 0;
      uint32_t significand;
      int exponent;
      parts(sample, significand, exponent);
      if (significand != 0) finest = std::min(finest, exponent + std::countr_zero(significand));
    }
    if (negative && positive) return kNotServed;
    if (finest == INT_MAX) finest = 0;
    int64_t total = 0;
    uint64_t total_magnitude = 0;
    for (size_t x = 0; x < row.size(); ++x) {
      uint32_t significand;
      int exponent;
      parts(row[x], significand, exponent);
      // The significand without its trailing zeros, moved from its lowest bit to the row's.
      const int zeros = significand == 0 ? 0 : std::countr_zero(significand);
      const int shift = significand == 0 ? 0 : exponent + zeros - finest;
      if (shift > 38) return kNotServed;
      const auto units = static_cast<int64_t>(uint64_t{significand >> zeros} << shift);
      total_magnitude += static_cast<uint64_t>(units);
      largest = std::max(largest, static_cast<Magnitude>(units));
      if (total_magnitude > uint64_t{1} << 62) return kNotServed;
      sum[x + 1] = total += row[x] < 0 ? -units : units;
    }
    return static_cast<int16_t>(finest);
  }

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
  /// For signed samples, the exponent of the unit of each row, channel by channel, or kNotServed.
  std::vector<int16_t> units_;
  std::vector<Magnitude> largest_;  ///< The largest magnitude of a sample of each row, channel by channel, in units.
  bool served_ = false;
};

/// The running sums of the input that the long footprints of a line read: those of the run, or outside a run the
/// line's own. They cost a pass over the input and 4 or 8 bytes for each of its samples, which only footprints that
/// cover each pixel many times over win back: they are made once the footprints that they would serve have added
/// kPlainPasses times the input's pixels one by one, and until then those add them so.
template <class Format>
class LineRowSums {
 public:
  /// How many times the footprints add the input's pixels one by one before the sums are made.
  static constexpr int64_t kPlainPasses = 32;

  /// `memo` is that of the run, if the line has one.
  LineRowSums(const LineInput& input, RunMemo* memo)
      : input_(input),
        memo_(memo),
        due_(std::min(kPlainPasses * std::max<int64_t>(int64_t{input.box.size.x} * input.box.size.y, 1),
                      int64_t{1} << 50)) {}

  /// The sums, for a footprint that would add `pixels` of them one by one; null before they are due, and where they
  /// cannot be made.
  [[gnu::noinline]] const RowSums<Format>* Get(int64_t pixels) const {
    if (!made_) {
      // Each count is cut to the one at which the sums are due, so that the counts of the lines add up within range.
      pixels = std::min(pixels, due_);
      if ((memo_ ? memo_->CountPlainPixels(pixels, due_) : own_count_ += pixels) < due_) return nullptr;
      const auto make = [&] { return RowSums<Format>(input_.Pixels<Format>(), input_.box); };
      made_ = memo_ ? &memo_->GetTable<RowSums<Format>>(make) : &own_.emplace(make());
    }
    return made_->Usable() ? made_ : nullptr;
  }

 private:
  const LineInput& input_;
  RunMemo* memo_;
  int64_t due_;
  /// Each line has its own, so this is never shared between threads.
  mutable int64_t own_count_ = 0;
  mutable const RowSums<Format>* made_ = nullptr;
  mutable std::optional<RowSums<Format>> own_;
};

}  // namespace kojx::transform
