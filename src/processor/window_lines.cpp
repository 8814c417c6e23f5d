#include "processor/window_lines.h"

#include <algorithm>
#include <new>

#include "jx/base/error_codes.h"
#include "jx/base/rounding.h"
#include "jx/image/image_tools.h"
#include "jx/processor/fill.h"

namespace kojx::processor {

std::vector<ColumnRun> PlanColumnRuns(koJXEdgeMode mode, const koJXBbox2l& box, int input_width) {
  std::vector<ColumnRun> runs;
  for (int x = 0; x < box.size.x; ++x) {
    const int source = FoldIndex(mode, int64_t{box.offset.x} + x, input_width);
    if (source == kBeyondEdge) continue;
    if (!runs.empty() && runs.back().source + runs.back().count == source) {
      ++runs.back().count;
    } else {
      runs.push_back({x, source, 1});
    }
  }
  return runs;
}

int WindowLines::Prepare(IHMWUnknown* input, koJXEdgeMode mode, const koJXColor& color, const koJXBbox2l& box,
                         int64_t first, int64_t count, int unread) {
  const koJXImageHelper view(input);
  // A mode that is none of the edge modes folds no line or column beyond the edge, and gives them no colour either: a
  // window whose lines read reach past the input is refused then, as the bordered copy refuses it.
  const koJXBbox2l read = {box.offset.x, Saturate<int>(int64_t{box.offset.y} + unread), box.size.x,
                           Saturate<int>(int64_t{box.size.y} - 2 * int64_t{unread})};
  if (!IsValid(mode) && !view.Bounds().Contains(read)) return oxelErrInvalidEdgeMode;
  color_ = {};
  color_line_.Reset();
  first_ = first;
  if (mode == koJXEdgeModeColor) {
    color_line_ = MakeImage(std::max(view.m_Width, box.size.x), 1, view.m_Format);
    if (!color_line_) return oxelErrOutOfMemory;
    if (koJXFillImageWithColor(color_line_, color, koJXModeAllChannels, nullptr, nullptr, 1) != oxelResultOk) {
      return oxelErrFormatNotSupported;
    }
    color_ = koJXImageHelper(color_line_);
  }
  try {
    runs_ = PlanColumnRuns(mode, box, view.m_Width);
    lines_.resize(size_t(count));
  } catch (const std::bad_alloc&) {
    return oxelErrOutOfMemory;
  }
  for (int64_t y = 0; y < count; ++y) {
    const int source = FoldIndex(mode, box.offset.y + first + y, view.m_Height);
    lines_[size_t(y)] = source == kBeyondEdge ? ColorLine() : view.GetPixelPtr(0, source);
  }
  return 0;
}

}  // namespace kojx::processor
