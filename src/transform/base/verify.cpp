// Which formats and parameters a transform takes.
#include <cmath>

#include "jx/base/uid_list.h"
#include "jx/color/color_samples.h"
#include "jx/format/format_predicates.h"
#include "jx/format/format_uids.h"
#include "jx/processor/run_plan.h"
#include "jx/transform/transform_base.h"
#include "transform/base/framing.h"
#include "transform/geometry/round_trip.h"
#include "transform/one_pass/line_kernel.h"
#include "transform/report.h"

using namespace kojx;
using namespace kojx::transform;

namespace {

// OXELUID_DIB_RAW_32 is absent from this list; the drivers look up OXELUID_BGRA_RAW_32 in its
// place.
constexpr const _hmwUID* kTwoPassFormats[] = {
    // Four channels
    &OXELUID_RGBA_RAW_32, &OXELUID_RGBA_RAW_32_VIDEO, &OXELUID_BGRA_RAW_32, &OXELUID_BGRA_RAW_32_VIDEO,
    &OXELUID_RGBA_S2_14, &OXELUID_BGRA_S2_14, &OXELUID_RGBA_FLOAT,
    // 4:2:2, 8 bits
    &OXELUID_YCC_422_16, &OXELUID_YCC_422_16_SF_NTSC, &OXELUID_YCC_422_16_SF_PAL, &OXELUID_YCC709_422_16,
    &OXELUID_YCC709_422_16_SF_EVEN, &OXELUID_YCC709_422_16_SF_ODD, &OXELUID_CbYCrY_16, &OXELUID_CbYCrY_16_SF_TFL,
    &OXELUID_CbYCrY_16_SF_TFF, &OXELUID_CbYCrY709_16, &OXELUID_CbYCrY709_16_SF_TFL, &OXELUID_CbYCrY709_16_SF_TFF,
    &OXELUID_CbYCrYA_24, &OXELUID_CbYCrY709A_24,
    // 4:2:2, S2.14 and float
    &OXELUID_CbYCrY_S2_14, &OXELUID_CbYCrYA_S2_14, &OXELUID_CbYCrY709_S2_14, &OXELUID_CbYCrY709A_S2_14,
    &OXELUID_CbYCrY_FLOAT, &OXELUID_CbYCrYA_FLOAT, &OXELUID_CbYCrY709_FLOAT, &OXELUID_CbYCrY709A_FLOAT};

bool IsTwoPassFormat(const _hmwUID& format) { return Lists(kTwoPassFormats, format); }

// A negative size means that the insets from two opposite sides cross. A size of exactly zero
// passes, and an empty box is dealt with in MapRegions.
bool Overlaps(const koJXBbox2l& inset) { return inset.size.x < 0 || inset.size.y < 0; }

/// A corner that does not come back is forgiven if a corner went to infinity, as under a perspective it may.
bool ReturnsCorners(koJXTransformBase& transform, const koJXVector2l& input_size) {
  constexpr double kInfinitelyFar = 1e30;
  bool met_infinity = false;
  for (const koJXVector2l& corner : CornerPixels(input_size)) {
    const RoundTrip trip(transform, corner);
    // Set before the return test, so a corner that itself went to infinity is forgiven. Only
    // corners met so far count, which makes the order of CornerPixels matter.
    if (std::abs(trip.end.x) > kInfinitelyFar || std::abs(trip.end.y) > kInfinitelyFar) met_infinity = true;
    if (!trip.Returns()) return met_infinity;
  }
  return true;
}

}  // namespace

bool koJXTransformBase::HasOnePassForm(koJXInterpolationType type) {
  // This relies on the order of the enumeration: any type placed between these two counts as
  // one-pass.
  return type >= koJXInterpolationNearestNeighbor && type <= koJXInterpolationPixelSumming;
}

bool koJXTransformBase::HasTwoPassForm(koJXInterpolationType type) {
  return type == koJXInterpolationNearestNeighbor || type == koJXInterpolationTwoPassLinear ||
         type == koJXInterpolationTwoPassCatmullRom;
}

