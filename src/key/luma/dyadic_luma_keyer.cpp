#include "jx/format/format.h"
#include "jx/key/dyadic_keyers.h"
#include "key/luma/luma_pairs.h"

int koJXDyadicLumaKeyer::DoEffect() {
  // Each pixel takes its key from the key source's luma alone and the fill's samples where the output has its own, so
  // a fill whose pairs start on an odd column of the output would give Cr for Cb. Verify refuses that with this code;
  // here the fills are still held, so nothing is written.
  const int64_t fill_shift = int64_t{m_oROI.offset.x} - m_oOutputOffset.x - m_InputOffset.x;
  if (oxelIsFormatYCC422(OutputFormat()) && fill_shift % 2 != 0) return Fail(oxelErrInvalidYCCRegion);
  m_StraightMix = 1;
  return koJXLumaKeyerBase::DoEffect(this, m_oHelperA, m_oHelperB, nullptr, m_oHelperDominant, m_oHelperOutput,
                                     m_oMaskView, m_ProcessedRegion, m_nProcessingMode, GetRunSettings().concurrency,
                                     0);
}

int koJXDyadicLumaKeyer::CheckImages() {
  if (KeyerEffect::CheckImages() != oxelSuccess) return oxelFailure;
  if (!IsKeyFormat(OutputFormat())) return Fail(oxelErrFormatNotSupported);
  // The copy of a dominant input beside the part that both inputs cover would put its Cr where the output has Cb.
  koJXBbox2l boxes[2];
  const bool off_columns = kojx::key::KeysPairsOn(m_pOutput) && kojx::key::CopiesOffColumns(Placement(boxes));
  return off_columns ? Fail(oxelErrInvalidYCCRegion) : oxelSuccess;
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
