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

bool IsBuiltMode(koJXDeinterlaceMode mode) {
  return mode >= koJXDeinterlaceModeCopyAltField && mode <= koJXDeinterlaceModeMotionReconstruction;
}

/// The modes that weigh against a comparison image.
bool IsAdaptive(koJXDeinterlaceMode mode) {
  return mode >= koJXDeinterlaceModeAdaptive && mode <= koJXDeinterlaceModeMotionAdaptiveShow;
}

/// The modes that need a comparison image for each output.
bool Compares(koJXDeinterlaceMode mode) {
  return mode >= koJXDeinterlaceModeAdaptive && mode <= koJXDeinterlaceModeMotionReconstruction;
}

bool IsShow(koJXDeinterlaceMode mode) {
  return mode == koJXDeinterlaceModeAdaptiveShow || mode == koJXDeinterlaceModeMotionAdaptiveShow;
}

bool MeasuresMotion(koJXDeinterlaceMode mode) {
  return mode == koJXDeinterlaceModeMotionAdaptive || mode == koJXDeinterlaceModeMotionAdaptiveShow;
}

/// What every line of a run shares.
AdaptiveInterpolateAttributes LineSettings(IWGImage* input, koJXDeinterlaceMode mode, double low, double high,
                                           int count) {
  const _hmwUID format = FormatOf(input);
  return {.minThreshold = low,
          .maxThreshold = high,
          .componentCount = count,
          .threshold = mode == koJXDeinterlaceModeAdaptive || mode == koJXDeinterlaceModeAdaptiveShow,
          .videoLevels = oxelIsFormatVideoLevels(format) != 0,
          .lumaSecond = oxelIsFormatAlternateYUV(format) != 0};
}

constexpr Policy kPolicy = {.parallel = true};

/// Opaque blue in a format: for 4:2:2 a pair of four samples and an alpha sample.
struct PairColor {
  explicit PairColor(const _hmwUID& format) { oxelGetColorInFormat(koJXColor(0, 0, 1, 1), format, samples); }
  alignas(16) unsigned char samples[40] = {};
};

}  // namespace

void koJXDeinterlace::Init() {
  m_pOutputImgB = m_pCompImgA = m_pCompImgB = nullptr;
  m_eMode = koJXDeinterlaceModeCopyAltField;
  m_dfMinThreshold = 0;
  m_dfMaxThreshold = 0.15;
  m_pInputCopy.Reset();
}

void koJXDeinterlace::SetOutputImgB(IHMWUnknown* image) {
  m_pOutputImgB = Borrow(image);
  if (m_pOutputImgB && m_oROI.size.x == -1) m_oROI.size = BoundsOf(m_pOutputImgB).size;
}

void koJXDeinterlace::SetCompImgA(IHMWUnknown* image) { m_pCompImgA = Borrow(image); }
void koJXDeinterlace::SetCompImgB(IHMWUnknown* image) { m_pCompImgB = Borrow(image); }

int koJXDeinterlace::CheckImagesAndMode(bool verifying) {
  if (m_pOutputImgB == m_pOutputImg) return Fail(oxelErrImagesNotDistinct);
  const _hmwUID format = FormatOf(m_pInputImg);
  for (IWGImage* comparison : {m_pCompImgA, m_pCompImgB}) {
    if (!comparison) continue;
    if (!koJXVerifyPixelArray(comparison)) return Fail(oxelErrInputHasNoPixels);
    if (FormatOf(comparison) != format) return Fail(oxelErrFormatsDiffer);
    if (BoundsOf(comparison) != BoundsOf(m_pInputImg)) return Fail(oxelErrImageSizesDiffer);
  }
  if (m_pOutputImgB) {
    if (!koJXVerifyPixelArray(m_pOutputImgB)) return Fail(oxelErrOutputHasNoPixels);
    if (FormatOf(m_pOutputImgB) != format) return Fail(oxelErrFormatsDiffer);
    const koJXBbox2l placed = m_oROI.MovedTo(m_oOutputOffset);
    if (!placed.IsEmpty() && !BoundsOf(m_pOutputImgB).Contains(placed)) return Fail(oxelErrRegionOutsideOutput);
    if (verifying) {
      IWGImage* const inputs[] = {m_pInputImg};
      const koJXVector2l offsets[] = {{0, 0}};
      if (const int code = koJXVerifyROIAndMask(0, inputs, offsets, 1, m_pOutputImgB, nullptr, BoundsOf(m_pInputImg),
                                                m_oROI, m_oOutputOffset, 0, 0, 0)) {
        return Fail(code);
      }
    }
  }
  if (!IsBuiltMode(m_eMode)) return Fail(oxelErrInvalidDeinterlaceMode);
  if (Compares(m_eMode) && ((m_pOutputImg && !m_pCompImgA) || (m_pOutputImgB && !m_pCompImgB))) {
    return Fail(oxelErrNoInputImage);
  }
  const auto is_fraction = [](double value) { return value >= 0 && value <= 1; };
  if (!is_fraction(m_dfMinThreshold) || !is_fraction(m_dfMaxThreshold) || !(m_dfMinThreshold <= m_dfMaxThreshold)) {
    return Fail(oxelErrInvalidRange);
  }
  return oxelSuccess;
}

