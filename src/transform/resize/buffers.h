// The buffers of a resize, and what its paths share in addressing them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "jx/transform/resize/fast_resize.h"
#include "jx/transform/resize/filtered_resize.h"
#include "transform/geometry/range.h"

namespace kojx::transform::resize {

using Block = ZarnPanZoom::ResizeParameterBlock;

/// The components of a 4:4:4 pixel, in bytes or in floats. The first three also lie so in a 4:2:2 pair.
enum Component { kCb, kY, kCr, kAlpha, kComponents };
/// In 4:2:2 a column has a chroma byte, and then its luma.
inline constexpr int kBytesPerColumn = 2;
/// The filter passes take this many rows or columns together, which share the look-up of each tap.
inline constexpr int kLinesAtOnce = 4;

inline const uint8_t* SourceRow(const Block& block, int64_t row) {
  return block.m_pSrcBuffer + row * block.m_lSrcRowBytes;
}
inline uint8_t* DestinationRow(const Block& block, int64_t row) {
  return block.m_pDstBuffer + row * block.m_lDstRowBytes;
}

/// Source pixels for each destination pixel.
inline float HorizontalScale(const Block& block) {
  return (block.m_fSrcRight + 1 - block.m_fSrcLeft) / (block.m_fDstRight + 1 - block.m_fDstLeft);
}
inline float VerticalScale(const Block& block) {
  return (block.m_fSrcBottom + 1 - block.m_fSrcTop) / (block.m_fDstBottom + 1 - block.m_fDstTop);
}

inline bool WritesField(const Block& block) { return block.m_eDstFieldMode != koJXResizeFieldModeFrame; }
/// Whether the unfiltered path has to halve the rows of the destination rectangle.
inline bool WritesFieldOfFrame(const Block& block) {
  return block.m_eSrcFieldMode == koJXResizeFieldModeFrame && WritesField(block);
}

inline Range SourceRows(const ProcessParameterBlock& state) { return {state.m_lSrcTop, state.m_lSrcBottom}; }
inline Range FrameRows(const ProcessParameterBlock& state) { return {state.m_lDstTop, state.m_lDstBottom}; }
inline Range Columns(const ProcessParameterBlock& state) { return {state.m_lDstLeft, state.m_lDstRight}; }

/// The rows of a frame that the destination holds.
class Field {
 public:
  explicit Field(const Block& block)
      : shift_(WritesField(block)), parity_(block.m_eDstFieldMode == koJXResizeFieldModeOdd) {}

  int64_t FrameRow(int64_t buffer_row) const { return (buffer_row << shift_) + parity_; }
  /// The rows of the buffer that hold any of `frame_rows`.
  Range BufferRows(const Range& frame_rows) const {
    return {(frame_rows.first - parity_ + shift_) >> shift_, (frame_rows.last - parity_) >> shift_};
  }

 private:
  int shift_;
  int parity_;
};

/// Gives a rectangle of a 4:2:2 destination the background image or colour, as far as it lies in the buffer.
void LayBackground(const Block& block, const Range& rows, const Range& columns);

/// The unfiltered resize into 4:4:4.
void ResizeNearestTo444(const Block& block);

}  // namespace kojx::transform::resize
