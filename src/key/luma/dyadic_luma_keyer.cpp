/*
 * Keys by the luma of input A and writes the colour of input B, with the key as its alpha. The
 * work is done by koJXLumaKeyerBase::DoEffect, and the placement methods describe the same two
 * inputs for the checks.
 */
#include "jx/key/dyadic_keyers.h"
#include "key/luma/luma_pairs.h"

int koJXDyadicLumaKeyer::DoEffect() {
  m_StraightMix = 1;
  // The null is the background: nothing is mixed, so the last argument, the clamp of a mix's key,
  // has nothing to act on.
  return koJXLumaKeyerBase::DoEffect(this, m_oHelperA, m_oHelperB, nullptr, m_oHelperDominant, m_oHelperOutput,
                                     m_oMaskView, m_ProcessedRegion, m_nProcessingMode, GetRunSettings().concurrency,
                                     0);
}

int koJXDyadicLumaKeyer::CheckImages() {
  if (KeyerEffect::CheckImages() != oxelSuccess) return oxelFailure;
  return IsKeyFormat(OutputFormat()) ? oxelSuccess : Fail(oxelErrFormatNotSupported);
}

int koJXDyadicLumaKeyer::PlacementCode(int code) {
  koJXBbox2l boxes[2];
  return kojx::key::LumaKeyPlacementCode(code, m_pOutput, Placement(boxes));
}

kojx::key::LumaKeyPlacement koJXDyadicLumaKeyer::Placement(koJXBbox2l (&boxes)[2]) {
  boxes[0] = kojx::key::InputBox(m_pInputImgA, {});
  boxes[1] = kojx::key::InputBox(m_pInputImgB, m_InputOffset);
  return {.inputs = boxes,
          .key_source = 0,
          .reference = IsADominant() ? 0u : 1u,
          .mask_box = m_oMaskBox,
          .roi = m_oROI,
          .output_offset = m_oOutputOffset,
          .output_width = kojx::key::InputBox(m_pOutput, {}).size.x};
}