int koJXDeinterlace::Verify() {
  if (const int base = koJXFieldBasedImgProc::Verify(); base != oxelSuccess) return base;
  return CheckImagesAndMode(true);
}

int koJXDeinterlace::CheckImages() {
  // Either output may be absent, so the base's checks of output A are made only when it is set.
  if (!m_pInputImg) return Fail(oxelErrNoInputImage);
  if (!koJXVerifyPixelArray(m_pInputImg)) return Fail(oxelErrInputHasNoPixels);
  if (!IsAcceptedFormat(FormatOf(m_pInputImg))) return Fail(oxelErrFormatRefused);
  if (m_pOutputImg) {
    if (!koJXVerifyPixelArray(m_pOutputImg)) return Fail(oxelErrOutputHasNoPixels);
    if (FormatOf(m_pOutputImg) != FormatOf(m_pInputImg)) return Fail(oxelErrFormatsDiffer);
    const koJXBbox2l placed = m_oROI.MovedTo(m_oOutputOffset);
    if (!placed.IsEmpty() && !BoundsOf(m_pOutputImg).Contains(placed)) return Fail(oxelErrRegionOutsideOutput);
  }
  return CheckImagesAndMode(false);
}

int koJXDeinterlace::Execute() {
  if (CheckImages() != oxelSuccess) return oxelFailure;
  return RunStages(*this, Interruptible::kNo);
}

int koJXDeinterlace::PrepareData() {
  if (PrepareRegions()) return oxelSuccess;
  const koJXBbox2l clip = ClipInInput();
  const koJXVector2l shift = {-m_nShiftX, -m_nShiftY};
  const koJXBbox2l lines =
      koJXBbox2l(clip.offset.x, clip.offset.y - 1, clip.size.x, clip.size.y + 2) & BoundsOf(m_pInputImg);
  const bool in_place = m_pInputImg == m_pOutputImg || m_pInputImg == m_pOutputImgB;
  if (in_place && !(lines.MovedBy({m_nShiftX, m_nShiftY}) & m_oOutputRegion).IsEmpty()) {
    if (!CopyRegion(m_pInputImg, lines, m_pInputCopy)) return Fail(oxelErrOutOfMemory);
    m_oInputHelper = koJXImageHelper(m_pInputCopy, shift);
  } else {
    m_oInputHelper = koJXImageHelper(m_pInputImg, shift);
  }
  // The rows of each field that the field bits leave alone, whatever output rows they land on.
  const bool odd_shift = m_nShiftY % 2 != 0;
  const bool skip_even = HasAny(m_nProcessingMode, odd_shift ? koJXModeSkipOddLines : koJXModeSkipEvenLines);
  const bool skip_odd = HasAny(m_nProcessingMode, odd_shift ? koJXModeSkipEvenLines : koJXModeSkipOddLines);
  m_oCompAHelper = m_oCompBHelper = m_oMotionAHelper = m_oMotionBHelper = koJXImageHelper();
  if (IsAdaptive(m_eMode)) {
    // Output A's new rows are the odd ones, output B's the even ones; the show of motion draws both fields, and the
    // show of differences reads both comparison images on every row it draws.
    const unsigned odd = skip_odd ? 0u : unsigned{koJXModeSkipEvenLines};
    const unsigned even = skip_even ? 0u : unsigned{koJXModeSkipOddLines};
    const bool both = m_eMode == koJXDeinterlaceModeMotionAdaptiveShow;
    const bool every_row = m_eMode == koJXDeinterlaceModeAdaptiveShow;
    if (m_pCompImgA) {
      if (MeasuresMotion(m_eMode) &&
          PrepareMotion(m_pCompImgA, odd, both ? even : 0u, m_pMotionImageA, m_oMotionAHelper) != oxelSuccess) {
        return oxelFailure;
      }
      if (PrepareComparison(m_pCompImgA, every_row || !skip_odd, m_pCompACopy, m_oCompAHelper) != oxelSuccess) {
        return oxelFailure;
      }
    }
    if (m_pCompImgB) {
      if (MeasuresMotion(m_eMode) &&
          PrepareMotion(m_pCompImgB, even, both ? odd : 0u, m_pMotionImageB, m_oMotionBHelper) != oxelSuccess) {
        return oxelFailure;
      }
      if (PrepareComparison(m_pCompImgB, every_row || !skip_even, m_pCompBCopy, m_oCompBHelper) != oxelSuccess) {
        return oxelFailure;
      }
    }
  }
  m_oOutputAHelper = koJXImageHelper(m_pOutputImg);
  m_oOutputBHelper = koJXImageHelper(m_pOutputImgB);
  m_bFirstLineEven = clip.offset.y % 2 == 0;
  m_nLineByteCount = m_oInputHelper.m_PixelStep * clip.size.x;
  return oxelSuccess;
}

