/*
 * Deinterlaces an input into one or two outputs, leaving the row work to free functions and to
 * Deinterlacer, which is handed the object itself. Execute checks the frames and then gives the
 * object to RunStages; PrepareData binds the run, CleanData releases its images, and the passes
 * between them reach the images through ViewsOfRun. The line methods, such as AdaptiveInterpolate,
 * go by the input image and the settings instead, and work on lines that the caller supplies.
 */
#include "jx/deinterlace/deinterlace.h"

#include "deinterlace/field_passes.h"
#include "deinterlace/field_rows.h"
#include "jx/color/color_in_format.h"
#include "jx/flow/motion_tools.h"
#include "jx/format/format.h"
#include "jx/image/image_tools.h"
#include "jx/image/region_copy.h"
#include "jx/image/roi_check.h"
#include "jx/processor/fields.h"
#include "jx/processor/fill.h"
#include "processor/held_fills.h"

using namespace kojx;
using namespace kojx::deinterlace;

namespace {

// Checks, binding, fills and passes all take this one policy, so the frames are checked under the
// same rules that the rows later run by.
constexpr Policy kPolicy = {.parallel = true, .fill_on_processor_threads = true};

/// What every line of a run shares.
AdaptiveInterpolateAttributes LineSettings(IWGImage* input, koJXDeinterlaceMode mode, double low, double high,
                                           int count) {
  // The line pointers are not set here: the caller fills them in before a kernel gets the record.
  return {
      .minThreshold = low, .maxThreshold = high, .inputImage = input, .componentCount = unsigned(count), .mode = mode};
}

}  // namespace

void koJXDeinterlace::Init() {
  m_pOutputImgB = m_pCompImgA = m_pCompImgB = nullptr;
  m_eMode = koJXDeinterlaceModeCopyAltField;
  m_dfMinThreshold = 0;
  m_dfMaxThreshold = 0.15;
  Deinterlacer::ReleaseRunImages(*this);
}

// A width of -1 marks a region not yet chosen. With it, a 720x480 image sets the size to 720x480;
// a 1920x1080 one set afterwards leaves that size alone, as the width is no longer -1.
void koJXDeinterlace::SetOutputImgB(IHMWUnknown* image) {
  m_pOutputImgB = Borrow(image);
  if (m_pOutputImgB && m_oROI.size.x == -1) m_oROI.size = BoundsOf(m_pOutputImgB).size;
}

void koJXDeinterlace::SetCompImgA(IHMWUnknown* image) { m_pCompImgA = Borrow(image); }
void koJXDeinterlace::SetCompImgB(IHMWUnknown* image) { m_pCompImgB = Borrow(image); }

Frames koJXDeinterlace::FramesOf() const { return Deinterlacer::FramesOf(*this); }

// A code from the base class is returned as it is, a frame error as oxelFailure. The fields to
// rebuild are looked at only once the frames have passed.
int koJXDeinterlace::Verify() {
  if (const int base = koJXFieldBasedImgProc::Verify(); base != oxelSuccess) return base;
  if (FailIf(CheckFrames(kPolicy, FramesOf(), true)) != oxelSuccess) return oxelFailure;
  return FailIf(CheckFieldsToRebuild(FramesOf()));
}

int koJXDeinterlace::CheckImages() {
  return Deinterlacer::CheckRun(*this, FailIf(CheckFrames(kPolicy, FramesOf(), false)));
}

int koJXDeinterlace::Execute() {
  // Comes before the checks, so these fills are made even for a run that the checks then turn
  // down.
  kojx::processor::MakeEnclosingFills();
  if (CheckImages() != oxelSuccess) return oxelFailure;
  return RunStages(*this, Interruptible::kNo);
}

int koJXDeinterlace::PrepareData() {
  // A nonzero result ends the preparation as a success, with no run bound.
  if (PrepareRegions()) return oxelSuccess;
  return Deinterlacer::BindRun(*this, kPolicy);
}