int koJXTransformBase::IsFormatSupported(const _hmwUID& format, koJXInterpolationType type) {
  // The DIB format is refused here although lines could write it. BeginRendering swaps it for its
  // BGRA twin before it asks.
  const bool is_line_format = LinePixelOf(format) != LinePixel::kNone && format != OXELUID_DIB_RAW_32;
  // Each form is paired with its own formats. Nearest neighbor has both forms, so a format on
  // either side will do for it.
  return (HasOnePassForm(type) && is_line_format) || (HasTwoPassForm(type) && IsTwoPassFormat(format));
}

bool koJXTransformBase::RendersFormat(const _hmwUID& format, bool two_inputs) const {
  // IsFormatSupported alone would let nearest neighbor through with a one-pass format, which a run
  // of two inputs cannot use.
  if (two_inputs && !IsTwoPassFormat(format)) return false;
  // Mono has no alpha in which a border or a fade could be expressed.
  if (oxelIsFormatMono(format) && (HasBorder() || IsFaded())) return false;
  return IsFormatSupported(format, m_eInterpolationType);
}

bool koJXTransformBase::HasValidCrops() const {
  // A NaN crop fails these comparisons and is refused like a negative one.
  return m_dCropLeft >= 0 && m_dCropRight >= 0 && m_dCropTop >= 0 && m_dCropBottom >= 0;
}

int koJXTransformBase::CheckFraming(const koJXVector2l& input_size) const {
  // Written as a negation so that NaN, for which both comparisons are false, is refused too.
  if (!(m_dOpacity >= 0 && m_dOpacity <= 1)) return oxelErrOpacityOutOfRange;
  if (m_uSoftnessLeft > m_uBorderLeft || m_uSoftnessRight > m_uBorderRight || m_uSoftnessTop > m_uBorderTop ||
      m_uSoftnessBottom > m_uBorderBottom) {
    return oxelErrInvalidBorder;
  }
  const koJXBbox2l cropped = CroppedBox(input_size);
  // HasValidCrops is asked as well, because a negative crop need not show up as crossed sides.
  if (!HasValidCrops() || Overlaps(cropped)) return oxelErrCropTooLarge;
  // The border and the falloff are each measured from the cropped box, not one inside the other.
  // Their order only decides which error is reported first.
  if (Overlaps(InsideBorder(cropped))) return oxelErrInvalidBorder;
  if (Overlaps(InsideFalloff(cropped))) return oxelErrFalloffTooLarge;
  return oxelErrNone;
}

int koJXTransformBase::OnVerify(IWGImage* input, int two_inputs, const koJXColor& default_color, IWGImage* output,
                                int* error) {
  // Two-pass types pass with one input or two, while types that have only the one-pass form pass
  // with a single input.
  if (!HasTwoPassForm(m_eInterpolationType) && (two_inputs || !HasOnePassForm(m_eInterpolationType))) {
    return Report(oxelErrInvalidInterpolation, error);
  }
  const _hmwUID format = FormatOf(output);
  if (!RendersFormat(format, two_inputs)) return Report(oxelErrFormatNotSupported, error);
  // In premultiplied color, a pixel with zero alpha must have zero color as well, or it would
  // still add light when composited.
  if ((two_inputs || AreCreatingPremultipliedOutput(format)) && IsTransparentButNotBlack(default_color)) {
    return Report(oxelErrTransparentColorNotBlack, error);
  }
  if (const int code = CheckFraming(BoundsOf(input).size); code != oxelErrNone) return Report(code, error);
  // This form refuses NaN as well as negative levels.
  if (!(m_dFilteringLevel >= 0)) return Report(oxelErrInvalidInterpolation, error);

  // ReturnsCorners sends points through the transform and back, so the coefficients must be in
  // place first.
  if (const int result = SetUpCoefficients(); result != oxelSuccess) {
    *error = oxelErrInvalidTransform;
    return result;
  }
  return Report(ReturnsCorners(*this, BoundsOf(input).size) ? oxelErrNone : oxelErrInvalidTransform, error);
}

int koJXTransformBase::VerifyInputOffset(IWGImage* input, const koJXVector2l& input_offset, int* error) {
  // Two neighboring pixels share their chroma in 4:2:2, so an odd shift would tear the pairs
  // apart. Comparing with 0 also catches negative odd offsets, as -3 % 2 is -1.
  const bool splits_pairs = oxelIsFormatYCC422(FormatOf(input)) && input_offset.x % 2 != 0;
  return Report(splits_pairs ? oxelErrInvalidYCCRegion : oxelErrNone, error);
}
