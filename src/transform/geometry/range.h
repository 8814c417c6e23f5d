// Runs of pixels along one axis.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

namespace kojx::transform {

/// The pixels `first` to `last`.
struct Range {
  int64_t first = 0;
  int64_t last = -1;

  static constexpr Range Everything() { return {std::numeric_limits<int>::min(), std::numeric_limits<int>::max()}; }

  constexpr bool IsEmpty() const { return last < first; }
  /// Zero or less if the range is empty.
  constexpr int64_t Size() const { return last - first + 1; }
  constexpr bool Contains(int64_t index) const { return index >= first && index <= last; }
  constexpr Range MovedBy(int64_t shift) const { return {first + shift, last + shift}; }
  /// The part that lies in a line of `size` pixels.
  constexpr Range Within(int size) const { return *this & Range{0, size - int64_t{1}}; }
  constexpr Range operator&(const Range& other) const {
    return {std::max(first, other.first), std::min(last, other.last)};
  }
  constexpr bool operator==(const Range&) const = default;
};

}  // namespace kojx::transform
