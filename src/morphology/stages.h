// What the composed morphology effects share with their stages.
#pragma once

#include "jx/base/error_codes.h"
#include "jx/base/geometry.h"
#include "jx/processor/processor.h"

namespace kojx::morphology {

/// What a composed effect records of a stage that failed: the stage's code, so that the run says why it failed. 0 where
/// the stage gave none.
inline int RunFailureOf(const koJXProcessor& stage) { return int(stage.GetLastError().GetErrorCode()); }

/// The region at which a stage reads what an earlier stage wrote at `output_offset`.
inline koJXBbox2l WrittenRegion(const koJXBbox2l& roi, koJXVector2l output_offset) {
  return roi.MovedTo(output_offset);
}

}  // namespace kojx::morphology
