// The unfiltered resize.
#include <algorithm>
#include <cstring>

#include "jx/base/rounding.h"
#include "transform/resize/buffers.h"

using namespace kojx;
using namespace kojx::transform::resize;
using kojx::transform::Range;

namespace {

/// Walks along a source row. Each step is a whole number of pixels, and one more whenever the fractions exceed 1.
class ColumnStepper {
 public:
  // Only the whole part of `start` counts, as the carry begins at 0. A start of 0.5 and a step of
  // 2.5 give columns 0, 2, 4, 7: after the second step the carry is exactly 1, which does not yet
  // add a pixel.
  ColumnStepper(float start, float step)
      : column_(oxelRndDown(start)), whole_(TruncSaturate<int>(step)), fraction_(step - static_cast<float>(whole_)) {}

  int64_t Next() {
    const int64_t column = column_;
    column_ += whole_;
    carry_ += fraction_;
    if (carry_ > 1) {
      ++column_;
      carry_ -= 1;
    }
    return column;
  }

 private:
  int64_t column_;
  int whole_;
  float fraction_;
  float carry_ = 0;
};

/// Calls `write(source pixel, destination row, column)` for every pixel of the destination rectangle.
template <class Write>
void ResizeNearest(const Block& block, const Write& write) {
  if (block.m_lSrcWidth <= 0 || block.m_lSrcHeight <= 0) return;
  const float left = std::max(0.5f, block.m_fSrcLeft);
  const float top = std::max(0.5f, block.m_fSrcTop);
  // Coordinates name pixel centres, both ends included, hence the 1: from 0.5 to 639.5 the width
  // is 640.
  const float width = 1 - left + std::min(static_cast<float>(block.m_lSrcWidth) - 0.5f, block.m_fSrcRight);
  const float height = 1 - top + std::min(static_cast<float>(block.m_lSrcHeight) - 0.5f, block.m_fSrcBottom);

  ColumnStepper row_start(left, width / (1 + block.m_fDstRight - block.m_fDstLeft));
  const Range all_columns = {oxelRndDown(block.m_fDstLeft), oxelRndDown(block.m_fDstRight)};
  const Range columns = all_columns.Within(block.m_lDstWidth);
  if (columns.Size() <= 0) return;
  // Steps over the columns cut off at the left, so that clipping does not shift what the visible
  // ones show.
  for (int64_t x = all_columns.first; x < columns.first; ++x) row_start.Next();

  Range rows = {oxelRndDown(block.m_fDstTop), oxelRndDown(block.m_fDstBottom)};
  float row_step = height / (1 + block.m_fDstBottom - block.m_fDstTop);
  if (WritesFieldOfFrame(block)) {
    // Buffer rows are half as dense as frame rows: a frame from 0.5 to 479.5 gives rows 0 to 239,
    // and a source height of 480 then a step of 2.
    rows = {TruncSaturate<int>(0.5f * block.m_fDstTop), TruncSaturate<int>(0.5f * block.m_fDstBottom)};
    row_step = height / static_cast<float>(rows.Size());
  }

  // An enlargement steps beyond the source's last centre, and so can leave the buffer.
  const int64_t last_source_column = block.m_lSrcWidth - 1;
  float source_y = top;
  // Begins at the unclipped first row, since source_y has to advance through rows above the buffer
  // too; `continue` still runs the increments.
  for (int64_t y = rows.first; y <= rows.Within(block.m_lDstHeight).last; ++y, source_y += row_step) {
    if (y < 0) continue;
    const uint8_t* in = SourceRow(block, Clamp(oxelRndDown(source_y), 0, block.m_lSrcHeight - 1));
    uint8_t* out = DestinationRow(block, y);
    // Each row needs a fresh copy, already advanced to the first visible column.
    ColumnStepper stepper = row_start;
    for (int64_t x = columns.first; x <= columns.last; ++x) {
      write(in + Clamp(stepper.Next(), 0, last_source_column) * kComponents, out, x);
    }
  }
}

}  // namespace

void FastResize444YCbCrTo422YCbCr8NearestNeighbor(Block* block) {
  ResizeNearest(*block, [](const uint8_t* pixel, uint8_t* row, int64_t x) {
    // Each pixel keeps its own luma but just one chroma sample, Cb in even columns and Cr in odd
    // ones. Parity follows the destination column, and neighbours are not averaged.
    row[x * kBytesPerColumn] = pixel[x % 2 == 0 ? kCb : kCr];
    row[x * kBytesPerColumn + kY] = pixel[kY];
  });
}

void kojx::transform::resize::ResizeNearestTo444(const Block& block) {
  ResizeNearest(block, [](const uint8_t* pixel, uint8_t* row, int64_t x) {
    std::memmove(row + x * kComponents, pixel, kComponents);
  });
}
