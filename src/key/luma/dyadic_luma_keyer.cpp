#include "jx/key/dyadic_keyers.h"

int koJXDyadicLumaKeyer::DoEffect() {
  m_StraightMix = 1;
  return koJXLumaKeyerBase::DoEffect(this, m_oHelperA, m_oHelperB, nullptr, m_oHelperDominant, m_oHelperOutput,
                                     m_oMaskView, m_ProcessedRegion, m_nProcessingMode, GetRunSettings().concurrency,
                                     0);
}

int koJXDyadicLumaKeyer::CheckImages() {
  if (KeyerEffect::CheckImages() != oxelSuccess) return oxelFailure;
  return IsKeyFormat(OutputFormat()) ? oxelSuccess : Fail(oxelErrFormatNotSupported);
}
