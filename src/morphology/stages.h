// What the composed morphology effects share with their stages.
#pragma once

#include "jx/base/error_codes.h"
#include "jx/base/geometry.h"
#include "jx/morphology/morphology.h"
#include "jx/processor/processor.h"

namespace kojx::morphology {

/// What a composed effect records of a stage that failed: the stage's code, so that the run says why it failed. 0 where
/// the stage gave none.
inline int RunFailureOf(const koJXProcessor& stage) { return int(stage.GetLastError().GetErrorCode()); }

/// Whether the kernels of an erosion or a dilation succeed over a format while writing nothing, as they pass over a
/// format that is neither RGB nor mono, and the dilation over one that has no grey-scale kernel.
bool KernelsPassOver(koJXMorphologyMode mode, const _hmwUID& format, bool erodes);

/// The region at which a stage reads what an earlier stage wrote at `output_offset`.
inline koJXBbox2l WrittenRegion(const koJXBbox2l& roi, koJXVector2l output_offset) {
  return roi.MovedTo(output_offset);
}

}  // namespace kojx::morphology
