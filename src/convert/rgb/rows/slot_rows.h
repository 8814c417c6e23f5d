// Rows of full-range 10-bit samples, three to a word: the alpha planes of packed RGB, and 10-bit mono. Sample x is slot
// x % 3 of word x / 3, so a run of samples can begin and end inside a word.
#pragma once

#include <cstdint>
#include <limits>

#include "jx/pixel/code_rounding.h"

namespace kojx::convert {

/// A place in such a row. False when there is no row.
template <class Byte>
struct SlotRow {
  Byte* words = nullptr;
  int column = 0;  ///< Samples from the first slot of `words`.
  bool big_endian = false;
  /// The bytes from `words` that the line owns. A last word that they cut short is read and written byte by byte,
  /// as far as they go.
  int64_t line_bytes = std::numeric_limits<int64_t>::max();

  explicit operator bool() const { return words != nullptr; }
  SlotRow From(int x) const { return {words, column + x, big_endian, line_bytes}; }
};

using SourceSlots = SlotRow<const uint8_t>;
using DestinationSlots = SlotRow<uint8_t>;

/// Reads `count` samples as normalised floats, which lie `stride` floats apart.
void DecodeSlots(SourceSlots slots, float* values, int stride, int count);

/// The reverse. The other slots of the first and last words keep their samples.
void EncodeSlots(const float* values, int stride, DestinationSlots slots, int count, Rounding rounding);

/// Sets the slots from `end` to the end of its word to 0, unless `end` begins a word.
void ClearRestOfWord(DestinationSlots end);

}  // namespace kojx::convert
