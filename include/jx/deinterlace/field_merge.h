// Blending the two fields of an interlaced frame into each other.
#pragma once

#include "jx/base/api.h"
#include "jx/base/interface_ptr.h"
#include "jx/deinterlace/field_processor.h"
#include "jx/image/image_view.h"

/// Removes the comb of moving interlaced pictures with a vertical 1-2-1 filter: each sample becomes the average of
/// itself and the average of the samples above and below it. Integer halvings round up, in S2.14 too (toward plus
/// infinity on the signed values); float is ((above + below) * 0.5 + current) * 0.5. The first line takes line 1 as
/// the line above, the last line H - 2 as the line below, and a single line is its own neighbour.
///
/// Threads: in parallel unless its order could show, and then the interrupt is looked at after every row. A run in
/// place reads a copy of the input, which shares no memory with the output, so its rows run in parallel in place too,
/// unless an interrupt is set or the concurrency is 1.
///
/// Formats and codes are those of koJXFieldBasedImgProc. The output may be the input. Besides:
/// - oxelErrNoOutputImage: no output.
/// - oxelErrOutOfMemory (Execute): no room for the copy of the input that a run in place reads.
class JX_API koJXFieldMerge : public kojx::Named<"koJXFieldMerge", koJXFieldBasedImgProc> {
 public:
  koJXFieldMerge() { Init(); }
  koJXFieldMerge(const koJXFieldMerge&) : koJXFieldMerge() {}
  koJXFieldMerge& operator=(const koJXFieldMerge&) { return *this; }

  void Init() { m_pInputCopy.Reset(); }
  void Trash() {}

  int Verify() override;
  int PrepareData() override;
  int CleanData() override;

  /// The filter over `count` samples of the input's sample type: 8-bit, 16-bit, S2.14 or float. Any other type, or no
  /// input, writes nothing. Takes the SSE2 path for 8-bit and 16-bit samples unless SSE2 is off.
  void Merge(void* above, void* current, void* below, void* out, unsigned count);
  /// The SSE2 path alone: writes nothing but for 8-bit and 16-bit samples. Aligned results bypass the cache.
  void Merge_Intrinsics(void* above, void* current, void* below, void* out, unsigned count);

 protected:
  int DoEffect() override;

  koJXImageHelper m_oInputHelper;  ///< The input, or its copy in place, at offset (-shiftX, -shiftY).
  koJXImageHelper m_oOutputHelper;
  iptr<IWGImage> m_pInputCopy;  ///< Held only during a run in place.
};