int koJXDeinterlace::PrepareComparison(IWGImage* comparison, bool needed, iptr<IWGImage>& copy, koJXImageHelper& view) {
  if (!needed) return oxelSuccess;
  const koJXVector2l shift = {-m_nShiftX, -m_nShiftY};
  if (comparison != m_pOutputImg && comparison != m_pOutputImgB) {
    view = koJXImageHelper(comparison, shift);
    return oxelSuccess;
  }
  if (!CopyRegion(comparison, ClipInInput(), copy)) return Fail(oxelErrOutOfMemory);
  view = koJXImageHelper(copy, shift);
  return oxelSuccess;
}

int koJXDeinterlace::PrepareMotion(IWGImage* comparison, unsigned fields, unsigned more_fields, iptr<IWGImage>& motion,
                                   koJXImageHelper& view) {
  const koJXBbox2l bounds = BoundsOf(m_pInputImg);
  if (koJXCreateAndAllocImage(IID_IWGImage, bounds.size.x, bounds.size.y, OXELUID_MONO_FLOAT, 0, motion.Receive()) <
          0 ||
      !motion) {
    return Fail(oxelErrOutOfMemory);
  }
  // 0x100 compares the odd fields and writes the odd rows; 0x200 the even ones.
  for (const unsigned lines : {fields, more_fields}) {
    if (lines != 0 &&
        koJXEstimateMotion(comparison, m_pInputImg, motion, 5 * m_dfMinThreshold, 5 * m_dfMaxThreshold, lines) != 0) {
      return Fail(oxelErrOutOfMemory);
    }
  }
  view = koJXImageHelper(motion, {-m_nShiftX, -m_nShiftY});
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
  for (IWGImage* output : {m_pOutputImg, m_pOutputImgB}) {
    if (output) koJXFillImageWithColor(output, color, m_nProcessingMode, &region, &hole, FillConcurrency());
  }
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
  iptr<IWGImage> even, odd;
  if (koJXSplitFields(m_pInputImg, IID_IWGImage, even.Receive(), IID_IWGImage, odd.Receive(),
                      m_nProcessingConcurrency) < 0) {
    return Fail(oxelErrOutOfMemory);
  }
  // Each output's missing field is made halfway between that field of its comparison image and of the input. The whole
  // frame is interpolated; the part of the ROI that lies in the input is copied.
  const koJXBbox2l clip = ClipInInput();
  const auto rebuild = [&](IWGImage* output, IWGImage* comparison, bool odd_missing) {
    iptr<IWGImage> compared, between, frame;
    const int split = odd_missing ? koJXSplitFields(comparison, IID_IWGImage, nullptr, IID_IWGImage, compared.Receive(),
                                                    m_nProcessingConcurrency)
                                  : koJXSplitFields(comparison, IID_IWGImage, compared.Receive(), IID_IWGImage, nullptr,
                                                    m_nProcessingConcurrency);
    if (split < 0 || koJXCloneImageNoData(compared, IID_IWGImage, between.Receive()) < 0 ||
        koJXMotionBasedInterpolateImages(compared, odd_missing ? odd : even, between, 0.5, 0) < 0) {
      return false;
    }
    const int merged = odd_missing
                           ? koJXMergeFields(even, between, IID_IWGImage, frame.Receive(), m_nProcessingConcurrency)
                           : koJXMergeFields(between, odd, IID_IWGImage, frame.Receive(), m_nProcessingConcurrency);
    if (merged < 0) return false;
    koJXCopyImage(frame, output, &clip, &m_oProcessedRegion.offset, m_nProcessingMode, m_nProcessingConcurrency);
    return true;
  };
  if (m_pOutputImg && !rebuild(m_pOutputImg, m_pCompImgA, true)) return Fail(oxelErrOutOfMemory);
  if (m_pOutputImgB && !rebuild(m_pOutputImgB, m_pCompImgB, false)) return Fail(oxelErrOutOfMemory);
  return oxelSuccess;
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
  kernel(line, blue.samples);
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
  kernel(line);
}

