// Exchanging the two fields of an interlaced frame.
#pragma once

#include "jx/base/api.h"
#include "jx/base/interface_ptr.h"
#include "jx/deinterlace/field_processor.h"
#include "jx/image/image_view.h"

/// Turns a frame of one field order into the other: by swapping each pair of lines (0 with 1, 2 with 3, ...), or by
/// moving the picture down one line, so that each line takes the one before it and line 0 takes line 1. The last line
/// of an odd height repeats the one before it. Lines are copied whole, byte for byte.
///
/// Threads: in parallel unless its order could show, and then the interrupt is looked at after every row. A run in
/// place reads a copy of the input, which shares no memory with the output, so its rows run in parallel in place too,
/// unless an interrupt is set or the concurrency is 1.
///
/// Formats and codes are those of koJXFieldBasedImgProc. The output may be the input. Besides:
/// - oxelErrNoOutputImage: no output.
/// - oxelErrOutOfMemory (Execute): no room for the copy of the input that a run in place reads.
class JX_API koJXFieldSwap : public kojx::Named<"koJXFieldSwap", koJXFieldBasedImgProc> {
 public:
  koJXFieldSwap() { Init(); }
  koJXFieldSwap(const koJXFieldSwap&) : koJXFieldSwap() {}
  koJXFieldSwap& operator=(const koJXFieldSwap&) { return *this; }

  /// Restores swapLines 1.
  void Init();
  void Trash() {}

  /// Non-zero swaps neighbouring lines; 0 moves the picture down one line. The default is 1.
  void SetSwapLines(int swap_lines) { m_bSwapLines = swap_lines; }
  int GetSwapLines() const { return m_bSwapLines; }

  int Verify() override;
  int PrepareData() override;
  int CleanData() override;

 protected:
  int DoEffect() override;

  koJXImageHelper m_oInputHelper;  ///< The input, or its copy in place, at offset (-shiftX, -shiftY).
  koJXImageHelper m_oOutputHelper;
  iptr<IWGImage> m_pInputCopy;  ///< Held only during a run in place.
  int m_bSwapLines;
};
