#include "jx/processor/transform_processor.h"

#include "processor/bases/transform_rules.h"
#include "processor/held_fills.h"
#include "processor/refusal.h"

using namespace kojx::processor;

void koJXMonadicTransformProc::Init() {
  m_nProcessingMode = koJXModeAllChannels;
  m_oTransformedRegion = m_oOutputRegion = m_oEffectRegion = m_oReportedRegion = {};
}

int koJXMonadicTransformProc::Verify() {
  if (koJXMonadicImgProc::Verify() != oxelSuccess) return oxelFailure;
  const int result = CallHook(*this, [this](int* error) { return OnVerify(m_pInput, m_pOutput, error); });
  if (result != oxelSuccess) return result;
  return FailIf(FirstError({.output_format = OutputFormat(),
                            .output_offset = m_oOutputOffset,
                            .formats_agree = InputFormat() == OutputFormat(),
                            .mode = m_nProcessingMode,
                            .is_masked = m_pMask || !m_oMaskBox.Contains(kojx::BoundsOf(m_pInput))}));
}

int koJXMonadicTransformProc::CheckImages() {
  if (koJXMonadicImgProc::CheckImages() != oxelSuccess) return oxelFailure;
  return CheckSameLayout(m_pInput, m_pOutput, oxelErrFormatsDiffer);
}

int koJXMonadicTransformProc::Execute() {
  // The run checks the images, its hooks and its region in an order of its own, before anything is written; a
  // refusal records the code of the first cause that Verify finds.
  return WithCodeOfVerify(
      *this, [this] { return koJXImgProc::Execute(); }, [] { return true; });
}

int koJXMonadicTransformProc::PrepareData() {
  const int result = CallHook(*this, [this](int* error) {
    return OnPrepareData(m_pInput, {}, m_oROI, m_oDefaultColor, /*is_dyadic=*/0, m_bDoFiltering,
                         m_bClampAlphaWhenUsedAsOpacity, m_pOutput, m_pfnInterrupt, m_pnInterrupt, m_oReportedRegion,
                         error);
  });
  if (result != oxelSuccess) return result;

  m_oOutputRegion = OutputRegion();
  // Placed in 64 bits: the output offset less the ROI's may not fit in an int where the two lie far apart, while the
  // region's place in the output does.
  m_oTransformedRegion = m_oReportedRegion.MovedTo(
      {kojx::Saturate<int>(int64_t{m_oReportedRegion.offset.x} - m_oROI.offset.x + m_oOutputOffset.x),
       kojx::Saturate<int>(int64_t{m_oReportedRegion.offset.y} - m_oROI.offset.y + m_oOutputOffset.y)});
  if (oxelIsFormatYCC(InputFormat())) AlignToPairs();
  m_oEffectRegion = m_oTransformedRegion;
  return oxelSuccess;
}

void koJXMonadicTransformProc::AlignToPairs() {
  if (StartsOnOddColumn(m_oTransformedRegion)) {
    GrowLeft(m_oTransformedRegion, 1);
    GrowLeft(m_oReportedRegion, 1);
  }
  if (HasOddWidth(m_oTransformedRegion)) {
    const int columns = m_oTransformedRegion.EndX() < m_oOutputRegion.EndX() ? 1 : -1;
    GrowRight(m_oTransformedRegion, columns);
    GrowRight(m_oReportedRegion, columns);
  }
}

int koJXMonadicTransformProc::ProcessData() {
  // The transform writes all of what it reaches: there is no pass region.
  return FillAndRun(*this, {m_oTransformedRegion, m_oOutputRegion, m_oEffectRegion, OutputFormat()}, NoPassCopy,
                    [this] { return DoEffect(); });
}

int koJXMonadicTransformProc::DoEffect() {
  const int result = CallHook(*this, [this](int* error) {
    return DoMonadicTransformEffect(m_oDefaultColor, m_pOutput, m_oEffectRegion, m_oROI.offset - m_oOutputOffset,
                                    m_nProcessingMode, m_nProcessingConcurrency, m_nProcessorGroup, error);
  });
  return WithReason(*this, result,
                    {.output_format = OutputFormat(),
                     .output_offset = m_oOutputOffset,
                     .formats_agree = InputFormat() == OutputFormat(),
                     .mode = m_nProcessingMode,
                     .is_masked = m_pMask || !m_oMaskBox.Contains(kojx::BoundsOf(m_pInput))});
}

int koJXMonadicTransformProc::CleanData() {
  return CallHook(*this, [this](int* error) { return OnCleanData(error); });
}
