// The lines and columns of a neighbourhood filter's bordered window, where they lie in the input rather than in a copy.
#pragma once

#include <cstdint>
#include <vector>

#include "jx/base/geometry.h"
#include "jx/base/interface_ptr.h"
#include "jx/color/color.h"
#include "jx/image/image_view.h"
#include "jx/processor/edge_mode.h"

struct IWGImage;

namespace kojx::processor {

/// Columns [first, first + count) of a window that show the input's columns from `source` on.
struct ColumnRun {
  int first;
  int source;
  int count;
};

/// The runs of the columns of `box`, in input coordinates, over an input `input_width` columns wide. Columns of the
/// edge colour are in none.
std::vector<ColumnRun> PlanColumnRuns(koJXEdgeMode mode, const koJXBbox2l& box, int input_width);

/// Where each line and column of a bordered copy of `box` of the input comes from, so that a filter that works out
/// each column of its window from whole lines can read them where they lie. A line beyond the input's edge is the one
/// that the edge mode folds it onto, or a line of the edge colour; so is a column, where the runs do not cover it.
class WindowLines {
 public:
  /// For an input without separate or packed planes, and lines [first, first + count) of the window, of which the
  /// filter reads none of the first and last `unread` lines of the whole window. Fails with oxelErrInvalidEdgeMode
  /// where `mode` is none of the edge modes and the window, but for those lines, reaches past the input, with
  /// oxelErrOutOfMemory where the line of the edge colour cannot be made, and with oxelErrFormatNotSupported where the
  /// colour cannot be written in the input's format.
  int Prepare(IHMWUnknown* input, koJXEdgeMode mode, const koJXColor& color, const koJXBbox2l& box, int64_t first,
              int64_t count, int unread = 0);

  /// The first pixel of the input line that line `y` of the window shows, counted from the window's first line; or of
  /// a line of the edge colour, as long as the input and the window both. `y` is one of the lines prepared.
  const uint8_t* Line(int64_t y) const { return lines_[size_t(y - first_)]; }
  /// The first pixel of the line of the edge colour, null outside that edge mode.
  const uint8_t* ColorLine() const { return color_.m_pImage ? color_.GetPixelPtr(0, 0) : nullptr; }
  const std::vector<ColumnRun>& Runs() const { return runs_; }

 private:
  koJXImageHelper color_;
  iptr<IWGImage> color_line_;
  std::vector<ColumnRun> runs_;
  std::vector<const uint8_t*> lines_;
  int64_t first_ = 0;
};

}  // namespace kojx::processor
