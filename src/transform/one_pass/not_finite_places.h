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

/// The columns of the samples of a box of the input that are NaN or infinite, in rising x for each row and channel:
/// 4 bytes for each such sample and for each row and channel of the box. A sum of a footprint's pixels that meets one
/// changes only at such samples from then on, which these let it take alone.
template <class Format>
class NotFinitePlaces {
 public:
  NotFinitePlaces() = default;
  /// Two passes over the box. Throws std::bad_alloc where the memory is not to be had.
  NotFinitePlaces(const Source<Format>& source, const koJXBbox2l& box) {
    const auto rows = static_cast<size_t>(box.size.y) * Format::kChannels;
    const auto each = [&](const auto& visit) {
      for (int64_t y = 0; y < box.size.y; ++y) {
        const Window<Format> line = source.From(box.offset.x, box.offset.y + y);
        for (int64_t x = 0; x < box.size.x; ++x) {
          const PixelOf<Format> pixel = line.At(x, 0);
          for (int c = 0; c < Format::kChannels; ++c) {
            if (!std::isfinite(1.0 * pixel[c])) visit(static_cast<size_t>(y) * Format::kChannels + c, x);
          }
        }
      }
    };
    std::vector<uint32_t> counts(rows + 1);
    each([&](size_t index, int64_t) { ++counts[index + 1]; });
    for (size_t i = 0; i < rows; ++i) counts[i + 1] += counts[i];
    columns_.resize(counts[rows]);
    starts_ = counts;
    each([&](size_t index, int64_t x) { columns_[counts[index]++] = static_cast<uint32_t>(x); });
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

  /// The first of the box's rows from `first` to before `end` that holds one, in any channel, or `end` where none
  /// does: the starts of the rows that hold none are those of the rows after them.
  int64_t NextRow(int64_t first, int64_t end) const {
    if (!AnyIn(first, end)) return end;
    const auto begin = starts_.begin() + first * Format::kChannels;
    const auto after = std::upper_bound(begin, starts_.begin() + end * Format::kChannels + 1, *begin);
    return (after - starts_.begin() - 1) / Format::kChannels;
  }

 private:
  /// The columns, row after row and channel after channel, and where those of each row and channel start, followed
  /// by the end of the last.
  std::vector<uint32_t> columns_;
  std::vector<uint32_t> starts_;
};

}  // namespace kojx::transform
