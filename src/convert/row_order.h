// The order of a converter's rows where its output lies over its input.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "jx/image/image_interfaces.h"
#include "jx/image/image_view.h"
#include "jx/processor/row_runner.h"

namespace kojx::convert {

/// Whether each row of the run reads and writes only the line of memory that it converts in place, which no other row's
/// line meets: the output lies on the lines of its input, each output row on the input line that it converts, as in a
/// conversion in place. A row then sees nothing that another writes, whatever their order.
inline bool KeepsToItsLines(const RowImages& images) {
  const koJXImageHelper* in = images.in;
  const koJXImageHelper* out = images.out;
  if (!in || !out || images.in_b || images.mask || !in->m_pImage || !out->m_pImage) return false;
  if (in->HasAlphaPlane() || out->HasAlphaPlane() || in->m_bSplitField || out->m_bSplitField) return false;
  const int jump = in->m_LineJump;
  if (jump == 0 || in->m_LineJump2 != jump || out->m_LineJump != jump || out->m_LineJump2 != jump) return false;
  const unsigned line = std::max(in->m_pImage->GetVideoLineSize(), out->m_pImage->GetVideoLineSize());
  if (line > unsigned(std::abs(int64_t{jump}))) return false;
  // The lines follow each other by the same jump on both sides, so the first and the last rows tell of all.
  koJXImageHelper read = *in, written = *out;
  read.m_OffsetX = written.m_OffsetX = 0;
  read.m_ChannelIndex = written.m_ChannelIndex = 0;
  const koJXBbox2l& region = images.region;
  for (const int64_t y : {int64_t{region.offset.y}, region.EndY() - 1}) {
    if (read.GetPixelPtr(0, int(y)) != written.GetPixelPtr(0, int(y))) return false;
  }
  return true;
}

/// A converter's rows go in parallel, in any order. Where its output lies over its input's memory, a row can read what
/// another has written, so that the bytes would follow the threads: there the rows run on the calling thread, in the
/// order that a run on one thread takes, whose bytes they then are at any concurrency. A run that keeps each row to its
/// own line goes on in parallel.
inline RowOptions OneThreadOverInput(RowOptions options, const RowImages& images) {
  if (!options.parallel || !ReadsWhatItWrites(images) || KeepsToItsLines(images)) return options;
  options.parallel = false;
  // In a parallel run the default order is any order, in a serial one ascending.
  if (options.order == Order::kDefault) options.order = Order::kAny;
  return options;
}

}  // namespace kojx::convert
