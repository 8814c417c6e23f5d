// Cropping, framing, fading and premultiplying the input before it is resampled.
#include "jx/crop/crop_border_engine.h"
#include "jx/format/format_predicates.h"
#include "jx/format/format_uids.h"
#include "jx/image/image_tools.h"
#include "jx/processor/fill.h"
#include "jx/processor/kernel_table.h"
#include "jx/processor/run_plan.h"
#include "jx/transform/transform_base.h"
#include "transform/base/framing.h"
#include "transform/report.h"

using namespace kojx;
using namespace kojx::transform;

namespace {

// Links a format without alpha to the one its temporary copy gets when that copy has to carry
// alpha.
struct AlphaTwin {
  const _hmwUID* format;
  const _hmwUID* with_alpha;
};

/// A luma-first image keeps its byte order in its twin, whatever that format's name says.
constexpr AlphaTwin kAlphaTwins[] = {
    {&OXELUID_YCC_422_16, &OXELUID_CbYCrYA_24},
    {&OXELUID_YCC_422_16_SF_NTSC, &OXELUID_CbYCrYA_24},
    {&OXELUID_YCC_422_16_SF_PAL, &OXELUID_CbYCrYA_24},
    {&OXELUID_CbYCrY_16, &OXELUID_CbYCrYA_24},
    {&OXELUID_CbYCrY_16_SF_TFL, &OXELUID_CbYCrYA_24},
    {&OXELUID_CbYCrY_16_SF_TFF, &OXELUID_CbYCrYA_24},
    {&OXELUID_YCC709_422_16, &OXELUID_CbYCrY709A_24},
    {&OXELUID_YCC709_422_16_SF_EVEN, &OXELUID_CbYCrY709A_24},
    {&OXELUID_YCC709_422_16_SF_ODD, &OXELUID_CbYCrY709A_24},
    {&OXELUID_CbYCrY709_16, &OXELUID_CbYCrY709A_24},
    {&OXELUID_CbYCrY709_16_SF_TFL, &OXELUID_CbYCrY709A_24},
    {&OXELUID_CbYCrY709_16_SF_TFF, &OXELUID_CbYCrY709A_24},
    {&OXELUID_CbYCrY_S2_14, &OXELUID_CbYCrYA_S2_14},
    {&OXELUID_CbYCrY709_S2_14, &OXELUID_CbYCrY709A_S2_14},
    {&OXELUID_CbYCrY_FLOAT, &OXELUID_CbYCrYA_FLOAT},
    {&OXELUID_CbYCrY709_FLOAT, &OXELUID_CbYCrY709A_FLOAT},
};

// Compares with a tolerance, so rounding noise in a crop does not count as a partial pixel. A crop
// of 3.25 with a whole part of 3 does.
bool IsFractional(double crop, int whole_crop) { return !IsNearZero(crop - whole_crop); }

// Carries over what creating an image from pixel dimensions and a format does not: its size in its
// own units, its position and its attributes.
void CopyDescription(IWGImage& from, IWGImage& to) {
  double x = 0;
  double y = 0;
  from.GetSize(&x, &y);
  to.SetSize(x, y);
  from.GetPos(&x, &y);
  to.SetPos(x, y);
  unsigned attributes = 0;
  from.GetAllAttributes(&attributes);
  to.SetAllAttributes(attributes);
}

/// The weight of a pixel that lies `depth` pixels into a band, counting from 1 at its inner edge.
double BandWeight(int64_t depth, unsigned softness) {
  // The division by softness + 1 keeps the ramp strictly between 0 and 1. With a softness of 3,
  // depths 1, 2 and 3 weigh 0.15625, 0.5 and 0.84375, and depth 4 weighs 1. A softness of 0 gives
  // a hard edge.
  if (depth > softness) return 1;
  const double t = static_cast<double>(depth) / (softness + 1.0);
  return t * ((3 - 2 * t) * t);
}

}  // namespace

