/*
 * Runs effects that combine two inputs pixel by pixel, with one of them dominant. PlanRun works
 * out the regions, PrepareData opens views of the images over them, ProcessData does the fills,
 * the pass copy and the effect, and CleanData lets the views go. The lower class adds row pointers
 * and jumps for the region and a default effect that feeds sample pairs to Operation8 or
 * Operation16. Rows are always handed out as A and B, and dominance only decides which input
 * supplies the passed pixels and the wider region.
 */
#include "jx/processor/dyadic_pixel.h"

#include "jx/format/format_info.h"
#include "jx/image/roi_check.h"
#include "processor/held_fills.h"
#include "processor/masked_loop.h"
#include "processor/refusal.h"

using namespace kojx::processor;

// ---- koJXDyadicPixelProcBase

void koJXDyadicPixelProcBase::Init() {
  ReleaseViews();
  m_OffsetA = m_OffsetB = {};
  m_DominantRegion = m_OutputRegion = m_CommonRegion = m_CopyRegion = m_ProcessedRegion = {};
}

// ViewInput fills each input's helper and buffer together, so they are dropped together, along
// with the copy in m_oHelperDominant.
void koJXDyadicPixelProcBase::ReleaseViews() {
  m_oHelperA = m_oHelperB = m_oHelperOutput = m_oHelperDominant = {};
  m_pBufferA.Reset();
  m_pBufferB.Reset();
}

// The split check comes last, so that a cause found by VerifyWholeRun is reported before it.
int koJXDyadicPixelProcBase::Verify() {
  if (VerifyWholeRun() != oxelSuccess) return oxelFailure;
  return CheckOutputSplits();
}

int koJXDyadicPixelProcBase::VerifyWholeRun() {
  if (koJXDyadicImgProc::Verify() != oxelSuccess) return oxelFailure;

  IWGImage* const inputs[] = {m_pInputImgA, m_pInputImgB};
  // A sits at the origin and B is placed relative to it by m_InputOffset. The dominant index
  // passed below, 0 or 1, counts into these arrays.
  const koJXVector2l offsets[] = {{}, m_InputOffset};
  const int placement_error = PlacementCode(koJXVerifyROIAndMask(
      /*partial_split_field=*/0, inputs, offsets, std::size(inputs), m_pOutput, m_pMask, m_oMaskBox, m_oROI,
      m_oOutputOffset, IsADominant() ? 0 : 1, IsPixelMaskingSupportedForYCCFormats(),
      IsOddROISupportedForYCC422Formats()));
  if (placement_error != oxelErrNone) return Fail(placement_error);
  if (!InputsHaveOutputFormat()) return Fail(oxelErrFormatsDiffer);
  return CheckDefaultFill(PlanRun().source);
}

// Calls the Execute of koJXImgProc directly, past the one of koJXDyadicImgProc that runs colour
// and alpha apart, so the images stay whole. With all lines skipped it succeeds before any check.
int koJXDyadicPixelProcBase::ExecuteWholeRun() {
  if (kojx::HasAll(m_nProcessingMode, koJXModeSkipAllLines)) return oxelSuccess;
  return kojx::processor::WithCodeOfVerify(
      *this, [this] { return koJXImgProc::Execute(); },
      [this] { return kojx::processor::HasAlphaInEachPixel(OutputFormat()); });
}

int koJXDyadicPixelProcBase::CheckImages() {
  if (koJXDyadicImgProc::CheckImages() != oxelSuccess) return oxelFailure;
  // Verify checks the mask before the layouts.
  if (CheckInputLayouts() != oxelSuccess) return RefuseAfterTheMask(oxelFailure);
  // The mask has to cover only the region where both inputs take part, not all that the dominant
  // input covers.
  if (CheckMaskCovers(PlanRun().processed) != oxelSuccess) return RefuseAfterTheMask(oxelFailure);
  // An effect that runs this one as its stage places its images itself, as its own checks allow.
  const bool host_placed = !RunsAsStage() && kojx::FindFormat(OutputFormat()).HasPixelPairs();
  return host_placed ? CheckPairsKeptTogether() : oxelSuccess;
}

