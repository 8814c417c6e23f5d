// What the composed morphology effects share with their stages.
#pragma once

#include "jx/base/error_codes.h"
#include "jx/base/geometry.h"
#include "jx/processor/processor.h"

namespace kojx::morphology {

/// What a composed effect records of a stage that failed: running out of memory is the run's failure, and any other
/// code stays the stage's own. Gives oxelErrOutOfMemory or 0.
inline int RunFailureOf(const koJXProcessor& stage) {
  return stage.GetLastError().GetErrorCode() == unsigned(oxelErrOutOfMemory) ? oxelErrOutOfMemory : 0;
}

/// The region at which a stage reads what an earlier stage wrote at `output_offset`.
inline koJXBbox2l WrittenRegion(const koJXBbox2l& roi, koJXVector2l output_offset) {
  return roi.MovedTo(output_offset);
}

}  // namespace kojx::morphology