// The result is 0 between the two bands as well as outside low to high. With low 0 and a width of
// 4, positions 0 to 3 have depths 4 to 1, and position 4 is past the band. Where the bands
// overlap, the low one wins. Depths are taken in 64 bits, so that adding an unsigned width cannot
// wrap.
double koJXTransformBase::ComputeFalloff(int position, int low, int high, unsigned low_width, unsigned low_softness,
                                         unsigned high_width, unsigned high_softness) {
  if (position < low || position > high) return 0;
  if (const int64_t depth = int64_t{low} + low_width - position; depth > 0) return BandWeight(depth, low_softness);
  if (const int64_t depth = int64_t{position} - high + high_width; depth > 0) return BandWeight(depth, high_softness);
  return 0;
}

int koJXTransformBase::IsSubPixelCroppingPresent() const {
  return IsFractional(m_dCropLeft, m_nCropLeft) || IsFractional(m_dCropRight, m_nCropRight) ||
         IsFractional(m_dCropTop, m_nCropTop) || IsFractional(m_dCropBottom, m_nCropBottom);
}

bool koJXTransformBase::HasBorder() const { return m_uBorderLeft || m_uBorderRight || m_uBorderTop || m_uBorderBottom; }

// Softness is not asked for, because it has no effect in a band of width 0.
bool koJXTransformBase::IsFaded() const {
  return m_dOpacity != 1 || m_uFalloffLeft || m_uFalloffRight || m_uFalloffTop || m_uFalloffBottom;
}

// Counts whole pixels only. Pixels that are cropped in part remain in the box.
koJXBbox2l koJXTransformBase::CroppedBox(const koJXVector2l& input_size) const {
  return Inset({0, 0, input_size.x, input_size.y}, m_nCropLeft, m_nCropRight, m_nCropTop, m_nCropBottom);
}

// Border and fall-off are both measured from the cropped edge, so they overlap and their widths do
// not add up.
koJXBbox2l koJXTransformBase::InsideBorder(const koJXBbox2l& cropped) const {
  return Inset(cropped, m_uBorderLeft, m_uBorderRight, m_uBorderTop, m_uBorderBottom);
}

koJXBbox2l koJXTransformBase::InsideFalloff(const koJXBbox2l& cropped) const {
  return Inset(cropped, m_uFalloffLeft, m_uFalloffRight, m_uFalloffTop, m_uFalloffBottom);
}

// Finds the pixels that surely hide what lies behind them, provided the input itself has no alpha.
// Any opacity other than 1 leaves none.
koJXBbox2l koJXTransformBase::OpaquePart(const koJXVector2l& input_size) const {
  if (m_dOpacity != 1) return {};
  const koJXBbox2l cropped = CroppedBox(input_size);
  // A fractional crop takes one more pixel off its side, as the flag converts to 1. With a left
  // crop of 2.5, a whole part of 2 and a left fall-off of 10, the cropped box starts at 2, this
  // one at 3, and the opaque part at 12.
  const koJXBbox2l whole_pixels =
      Inset(cropped, IsFractional(m_dCropLeft, m_nCropLeft), IsFractional(m_dCropRight, m_nCropRight),
            IsFractional(m_dCropTop, m_nCropTop), IsFractional(m_dCropBottom, m_nCropBottom));
  const koJXBbox2l opaque = whole_pixels & InsideFalloff(cropped);
  return m_oBorderColor.m_dfAlpha == 1 ? opaque : opaque & InsideBorder(cropped);
}

// Each group of four runs left, right, top, bottom. The crop is passed both whole and exact, so
// that its fraction is not lost. The designated initializers must follow the order in which the
// members are declared.
koJXCropBorderImgAttributes koJXTransformBase::CropBorderAttributes(const koJXColor& default_color, int do_filtering,
                                                                    int clamp_alpha) const {
  return {.use_sse2 = m_bUseSSE2 != 0,
          .default_color = default_color,
          .whole_crop = {Saturate<unsigned>(m_nCropLeft), Saturate<unsigned>(m_nCropRight),
                         Saturate<unsigned>(m_nCropTop), Saturate<unsigned>(m_nCropBottom)},
          .crop = {m_dCropLeft, m_dCropRight, m_dCropTop, m_dCropBottom},
          .border_color = m_oBorderColor,
          .border = {m_uBorderLeft, m_uBorderRight, m_uBorderTop, m_uBorderBottom},
          .softness = {m_uSoftnessLeft, m_uSoftnessRight, m_uSoftnessTop, m_uSoftnessBottom},
          .opacity = m_dOpacity,
          .falloff = {m_uFalloffLeft, m_uFalloffRight, m_uFalloffTop, m_uFalloffBottom},
          .filter_chroma_alpha = do_filtering,
          .clamp_alpha = clamp_alpha,
          .write_lone_column = true};
}

