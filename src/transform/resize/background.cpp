// The background of a 4:2:2 destination.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "jx/base/rounding.h"
#include "transform/resize/buffers.h"

using namespace kojx;
using namespace kojx::transform::resize;
using kojx::transform::Range;

namespace {

using Pair = std::array<uint8_t, 2 * kBytesPerColumn>;

// Truncates towards zero before adding the offset, so the order matters: -0.5 with an offset of
// 128 gives 128, whereas truncating the sum 127.5 would give 127.
uint8_t LowByte(double value, int offset = 0) { return Wrap<uint8_t>(TruncSaturate<int>(value) + offset); }

// Both columns of the pair get the same luma. Pure red (255, 0, 0) has luma 76, Cb -43 + 128 = 85
// and Cr 127 + 128 = 255, which makes the bytes 85, 76, 255, 76.
Pair PairFromRgb(double red, double green, double blue) {
  constexpr int kNeutralChroma = 128;
  const uint8_t luma = LowByte(0.2989 * red + 0.5866 * green + 0.1145 * blue);
  return {LowByte(-0.1687 * red - 0.3312 * green + 0.5 * blue, kNeutralChroma), luma,
          LowByte(0.5 * red - 0.4183 * green - 0.0816 * blue, kNeutralChroma), luma};
}

Pair RgbFromPair(const Pair& pair) {
  const double red = pair[kY] + 1.402 * pair[kCr];
  const double blue = pair[kY] + 1.772 * pair[kCb];
  return {LowByte(red), LowByte((pair[kY] - 0.299 * red - 0.114 * blue) / 0.587), LowByte(blue), pair[3]};
}

Pair BackgroundPair(const Block& block) {
  // The cast compiles only while the colour union has exactly the four bytes of a pair.
  const auto bytes = std::bit_cast<Pair>(block.m_oBackgroundColor);
  switch (block.m_eBackgroundColorType) {
    case koJXResizeColorRGB:
      return PairFromRgb(bytes[0], bytes[1], bytes[2]);
    case koJXResizeColorPair:
      return bytes;
    default:
      return RgbFromPair(bytes);
  }
}

/// Calls `write(row, first byte, end byte)` for the rows of a rectangle, as far as it lies in the destination.
template <class Write>
void ForEachSpan(const Block& block, Range rows, Range columns, const Write& write) {
  rows = rows.Within(block.m_lDstHeight);
  columns = columns.Within(block.m_lDstWidth);
  // Without this, an empty range of columns could give an end before the first byte, and Copy
  // would pass a negative length to memmove. Empty rows need no check, as the loop does not run.
  if (columns.Size() <= 0) return;
  for (int64_t row = rows.first; row <= rows.last; ++row) {
    write(row, columns.first * kBytesPerColumn, (columns.last + 1) * kBytesPerColumn);
  }
}

// The background is read with the destination's row size and offsets, so it must be laid out like
// the destination.
void Copy(const Block& block, const Range& rows, const Range& columns) {
  ForEachSpan(block, rows, columns, [&](int64_t row, int64_t first, int64_t end) {
    // The destination may be its own background.
    std::memmove(DestinationRow(block, row) + first, block.m_pBackground + row * block.m_lDstRowBytes + first,
                 end - first);
  });
}

void Fill(const Block& block, const Range& rows, const Range& columns, const Pair& pair) {
  ForEachSpan(block, rows, columns, [&](int64_t row, int64_t first, int64_t end) {
    Pair pattern = pair;
    // A span that starts at an odd column starts in the middle of a pair. Column 3 is byte 6, and
    // 6 % 4 = 2 turns the pattern to Cr, Y, Cb, Y, so chroma stays aligned with the start of the
    // row.
    std::rotate(pattern.begin(), pattern.begin() + first % pattern.size(), pattern.end());
    uint8_t* out = DestinationRow(block, row) + first;
    int64_t left = end - first;
    for (; left >= std::ssize(pattern); left -= pattern.size()) out = std::ranges::copy(pattern, out).out;
    // An odd number of columns leaves two bytes, half a pattern.
    std::copy_n(pattern.begin(), left, out);
  });
}

/// A row of the frame in a field, with the fraction that it had.
float FieldPosition(float frame_position) {
  // Row 7.25 of the frame becomes 3 + 0.25 = 3.25 in the field.
  const int row = TruncSaturate<int>(frame_position);
  return static_cast<float>(row / 2) + (frame_position - static_cast<float>(row));
}

}  // namespace

void kojx::transform::resize::LayBackground(const Block& block, const Range& rows, const Range& columns) {
  if (block.m_eBackgroundMode == koJXResizeBackgroundImage) {
    Copy(block, rows, columns);
  } else {
    Fill(block, rows, columns, BackgroundPair(block));
  }
}

void CopyExposedBGToDestination(Block* block) {
  // Only a frame source with a field destination needs halving; otherwise the rectangle is taken
  // as counting rows of the buffer already.
  const bool halves = WritesFieldOfFrame(*block);
  const float top = halves ? FieldPosition(block->m_fDstTop) : block->m_fDstTop;
  const float bottom = halves ? FieldPosition(block->m_fDstBottom) : block->m_fDstBottom;
  const Range rows = {TruncSaturate<int>(top), TruncSaturate<int>(bottom)};
  const Range columns = {TruncSaturate<int>(block->m_fDstLeft), TruncSaturate<int>(block->m_fDstRight)};
  const int width = block->m_lDstWidth;
  const int height = block->m_lDstHeight;

  // Edges are pixel centres, so a picture that fills the buffer runs from 0.5 to the size less
  // 0.5, and only an edge further in exposes background. The bands above and below take the full
  // width, those at the sides only the picture's rows. Ends given as `width` or `height` are
  // trimmed in ForEachSpan.
  if (top > 0.5f) LayBackground(*block, {0, rows.first}, {0, width});
  if (block->m_fDstLeft > 0.5f) LayBackground(*block, rows, {0, columns.first});
  if (block->m_fDstRight < static_cast<float>(width) - 0.5f) LayBackground(*block, rows, {columns.last, width});
  if (bottom < static_cast<float>(height) - 0.5f) LayBackground(*block, {rows.last, height}, {0, width});
}

// Uses the background image whatever the block's background mode is, so m_pBackground must be set.
// The rectangle's bottom row and right column are included.
void CopyBGToDestination422(Block* block, ZarnPanZoom::IntRect& rect) {
  Copy(*block, {rect.m_lTop, rect.m_lBottom}, {rect.m_lLeft, rect.m_lRight});
}

// The colour's bytes are written as a finished pair; the block's colour type is not consulted.
void SetRectToColor422(Block* block, ZarnPanZoom::IntRect& rect, ZarnPanZoom::ColorUnion color) {
  Fill(*block, {rect.m_lTop, rect.m_lBottom}, {rect.m_lLeft, rect.m_lRight}, std::bit_cast<Pair>(color));
}
