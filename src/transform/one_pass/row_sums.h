// Long runs of pixels of weight 1 added to a pixel sum at once, with the bytes of adding them one by one.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <type_traits>
#include <vector>

#include "jx/base/geometry.h"
#include "transform/one_pass/binade_sums.h"
#include "transform/one_pass/box_sums.h"
#include "transform/one_pass/line_kernel.h"
#include "transform/one_pass/run_memo.h"
#include "transform/one_pass/source.h"

namespace kojx::transform {

/// The exponent of the lowest bit that is set in `value`, which is finite and not 0.
inline int LowestBit(double value) {
  const auto bits = std::bit_cast<uint64_t>(value);
  const int biased = static_cast<int>(bits >> 52 & 0x7ff);
  uint64_t significand = bits & ((uint64_t{1} << 52) - 1);
  if (biased != 0) significand |= uint64_t{1} << 52;
  return (biased == 0 ? -1074 : biased - 1075) + std::countr_zero(significand);
}

/// How far the multiples of a unit 2^`unit` added one by one to `sum` may take it, up and down, while every partial
/// sum stays exact: a sum that is a multiple of 2^e, with e no coarser than the unit, keeps to multiples of 2^e, each
/// of which is a double while its magnitude stays below 2^(e + 53); e is the finer of the unit and the lowest bit of
/// the sum, so that a sum that once rounded at a power of two keeps the room that this bought it, wherever samples of
/// either sign take it afterwards. `up` and `down` are in units; a sum that is not finite, or is too
/// near the bound, has none. Neither passes 2^53 units, even where the sum's own sign leaves it room for nearly 2^54
/// between the bounds: what a stretch adds is taken in one double, which holds no more units than that exactly.
struct ExactRoom {
  ExactRoom(double sum, int unit) {
    if (!std::isfinite(sum)) return;
    exponent = sum == 0 ? unit : std::min(unit, LowestBit(sum));
    const double bound = PowerOfTwo(exponent + 53), per_unit = PowerOfTwo(-unit);
    // Each difference rounds by half a step of a number below 2^(exponent + 54) at most, so by two units.
    const double rise = (bound - sum) * per_unit, fall = (bound + sum) * per_unit;
    if (!(rise > 4 && fall > 4)) return;
    constexpr int64_t kWholeInADouble = int64_t{1} << 53;
    up = std::min(static_cast<int64_t>(rise) - 3, kWholeInADouble);
    down = std::min(static_cast<int64_t>(fall) - 3, kWholeInADouble);
  }
  bool Any() const { return up > 0 || down > 0; }