// The copy changes format only if a second input can show through it. An opaque border alone does
// not need that, but a fade, a partly cropped pixel or a translucent border does. Formats without
// an entry in the table keep their own.
int koJXTransformBase::AllocateTemporaryPreprocessedImage(IWGImage* input, int two_inputs, IWGImage** result,
                                                          int* error) {
  const bool shows_through =
      IsFaded() || IsSubPixelCroppingPresent() || (HasBorder() && !IsNearZero(m_oBorderColor.m_dfAlpha - 1));
  const _hmwUID format = FormatOf(input);
  const AlphaTwin* twin = two_inputs && shows_through ? FindKernel(kAlphaTwins, format) : nullptr;

  const koJXVector2l size = BoundsOf(input).size;
  *result = MakeImage(size.x, size.y, twin ? *twin->with_alpha : format).Detach();
  if (!*result) return Report(oxelErrOutOfMemory, error);
  CopyDescription(*input, **result);
  return Report(oxelErrNone, error);
}

// On success the result may be the input itself instead of a copy, so callers must not take it for
// a separate image that they can write to.
int koJXTransformBase::PreprocessImage(IWGImage* input, int input_premultiplied, const koJXColor& default_color,
                                       int two_inputs, int do_filtering, int clamp_alpha, koJXBbox2l& region,
                                       IWGImage** result, koJXBbox2l* opaque_box, int* error) {
  *opaque_box = {};
  const _hmwUID format = FormatOf(input);
  const bool has_alpha = oxelIsFormatWithAlpha(format);
  // Input that is already premultiplied must not be multiplied by its alpha again. Otherwise it is
  // done for blending with a second input, or because the output is wanted that way.
  const bool premultiplies = has_alpha && !input_premultiplied && (two_inputs || m_bCreatePremultipliedOutput);
  const bool has_work = premultiplies || HasBorder() || IsFaded() || IsSubPixelCroppingPresent();
  // A format that cannot be processed here is passed on unchanged and reported as a success, even
  // if a border or a fade was set.
  const bool can_work = IsFormatSupported(format, koJXInterpolationNearestNeighbor) && !oxelIsFormatMono(format);
  if (region.IsEmpty() || !has_work || !can_work) {
    *result = iptr<IWGImage>(input).Detach();
    return Report(oxelErrNone, error);
  }

  // With alpha in the format, single pixels may be translucent, so the box stays empty.
  if (!has_alpha) *opaque_box = region & OpaquePart(BoundsOf(input).size);
  // The error is already reported inside the call.
  if (AllocateTemporaryPreprocessedImage(input, two_inputs, result, error) != oxelSuccess) return oxelFailure;
  const iptr<IWGImage2> source = Query<IWGImage2>(input);
  const iptr<IWGImage2> destination = Query<IWGImage2>(*result);
  if (!source || !destination) return Report(oxelErrOutputHasNoPixels, error);

  // A line whose steps drift, or a mapping that curves, can read outside the region that the corners asked for.
  koJXFillImageWithColor(*result, default_color, koJXModeAllChannels, nullptr, &region, 1);
  const koJXCropBorderImgAttributes attributes = CropBorderAttributes(default_color, do_filtering, clamp_alpha);
  const int status = koJXCropBorderImageInternal(attributes, source, input_premultiplied, two_inputs,
                                                 m_bCreatePremultipliedOutput, region, destination, error);
  // Without memory the engine still returns 1.
  return *error == oxelErrNone ? status : oxelFailure;
}