namespace {

FieldViews ViewsOf(const koJXBbox2l& region, int shift_y, const koJXImageHelper& input, const koJXImageHelper& output_a,
                   const koJXImageHelper& output_b, int line_bytes) {
  const koJXImageHelper& first = output_a.m_pImage ? output_a : output_b;
  const bool separate_alpha = oxelIsFormatWithSeparateAlpha(first.GetFormat()) != 0;
  return {.region = region,
          .shift_y = shift_y,
          .input = &input,
          .input_height = input.m_Height,
          .output_a = &output_a,
          .output_b = &output_b,
          .line_bytes = size_t(line_bytes),
          .separate_alpha = separate_alpha,
          .alpha_bytes = size_t(input.m_HelperChannelSize) * region.size.x};
}

}  // namespace

void koJXDeinterlace::DoEffectCopyMainField() {
  const FieldViews views =
      ViewsOf(m_oEffectRegion, m_nShiftY, m_oInputHelper, m_oOutputAHelper, m_oOutputBHelper, m_nLineByteCount);
  FailIf(CopyMainField(GetRunSettings(), kPolicy, views).error);
}

void koJXDeinterlace::DoEffectCopyAltField() {
  const FieldViews views =
      ViewsOf(m_oEffectRegion, m_nShiftY, m_oInputHelper, m_oOutputAHelper, m_oOutputBHelper, m_nLineByteCount);
  FailIf(CopyAltField(GetRunSettings(), kPolicy, views).error);
}

void koJXDeinterlace::DoEffectAdaptiveShow() { RunAdaptivePass(); }

void koJXDeinterlace::RunAdaptivePass() {
  const FieldViews views =
      ViewsOf(m_oEffectRegion, m_nShiftY, m_oInputHelper, m_oOutputAHelper, m_oOutputBHelper, m_nLineByteCount);
  const int count = int(views.line_bytes / size_t(m_oInputHelper.m_HelperChannelSize));
  const AdaptiveViews adaptive = {.comparison_a = &m_oCompAHelper,
                                  .comparison_b = &m_oCompBHelper,
                                  .motion_a = &m_oMotionAHelper,
                                  .motion_b = &m_oMotionBHelper};
  const AdaptiveInterpolateAttributes common =
      LineSettings(m_pInputImg, m_eMode, m_dfMinThreshold, m_dfMaxThreshold, count);
  if (IsShow(m_eMode)) {
    const ShowFunction kernel = FindShow(ChannelTypeOf(m_pInputImg), FormatOf(m_pInputImg));
    const PairColor blue(FormatOf(m_pInputImg));
    if (kernel) FailIf(ShowFields(GetRunSettings(), kPolicy, views, adaptive, kernel, common, blue.samples).error);
  } else if (const AdaptiveFunction kernel = FindAdaptive(ChannelTypeOf(m_pInputImg), FormatOf(m_pInputImg))) {
    FailIf(AdaptAltField(GetRunSettings(), kPolicy, views, adaptive, kernel, common).error);
  }
}

void koJXDeinterlace::DoEffectInterpolateAltField() {
  if (m_eMode == koJXDeinterlaceModeAdaptive || m_eMode == koJXDeinterlaceModeMotionAdaptive) {
    RunAdaptivePass();
    return;
  }
  const InterpolateFunction interpolate = FindInterpolate(ChannelTypeOf(m_pInputImg), m_bUseSSE2 != 0);
  if (!interpolate) return;
  const FieldViews views =
      ViewsOf(m_oEffectRegion, m_nShiftY, m_oInputHelper, m_oOutputAHelper, m_oOutputBHelper, m_nLineByteCount);
  const size_t count = views.line_bytes / size_t(m_oInputHelper.m_HelperChannelSize);
  FailIf(InterpolateAltField(GetRunSettings(), kPolicy, views, interpolate, interpolate, count).error);
}
