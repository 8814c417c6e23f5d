#include "jx/deinterlace/deinterlace.h"

#include <algorithm>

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

using namespace kojx;
using namespace kojx::deinterlace;

namespace {

constexpr Policy kPolicy = {.parallel = true, .fill_on_processor_threads = true};

bool IsShow(koJXDeinterlaceMode mode) {
  return mode == koJXDeinterlaceModeAdaptiveShow || mode == koJXDeinterlaceModeMotionAdaptiveShow;
}

/// What every line of a run shares.
AdaptiveInterpolateAttributes LineSettings(IWGImage* input, koJXDeinterlaceMode mode, double low, double high,
                                           int count) {
  return {
      .minThreshold = low, .maxThreshold = high, .inputImage = input, .componentCount = unsigned(count), .mode = mode};
}

}  // namespace

void koJXDeinterlace::Init() {
  m_pOutputImgB = m_pCompImgA = m_pCompImgB = nullptr;
  m_eMode = koJXDeinterlaceModeCopyAltField;
  m_dfMinThreshold = 0;
  m_dfMaxThreshold = 0.15;
  m_pInputCopy.Reset();
  m_pCompACopy.Reset();
  m_pCompBCopy.Reset();
  m_pMotionImageA.Reset();
  m_pMotionImageB.Reset();
}

void koJXDeinterlace::SetOutputImgB(IHMWUnknown* image) {
  m_pOutputImgB = Borrow(image);
  if (m_pOutputImgB && m_oROI.size.x == -1) m_oROI.size = BoundsOf(m_pOutputImgB).size;
}

void koJXDeinterlace::SetCompImgA(IHMWUnknown* image) { m_pCompImgA = Borrow(image); }
void koJXDeinterlace::SetCompImgB(IHMWUnknown* image) { m_pCompImgB = Borrow(image); }

Frames koJXDeinterlace::FramesOf() const {
  return {.input = m_pInputImg,
          .output_a = m_pOutputImg,
          .output_b = m_pOutputImgB,
          .comparison_a = m_pCompImgA,
          .comparison_b = m_pCompImgB,
          .mode = m_eMode,
          .min_threshold = m_dfMinThreshold,
          .max_threshold = m_dfMaxThreshold,
          .roi = m_oROI,
          .output_offset = m_oOutputOffset};
}

int koJXDeinterlace::Verify() {
  if (const int base = koJXFieldBasedImgProc::Verify(); base != oxelSuccess) return base;
  return FailIf(CheckFrames(kPolicy, FramesOf(), true));
}

int koJXDeinterlace::CheckImages() { return FailIf(CheckFrames(kPolicy, FramesOf(), false)); }

int koJXDeinterlace::Execute() {
  if (CheckImages() != oxelSuccess) return oxelFailure;
  return RunStages(*this, Interruptible::kNo);
}

int koJXDeinterlace::PrepareData() {
  if (PrepareRegions()) return oxelSuccess;
  const koJXBbox2l clip = ClipInInput();
  const Placement placement = {.clip = clip,
                               .output_region = m_oOutputRegion,
                               .shift_x = m_nShiftX,
                               .shift_y = m_nShiftY,
                               .processing_mode = m_nProcessingMode};
  const Bindings bindings = {m_oInputHelper, m_oCompAHelper, m_oCompBHelper, m_oMotionAHelper, m_oMotionBHelper,
                             m_pInputCopy,   m_pCompACopy,   m_pCompBCopy,   m_pMotionImageA,  m_pMotionImageB};
  if (const int code = BindFrames(kPolicy, FramesOf(), placement, bindings)) return Fail(code);
  m_oOutputAHelper = koJXImageHelper(m_pOutputImg);
  m_oOutputBHelper = koJXImageHelper(m_pOutputImgB);
  m_bFirstLineEven = clip.offset.y % 2 == 0;
  m_nLineByteCount = m_oInputHelper.m_PixelStep * clip.size.x;
  return oxelSuccess;
}

int koJXDeinterlace::CleanData() {
  m_pInputCopy.Reset();
  m_pCompACopy.Reset();
  m_pCompBCopy.Reset();
  m_pMotionImageA.Reset();
  m_pMotionImageB.Reset();
  return oxelSuccess;
}