int koJXDeinterlace::CleanData() {
  Deinterlacer::ReleaseRunImages(*this);
  return oxelSuccess;
}

void koJXDeinterlace::FillOutput(const koJXBbox2l& hole, const koJXBbox2l& region, const koJXColor& color) {
  // The region goes before the hole here, the reverse of this method's own order; both have the
  // same type, so the compiler would not notice a swap.
  FillOutputs(kPolicy, FramesOf(), color, m_nProcessingMode, region, hole, m_nProcessingConcurrency);
}

int koJXDeinterlace::DoEffect() { return Deinterlacer::RunPasses(*this); }

void koJXDeinterlace::Interpolate(void* line0, void* line1, void* out, int count) {
  InterpolateInputLine(m_pInputImg, m_bUseSSE2 != 0, line0, line1, out, count);
}

void koJXDeinterlace::Interpolate_Intrinsics(void* line0, void* line1, void* out, int count) {
  // Asks for the vector path whatever m_bUseSSE2 holds, unlike Interpolate.
  InterpolateInputLine(m_pInputImg, true, line0, line1, out, count);
}

int koJXDeinterlace::DoEffectMotionReconstruction() { return Deinterlacer::Rebuild(*this); }

void koJXDeinterlace::AdaptiveShow(void* inputLine, void* comparisonLine, float* motionLine, void* outputLine,
                                   void* outputAlphaLine, int componentCount) {
  ShowLine(m_pInputImg, m_eMode, m_dfMinThreshold, m_dfMaxThreshold, inputLine, comparisonLine, motionLine, outputLine,
           outputAlphaLine, componentCount);
}

// Writes nothing, and reports nothing, without an input image or a kernel for its format. The
// kernel is chosen from the input image alone, so the untyped lines must hold samples of that
// image's channel type. The count is in samples: 720 RGBA pixels make 2880.
void koJXDeinterlace::AdaptiveInterpolate(void* above, void* below, void* input, void* comparison, float* motion,
                                          void* output, void* aboveAlpha, void* belowAlpha, void* inputAlpha,
                                          void* comparisonAlpha, void* outputAlpha, int count) {
  if (!m_pInputImg) return;
  const AdaptiveFunction kernel = FindAdaptive(ChannelTypeOf(m_pInputImg), FormatOf(m_pInputImg));
  if (!kernel) return;
  AdaptiveInterpolateAttributes line = LineSettings(m_pInputImg, m_eMode, m_dfMinThreshold, m_dfMaxThreshold, count);
  line.aboveLine = above;
  line.belowLine = below;
  line.inputLine = input;
  line.comparisonLine = comparison;
  line.motionLine = motion;
  line.outputLine = output;
  line.aboveAlphaLine = aboveAlpha;
  line.belowAlphaLine = belowAlpha;
  line.inputAlphaLine = inputAlpha;
  line.comparisonAlphaLine = comparisonAlpha;
  line.outputAlphaLine = outputAlpha;
  kernel(line, FactsOf(m_pInputImg, m_eMode == koJXDeinterlaceModeAdaptive));
}

RunViews koJXDeinterlace::ViewsOfRun() const { return Deinterlacer::ViewsOfRun(*this); }

void koJXDeinterlace::DoEffectCopyMainField() {
  // The result of FailIf is dropped here and in the passes below, so the call itself does not tell
  // its caller of an error.
  FailIf(CopyMainField(GetRunSettings(), kPolicy, ViewsOfRun().fields).error);
}

void koJXDeinterlace::DoEffectCopyAltField() {
  FailIf(CopyAltField(GetRunSettings(), kPolicy, ViewsOfRun().fields).error);
}

void koJXDeinterlace::DoEffectAdaptiveShow() { FailIf(ShowMeasure(GetRunSettings(), kPolicy, ViewsOfRun()).error); }

void koJXDeinterlace::DoEffectInterpolateAltField() {
  FailIf(MakeAltField(GetRunSettings(), kPolicy, ViewsOfRun()).error);
}
