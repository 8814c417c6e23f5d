// Where the samples of a float input that are not finite lie, row by row and channel by channel.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "jx/base/geometry.h"
#include "transform/one_pass/source.h"

namespace kojx::transform {

/// The columns of the samples of a box of the input that are NaN or infinite, in rising x for each row and channel,
/// their rows, in rising y for each column and channel, and for each channel how many of each kind the rows before
/// each row hold: 8 bytes for each such sample, 16 for each row and channel of the box and 4 for each column and
/// channel. A sum of a footprint's pixels that meets one changes only at such samples from then on, which these let it
/// take alone, and once it is infinite only at those that are not an infinity of its sign at a weight above 0.
///
/// Measured with pan and zoom: a 1500 x 22500 float frame of noise with 675 such samples scaled to 3000 x 450 at level
/// 40 takes about 3.5 s, as without them, where adding the pixels of each footprint that holds one took 9.6 s; a 1500
/// x 6000 mono one with one sample in 450 +infinity scaled to 3000 x 100 about 1 s, where it took 5 to 6.5 s; and a
/// 300 x 4500 mono one with one sample in 10 NaN scaled to 600 x 90 about what the frame without them takes, 0.1 s,
/// where it took 0.9 to 1.1 s.
template <class Format>
class NotFinitePlaces {
 public:
  /// Which such samples a search for rows takes: every one, or all but the infinities of one sign.
  enum class Kinds { kAny, kAllButPlusInfinity, kAllButMinusInfinity };
  static constexpr int kKinds = 3;

  NotFinitePlaces() = default;
  /// The memory that the places of `count` such samples of `box` take.
  static int64_t Bytes(uint64_t count, const koJXBbox2l& box) {
    return static_cast<int64_t>(count) * 8 + (16 * int64_t{box.size.y} + 4 * int64_t{box.size.x}) * Format::kChannels;
  }
  /// Two passes over the box. Throws std::bad_alloc where the memory is not to be had.
  NotFinitePlaces(const Source<Format>& source, const koJXBbox2l& box) {
    const auto rows = static_cast<size_t>(box.size.y) * Format::kChannels;
    const auto each = [&](const auto& visit) {
      for (int64_t y = 0; y < box.size.y; ++y) {
        const Window<Format> line = source.From(box.offset.x, box.offset.y + y);
        for (int64_t x = 0; x < box.size.x; ++x) {
          const PixelOf<Format> pixel = line.At(x, 0);
          for (int c = 0; c < Format::kChannels; ++c) {
            const double sample = 1.0 * pixel[c];
            if (!std::isfinite(sample)) visit(y, c, x, sample);
          }
        }
      }
    };
    rows_ = box.size.y;
    width_ = box.size.x;
    const auto columns = static_cast<size_t>(width_) * Format::kChannels;
    std::vector<uint32_t> counts(rows + 1), column_counts(columns + 1);
    kind_counts_.resize(static_cast<size_t>(Format::kChannels * kKinds) * (rows_ + 1));
    each([&](int64_t y, int c, int64_t x, double sample) {
      ++counts[static_cast<size_t>(y) * Format::kChannels + c + 1];
      ++column_counts[ColumnIndex(c, x) + 1];
      for (const Kinds kinds : {Kinds::kAny, Kinds::kAllButPlusInfinity, Kinds::kAllButMinusInfinity}) {
        if (IsOf(kinds, sample)) ++KindCounts(c, kinds)[y + 1];
      }
    });
    for (size_t i = 0; i < rows; ++i) counts[i + 1] += counts[i];
    for (size_t i = 0; i < columns; ++i) column_counts[i + 1] += column_counts[i];
    for (size_t start = 0; start < kind_counts_.size(); start += static_cast<size_t>(rows_ + 1)) {
      for (int64_t y = 0; y < rows_; ++y) kind_counts_[start + y + 1] += kind_counts_[start + y];
    }
    columns_.resize(counts[rows]);
    column_rows_.resize(counts[rows]);
    starts_ = counts;
    column_starts_ = column_counts;
    each([&](int64_t y, int c, int64_t x, double) {
      columns_[counts[static_cast<size_t>(y) * Format::kChannels + c]++] = static_cast<uint32_t>(x);
      column_rows_[column_counts[ColumnIndex(c, x)]++] = static_cast<uint32_t>(y);
    });
  }

