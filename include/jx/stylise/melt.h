// A transition in which one frame melts away and uncovers another.
#pragma once

#include <cstdint>

#include "jx/base/api.h"
#include "jx/stylise/stylise_frame.h"

namespace ZarnVexor {

/// The parameters of Melt.
struct MeltInfo {
  int32_t upward = 0;   ///< 0: the melting picture slides down; non-zero: up.
  int32_t linear = 0;   ///< Non-zero: columns move at a constant speed; 0: they start slowly and speed up.
  double progress = 0;  ///< Percent, 0 to 100.
  double spread = 50;   ///< How unevenly the columns start, in percent; 0 moves them all together.
  double seed = 0;      ///< Its integer part chooses the curtain's shape.
};

/// The columns of `src2` slide down (or up) the frame, each at its own moment along a smooth random curtain, and
/// uncover `src1`, with a one-row seam between them; every channel, alpha too, is carried. At progress 0 the output is
/// `src2`, at 100 `src1`. A progress that moves nothing copies `src2`, taking memory only where the copy needs a
/// buffer (`src2` over the output's memory elsewhere). With antiAlias it is drawn at twice the size and filtered down,
/// and the record is left describing the doubled frame, as it is after a copy too. Any image may be the output.
/// Threads: in parallel: the curtain is drawn on the calling thread from one random sequence, and then the rows go
/// to several threads at the automatic concurrency, as does the filter down.
/// Formats: BGRA_RAW_32_VIDEO. Codes: kResultNullImage, kResultWrongFormat, kResultInvalidArgument, kResultNoMemory.
/// Throws the int kResultNullImage as filterDecimateImg does.
JX_API int Melt(IWGImage2* src1, IWGImage2* src2, CommonInfo& common, MeltInfo& info, IWGImage2* dst);

}  // namespace ZarnVexor
