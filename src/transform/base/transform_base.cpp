// The parameters of a transform, and its mappings of single points.
#include "jx/transform/transform_base.h"

#include <algorithm>

#include "jx/base/error_codes.h"
#include "jx/base/globals.h"
#include "jx/format/format_predicates.h"

koJXTransformBase::koJXTransformBase() { Init(); }

koJXTransformBase::~koJXTransformBase() = default;

void koJXTransformBase::Init() {
  // With a count of zero, SetCoefficients copies nothing until the count has been set.
  m_nNumCoefficients = 0;
  m_eInterpolationType = koJXInterpolationNearestNeighbor;
  m_dFilteringLevel = 0;
  m_bAdjustFilteringForHalfHeightImg = 0;
  m_bUseSSE2 = kojx::UseSse2();

  // Done through the setter, so that the fractional and the whole crops are reset together.
  SetCropping(0, 0, 0, 0);
  SetBorderSize(0, 0, 0, 0);
  SetBorderSoftness(0, 0, 0, 0);
  SetBorderColor(koJXColor(0, 0, 0, 0));
  SetOpacityFalloff(0, 0, 0, 0);
  SetOpacity(1);
  m_bImgAPremultiplied = m_bImgBPremultiplied = m_bCreatePremultipliedOutput = m_bOutputImgPremultiplied = 0;

  m_pInputImage.Reset();
  m_oInputBox = m_oInputRegion = m_oOpaqueBox = {};

  m_nNumFilterScales = kojx::kCatmullRomScales;
  m_dMaxFilterScale = kojx::kCatmullRomMaxScale;
  m_nNumFilterPhases = kojx::kCatmullRomPhases;
  m_nNumFilterTaps = kojx::kCatmullRomTaps;
  // The filter tables start as null pointers; only their dimensions, set just above, are fixed
  // here.
  m_pFilterCoefficients = nullptr;
  m_pRunFilterCoefficients = nullptr;
  m_pFilterFirstNonZero = nullptr;
  m_nPassOrderFlag1 = m_nPassOrderFlag2 = m_nPassOrderShear = 0;
}

// The count must be set before this call, and the source must hold at least m_nNumCoefficients
// values. Nothing here checks either.
void koJXTransformBase::SetCoefficients(const double* coefficients) {
  std::copy_n(coefficients, m_nNumCoefficients, m_dCoefficients);
}

void koJXTransformBase::SetCropping(double left, double right, double top, double bottom) {
  m_dCropLeft = left;
  m_dCropRight = right;
  m_dCropTop = top;
  m_dCropBottom = bottom;
  // The crops are kept twice, exact and rounded down: 2.75 stays 2.75 in m_dCropLeft and becomes 2
  // in m_nCropLeft. Both must change together.
  m_nCropLeft = oxelRndDown(left);
  m_nCropRight = oxelRndDown(right);
  m_nCropTop = oxelRndDown(top);
  m_nCropBottom = oxelRndDown(bottom);
}

void koJXTransformBase::SetBorderSize(unsigned left, unsigned right, unsigned top, unsigned bottom) {
  m_uBorderLeft = left;
  m_uBorderRight = right;
  m_uBorderTop = top;
  m_uBorderBottom = bottom;
}

void koJXTransformBase::SetBorderSoftness(unsigned left, unsigned right, unsigned top, unsigned bottom) {
  // Stored unchecked; CheckFraming later refuses a softness wider than the border on the same
  // side.
  m_uSoftnessLeft = left;
  m_uSoftnessRight = right;
  m_uSoftnessTop = top;
  m_uSoftnessBottom = bottom;
}

void koJXTransformBase::SetOpacityFalloff(unsigned left, unsigned right, unsigned top, unsigned bottom) {
  m_uFalloffLeft = left;
  m_uFalloffRight = right;
  m_uFalloffTop = top;
  m_uFalloffBottom = bottom;
}

int koJXTransformBase::AreCreatingPremultipliedOutput(const _hmwUID& format) const {
  // YCC without alpha has nowhere to store opacity, so its color must already be scaled by it.
  const bool ycc_without_alpha = oxelIsFormatYCC(format) && !oxelIsFormatYCCA(format);
  return ycc_without_alpha || m_bCreatePremultipliedOutput || m_bImgBPremultiplied;
}

int koJXTransformBase::Transform(koJXVector2d& point) {
  // The coefficients are set up on every call, so parameters changed since the last one take
  // effect. On failure the point is left alone.
  const int result = SetUpCoefficients();
  if (result == oxelSuccess) TransformPoint(point);
  return result;
}

int koJXTransformBase::InvertTransform(koJXVector2d& point) {
  const int result = SetUpCoefficients();
  if (result == oxelSuccess) InvertTransformPoint(point);
  return result;
}

int koJXTransformBase::InvertTransform(koJXVector2f& point) {
  // The work is done in double and narrowed once at the end. The caller's point changes only on
  // success.
  koJXVector2d wide(point.x, point.y);
  const int result = InvertTransform(wide);
  if (result == oxelSuccess) point = wide;
  return result;
}

void koJXTransformBase::TransformPointXYZ(double& x, double& y, double& z) {
  TransformPointXY(x, y);
  // A divisor of 1 means no perspective: dividing by it leaves x and y as they are, and the point
  // never counts as infinitely far.
  z = 1;
}

int koJXTransformBase::InvertTransformPointXYZ(double& x, double& y, double& z) {
  InvertTransformPointXY(x, y);
  // With w = 1 at every corner, HomogeneousPolygon::Projected never meets the horizon.
  z = 1;
  return 1;
}
