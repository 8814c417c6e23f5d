/*
 * Runs the spectra key on two inputs with no background, adding format and table checks around the
 * shared KeyWith.
 */
#include "jx/base/uid_list.h"
#include "jx/key/dyadic_keyers.h"

int koJXDyadicSpectraKeyer::Verify() {
  const int verified = KeyerEffect::Verify();
  if (verified != oxelSuccess) return verified;
  // With no background to mix over, the matte goes to the alpha plane alone, so formats without
  // one are refused.
  const bool no_alpha_plane = kojx::Lists({&OXELUID_CbYCrY_16, &OXELUID_CbYCrY709_16, &OXELUID_CbYCrY_FLOAT,
                                           &OXELUID_CbYCrY709_FLOAT, &OXELUID_CbYCrY_S2_14, &OXELUID_CbYCrY709_S2_14},
                                          OutputFormat());
  return no_alpha_plane ? Fail(oxelErrFormatNotSupported) : oxelSuccess;
}

int koJXDyadicSpectraKeyer::CheckImages() {
  if (KeyerEffect::CheckImages() != oxelSuccess || FailIf(CheckRun(OutputFormat())) != oxelSuccess) return oxelFailure;
  return CheckPairsKeptTogether();
}

int koJXDyadicSpectraKeyer::DoEffect() {
  const int keyed =
      KeyWith(GetRunSettings(), m_oHelperA, m_oHelperB, nullptr, m_oHelperOutput, m_ProcessedRegion, m_nProcessingMode);
  // KeyWith reports plain failure; CheckRun is asked again for the specific code.
  return keyed == oxelSuccess ? keyed : FailIf(CheckRun(OutputFormat()));
}
