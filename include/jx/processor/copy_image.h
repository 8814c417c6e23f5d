// Copying an image, as an effect.
#pragma once

#include "jx/base/api.h"
#include "jx/processor/monadic_pixel.h"

/// Copies the ROI of the input to the output offset, in parallel.
///
/// Formats: all. It copies whole pixels as bytes, alpha planes included: of the mode only the field bits count, and a
/// mask makes no difference. Where the ROI overhangs the input, the output gets the default colour.
///
/// Threads: in parallel.
///
/// The error codes are those of koJXMonadicPixelProcBase.
class JX_API koJXCopyImg : public kojx::Named<"koJXCopyImg", koJXMonadicPixelProcBase> {
 public:
  void Init() {}

  /// Succeeds at once when it would copy an image onto itself.
  int Execute() override;
  using koJXMonadicPixelProcBase::DoEffect;
  int DoEffect() override;

  int IsPixelMaskingSupportedForYCCFormats() override { return 1; }
};
