// V210 holds three 10-bit codes in each little-endian word, the first in the lowest bits. In the video plane they run
// Cb Y Cr Y, so six pixels fill a group of four words. Kernels never see the words, only rows of unpacked codes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "jx/base/rounding.h"
#include "jx/format/format_info.h"

namespace kojx::convert {

inline constexpr int kV210GroupWidth = 6;

/// Whether `column` of a V210 image has no word of its own to start at.
constexpr bool IsInsideV210Group(const FormatInfo& format, int column) {
  return format.kind == ChannelKind::kV210 && column % kV210GroupWidth != 0;
}

/// What becomes of the bits that follow a row in its last word.
enum class WordTail {
  kKeep,   ///< They belong to other pixels.
  kClear,  ///< The image ends there.
};

constexpr WordTail TailAfter(int end_column, int image_width) {
  return end_column < image_width ? WordTail::kKeep : WordTail::kClear;
}

/// Reads no byte beyond the one that holds the last code.
void UnpackV210(const uint8_t* words, uint16_t* codes, ptrdiff_t count);

/// The video plane of `width` pixels. Codes are limited to 1023.
void PackV210Pixels(const uint16_t* codes, uint8_t* words, int width, WordTail tail);

/// The same for an alpha plane. Its line may end within a word, so no byte beyond the last code is touched.
void PackV210Alpha(const uint16_t* codes, uint8_t* words, int width, WordTail tail);

/// The code of a normalised alpha.
constexpr uint16_t V210Alpha(float alpha) { return TruncSaturate<uint16_t>(alpha * 1023 + 0.5f); }

}  // namespace kojx::convert
