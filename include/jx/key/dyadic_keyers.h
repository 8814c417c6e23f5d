// The luma and spectra keys as two-input effects.
#pragma once

#include "jx/base/api.h"
#include "jx/key/keyer_effect.h"
#include "jx/key/luma_keyer_base.h"
#include "jx/processor/dyadic_pixel.h"

/// Keys the fill (input B) by the luma of the key source (input A), with the curve and switches of koJXLumaKeyerBase,
/// and no background. The dominant input gives what the mask leaves and the channels that the mode disables.
///
/// Formats: those of koJXLumaKeyerBase::KeyerVerify, as output and both inputs.
///
/// Every run sets `m_StraightMix` to 1, and lets the key go beyond [0, unity] as the curve gives it. Colour and alpha
/// are written in one pass; the rows run in parallel and stop after the row on which the interrupt asks.
///
/// The codes of koJXDyadicPixelProcBase; KeyerVerify refuses with oxelFailure and records nothing.
class JX_API koJXDyadicLumaKeyer
    : public kojx::KeyerEffect<"koJXDyadicLumaKeyer", koJXLumaKeyerBase, koJXDyadicPixelProcBase> {
 public:
  int DoEffect() override;
};
