// Float rows added to a double sample by sample, with the bytes of doing so, in blocks of the roundings they make.
#pragma once

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "jx/base/geometry.h"
#include "transform/one_pass/not_finite_places.h"
#include "transform/one_pass/source.h"

namespace kojx::transform {

/// `sum + value`, where a NaN sum keeps its own NaN though `value` is one too, as the loops that add a footprint's
/// pixels one by one keep it: which of two NaNs an addition gives follows the order of its operands, which the
/// compiler may choose where the sum is not carried from one addition to the next.
inline double AddKeepingNaN(double sum, double value) { return std::isnan(sum) ? sum : sum + value; }

/// 2^`exponent`, as std::ldexp(1.0, exponent) gives it, but made from its bits where it is a normal double: the sums
/// ask for powers of two on every stretch, where a call into the maths library cost more than the stretch's look-up.
inline double PowerOfTwo(int exponent) {
  if (exponent < -1022 || exponent > 1023) [[unlikely]] {
    return std::ldexp(1.0, exponent);
  }
  return std::bit_cast<double>(static_cast<uint64_t>(exponent + 1023) << 52);
}

/// Adds the float samples of a row one by one to a double, as a footprint's sum does, for rows that running sums in
/// one unit cannot serve: steps far apart throughout, samples that are not finite, or a sum that has outgrown the
/// finest step. A double between 2^e and 2^(e + 1) is a multiple of its step 2^(e - 52), so while the exact result of
/// each addition of a stretch stays in that binade, the addition moves the sum by the sample rounded to the nearest
/// whole number of steps, a tie going to the even multiple; after a tie the sum is even, so that of a stretch only the
/// parity on entry tells apart the two ways its first tie can go. For each binade that a sum meets on a row, the row
/// is rounded once into what each block of kBlock samples adds from an even sum, how far its partial sums reach either
/// way, and which way its first tie moves an odd one, and blocks of four times as many again and again are made of
/// those, a little wider in reach; a sum then takes the largest blocks while their reach keeps it one step inside the
/// binade, and the samples of the block that leaves it one by one, as it does those of a block that holds a sample
/// that is not finite or far above the step. A sum that is not finite, or at least 2^182, which every finite float is
/// below a quarter of its step, changes only at the samples that are not finite, which are added on their own; a NaN
/// sum keeps its NaN (AddKeepingNaN).
///
/// The blocks of a binade are made the first time a sum meets it on a row, by any thread, and kept to the end of the
/// run: 16 bytes for each block (Kept), under 1.5 bytes a sample, and a table of 3 kB for each row and channel that a
/// sum meets, which on a row of 64 samples is 50 bytes a sample. Both come out of one budget of 16 bytes a sample in
/// all (and enough for one table and 64 binades on the least of boxes). Past that, and where their memory cannot be
/// had, the sums are added one sample at a time, to the same bits.
template <class Format>
class BinadeSums {
 public:
  using Sample = typename Format::Type;
  static constexpr int64_t kBlock = 16;
  /// Each size of block is this power of two times the one below.
  static constexpr int kLevelShift = 2;
  /// The fewest samples for which they are worth it, rather than a loop over the pixels: a row that holds a sample
  /// that is not finite soon has a sum that no finite sample changes.
  static constexpr int64_t kWorthwhile = 4 * kBlock;

  /// Where the samples of the box that are not finite lie.
  const NotFinitePlaces<Format>& NotFinite() const { return not_finite_; }

  /// Whether they are worth it for `count` samples of channel `c` of the box's row `row`, rather than a loop over the
  /// pixels, which adds their channels side by side.
  bool WorthIt(int c, int64_t row, int64_t count) const {
    return count >= kWorthwhile * (not_finite_.Holds(c, row) ? 1 : Format::kChannels);
  }

  /// Null where the memory is not to be had.
  static std::unique_ptr<BinadeSums> Make(const Source<Format>& source, const koJXBbox2l& box) {
    std::unique_ptr<BinadeSums> sums(new (std::nothrow) BinadeSums(source, box));
    if (sums && !sums->Ready()) sums.reset();
    return sums;
  }

  ~BinadeSums() {
    for (size_t i = 0; i < rows_; ++i) {
      std::atomic<const Kept*>* binades = slots_[i].load(std::memory_order_relaxed);
      if (!binades) continue;
      for (int e = 0; e < kBinades; ++e) delete[] binades[e].load(std::memory_order_relaxed);
      delete[] binades;
    }
  }
  BinadeSums(const BinadeSums&) = delete;
  BinadeSums& operator=(const BinadeSums&) = delete;

