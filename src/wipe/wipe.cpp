#include "jx/wipe/wipe.h"

#include "processor/refusal.h"

namespace {

/// The wipe's own checks, after those of the processor base.
template <class Effect>
int VerifyWipe(Effect& effect, int verified, IWGImage* output) {
  if (verified != oxelSuccess) return verified;
  const oxelError error = effect.OnVerify(output);
  if (!error.IsFatalError()) return oxelSuccess;
  effect.SetLastError(error);
  return oxelFailure;
}

}  // namespace

// ---- koJXWipeImg

int koJXWipeImg::Verify() { return VerifyWipe(*this, koJXMonadicPixelProcBase::Verify(), m_pOutput); }

int koJXWipeImg::CheckImages() {
  if (koJXMonadicPixelProcBase::CheckImages() != oxelSuccess) return oxelFailure;
  return FailIf(CheckPattern(m_pOutput));
}

// The colour and an alpha plane are wiped together, so the images are not split. The run checks the images, the
// pattern and the format in an order of its own; a refusal records the code of the first cause that Verify finds.
int koJXWipeImg::Execute() {
  return kojx::processor::WithCodeOfVerify(
      *this, [this] { return koJXImgProc::Execute(); }, [] { return true; });
}

int koJXWipeImg::PrepareData() {
  const int prepared = koJXMonadicPixelProcBase::PrepareData();
  if (prepared != oxelSuccess || m_oProcessedRegion.IsEmpty()) return prepared;
  koJXImageHelper* const input = &m_oInputView;
  return OnPrepareData(m_direction ? input : nullptr, m_direction ? nullptr : input, &m_oOutputView, &m_oMaskView);
}

int koJXWipeImg::DoEffect() {
  SetRowThreads(GetProcessingConcurrency(), GetProcessorGroup());
  return OnDoEffect(m_oProcessedRegion, m_nProcessingMode, m_eMaskChannel, m_direction == 0);
}

// ---- koJXWipeImg2

int koJXWipeImg2::Verify() { return VerifyWipe(*this, VerifyWholeRun(), m_pOutput); }

int koJXWipeImg2::CheckImages() {
  if (koJXDyadicPixelProcBase::CheckImages() != oxelSuccess) return oxelFailure;
  return FailIf(CheckPattern(m_pOutput));
}

int koJXWipeImg2::Execute() {
  return kojx::processor::WithCodeOfVerify(
      *this, [this] { return koJXImgProc::Execute(); }, [] { return true; });
}

int koJXWipeImg2::PrepareData() {
  const int prepared = koJXDyadicPixelProcBase::PrepareData();
  if (prepared != oxelSuccess || m_ProcessedRegion.IsEmpty()) return prepared;
  return OnPrepareData(&m_oHelperA, &m_oHelperB, &m_oHelperOutput, &m_oMaskView);
}

int koJXWipeImg2::DoEffect() {
  SetRowThreads(GetProcessingConcurrency(), GetProcessorGroup());
  return OnDoEffect(m_ProcessedRegion, m_nProcessingMode, m_eMaskChannel, !IsADominant());
}
