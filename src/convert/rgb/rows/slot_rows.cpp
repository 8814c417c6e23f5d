#include "convert/rgb/rows/slot_rows.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <type_traits>

#include "convert/rgb/rows/pixel_codec.h"
#include "jx/base/memory.h"
#include "jx/pixel/format_traits.h"

namespace kojx::convert {
namespace {

// A slot is coded like a full-range packed colour.
using LittleEndian = SpecFormatRGB_10LE;
using BigEndian = SpecFormatRGB_10BE;
constexpr int kSlots = LittleEndian::Word::kSlots;

/// Calls `visit(word, begin, end, x)` for each word of a run. Its slots [begin, end) are in the run, and slot 0 is, or
/// would be, sample `x` of it.
template <class Byte, class Visit>
void ForEachWord(SlotRow<Byte> slots, int count, Visit visit) {
  constexpr int64_t kWord = sizeof(uint32_t);
  Byte* word = slots.words + slots.column / kSlots * kWord;
  for (int x = -(slots.column % kSlots); x < count; x += kSlots, word += kWord) {
    const int begin = std::max(-x, 0), end = std::min(count - x, kSlots);
    const int64_t owned = slots.line_bytes - (word - slots.words);
    if (owned < kWord) {
      // The line ends inside this word: the bytes beyond it are another line's, or no one's.
      std::array<std::remove_const_t<Byte>, kWord> whole{};
      std::copy_n(word, std::max<int64_t>(owned, 0), whole.data());
      visit(whole.data(), begin, end, x);
      if constexpr (!std::is_const_v<Byte>) std::copy_n(whole.data(), std::max<int64_t>(owned, 0), word);
    } else if (x >= 0 && count - x >= kSlots) {
      // With constant bounds for whole words, the compiler unrolls the visitor's loop.
      visit(word, 0, kSlots, x);
    } else {
      visit(word, begin, end, x);
    }
  }
}

template <class Format>
void Decode(SourceSlots slots, float* values, ptrdiff_t stride, int count) {
  ForEachWord(slots, count, [=](const uint8_t* word, int begin, int end, int x) {
    const auto codes = Format::Word::Load(word);
    for (int slot = begin; slot < end; ++slot) {
      const float value = DecodeSample<Format, Format::kAlpha>(codes[slot]);
      StoreUnaligned(values + (x + slot) * stride, value);
    }
  });
}

template <class Format, Rounding kRounding>
void Encode(const float* values, ptrdiff_t stride, DestinationSlots slots, int count) {
  ForEachWord(slots, count, [=](uint8_t* word, int begin, int end, int x) {
    auto codes = Format::Word::Load(word);
    for (int slot = begin; slot < end; ++slot) {
      const auto value = LoadUnaligned<float>(values + (x + slot) * stride);
      codes[slot] = EncodeSample<Format, Format::kAlpha, kRounding>(value);
    }
    Format::Word::Store(word, codes);
  });
}

template <Rounding kRounding>
constexpr auto EncoderFor(bool big_endian) {
  return big_endian ? Encode<BigEndian, kRounding> : Encode<LittleEndian, kRounding>;
}

}  // namespace

void DecodeSlots(SourceSlots slots, float* values, int stride, int count) {
  const auto decode = slots.big_endian ? Decode<BigEndian> : Decode<LittleEndian>;
  decode(slots, values, stride, count);
}

void EncodeSlots(const float* values, int stride, DestinationSlots slots, int count, Rounding rounding) {
  const auto encode = rounding == Rounding::kTiesToEven ? EncoderFor<Rounding::kTiesToEven>(slots.big_endian)
                                                        : EncoderFor<Rounding::kHalfAway>(slots.big_endian);
  encode(values, stride, slots, count);
}

void ClearRestOfWord(DestinationSlots end) {
  constexpr float kZeros[kSlots] = {};
  if (const int used = end.column % kSlots) EncodeSlots(kZeros, 1, end, kSlots - used, Rounding::kHalfAway);
}

}  // namespace kojx::convert