  /// `sum` plus channel `c` of the samples from `from` to before `last` of the box's row `row`, both counted from the
  /// box's edge, each added on its own in rising x. `sum` is not -0.
  [[gnu::noinline]] double Add(double sum, int c, int64_t row, int64_t from, int64_t last) const {
    const size_t index = static_cast<size_t>(row) * Format::kChannels + c;
    const Line line = LineOf(row, c);
    while (from < last) {
      if (!(std::abs(sum) < kDwarfs)) return AddNotFinite(sum, row, c, from, last);
      const int64_t block_end = std::min(last, (from / kBlock + 1) * kBlock);
      const Kept* blocks = nullptr;
      int exponent = 0;
      if (from % kBlock == 0 && from + kBlock <= last && std::abs(sum) >= kSmallest) {
        exponent = static_cast<int>(std::bit_cast<uint64_t>(sum) >> 52 & 0x7ff) - 1023;
        blocks = Binade(index, row, c, exponent);
      }
      if (!blocks) {
        for (; from < block_end; ++from) sum = AddKeepingNaN(sum, line[from]);
        continue;
      }
      const double step = PowerOfTwo(exponent - 52);
      auto steps = static_cast<int64_t>(sum * PowerOfTwo(52 - exponent));
      // Every partial sum of a block taken lies one step inside the binade, so that the exact sum of each of its
      // additions lies in it: a rounded sum is within half a step of the exact one.
      const int64_t low = steps > 0 ? kLeast + 1 : -kMost + 2, high = steps > 0 ? kMost - 2 : -kLeast - 1;
      const auto take = [&](const Kept& stretch) {
        if (stretch.broken() || steps + stretch.low() - 1 < low || steps + stretch.high() + 1 > high) return false;
        steps += stretch.total() + ((steps & 1) != 0 ? stretch.odd() : 0);
        return true;
      };
      while (from + kBlock <= last) {
        // The largest block that starts here and ends by the last sample, then smaller ones.
        int level = std::min(std::countr_zero(static_cast<uint64_t>(from / kBlock) | (uint64_t{1} << 62)) / kLevelShift,
                             levels_ - 1);
        while (level > 0 && from + (kBlock << (kLevelShift * level)) > last) --level;
        for (; level >= 0; --level) {
          const int shift = kLevelShift * level;
          if (take(blocks[level_starts_[level] + (from / kBlock >> shift)])) break;
        }
        if (level < 0) break;
        from += kBlock << (kLevelShift * level);
      }
      sum = static_cast<double>(steps) * step;
      // The block that leaves the binade, or the rest of the row.
      for (const int64_t stop = std::min(last, from + kBlock); from < stop; ++from) {
        sum = AddKeepingNaN(sum, line[from]);
      }
    }
    return sum;
  }

 private:
  /// What a stretch of samples adds to a sum of an even number of steps of a binade, each rounded as it is added.
  struct Stretch {
    int64_t total = 0;
    int64_t low = 0, high = 0;  ///< The least and the greatest of its partial sums, 0 among them.
    int8_t odd = 0;             ///< What its first tie adds to the total for a sum of an odd number of steps.
    bool broken = false;        ///< It holds a sample that is not finite, or that may leave the binade on its own.
  };

  /// A Stretch as the blocks keep it, in 16 bytes: its total, no more than kFar from 0, with its first tie and whether
  /// it is broken in the three bits below, and its reach in floats rounded outwards, which only makes a sum pass over
  /// a block that it could have taken, for smaller ones, to the same bits.
  class Kept {
   public:
    Kept() = default;
    explicit Kept(const Stretch& stretch)
        : packed_(stretch.broken ? 1 : stretch.total * 8 + (stretch.odd + 1) * 2),
          low_(Outwards(stretch.low, -INFINITY)),
          high_(Outwards(stretch.high, INFINITY)) {}

    int64_t total() const { return packed_ >> 3; }
    int odd() const { return static_cast<int>(packed_ >> 1 & 3) - 1; }
    bool broken() const { return (packed_ & 1) != 0; }
    int64_t low() const { return static_cast<int64_t>(low_); }
    int64_t high() const { return static_cast<int64_t>(high_); }

   private:
    /// `value` as a float, moved towards `away` where it rounded the other way.
    static float Outwards(int64_t value, float away) {
      const auto rounded = static_cast<float>(value);
      const auto back = static_cast<int64_t>(rounded);
      return (away < 0 ? back > value : back < value) ? std::nextafter(rounded, away) : rounded;
    }