// Works in two passes: a lenient one, without the mask image and with partial split fields
// allowed, decides whether to refuse, and a strict one only finds the code to refuse with.
int koJXDyadicPixelProcBase::CheckPairsKeptTogether() {
  IWGImage* const inputs[] = {m_pInputImgA, m_pInputImgB};
  const koJXVector2l offsets[] = {{}, m_InputOffset};
  const auto placement_code = [&](int partial_split_field, IWGImage* mask, int mask_taken) {
    return PlacementCode(koJXVerifyROIAndMask(partial_split_field, inputs, offsets, std::size(inputs), m_pOutput, mask,
                                              m_oMaskBox, m_oROI, m_oOutputOffset, IsADominant() ? 0 : 1, mask_taken,
                                              IsOddROISupportedForYCC422Formats()));
  };
  // Split fields may be run in part: only pairs that are cut refuse, with the code that Verify gives the call, which
  // for split fields says which of the images is not whole, and which its checks of the images and the mask, a mask
  // image that the effect does not take on YCbCr among them, come before.
  const int cut = placement_code(/*partial_split_field=*/1, nullptr, 1);
  if (cut == oxelErrNone) return oxelSuccess;
  // A failure found here comes before any placement code, as it does in Verify.
  if (koJXDyadicImgProc::Verify() != oxelSuccess) return oxelFailure;
  const int verified = placement_code(/*partial_split_field=*/0, m_pMask, IsPixelMaskingSupportedForYCCFormats());
  // If the strict pass finds nothing, the code of the lenient one still stands, so a cut pair
  // never passes.
  return Fail(verified != oxelErrNone ? verified : cut);
}

// Everything that needs the regions asks here, so checks and run agree on them. The dominant input
// leads the plan, and the other input is what limits the processed part.
kojx::RegionPlan koJXDyadicPixelProcBase::PlanRun() const {
  const kojx::PlacedImage others[] = {PlacedOther()};
  return PlanRegions(PlacedDominant(), others);
}

int koJXDyadicPixelProcBase::PrepareData() {
  const kojx::RegionPlan plan = PlanRun();
  // A host may prepare a run without Execute's checks, which keep the rows, where there are any, from reading past the
  // mask.
  const bool mask_covers = plan.processed.IsEmpty() || CheckMaskCovers(plan.processed) == oxelSuccess;
  // Both mask steps come before the members are set, so a failure here leaves the regions of the
  // object as they were.
  if (!mask_covers || PrepareMask(PlacedDominant()) != oxelSuccess) return oxelFailure;
  m_OutputRegion = plan.output;
  m_DominantRegion = m_CopyRegion = plan.source;
  m_CommonRegion = m_ProcessedRegion = plan.processed;

  // The dominant input is viewed over the whole source region, because the pass copy also reads it
  // where the other input has no pixels. The other one is viewed over the common part alone.
  const bool a_is_dominant = IsADominant();
  if (ViewInput(PlacedA(), a_is_dominant ? plan.source : plan.processed, m_oHelperA, m_pBufferA) != oxelSuccess ||
      ViewInput(PlacedB(), a_is_dominant ? plan.processed : plan.source, m_oHelperB, m_pBufferB) != oxelSuccess) {
    return oxelFailure;
  }
  m_OffsetA = {m_oHelperA.m_OffsetX, m_oHelperA.m_OffsetY};
  m_OffsetB = {m_oHelperB.m_OffsetX, m_oHelperB.m_OffsetY};
  // Taken only after both views are set up, since it is a copy and would not follow later changes
  // to A's or B's helper.
  m_oHelperDominant = a_is_dominant ? m_oHelperA : m_oHelperB;
  m_oHelperOutput = koJXImageHelper(m_pOutput);
  return oxelSuccess;
}

int koJXDyadicPixelProcBase::ProcessData() {
  return FillAndRun(
      *this, {m_DominantRegion, m_OutputRegion, m_ProcessedRegion, OutputFormat()},
      PassCopy{*this, m_CommonRegion, m_CopyRegion, m_oHelperDominant},
      [this] { return PassRefusedWithCodeOfVerify(DoEffect()); },
      [this](int refused) { return PassRefusedWithCodeOfVerify(refused); });
}

int koJXDyadicPixelProcBase::CleanData() {
  ReleaseViews();
  return koJXImgProc::CleanData();
}