void koJXDeinterlace::FillOutput(const koJXBbox2l& hole, const koJXBbox2l& region, const koJXColor& color) {
  FillOutputs(kPolicy, FramesOf(), color, m_nProcessingMode, region, hole, m_nProcessingConcurrency);
}

int koJXDeinterlace::DoEffect() {
  if (m_eMode == koJXDeinterlaceModeMotionReconstruction) return DoEffectMotionReconstruction();
  if (IsShow(m_eMode)) {
    DoEffectAdaptiveShow();
    return oxelSuccess;
  }
  DoEffectCopyMainField();
  if (IsInterrupted()) return oxelSuccess;
  if (m_eMode == koJXDeinterlaceModeCopyAltField) {
    DoEffectCopyAltField();
  } else {
    DoEffectInterpolateAltField();
  }
  return oxelSuccess;
}

void koJXDeinterlace::Interpolate(void* line0, void* line1, void* out, int count) {
  if (const InterpolateFunction interpolate = FindInterpolate(ChannelTypeOf(m_pInputImg), m_bUseSSE2 != 0)) {
    interpolate(line0, line1, out, size_t(std::max(count, 0)));
  }
}

void koJXDeinterlace::Interpolate_Intrinsics(void* line0, void* line1, void* out, int count) {
  if (const InterpolateFunction interpolate = FindInterpolate(ChannelTypeOf(m_pInputImg), true)) {
    interpolate(line0, line1, out, size_t(std::max(count, 0)));
  }
}

int koJXDeinterlace::DoEffectMotionReconstruction() {
  return FailIf(
      RebuildFields(FramesOf(), ClipInInput(), m_oProcessedRegion.offset, m_nProcessingMode, m_nProcessingConcurrency));
}

void koJXDeinterlace::AdaptiveShow(void* inputLine, void* comparisonLine, float* motionLine, void* outputLine,
                                   void* outputAlphaLine, int componentCount) {
  if (!m_pInputImg) return;
  const ShowFunction kernel = FindShow(ChannelTypeOf(m_pInputImg), FormatOf(m_pInputImg));
  if (!kernel) return;
  AdaptiveInterpolateAttributes line =
      LineSettings(m_pInputImg, m_eMode, m_dfMinThreshold, m_dfMaxThreshold, componentCount);
  line.inputLine = inputLine;
  line.comparisonLine = comparisonLine;
  line.motionLine = motionLine;
  line.outputLine = outputLine;
  line.outputAlphaLine = outputAlphaLine;
  const PairColor blue(FormatOf(m_pInputImg));
  kernel(line, FactsOf(m_pInputImg, m_eMode == koJXDeinterlaceModeAdaptiveShow), blue.samples);
}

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

RunViews koJXDeinterlace::ViewsOfRun() const {
  return {.fields =
              ViewsOf(m_oEffectRegion, m_nShiftY, m_oInputHelper, m_oOutputAHelper, m_oOutputBHelper, m_nLineByteCount),
          .adaptive = {.comparison_a = &m_oCompAHelper,
                       .comparison_b = &m_oCompBHelper,
                       .motion_a = &m_oMotionAHelper,
                       .motion_b = &m_oMotionBHelper},
          .input = m_pInputImg,
          .mode = m_eMode,
          .min_threshold = m_dfMinThreshold,
          .max_threshold = m_dfMaxThreshold,
          .sse2 = m_bUseSSE2 != 0};
}

void koJXDeinterlace::DoEffectCopyMainField() {
  FailIf(CopyMainField(GetRunSettings(), kPolicy, ViewsOfRun().fields).error);
}

void koJXDeinterlace::DoEffectCopyAltField() {
  FailIf(CopyAltField(GetRunSettings(), kPolicy, ViewsOfRun().fields).error);
}

void koJXDeinterlace::DoEffectAdaptiveShow() { FailIf(ShowMeasure(GetRunSettings(), kPolicy, ViewsOfRun()).error); }

void koJXDeinterlace::DoEffectInterpolateAltField() {
  FailIf(MakeAltField(GetRunSettings(), kPolicy, ViewsOfRun()).error);
}