    int64_t packed_ = 2;
    float low_ = 0, high_ = 0;
  };
  static_assert(sizeof(Kept) == 16);

  /// Binades, by the exponent of their lower end, from 2^kLowest; a sum below it, or at or above kDwarfs, has none.
  static constexpr int kLowest = -220;
  static constexpr int kBinades = 182 - kLowest;
  static constexpr double kSmallest = 0x1p-220;
  static constexpr double kDwarfs = 0x1p182;
  static constexpr int64_t kLeast = int64_t{1} << 52, kMost = int64_t{1} << 53;
  /// A stretch that reaches this far from its start leaves every binade.
  static constexpr int64_t kFar = int64_t{1} << 55;

  BinadeSums(const Source<Format>& source, const koJXBbox2l& box)
      : source_(source),
        box_(box),
        rows_(static_cast<size_t>(box.size.y) * Format::kChannels),
        level_starts_(LevelStarts(box.size.x)),
        levels_(static_cast<int>(level_starts_.size()) - 1),
        bytes_left_(std::max<int64_t>(16 * int64_t{box.size.x} * box.size.y * Format::kChannels,
                                      kTableBytes + 64 * BinadeBytes())) {
    try {
      slots_ = std::make_unique<std::atomic<std::atomic<const Kept*>*>[]>(rows_);
      not_finite_ = NotFinitePlaces<Format>(source, box);
    } catch (const std::bad_alloc&) {
      slots_.reset();
    }
  }
  bool Ready() const { return slots_ != nullptr; }

  /// The samples of one channel of a row of the box, from its edge.
  struct Line {
    double operator[](int64_t x) const {
      Sample sample;
      std::memcpy(&sample, first + x * static_cast<ptrdiff_t>(sizeof(PixelOf<Format>)), sizeof(Sample));
      return 1.0 * sample;
    }

    const uint8_t* first;
  };
  Line LineOf(int64_t row, int c) const {
    return {source_.From(box_.offset.x, box_.offset.y + row).Address(0, 0) + c * sizeof(Sample)};
  }
  /// Sample `x` of channel `c` of the box's row `row`.
  double SampleAt(int64_t row, int c, int64_t x) const { return LineOf(row, c)[x]; }

  /// From a sum that no finite sample changes, and that a NaN keeps.
  double AddNotFinite(double sum, int64_t row, int c, int64_t from, int64_t last) const {
    const uint32_t* end;
    const uint32_t* next = not_finite_.From(c, row, from, end);
    for (; next != end && *next < last && !std::isnan(sum); ++next) sum += SampleAt(row, c, *next);
    return sum;
  }

  /// The blocks of row and channel `index` in the binade from 2^`exponent`, size by size, or null.
  const Kept* Binade(size_t index, int64_t row, int c, int exponent) const {
    std::atomic<const Kept*>* binades = slots_[index].load(std::memory_order_acquire);
    if (!binades) {
      if (!Reserve(kTableBytes)) return nullptr;
      auto* made = new (std::nothrow) std::atomic<const Kept*>[kBinades];
      if (!made) return nullptr;
      for (int e = 0; e < kBinades; ++e) made[e].store(nullptr, std::memory_order_relaxed);
      if (slots_[index].compare_exchange_strong(binades, made, std::memory_order_acq_rel)) {
        binades = made;
      } else {
        delete[] made;
        bytes_left_.fetch_add(kTableBytes, std::memory_order_relaxed);
      }
    }
    std::atomic<const Kept*>& slot = binades[exponent - kLowest];
    const Kept* blocks = slot.load(std::memory_order_acquire);
    if (blocks) return blocks;
    if (!Reserve(BinadeBytes())) return nullptr;
    Kept* made = new (std::nothrow) Kept[static_cast<size_t>(level_starts_.back())];
    if (!made) return nullptr;
    const double per_step = PowerOfTwo(52 - exponent);
    const int64_t width = box_.size.x;
    for (int64_t b = 0; b < level_starts_[1]; ++b) {
      made[b] = Kept(Round(row, c, b * kBlock, std::min(width, (b + 1) * kBlock), per_step));
    }
    for (int level = 1; level < levels_; ++level) {
      const int64_t below = level_starts_[level - 1], count = level_starts_[level] - below;
      for (int64_t b = 0; b < level_starts_[level + 1] - level_starts_[level]; ++b) {
        const int64_t first = b << kLevelShift;
        made[level_starts_[level] + b] =
            Kept(Join(made + below + first, std::min<int64_t>(count - first, int64_t{1} << kLevelShift)));
      }
    }
    if (slot.compare_exchange_strong(blocks, made, std::memory_order_acq_rel)) return made;
    delete[] made;
    bytes_left_.fetch_add(BinadeBytes(), std::memory_order_relaxed);
    return blocks;
  }