  /// Whether channel `c` of the box's row `row` holds such a sample.
  bool Holds(int c, int64_t row) const {
    const size_t index = static_cast<size_t>(row) * Format::kChannels + c;
    return starts_[index] != starts_[index + 1];
  }

  /// The columns of those of channel `c` of the box's row `row` from `from` on, both counted from the box's edge, up
  /// to `end`, which the caller reads up to the end of the row's columns.
  const uint32_t* From(int c, int64_t row, int64_t from, const uint32_t*& end) const {
    const size_t index = static_cast<size_t>(row) * Format::kChannels + c;
    end = columns_.data() + starts_[index + 1];
    return std::lower_bound(columns_.data() + starts_[index], end, from);
  }

  /// Calls `visit(x)` for each of channel `c` of the box's row `row`, from `from` to before `last`, both counted from
  /// the box's edge, in rising x.
  template <class Visit>
  void ForEach(int c, int64_t row, int64_t from, int64_t last, Visit&& visit) const {
    if (!Holds(c, row)) return;
    const uint32_t* end;
    for (const uint32_t* next = From(c, row, from, end); next != end && *next < last; ++next) visit(int64_t{*next});
  }

  /// Whether the box's rows from `first` to before `end` hold any, in any channel.
  bool AnyIn(int64_t first, int64_t end) const {
    return starts_[static_cast<size_t>(first) * Format::kChannels] !=
           starts_[static_cast<size_t>(end) * Format::kChannels];
  }

  /// The first of the box's rows from `first` to before `end` whose channel `c` holds such a sample of `kinds`, or
  /// `end` where none does: the counts before the rows that hold none are those before the rows after them. It is
  /// sought in steps that double from `first`, since it is mostly near.
  int64_t NextRowOf(int c, Kinds kinds, int64_t first, int64_t end) const {
    const uint32_t* counts = KindCounts(c, kinds);
    const uint32_t before = counts[first];
    if (before == counts[end]) return end;
    int64_t low = first, high = first + 1;
    for (int64_t step = 2; counts[high] == before; step *= 2) {
      low = high;
      high = std::min(first + step, end);
    }
    return std::upper_bound(counts + low, counts + high + 1, before) - counts - 1;
  }

  /// The first of the box's rows from `first` to before `end` whose channel `c` holds such a sample in the box's
  /// column `x`, or `end` where none does.
  int64_t NextRowIn(int c, int64_t x, int64_t first, int64_t end) const {
    const size_t index = ColumnIndex(c, x);
    const uint32_t* const last = column_rows_.data() + column_starts_[index + 1];
    const uint32_t* const next = std::lower_bound(column_rows_.data() + column_starts_[index], last, first);
    return next != last && *next < end ? int64_t{*next} : end;
  }

 private:
  size_t ColumnIndex(int c, int64_t x) const { return static_cast<size_t>(c) * width_ + x; }
  /// Whether a sample that is not finite is of `kinds`.
  static bool IsOf(Kinds kinds, double sample) {
    return kinds == Kinds::kAny || std::isnan(sample) ||
           (kinds == Kinds::kAllButPlusInfinity ? sample < 0 : sample > 0);
  }
  /// How many samples of `kinds` channel `c` of the rows before each row holds, and of all of them.
  uint32_t* KindCounts(int c, Kinds kinds) {
    return kind_counts_.data() + static_cast<size_t>(c * kKinds + static_cast<int>(kinds)) * (rows_ + 1);
  }
  const uint32_t* KindCounts(int c, Kinds kinds) const {
    return kind_counts_.data() + static_cast<size_t>(c * kKinds + static_cast<int>(kinds)) * (rows_ + 1);
  }

  /// The columns, row after row and channel after channel, and where those of each row and channel start, followed
  /// by the end of the last.
  std::vector<uint32_t> columns_;
  std::vector<uint32_t> starts_;
  /// The rows, column after column of each channel in turn, and where those of each column start, followed by the end
  /// of the last.
  std::vector<uint32_t> column_rows_;
  std::vector<uint32_t> column_starts_;
  /// KindCounts, channel after channel and kinds after kinds.
  std::vector<uint32_t> kind_counts_;
  int64_t rows_ = 0, width_ = 0;
};

}  // namespace kojx::transform
