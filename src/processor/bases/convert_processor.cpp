#include "jx/processor/convert_processor.h"

#include "jx/format/format_info.h"
#include "jx/image/roi_check.h"
#include "processor/held_fills.h"
#include "processor/refusal.h"

using namespace kojx;
using kojx::processor::FillAndRun;
using kojx::processor::NoPassCopy;

koJXMonadicConvertProc::koJXMonadicConvertProc() { Init(); }

void koJXMonadicConvertProc::Init() {
  ClearJumps();
  m_oSourceRegion = m_oOutputRegion = m_oProcessedRegion = m_oFullProcessedRegion = {};
  m_oInputView.Init();
  m_oOutputView.Init();
  m_nProcessingMode = koJXModeAllChannels;
  m_bDoFiltering = 1;
  m_bDoDithering = 0;
  m_eAlphaMode = koJXAlphaModeOpaque;
}

void koJXMonadicConvertProc::ClearJumps() {
  m_pInStart = m_pInAlphaStart = m_pInRowY = m_pInRowY1 = nullptr;
  m_pOutStart = m_pOutAlphaStart = m_pOutRowY = m_pOutRowY1 = nullptr;
  m_nInJump = m_nInAlphaJump = m_nInFieldJump = 0;
  m_nOutJump = m_nOutAlphaJump = m_nOutFieldJump = 0;
}

int koJXMonadicConvertProc::Verify() {
  if (koJXMonadicImgProc::Verify() != oxelSuccess) return oxelFailure;
  if (VerifyPlacement(/*partial_split_field=*/1, 0, OddColumnsTaken()) != oxelSuccess) return oxelFailure;
  if (m_pInput == m_pOutput) return Fail(oxelErrInPlaceNotSupported);
  if (!HasAll(m_nProcessingMode, koJXModeAllChannels)) return Fail(oxelWarnPartialChannelMask);
  const koJXBbox2l input = BoundsOf(m_pInput);
  if (m_pMask || (input & m_oMaskBox) != input) return Fail(oxelWarnMaskNotSupported);
  return CheckDefaultFill(PlanRegions({m_pInput}).source);
}

int koJXMonadicConvertProc::Execute() {
  // Verify may find another cause first: a mode that it does not take on the output, before a missing input. An
  // effect that runs a converter as its stage has checked the call itself, and a trial keeps what it finds, so both
  // go to the base's Execute as they are; outside a trial it starts with no trial to tell of its output.
  if (!RunsAsStage() && !kojx::processor::WriteTrial::Active()) {
    kojx::processor::MakeEnclosingFills();
    if (CheckImages() != oxelSuccess) return kojx::processor::RefuseAsVerifyDoes(*this, oxelFailure);
  }
  return koJXImgProc::Execute();
}

int koJXMonadicConvertProc::PrepareData() {
  const RegionPlan plan = PlanRegions({m_pInput});
  m_oOutputRegion = plan.output;
  m_oSourceRegion = m_oProcessedRegion = m_oFullProcessedRegion = plan.source;
  AdjustProcessedRegionBbox(m_oProcessedRegion);
  ClearJumps();
  if (plan.source.IsEmpty()) return oxelSuccess;

  const koJXVector2l to_input = m_oROI.offset - m_oOutputOffset;
  m_oInputView.SetImage(m_pInput);
  m_oInputView.m_OffsetX = to_input.x;
  m_oInputView.m_OffsetY = to_input.y;
  m_oOutputView.SetImage(m_pOutput);

  const auto [x, y] = plan.source.offset;
  const int width = plan.source.size.x;
  ExtractJumps(m_oInputView, x, y, width, &m_pInStart, &m_pInRowY, &m_pInRowY1, nullptr, &m_nInJump, &m_nInFieldJump,
               &m_pInAlphaStart, &m_nInAlphaJump, m_nProcessingMode);
  ExtractJumps(m_oOutputView, x, y, width, &m_pOutStart, &m_pOutRowY, &m_pOutRowY1, nullptr, &m_nOutJump,
               &m_nOutFieldJump, &m_pOutAlphaStart, &m_nOutAlphaJump, m_nProcessingMode);
  return oxelSuccess;
}

int koJXMonadicConvertProc::ProcessData() {
  // The output region has no pass region: a converter writes all of what its input covers.
  const kojx::processor::BaseFills fills = {m_oSourceRegion, m_oOutputRegion, m_oProcessedRegion, OutputFormat()};
  // A fill that no colour can make is refused before anything is written, as Verify refuses it (CheckDefaultFill).
  if (kojx::processor::ColorFillFails(fills.covered, fills.output, fills.format)) {
    return RefusePair(oxelErrFormatNotSupported);
  }
  return FillAndRun(*this, fills, NoPassCopy, [this] { return DoEffect(); });
}

int koJXMonadicConvertProc::CleanData() {
  m_oInputView.Init();
  m_oOutputView.Init();
  return oxelSuccess;
}

bool koJXMonadicConvertProc::ConvertsAnyRow() const { return RunsAnyRowOf(PlanRegions({m_pInput}).source); }

int koJXMonadicConvertProc::VerifyPair(bool converts, int code) {
  return converts || !ConvertsAnyRow() ? oxelSuccess : Fail(code);
}

int koJXMonadicConvertProc::CheckPairsAsVerifyDoes() {
  if (RunsAsStage() || !m_pInput || !m_pOutput || !FindFormat(OutputFormat()).HasPixelPairs()) return oxelSuccess;
  // The rows read no mask image, so a run that keeps its pairs goes on whatever Verify finds of one.
  const int placement = koJXVerifyROIAndMask(/*partial_split_field=*/1, &m_pInput, nullptr, 1, m_pOutput, nullptr,
                                             m_oMaskBox, m_oROI, m_oOutputOffset, 0, 0, OddColumnsTaken());
  if (placement == oxelErrNone) return oxelSuccess;
  // Verify refuses such a run too, with the code of the first cause that it finds: the mode, say, before the pairs.
  return kojx::processor::RefuseAsVerifyDoes(*this, Fail(placement));
}

int koJXMonadicConvertProc::RefusePair(int code) {
  // The effect that runs a converter as its stage has checked the call itself, and is told the converter's own cause.
  return RunsAsStage() ? Fail(code) : kojx::processor::RefuseAsVerifyDoes(*this, Fail(code));
}

RowImages koJXMonadicConvertProc::GetRowImages() const {
  return {.region = m_oFullProcessedRegion, .out = &m_oOutputView, .in = &m_oInputView};
}