// The region is the common one and not m_ProcessedRegion, which an adjustment may change
// afterwards.
kojx::RowImages koJXDyadicPixelProcBase::GetRowImages() const {
  return {
      .region = m_CommonRegion, .out = &m_oHelperOutput, .in = &m_oHelperA, .in_b = &m_oHelperB, .mask = &m_oMaskView};
}

// ---- koJXDyadicPixelProc

void koJXDyadicPixelProc::Init() {
  m_pRowA = m_pAlphaRowA = m_pRowB = m_pAlphaRowB = m_pRowMask = m_pRowOutput = m_pAlphaRowOutput = nullptr;
  m_JumpA = m_AlphaJumpA = m_JumpB = m_AlphaJumpB = m_JumpMask = m_JumpOutput = m_AlphaJumpOutput = 0;
  m_MaskStep = 0;
}

int koJXDyadicPixelProc::PrepareData() {
  if (koJXDyadicPixelProcBase::PrepareData() != oxelSuccess) return oxelFailure;
  // Keeps the region as it was before the hook at the end may change it.
  m_UnadjustedRegion = m_ProcessedRegion;
  // With no pixels to process there is no first row to point at, so the pointers and the hook are
  // skipped.
  if (m_ProcessedRegion.IsEmpty()) return oxelSuccess;

  const auto extract = [this](const koJXImageHelper& view, void** row, int* jump, void** alpha_row, int* alpha_jump) {
    ExtractJumps(view, m_ProcessedRegion.offset.x, m_ProcessedRegion.offset.y, m_ProcessedRegion.size.x, row, nullptr,
                 nullptr, nullptr, jump, nullptr, alpha_row, alpha_jump, m_nProcessingMode);
  };
  extract(m_oHelperA, &m_pRowA, &m_JumpA, &m_pAlphaRowA, &m_AlphaJumpA);
  extract(m_oHelperB, &m_pRowB, &m_JumpB, &m_pAlphaRowB, &m_AlphaJumpB);
  extract(m_oHelperOutput, &m_pRowOutput, &m_JumpOutput, &m_pAlphaRowOutput, &m_AlphaJumpOutput);
  extract(m_oMaskView, &m_pRowMask, &m_JumpMask, nullptr, nullptr);
  m_MaskStep = m_oMaskView.m_PixelStep;
  // Runs after the extraction, so the pointers above were taken from the unadjusted region.
  OnAdjustProcessedRegionBbox();
  return oxelSuccess;
}

int koJXDyadicPixelProc::CleanData() {
  Init();
  return koJXDyadicPixelProcBase::CleanData();
}

int koJXDyadicPixelProc::OnAdjustProcessedRegionBbox() { return AdjustProcessedRegionBbox(m_ProcessedRegion); }

// Both passes are called for every format; Process returns at once when the format has no channels
// of its sample type.
int koJXDyadicPixelProc::DoEffect() {
  if (!IsMaskedLoopFormat(kojx::FormatOf(m_pInputImgA))) return Fail(oxelErrFormatNotSupported);
  Process8();
  Process16();
  return oxelSuccess;
}

// The member pointer lets one loop serve both sample sizes. The index counts samples, not pixels,
// and reads both rows alike, which is why the inputs must share one layout.
template <class Sample>
void koJXDyadicPixelProc::Process(Sample (koJXDyadicPixelProc::*operation)(Sample, Sample) const) {
  const int channels = MaskedLoopChannels<Sample>(kojx::FormatOf(m_pInputImgA));
  if (channels == 0) return;
  ForEachRow({}, [&](const kojx::Row& row) {
    const Sample* a = row.In<Sample>();
    const Sample* b = row.InB<Sample>();
    RunMaskedLoop(row, channels, m_nProcessingMode, IsADominant() ? a : b,
                  [&](ptrdiff_t index, int) { return (this->*operation)(a[index], b[index]); });
  });
}

void koJXDyadicPixelProc::Process8() { Process(&koJXDyadicPixelProc::Operation8); }
void koJXDyadicPixelProc::Process16() { Process(&koJXDyadicPixelProc::Operation16); }

// These defaults give 0 for any pair, so an effect has to supply the operation for each sample
// size it handles.
unsigned char koJXDyadicPixelProc::Operation8(unsigned char, unsigned char) const { return 0; }
unsigned short koJXDyadicPixelProc::Operation16(unsigned short, unsigned short) const { return 0; }
