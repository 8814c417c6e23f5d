// Fitting premultiplied colour to a new alpha.
#pragma once

#include "jx/base/api.h"
#include "jx/processor/dyadic_pixel.h"

/// Repairs a premultiplied image whose alpha has been changed. Input B is that image, and input A still has the alpha
/// that its colour was multiplied by. The result is input B with its colour scaled by B's alpha over A's, or unscaled
/// where A's is 0. Disabled channels come from the dominant input, and a mask mixes the result with it.
///
/// Formats: RGBA_RAW_32, RGBA_S2_14, RGBA_FLOAT.
///
/// Threads: in parallel unless its order could show. It cannot be interrupted.
///
/// Besides the codes of koJXDyadicPixelProcBase:
/// - oxelErrFormatNotSupported: any other format. Execute also runs 16 bits, and other orders of four samples, and
///   refuses the rest with the code that Verify gives the call, whatever Verify finds first.
/// - oxelErrFormatNotRGB (Execute): the format is not RGB, where Verify gives the call no code.
class JX_API koJXAdjustPremultImg : public kojx::Named<"koJXAdjustPremultImg", koJXDyadicPixelProc> {
 public:
  void Init() {}

  int Execute() override;
  int Verify() override;
  int DoEffect() override;
};