  int64_t up = 0, down = 0;
  /// e, which only grows as samples are added; INT_MAX for a sum that is not finite.
  int exponent = INT_MAX;
};

/// `sum` with 1 added to it `count` times, one by one, as that would round.
inline double AddOnes(double sum, int64_t count) {
  while (count > 0) {
    const int64_t exact = std::min(count, ExactRoom(sum, 0).up);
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
/// of two: 1 for whole-number samples, and for floats the lowest bit of the row's finest sample. ExactRoom says how
/// far from the sum the partial sums may go; the running sums find the longest stretch that keeps within it, and the
/// addition that would leave it is made on its own, rounded as before, which makes the sum coarser and the room
/// wider. That happens a few dozen times over a whole footprint at most, whatever the signs of the samples: the
/// running sums of a row of one sign rise or fall, and those of a row of both signs are bounded block by block, so
/// that the stretch is found by whole blocks. A zero of either sign adds nothing to a sum that is not -0, and a -0
/// sum takes the samples one by one until it is not. The unit of a float row is that of the samples whose lowest bits
/// lie within 2^38 of each other, as many as can be; a few others (one in 32 at most), such as a lone 10^-20 among
/// values of 0 to 1, count as 0 in the running sums, end the stretches that reach them and are added on their own, as
/// they round, unless they are too small to change any sum of the stretch. A float row whose samples are not all
/// finite, or that has more of those, and the rest of a float row whose sum has outgrown the unit, are added by the
/// roundings of each binade that the sum meets (BinadeSums), which serve every float row.
///
/// Measured on a 2860 x 59 float frame scaled by pan and zoom to 5721 x 30, interlaced, whose footprints hold its
/// height, at levels 100, 3,000 and 10,000: of noise of 0 to 1 times 2^0 to 2^-40, 0.13, 0.1 and 0.12 s, where adding
/// pixel by pixel on every line took 6.5 and 17.7 s at the last two; of random bits, 0.13, 0.04 and 0.04 s; of random
/// bits below 2 in magnitude, which the binades serve, 0.13, 0.29 and 0.49 s; and of noise of either sign times 2^0 to
/// 2^-40, 0.03, 0.04 and 0.05 s, by the sums over boxes.
template <class Format>
class RowSums {
 public:
  using Sample = typename Format::Type;
  /// The fewest pixels for which a stretch is worth the look-up.
  static constexpr int64_t kShortest = 16;

  /// The running sums over the pixels of `box`. Left empty, and so of no use, where the memory is not to be had or
  /// the box of whole-number samples is wider than 32-bit running sums hold.
  RowSums(const Source<Format>& source, const koJXBbox2l& box)
      : source_(source),
        box_(box),
        stride_(int64_t{box.size.x} + 1),
        blocks_per_row_((stride_ + kBlock - 1) / kBlock),
        starts_per_row_(kNarrow ? (stride_ + kNarrowStretch - 1) / kNarrowStretch : 0) {
    if (box.IsEmpty() || (!kFloat && box.size.x > kWidest)) return;
    const size_t rows = static_cast<size_t>(box.size.y) * Format::kChannels;
    std::vector<Sample> row;
    std::vector<Running> narrow_row;
    bool all_finite = true;
    try {
      row.resize(static_cast<size_t>(box.size.x));
      if constexpr (kNarrow) narrow_row.resize(static_cast<size_t>(stride_));
      sums_.resize(static_cast<size_t>(stride_) * rows);
      starts_.resize(static_cast<size_t>(starts_per_row_) * rows);
      blocks_.resize(static_cast<size_t>(blocks_per_row_) * rows);
      ends_.resize(rows);
      directions_.resize(rows);
      if constexpr (kFloat) {
        units_.resize(rows);
        lone_starts_.resize(rows + 1);
        // FloatRow keeps no more than this apart, so that it allocates nothing outside this try.
        lone_.reserve(rows * static_cast<size_t>(box.size.x / kLonePerSample));
      }
    } catch (const std::bad_alloc&) {
      sums_ = {};
      starts_ = {};
      blocks_ = {};
      ends_ = {};
      directions_ = {};
      units_ = {};
      lone_starts_ = {};
      return;
    }
    for (int64_t y = 0; y < box.size.y; ++y) {
      for (int c = 0; c < Format::kChannels; ++c) {
        for (int64_t x = 0; x < box.size.x; ++x) row[x] = source.At(box.offset.x + x, box.offset.y + y)[c];
        if constexpr (kFloat) {
          all_finite = all_finite && std::all_of(row.begin(), row.end(), [](Sample x) { return std::isfinite(x); });
        }
        const size_t index = static_cast<size_t>(y) * Format::kChannels + c;
        Running* sum = nullptr;
        if constexpr (kNarrow) {
          sum = narrow_row.data();
        } else {
          sum = sums_.data() + index * stride_;
        }
        sum[0] = 0;
        if constexpr (kFloat) {
          units_[index] = FloatRow(row, sum, lone_);
          lone_starts_[index + 1] = static_cast<uint32_t>(lone_.size());
          if (units_[index] == kNotServed) continue;
        } else {
          Running total = 0;
          for (int64_t x = 0; x < box.size.x; ++x) sum[x + 1] = total += row[x];
        }
        bool rises = true, falls = true;
        for (int64_t x = 0; x < box.size.x; ++x) {
          rises = rises && sum[x + 1] >= sum[x];
          falls = falls && sum[x + 1] <= sum[x];
        }
        directions_[index] = rises ? 1 : falls ? -1 : 0;
        Extent* blocks = blocks_.data() + index * blocks_per_row_;
        for (int64_t i = 0; i < stride_; ++i) {
          Extent& block = blocks[i / kBlock];
          if (i % kBlock == 0) block = {sum[i], sum[i]};
          block.low = std::min(block.low, sum[i]);
          block.high = std::max(block.high, sum[i]);
        }
        ends_[index] = blocks[0];
        for (int64_t b = 1; b < blocks_per_row_; ++b) {
          ends_[index].low = std::min(ends_[index].low, blocks[b].low);
          ends_[index].high = std::max(ends_[index].high, blocks[b].high);
        }
        if constexpr (kNarrow) {
          Running* starts = starts_.data() + index * starts_per_row_;
          Kept* kept = sums_.data() + index * stride_;
          for (int64_t i = 0; i < stride_; ++i) {
            if (i % kNarrowStretch == 0) starts[i / kNarrowStretch] = sum[i];
            kept[i] = static_cast<Kept>(sum[i] - starts[i / kNarrowStretch]);
          }
        }
      }
    }
    if constexpr (kFloat) binades_ = BinadeSums<Format>::Make(source, box);
    for (int64_t y = 0; y < box.size.y && !serves_; ++y) serves_ = UnitsServe(box.offset.y + y);
    // Where every sample is finite, no addition meets two NaNs, and adding the pixels of a box one by one gives the
    // same bits whichever loop adds them: a box whose rows these sums do not serve may then take its mean from the
    // sums over boxes, or else add its pixels by the loop of the rows that they do not serve.
    serves_ = serves_ || (all_finite && boxes_);
  }

  /// Whether any row is served, or the sums over boxes may serve.
  bool Usable() const { return serves_ || binades_; }

  /// The sums of the same pixels over every box (box_sums.h), made the first time that they are asked for, or null
  /// where they cannot be.
  const BoxSums<Format>* Boxes() const { return boxes_ ? boxes_->Get(source_, box_) : nullptr; }
  /// What adds the float rows that the units do not serve, which knows where their samples that are not finite lie;
  /// null where it could not be made, and for other formats.
  const BinadeSums<Format>* Binades() const { return binades_.get(); }
  /// The box of the input that the sums cover.
  const koJXBbox2l& Box() const { return box_; }
  /// Whether any row is served where it adds `count` pixels, rather than by a loop over them, or the sums over boxes
  /// may serve.
  bool Serves(int64_t count) const { return serves_ || (binades_ && count >= BinadeSums<Format>::kWorthwhile); }

  /// Whether Add serves every channel of row `y`.
  bool ServesRow(int64_t y) const { return binades_ || UnitsServe(y); }

  /// Whether the running sums in units serve every channel of row `y`, at any length, while their sum has room.
  bool UnitsServe(int64_t y) const {
    if constexpr (kFloat) {
      const int64_t index = (y - box_.offset.y) * Format::kChannels;
      for (int c = 0; c < Format::kChannels; ++c) {
        if (units_[index + c] == kNotServed) return false;
      }
    }
    return true;
  }

  /// Whether Add serves every channel of the pixels from `begin` to before `end` on row `y` from `sums`, channel by
  /// channel, without reaching the sum at which the unit leaves no room: it takes one channel after another, so where
  /// it would add pixel by pixel it is slower than a loop over the pixels.
  template <class Sums>
  bool ServesRow(int64_t y, const Sums& sums, int64_t begin, int64_t end) const {
    if (!ServesRow(y)) return false;
    for (int c = 0; c < Format::kChannels; ++c) {
      // The binades serve a float row whose units do not, but where they would add pixel by pixel a loop is faster.
      const bool binades = kFloat && binades_ && binades_->WorthIt(c, y - box_.offset.y, end - begin);
      const int unit = UnitOf(y, c);
      if (kFloat && unit == kNotServed) {
        if (binades) continue;
        return false;
      }
      const RowOfSums running = RowOf(y - box_.offset.y, c);
      const double below_cap = (PowerOfTwo(unit + 53) - std::abs(sums[c])) * PowerOfTwo(-unit);
      if (!(below_cap > std::abs(static_cast<double>(running[end - box_.offset.x] - running[begin - box_.offset.x]))) &&
          !binades) {
        return false;
      }
    }
    return true;
  }

  /// `sum` plus channel `c` of the pixels from `begin` to before `end` on row `y` of the box, each added on its own
  /// in rising x, exactly as that would round.
  double Add(double sum, int c, int64_t y, int64_t begin, int64_t end) const {
    const int64_t row = y - box_.offset.y;
    const int64_t last = end - box_.offset.x;
    int64_t from = begin - box_.offset.x;
    // Only -0 keeps a sum of -0 at -0, which the running sums do not tell from +0.
    for (; from < last && sum == 0 && std::signbit(sum); ++from) sum += SampleAt(row, c, from);
    if constexpr (kFloat) {
      const size_t index = static_cast<size_t>(row) * Format::kChannels + c;
      if (units_[index] == kNotServed) return binades_->Add(sum, c, row, from, last);
      if (lone_starts_[index] != lone_starts_[index + 1]) [[unlikely]] {
        return AddApart(sum, c, row, from, last);
      }
    }
    return AddStretches<false>(sum, c, row, from, last);
  }

 private:
  static constexpr bool kFloat = std::is_floating_point_v<Sample>;
  using Running = std::conditional_t<kFloat, int64_t, std::conditional_t<std::is_signed_v<Sample>, int32_t, uint32_t>>;
  /// Running sums of 32 bits hold a row of this many samples of 16 bits.
  static constexpr int kWidest = 65536;
  /// 8-bit samples keep each running sum in 16 bits, as what it adds to the one at the start of its stretch of
  /// kNarrowStretch, which no such stretch outgrows; the others keep the sum itself.
  static constexpr bool kNarrow = sizeof(Sample) == 1;
  static constexpr int64_t kNarrowStretch = 256;
  using Kept = std::conditional_t<kNarrow, uint16_t, Running>;
  /// The running sums that one bound of the lowest and the highest covers.
  static constexpr int64_t kBlock = 64;
  /// The exponent of the unit of a float row that is not served.
  static constexpr int16_t kNotServed = INT16_MIN;
  /// A float row is served where no more than one in this many of its samples are added on their own.
  static constexpr int64_t kLonePerSample = 32;

  /// A sample of a float row that the running sums count as 0: its index in the row, and the exponent of its highest
  /// bit.
  struct Lone {
    uint32_t x;
    int exponent;
  };

  /// The lowest and the highest of some running sums.
  struct Extent {
    Running low, high;
  };

  /// The running sums of one row of one channel.
  struct RowOfSums {
    int64_t operator[](int64_t i) const {
      if constexpr (kNarrow) return int64_t{starts[i / kNarrowStretch]} + kept[i];
      return kept[i];
    }

    const Kept* kept;
    const Running* starts;
  };
  RowOfSums RowOf(int64_t row, int c) const {
    const size_t index = static_cast<size_t>(row) * Format::kChannels + c;
    return {sums_.data() + index * stride_, starts_.data() + index * starts_per_row_};
  }

  /// The exponent of the unit of a row's samples.
  int UnitOf(int64_t y, int c) const {
    if constexpr (kFloat) return units_[(y - box_.offset.y) * Format::kChannels + c];
    return 0;
  }

  /// The first index after `from` and up to `last` of row `row`'s running sums of channel `c` that lies outside
  /// `room` of that at `from`, or else last + 1.
  int64_t FirstOutside(int64_t row, int c, int64_t from, int64_t last, const ExactRoom& room) const {
    const size_t index = static_cast<size_t>(row) * Format::kChannels + c;
    const RowOfSums sums = RowOf(row, c);
    const int64_t low = sums[from] - room.down, high = sums[from] + room.up;
    const Extent ends = ends_[index];
    const auto within = [&](const Extent& extent) { return extent.low >= low && extent.high <= high; };
    if (within(ends)) return last + 1;
    // The running sums of a row of one sign rise or fall, and of the sums that leave the room the first is found by
    // halves; those of a row of both signs block by block.
    if (const int direction = directions_[index]) {
      int64_t first = from + 1, after = last + 1;
      while (first < after) {
        const int64_t middle = first + (after - first) / 2;
        const bool inside = direction > 0 ? sums[middle] <= high : sums[middle] >= low;
        (inside ? first : after) = inside ? middle + 1 : middle;
      }
      return first;
    }
    const Extent* blocks = blocks_.data() + index * blocks_per_row_;
    for (int64_t i = from + 1; i <= last; ++i) {
      if (i % kBlock == 0 && i + kBlock - 1 <= last && within(blocks[i / kBlock])) {
        i += kBlock - 1;
        continue;
      }
      if (sums[i] < low || sums[i] > high) return i;
    }
    return last + 1;
  }

  /// Sample `x` of channel `c` of the box's row `row`.
  double SampleAt(int64_t row, int c, int64_t x) const {
    return 1.0 * source_.At(box_.offset.x + x, box_.offset.y + row)[c];
  }

  /// Add from `from` on, from a sum that is not -0. `kApart` says whether the row has samples that the running sums
  /// count as 0; a row without them takes each sample that is added on its own from the running sums.
  template <bool kApart>
  double AddStretches(double sum, int c, int64_t row, int64_t from, int64_t last) const {
    const RowOfSums sums = RowOf(row, c);
    const int unit_exponent = UnitOf(box_.offset.y + row, c);
    const double unit = PowerOfTwo(unit_exponent);
    const auto between = [&](int64_t from, int64_t to) { return static_cast<double>(sums[to] - sums[from]) * unit; };
    const auto sample = [&](int64_t x) { return kApart ? SampleAt(row, c, x) : between(x, x + 1); };
    // The samples that the running sums count as 0, from the first at or after `from` on.
    const Lone* lone = nullptr;
    const Lone* lone_end = nullptr;
    int direction = 0;
    if constexpr (kApart) {
      const size_t index = static_cast<size_t>(row) * Format::kChannels + c;
      lone_end = lone_.data() + lone_starts_[index + 1];
      lone = std::lower_bound(lone_.data() + lone_starts_[index], lone_end, from,
                              [](const Lone& sample, int64_t x) { return sample.x < x; });
      direction = directions_[index];
    }
    int short_stretches = 0, short_exponent = INT_MIN;
    while (from < last) {
      int64_t limit = last;
      if constexpr (kApart) {
        // A lone sample of less than a quarter of the step between the doubles at each partial sum of the stretch
        // changes none of them: it is below half the step on either side, which below a power of two is half the
        // step above. Where the partial sums move away from 0 from a sum of at least 2^e, whose steps are at least
        // 2^(e - 52), that is a sample below 2^(e - 54). The stretch ends at the first lone sample that is not.
        const int negligible = sum != 0 && (sum > 0 ? direction > 0 : direction < 0) ? std::ilogb(sum) - 54 : INT_MIN;
        while (lone != lone_end && lone->x < last && (lone->x < from || lone->exponent < negligible)) ++lone;
        if (lone != lone_end && lone->x < last) limit = lone->x;
      }
      // The stretch from `from` to before `to` keeps every partial sum within the room, and holds no lone sample
      // that counts; one that ends at such a sample takes it next on its own, however short it is.
      const ExactRoom room(sum, unit_exponent);
      const int64_t outside = room.Any() ? FirstOutside(row, c, from, limit, room) : from + 1;
      const int64_t to = outside - 1;
      if (to - from < kShortest && !(kApart && outside == limit + 1 && limit < last)) {
        // A short stretch, as of a small sum, is added pixel by pixel, and so is the rest of the row after a second
        // in the same room, as of a sum that has outgrown the unit: by the binades in float.
        short_stretches = room.exponent == short_exponent ? short_stretches + 1 : 1;
        short_exponent = room.exponent;
        if constexpr (kFloat) {
          if (short_stretches >= 2 && binades_ && last - from >= BinadeSums<Format>::kWorthwhile) {
            return binades_->Add(sum, c, row, from, last);
          }
        }
        const int64_t stop = short_stretches < 2 ? std::min(from + kShortest, last) : last;
        for (; from < stop; ++from) sum += sample(from);
        continue;
      }
      short_stretches = 0;
      sum += between(from, to);
      if (to == last) break;
      sum += sample(to);
      from = to + 1;
    }
    return sum;
  }
  /// AddStretches over a row with samples that the running sums count as 0, out of the way of the others.
  [[gnu::noinline]] double AddApart(double sum, int c, int64_t row, int64_t from, int64_t last) const {
    return AddStretches<true>(sum, c, row, from, last);
  }

  /// Fills the running sums of a float row in units of the lowest bit of the finest of the samples whose lowest bits
  /// lie within 2^38 of each other, as many as can be, and returns that bit's exponent, or kNotServed; appends the
  /// others, which count as 0, to `lone`.
  static int16_t FloatRow(const std::vector<Sample>& row, Running* sum, std::vector<Lone>& lone) {
    // A float is a significand of up to 24 bits times 2^exponent.
    const auto parts = [](float sample, uint32_t& significand, int& exponent) {
      const uint32_t bits = std::bit_cast<uint32_t>(sample);
      const int biased = static_cast<int>(bits >> 23 & 0xff);
      significand = bits & 0x7fffff;
      exponent = biased == 0 ? -149 : biased - 150;
      if (biased != 0) significand |= 0x800000;
    };
    // How many samples have their lowest bit at each exponent, from 2^-149 up.
    constexpr int kLowest = -149, kExponents = 128 - kLowest, kSpan = 38;
    std::array<int64_t, kExponents> lowest_bits{};
    int finest = INT_MAX, coarsest = INT_MIN;
    int64_t nonzero = 0;
    for (const Sample sample : row) {
      if (!std::isfinite(sample)) return kNotServed;
      uint32_t significand;
      int exponent;
      parts(sample, significand, exponent);
      if (significand == 0) continue;
      const int bit = exponent + std::countr_zero(significand);
      ++lowest_bits[bit - kLowest];
      ++nonzero;
      finest = std::min(finest, bit);
      coarsest = std::max(coarsest, bit);
    }
    if (finest == INT_MAX) finest = coarsest = 0;
    // The samples whose lowest bits lie from 2^low to 2^(low + kSpan) are kept in units, and the others, no more than
    // one in kLonePerSample, on their own: of such spans, the coarsest, which gives the widest room.
    int low = finest;
    if (coarsest - finest > kSpan) {
      const int64_t most_alone = static_cast<int64_t>(row.size()) / kLonePerSample;
      // The samples of lowest bits below 2^low and above 2^(low + kSpan).
      int64_t finer = nonzero, coarser = 0;
      for (low = coarsest;; --low) {
        finer -= lowest_bits[low - kLowest];
        if (low + kSpan < coarsest) coarser += lowest_bits[low + kSpan + 1 - kLowest];
        if (finer + coarser <= most_alone) break;
        if (low == finest) return kNotServed;
      }
      while (lowest_bits[low - kLowest] == 0) ++low;
    }
    const size_t first_lone = lone.size();
    int64_t total = 0;
    uint64_t total_magnitude = 0;
    for (size_t x = 0; x < row.size(); ++x) {
      uint32_t significand;
      int exponent;
      parts(row[x], significand, exponent);
      // The significand without its trailing zeros, moved from its lowest bit to the unit.
      const int zeros = significand == 0 ? 0 : std::countr_zero(significand);
      const int shift = significand == 0 ? 0 : exponent + zeros - low;
      if (shift < 0 || shift > kSpan) {
        lone.push_back({static_cast<uint32_t>(x), std::ilogb(row[x])});
        sum[x + 1] = total;
        continue;
      }
      const auto units = static_cast<int64_t>(uint64_t{significand >> zeros} << shift);
      total_magnitude += static_cast<uint64_t>(units);
      if (total_magnitude > uint64_t{1} << 62) {
        lone.resize(first_lone);
        return kNotServed;
      }
      sum[x + 1] = total += row[x] < 0 ? -units : units;
    }
    return static_cast<int16_t>(low);
  }

  /// Read for a sum of -0, and for the samples that the running sums count as 0.
  Source<Format> source_;
  koJXBbox2l box_;
  int64_t stride_;
  int64_t blocks_per_row_;
  int64_t starts_per_row_;
  std::vector<Kept> sums_;
  /// For 8-bit samples, the running sum at the start of each stretch of kNarrowStretch of each row, channel by channel.
  std::vector<Running> starts_;
  /// The bounds of each block of kBlock running sums of each row, channel by channel.
  std::vector<Extent> blocks_;
  std::vector<Extent> ends_;  ///< Those of all the running sums of each row, channel by channel.
  /// Whether the running sums of each row, channel by channel, rise (1), fall (-1) or do neither (0).
  std::vector<int8_t> directions_;
  /// For float samples, the exponent of the unit of each row, channel by channel, or kNotServed.
  std::vector<int16_t> units_;
  /// For float samples, the indices in the row of the samples that the running sums count as 0, row after row and
  /// channel after channel, and where those of each row and channel start, followed by the end of the last.
  std::vector<Lone> lone_;
  std::vector<uint32_t> lone_starts_;
  /// For float samples, what serves the rows that the units do not; null where its memory could not be had.
  std::unique_ptr<BinadeSums<Format>> binades_;
  /// The sums over boxes, once made.
  typename LaterBoxSums<Format>::Owner boxes_{LaterBoxSums<Format>::Make()};
  /// Whether UnitsServe any row, or every sample is finite, so that the sums over boxes may serve where nothing else
  /// does.
  bool serves_ = false;
};

/// The running sums of the input that the long footprints of a line read: those of the run, or outside a run the
/// line's own. They cost a pass over the input and 2 to 8 bytes for each of its samples, and in float up to 16 more for
/// the binades that the sums meet, which only footprints that cover each pixel many times over win back: they are made
/// once the footprints that they would serve have added kPlainPasses times the input's pixels one by one, and until
/// then those add them so.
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

  /// The sums over boxes (box_sums.h) of a run whose footprints are too narrow for the running sums, which those never
  /// make, for its lines' footprints that would add `pixels` of the input one by one, counted apart: null before they
  /// are due, where they cannot be made, and outside a run.
  [[gnu::noinline]] const BoxSums<Format>* NarrowBoxes(int64_t pixels) const {
    if (!memo_ || memo_->CountNarrowPixels(std::min(pixels, due_), due_) < due_) return nullptr;
    LaterBoxSums<Format>* later = memo_->GetBoxSums<LaterBoxSums<Format>>();
    return later ? later->Get(input_.Pixels<Format>(), input_.box) : nullptr;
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
