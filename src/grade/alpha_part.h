// The run of a separate alpha plane, which both corrections make after the colour.
#pragma once

#include "jx/base/error_codes.h"
#include "jx/image/processing_mode.h"
#include "jx/processor/image_processor.h"

namespace kojx::grade {

/// The stages of a run with the colour bits of the mode cleared, and restored afterwards. `process` takes the place
/// of ProcessData: it fills around the processed region and corrects the alpha inside it. Returns the first failure,
/// else the result of CleanData.
template <class Process>
int RunAlphaPart(koJXImgProc& effect, const Process& process) {
  const unsigned mode = effect.GetProcessingMode();
  effect.SetProcessingMode(mode & ~unsigned{koJXModeColor});
  int result = effect.PrepareData();
  if (result == oxelSuccess && !effect.GetRunSettings().interrupt.AsksToStop()) result = process();
  const int cleaned = effect.CleanData();
  effect.SetProcessingMode(mode);
  return result == oxelSuccess ? cleaned : result;
}

}  // namespace kojx::grade
