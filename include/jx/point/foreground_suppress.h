// Suppressing the key colour in a keyed foreground.
#pragma once

#include "jx/base/api.h"
#include "jx/processor/monadic_pixel.h"

/// Copies a keyed foreground and suppresses the key colour in the pixels whose mask sample is not 0. The channel bits
/// of the mode play no part.
///
/// Formats: RGBA_RAW_32. MONO_RAW_8 passes Verify, but Execute fails on it, as on RGBA_RAW_64 and MONO_RAW_16, without
/// a code.
///
/// Threads: in parallel unless its order could show, and then a run can be interrupted after each row.
///
/// Besides the codes of koJXMonadicPixelProc:
/// - oxelErrFormatNotSupported: any other format.
/// - oxelErrMaskRequired: there is no mask image.
class JX_API koJXFGSurpress : public kojx::Named<"koJXFGSurpress", koJXMonadicPixelProc> {
 public:
  void Init() { m_nKeyType = 0; }

  int Verify() override;
  using koJXMonadicPixelProc::DoEffect;
  int DoEffect() override;

  /// koJXModeChannel1 limits green to red, and koJXModeChannel2 blue to green. Anything else only copies. The default
  /// is 0.
  void SetKeyType(int key_type) { m_nKeyType = key_type; }

  /// These three do nothing.
  void SetFgSurValue(double) {}
  void SetConversionFactors(double, double, double) {}
  void GetConversionFactors(double*, double*, double*) const {}

  /// The pass of DoEffect, for use during a run. It does nothing on another format or without a mask.
  void Process8();
  /// Does nothing.
  void Process16() {}

 protected:
  int m_nKeyType = 0;
};
