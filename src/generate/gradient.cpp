/*
 * Holds the settings of a gradient fill, checks them, and starts the run that paints a region of
 * the output image. Setting the vector also derives an angle, and setting an image can supply the
 * region's size. Verify goes through mode, image, format, region and gradient parameters and stops
 * at the first cause of refusal; Execute repeats only the checks on image, format, region and type
 * before it runs the stages. PrepareData attaches the output view that the renderers read, and
 * CleanData resets it.
 */
#include "jx/generate/gradient.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "jx/base/uid_list.h"
#include "jx/format/format_uids.h"
#include "jx/image/roi_check.h"
#include "jx/processor/run_plan.h"
#include "processor/refusal.h"

using namespace kojx;

namespace {

constexpr const _hmwUID* kFormats[] = {&OXELUID_RGBA_RAW_32, &OXELUID_RGBA_RAW_64, &OXELUID_MONO_RAW_8,
                                       &OXELUID_MONO_RAW_16};

// Gives whole degrees from 0 to 359: (1, -1) lies at -45, which becomes 315, and a zero vector
// gives 270. A small slant is lost: (200, 1) lies at about 0.29 degrees and gives 0, so
// LinearPainter treats it as horizontal.
int AngleOf(int x, int y) {
  if (x == 0) return y > 0 ? 90 : 270;
  // Not quite 180 / pi. Its digits decide which vectors count as lying on an axis.
  constexpr float kDegreesPerRadian = 57.295647f;
  const int angle = oxelRnd(std::atan2(double(y), double(x)) * kDegreesPerRadian);
  return angle < 0 ? angle + 360 : angle;
}

}  // namespace

void koJXColorGradeImg::Init() {
  m_nProcessingMode = koJXModeAllChannels;
  m_pOutputImg = nullptr;
  // The size of -1 marks a region not yet set; SetOutputImg looks for it.
  m_oROI = {0, 0, -1, -1};
  m_oOutputOffset = {};
  m_oColorRamp.Reset();
  m_eRampType = koJXRampLinear;
  m_nAngle = 0;
  m_dfRatio = 1;
  m_ucInvertFlag = 0;
  m_nCenterX = m_nCenterY = m_nVectorX = m_nVectorY = 0;
  m_oColorLL = {1, 0, 0};
  m_oColorLR = {0, 0, 0};
  m_oColorUR = {1, 1, 1};
  m_oColorUL = {0, 0, 1};
  m_oOutputView.Init();
}

// ---- Settings

void koJXColorGradeImg::SetOutputImg(IHMWUnknown* image) {
  m_pOutputImg = Query<IWGImage>(image);
  // Only an unset size is replaced, so one chosen earlier, or taken from a former image, survives
  // a change of image.
  if (m_pOutputImg && m_oROI.size.x == -1) m_oROI.size = BoundsOf(m_pOutputImg).size;
}

void koJXColorGradeImg::SetColors(const koJXColor* colors, const int* weights, unsigned count) {
  m_oColorRamp.SetColors(colors, weights, count);
}

void koJXColorGradeImg::GetColors(koJXColor* colors, int* weights, unsigned capacity) const {
  if (!colors || !weights) return;
  for (unsigned i = 0; i < std::min(capacity, m_oColorRamp.GetNbColors()); ++i) {
    colors[i] = m_oColorRamp.GetColor(i);
    weights[i] = m_oColorRamp.GetColorWeight(i);
  }
}

void koJXColorGradeImg::SetVector(int x, int y, int vector_x, int vector_y) {
  m_nCenterX = x;
  m_nCenterY = y;
  m_nVectorX = vector_x;
  m_nVectorY = vector_y;
  // Kept in step with the vector here, because LinearPainter picks its axis from the angle and not
  // from the vector.
  m_nAngle = static_cast<unsigned short>(AngleOf(vector_x, vector_y));
}

void koJXColorGradeImg::GetCenter(int* x, int* y) const {
  if (x) *x = m_nCenterX;
  if (y) *y = m_nCenterY;
}

// ---- Checks

int koJXColorGradeImg::Verify() {
  if (koJXProcessor::Verify() != oxelSuccess) return oxelFailure;
  if (!HasAll(m_nProcessingMode, koJXModeAllChannels)) return Fail(oxelWarnPartialChannelMask);
  if (HasAny(m_nProcessingMode, koJXModeSkipAllLines)) return Fail(oxelErrFieldProcessingNotSupported);
  if (const int error = CheckOutputHasPixels()) return Fail(error);
  if (!Lists(kFormats, FormatOf(m_pOutputImg))) return Fail(oxelErrFormatNotSupported);
  // The overlap equals the region only if the whole region lies inside the image.
  if ((BoundsOf(m_pOutputImg) & OutputRegion()) != OutputRegion()) return Fail(oxelErrRegionOutsideOutput);
  return FailIf(CheckParameters());
}

int koJXColorGradeImg::CheckOutputHasPixels() const {
  if (!m_pOutputImg) return oxelErrNoOutputImage;
  return koJXVerifyPixelArray(m_pOutputImg) ? oxelErrNone : oxelErrOutputHasNoPixels;
}

int koJXColorGradeImg::CheckParameters() const {
  if (m_eRampType < koJXRampLinear || m_eRampType > koJXRampSquare) return oxelErrInvalidGradientType;
  // Widened first, because the absolute value of the lowest int does not fit an int.
  const int64_t width = std::abs(int64_t{m_nVectorX});
  const int64_t height = std::abs(int64_t{m_nVectorY});
  const bool is_too_short = m_eRampType == koJXRampSquare ? width < 2 || height < 2 : width == 0 && height == 0;
  if (is_too_short) return oxelErrInvalidGradientVector;
  // Negated as a whole so that NaN, for which the comparison is false, is refused along with zero,
  // negative and infinite ratios.
  if (!(m_dfRatio > 0 && std::isfinite(m_dfRatio))) return oxelErrInvalidRatio;
  return m_ucInvertFlag <= 1 ? oxelErrNone : oxelErrInvalidInvertFlag;
}

// ---- The run

int koJXColorGradeImg::Execute() {
  // Execute runs any mode, and an empty region anywhere: where Verify finds such a cause before the output's, the
  // refusal records its code.
  const auto refuse = [this](int code) { return processor::RefuseAsVerifyDoes(*this, Fail(code)); };
  if (const int error = CheckOutputHasPixels()) return refuse(error);
  if (!Lists(kFormats, FormatOf(m_pOutputImg))) return refuse(oxelErrFormatNotSupported);
  if (!m_oROI.IsEmpty() && !BoundsOf(m_pOutputImg).Contains(OutputRegion())) return refuse(oxelErrRegionOutsideOutput);
  // A type that the run does not draw, which it would refuse before it writes.
  if (m_eRampType != koJXRampLinear && m_eRampType != koJXRampRadial && m_eRampType != koJXRampSquare) {
    return refuse(oxelErrInvalidGradientType);
  }
  return RunStages(*this, Interruptible::kNo);
}

int koJXColorGradeImg::PrepareData() {
  // Has to happen before ProcessData, since Render takes the pixel format from this view.
  m_oOutputView.SetImage(m_pOutputImg);
  return oxelSuccess;
}

int koJXColorGradeImg::ProcessData() {
  switch (m_eRampType) {
    case koJXRampLinear:
      return RenderLinear();
    case koJXRampRadial:
      return RenderRadial();
    case koJXRampSquare:
      return RenderSquare();
  }
  return Fail(oxelErrInvalidGradientType);
}

int koJXColorGradeImg::CleanData() {
  m_oOutputView.Init();
  return oxelSuccess;
}
