// Cutting an image down to a mask.
#pragma once

#include "jx/base/api.h"
#include "jx/processor/monadic_pixel.h"

/// Scales the colour of each pixel by the mask, and makes its alpha the smaller of alpha and mask. A full mask passes
/// the pixel whole, and an empty one (0 or below) makes the enabled channels 0. Channels that the mode leaves out keep
/// the input. The mask is read in the image's own sample type.
///
/// Formats: RGBA_RAW_32, RGBA_S2_14, RGBA_FLOAT.
///
/// Threads: in parallel unless its order could show, and then the interrupt is polled after each row.
///
/// After a run over a non-empty region, also an interrupted one, the output loses koJXImageAttrFilledAlpha, and
/// koJXImageAttrPremultiplied too when the mode has alpha but is not exactly koJXModeAllChannels.
///
/// Besides the codes of koJXMonadicPixelProcBase:
/// - oxelErrFormatNotSupported: any other format.
/// - oxelErrMaskMissing: there is no mask image.
class JX_API koJXMinMaskImg : public kojx::Named<"koJXMinMaskImg", koJXMonadicPixelProcBase> {
 public:
  void Init() {}
  void Trash() {}

  int Verify() override;
  using koJXMonadicPixelProcBase::DoEffect;
  int DoEffect() override;
};
