/*
 * Runs an effect that reads one input and writes one output. PrepareData plans the regions and
 * sets up the views, ProcessData hands FillAndRun the pass-through copy and the effect, and
 * CleanData drops the views again. The base class runs DoEffect on the whole region or on bands of
 * it; the derived class replaces that with a row walk that maps samples through Operation8 or
 * Operation16. Both rely on the regions and views that PrepareData stores, so it has to succeed
 * before ProcessData.
 */
#include "jx/processor/monadic_pixel.h"

#include <atomic>

#include "jx/base/thread_manager.h"
#include "processor/held_fills.h"
#include "processor/masked_loop.h"

using namespace kojx;
using namespace kojx::processor;

// ---- koJXMonadicPixelProcBase

void koJXMonadicPixelProcBase::Init() {
  ReleaseViews();
  m_oInputOffset = {};
  m_oSourceRegion = m_oOutputRegion = m_oMaskedRegion = m_oPassRegion = {};
  m_oProcessedRegion = m_oFullProcessedRegion = {};
}

int koJXMonadicPixelProcBase::Verify() {
  if (koJXMonadicImgProc::Verify() != oxelSuccess) return oxelFailure;
  if (VerifyPlacement(/*partial_split_field=*/0, IsPixelMaskingSupportedForYCCFormats(), OddColumnsTaken()) !=
      oxelSuccess) {
    return oxelFailure;
  }
  if (VerifyForbidsFormatConversion() && InputFormat() != OutputFormat()) return Fail(oxelErrFormatsDiffer);
  // The fill is checked against the source region of the same plan that PrepareData makes later.
  return CheckDefaultFill(PlanRegions({m_pInput}).source);
}

int koJXMonadicPixelProcBase::CheckImages() {
  if (koJXMonadicImgProc::CheckImages() != oxelSuccess) return oxelFailure;
  if (CheckMaskCovers(PlanRegions({m_pInput}).processed) != oxelSuccess) return RefuseAfterTheMask(oxelFailure);
  // Verify checks the mask before the formats.
  if (VerifyForbidsFormatConversion() && CheckSameLayout(m_pInput, m_pOutput, oxelErrFormatsDiffer) != oxelSuccess) {
    return RefuseAfterTheMask(oxelFailure);
  }
  return CheckPairsKeptTogether(IsOddROISupportedForYCC422Formats(), IsPixelMaskingSupportedForYCCFormats());
}

int koJXMonadicPixelProcBase::PrepareData() {
  const RegionPlan plan = PlanRegions({m_pInput});
  // A host may prepare a run without Execute's checks, which keep the rows, where there are any, from reading past the
  // mask.
  const bool mask_covers = plan.processed.IsEmpty() || CheckMaskCovers(plan.processed) == oxelSuccess;
  if (!mask_covers || PrepareMask({m_pInput}) != oxelSuccess) return oxelFailure;
  m_oOutputRegion = plan.output;
  m_oSourceRegion = m_oPassRegion = plan.source;
  // The three start out equal but serve different users: the pass-through copy takes the masked
  // region, FillAndRun the processed one, and the rows and bands walk the full one.
  m_oMaskedRegion = m_oProcessedRegion = m_oFullProcessedRegion = plan.processed;
  m_bFirstLineEven = plan.processed.offset.y % 2 == 0;

  // The view spans the whole source region, not just the processed part, because the pass-through
  // copy reads through it too.
  if (ViewInput({m_pInput}, plan.source, m_oInputView, m_pBufferedInput) != oxelSuccess) return oxelFailure;
  m_oInputOffset = {m_oInputView.m_OffsetX, m_oInputView.m_OffsetY};
  m_oSourceView = m_oInputView;
  m_oOutputView.SetImage(m_pOutput);
  return oxelSuccess;
}

int koJXMonadicPixelProcBase::ProcessData() {
  return FillAndRun(
      *this, {m_oSourceRegion, m_oOutputRegion, m_oProcessedRegion, OutputFormat()},
      PassCopy{*this, m_oMaskedRegion, m_oPassRegion, m_oSourceView},
      [this] { return PassRefusedWithCodeOfVerify(DoEffect()); },
      [this](int refused) { return PassRefusedWithCodeOfVerify(refused); });
}

int koJXMonadicPixelProcBase::CleanData() {
  ReleaseViews();
  return koJXMonadicImgProc::CleanData();
}

void koJXMonadicPixelProcBase::ReleaseViews() {
  m_oInputView.Init();
  m_oOutputView.Init();
  m_oSourceView.Init();
  m_pBufferedInput.Reset();
}

RowImages koJXMonadicPixelProcBase::GetRowImages() const {
  return {.region = m_oFullProcessedRegion, .out = &m_oOutputView, .in = &m_oInputView, .mask = &m_oMaskView};
}