  /// The memory of a row and channel's table of binades, and of the blocks of one binade.
  static constexpr int64_t kTableBytes = kBinades * int64_t{sizeof(std::atomic<const Kept*>)};
  int64_t BinadeBytes() const { return static_cast<int64_t>(sizeof(Kept)) * level_starts_.back(); }
  /// Takes `bytes` from the budget, if it holds them. Which sums a budget that runs out leaves to be added one sample
  /// at a time changes no bit of them.
  bool Reserve(int64_t bytes) const {
    // A budget that has run out is asked again for every block of a sum that meets a binade without blocks: a look
    // first spares those the two writes that all threads share.
    if (bytes_left_.load(std::memory_order_relaxed) < bytes) return false;
    if (bytes_left_.fetch_sub(bytes, std::memory_order_relaxed) >= bytes) return true;
    bytes_left_.fetch_add(bytes, std::memory_order_relaxed);
    return false;
  }

  /// Where the blocks of each size start among those of a binade, from kBlock samples up to the largest that a row
  /// holds, followed by their count.
  static std::vector<int64_t> LevelStarts(int64_t width) {
    std::vector<int64_t> starts = {0};
    for (int64_t size = kBlock;; size <<= kLevelShift) {
      starts.push_back(starts.back() + (width + size - 1) / size);
      if (size > width / (int64_t{1} << kLevelShift)) return starts;
    }
  }

  /// A stretch of `count` stretches one after another. Its reach is one step wider for each part that a sum of an odd
  /// number of steps enters, whose partial sums may then lie a step apart from those of an even one after its tie.
  static Stretch Join(const Kept* parts, int64_t count) {
    Stretch joined;
    bool tied = false;
    for (int64_t i = 0; i < count && !joined.broken; ++i) {
      const Kept& part = parts[i];
      const bool odd = (joined.total & 1) != 0;
      const int part_odd = part.odd();
      joined.broken = part.broken();
      joined.low = std::min(joined.low, joined.total + part.low() - (odd && part_odd != 0));
      joined.high = std::max(joined.high, joined.total + part.high() + (odd && part_odd != 0));
      // From an odd sum, a sum that is even here is odd, and takes the tie the other way.
      if (part_odd != 0 && !std::exchange(tied, true)) joined.odd = static_cast<int8_t>(odd ? -part_odd : part_odd);
      joined.total += part.total() + (odd ? part_odd : 0);
      if (std::abs(joined.total) > kFar) joined.broken = true;
    }
    return joined;
  }

  /// What the samples from `from` to before `to` add to a sum of an even number of steps of `1 / per_step`.
  Stretch Round(int64_t row, int c, int64_t from, int64_t to, double per_step) const {
    Stretch stretch;
    bool tied = false;
    for (int64_t x = from; x < to; ++x) {
      // Exact: a float times a power of two that keeps it between 2^-300 and 2^400.
      const double steps = SampleAt(row, c, x) * per_step;
      if (!(std::abs(steps) < 0x1p53)) {
        stretch.broken = true;
        return stretch;
      }
      const double whole = std::floor(steps), part = steps - whole;
      const auto below = static_cast<int64_t>(whole);
      int64_t added = part < 0.5 ? below : below + 1;
      if (part == 0.5) {
        // To the even sum; the first tie goes the other way from an odd one.
        const bool even_below = ((stretch.total + below) & 1) == 0;
        added = even_below ? below : below + 1;
        if (!std::exchange(tied, true)) stretch.odd = even_below ? 1 : -1;
      }
      stretch.total += added;
      if (std::abs(stretch.total) > kFar) {
        stretch.broken = true;
        return stretch;
      }
      stretch.low = std::min(stretch.low, stretch.total);
      stretch.high = std::max(stretch.high, stretch.total);
    }
    return stretch;
  }

  Source<Format> source_;
  koJXBbox2l box_;
  size_t rows_;  ///< Rows of the box times channels.
  std::vector<int64_t> level_starts_;
  int levels_;
  /// For each row and channel, its binades, each null until a sum meets it there.
  std::unique_ptr<std::atomic<std::atomic<const Kept*>*>[]> slots_;
  /// What is left of the budget for the tables and the blocks.
  mutable std::atomic<int64_t> bytes_left_;
  NotFinitePlaces<Format> not_finite_;
};

}  // namespace kojx::transform
