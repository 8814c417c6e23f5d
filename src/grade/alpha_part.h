// The run of a separate alpha plane, which both corrections make after the colour.
#pragma once

#include "jx/base/error_codes.h"
#include "jx/format/format_predicates.h"
#include "jx/image/processing_mode.h"
#include "jx/processor/channels.h"
#include "jx/processor/image_processor.h"

namespace kojx::grade {

/// The stages of a run with the colour bits of the mode cleared, and restored afterwards. `process` takes the place
/// of ProcessData: it fills around the processed region and corrects the alpha inside it, with the fills held until the
/// correction first walks its rows. Returns the first failure, else the result of CleanData.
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

/// Whether Execute runs an output of `format` in two parts, the colour and then the separate alpha plane, and the
/// second with the effect's own alpha part, once the images pass its checks and the colour part succeeds. The alpha
/// part is prepared for the whole format, which can lack a kernel where the colour's has one, and would refuse it only
/// once the colour is written.
inline bool RunsAlphaPart(const _hmwUID& format, unsigned mode) {
  return !HasAll(mode, koJXModeSkipAllLines) && oxelIsFormatYCCA(format) && oxelIsFormatWithSeparateAlpha(format) &&
         HasAny(mode, koJXModeAlpha);
}

}  // namespace kojx::grade