// Probes with an empty box: a band overload that returns success for it opts in to parallel bands,
// so an override must accept a box without pixels.
int koJXMonadicPixelProcBase::IsOptimizedForMultiCores() {
  return s_oGlobalTBBManager.IsEnabled() && DoEffect(koJXBbox2l()) == oxelSuccess;
}

int koJXMonadicPixelProcBase::DoEffect() {
  if (!IsOptimizedForMultiCores()) return DoEffect(m_oFullProcessedRegion);

  // Bands may finish at the same time, hence the atomic. Only failures are stored, so a later
  // success cannot hide one; if several bands fail, the last code stored is returned.
  std::atomic<int> result = oxelSuccess;
  const int walked = ForEachBand(m_oFullProcessedRegion, [&](const koJXBbox2l& band) {
    if (const int band_result = DoEffect(band); band_result != oxelSuccess) result = band_result;
  });
  // A failure of the walk itself takes precedence over what the bands reported.
  return walked == oxelSuccess ? result.load() : walked;
}

// Failing by default also makes the probe fail, so a class without a band overload is never split.
int koJXMonadicPixelProcBase::DoEffect(const koJXBbox2l&) { return oxelFailure; }

// ---- koJXMonadicPixelProc

void koJXMonadicPixelProc::Init() {
  m_pInStart = m_pInAlphaStart = m_pMaskStart = m_pOutStart = m_pOutAlphaStart = nullptr;
  m_nInJump = m_nInAlphaJump = m_nMaskJump = m_nOutJump = m_nOutAlphaJump = 0;
  m_nMaskPixelSize = 0;
}

int koJXMonadicPixelProc::PrepareData() {
  if (koJXMonadicPixelProcBase::PrepareData() != oxelSuccess) return oxelFailure;
  // An empty region has no first pixel, so the start pointers are not taken and the adjusting hook
  // is not called.
  if (m_oProcessedRegion.IsEmpty()) return oxelSuccess;

  const auto [x, y] = m_oProcessedRegion.offset;
  const int width = m_oProcessedRegion.size.x;
  // One x and y serve all three views.
  ExtractJumps(m_oInputView, x, y, width, &m_pInStart, nullptr, nullptr, nullptr, &m_nInJump, nullptr, &m_pInAlphaStart,
               &m_nInAlphaJump, m_nProcessingMode);
  ExtractJumps(m_oOutputView, x, y, width, &m_pOutStart, nullptr, nullptr, nullptr, &m_nOutJump, nullptr,
               &m_pOutAlphaStart, &m_nOutAlphaJump, m_nProcessingMode);
  ExtractJumps(m_oMaskView, x, y, width, &m_pMaskStart, nullptr, nullptr, &m_nMaskPixelSize, &m_nMaskJump, nullptr,
               nullptr, nullptr, m_nProcessingMode);
  return OnAdjustProcessedRegionBbox();
}

int koJXMonadicPixelProc::OnAdjustProcessedRegionBbox() { return AdjustProcessedRegionBbox(m_oProcessedRegion); }

int koJXMonadicPixelProc::CleanData() {
  Init();
  return koJXMonadicPixelProcBase::CleanData();
}

int koJXMonadicPixelProc::DoEffect() {
  // Without this check an unsupported format would pass through both calls below as a success that
  // wrote nothing.
  if (!IsMaskedLoopFormat(InputFormat())) return Fail(oxelErrFormatNotSupported);
  Process8();
  Process16();
  return oxelSuccess;
}

template <class Sample>
void koJXMonadicPixelProc::Process(Sample (koJXMonadicPixelProc::*operation)(Sample) const) {
  // Zero channels means that the format does not hold samples of this width, so of Process8 and
  // Process16 the one that does not fit returns at once.
  const int channels = MaskedLoopChannels<Sample>(InputFormat());
  if (channels == 0) return;
  ForEachRow({.poll = Poll::kAfterEachRow}, [&](const Row& row) {
    const Sample* in = row.In<Sample>();
    RunMaskedLoop(row, channels, m_nProcessingMode, in,
                  [&](ptrdiff_t index, int) { return (this->*operation)(in[index]); });
  });
}

// Sample is deduced from the operation's signature: unsigned char here, unsigned short in
// Process16.
void koJXMonadicPixelProc::Process8() { Process(&koJXMonadicPixelProc::Operation8); }

void koJXMonadicPixelProc::Process16() { Process(&koJXMonadicPixelProc::Operation16); }

unsigned char koJXMonadicPixelProc::Operation8(unsigned char) const { return 0; }

unsigned short koJXMonadicPixelProc::Operation16(unsigned short) const { return 0; }
