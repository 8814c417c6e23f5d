#include "jx/format/format.h"
#include "jx/key/dyadic_keyers.h"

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
  return IsKeyFormat(OutputFormat()) ? oxelSuccess : Fail(oxelErrFormatNotSupported);
}
