// The members of koJXPanZoomTransformBase that start the two passes.
#include <cmath>

#include "jx/base/error_codes.h"
#include "jx/base/memory.h"
#include "jx/format/format_predicates.h"
#include "jx/transform/pan_zoom/pan_zoom_transform_base.h"
#include "transform/pan_zoom/two_pass_run.h"
#include "transform/report.h"

using namespace kojx;
using namespace kojx::transform;
using namespace kojx::transform::pan_zoom;

namespace {

// Measuring the filter size, choosing the scale and filling the axes all draw on this one bank, so
// their indices agree.
PolyphaseBank<float> BuiltInBank() {
  return {kCatmullRomScales,   kCatmullRomPhases,          kCatmullRomTaps,
          kCatmullRomMaxScale, koJXCatmullRomFirstNonZero, koJXCatmullRomCoefficients};
}

/// Whether the rows of all images have the input's kind of pixel, and that is four samples of T or, in YCbCr, two.
template <class T>
bool HasOneLayout(const Request& request) {
  // For 16-bit samples this is 8 bytes a pixel, or 4 in YCbCr.
  const int pixel_size = (oxelIsFormatYCC(request.input.m_Format) ? 2 : 4) * int{sizeof(T)};
  const auto fits = [&](const koJXImageHelper& image) {
    return image.m_PixelStep == pixel_size && image.m_HelperChannelSize == int{sizeof(T)};
  };
  return fits(request.input) && fits(request.output) && (!request.HasBackground() || fits(request.background));
}

}  // namespace

// The sign is dropped, so mirrored images use the same filter. A step of -3 at half height with a
// filtering level of 0.25 looks up 1.5 + 0.5 = 2.
int koJXPanZoomTransformBase::PolyphaseScaleIndex(double inverse_scale, bool half_height) const {
  return BuiltInBank().GetPolyphaseScaleIndex(std::abs(inverse_scale) * (half_height ? 0.5 : 1) +
                                              2 * m_dFilteringLevel);
}

// The result bounds the stride of the tap table, so it must never be below the number of taps that
// a filter writes for one output.
int koJXPanZoomTransformBase::GetMaxFilterSize(double inverse_scale, int half_height) const {
  // A box whose size is a whole number can still touch one pixel more through rounding.
  constexpr double kRoundingMargin = 0.00001;
  switch (m_eInterpolationType) {
    case koJXInterpolationTwoPassLinear:
      // The same test chooses between interpolating and averaging when the table is filled, so
      // size and filter match.
      if (!IsReduction(inverse_scale)) return 2;
      // A box 2.5 wide can touch four pixels, as from 0.9 to 3.4, and the formula gives 3 + 1 = 4.
      // Saturation keeps a huge step from overflowing the int.
      return TruncSaturate<int>(std::ceil(std::abs(inverse_scale) + kRoundingMargin) + 1);
    case koJXInterpolationTwoPassCatmullRom:
      return BuiltInBank().TapCount(PolyphaseScaleIndex(inverse_scale, half_height));
    default:
      return 1;
  }
}

template <class T>
int koJXPanZoomTransformBase::TransformImageTwoPassGenericFormat(const Request& request, int* error) {
  m_nPassOrderFlag1 = m_nPassOrderFlag2 = m_nPassOrderShear = 0;
  // Comes before the test for an empty region, so an unsuitable layout is reported even when there
  // is nothing to draw.
  if (!HasOneLayout<T>(request)) return Report(oxelErrFormatNotSupported, error);
  if (request.region.IsEmpty()) return Report(oxelErrNone, error);

  // Moves the input box into the coordinates of the input image and clips it there, so taps are
  // confined to pixels that exist.
  const koJXBbox2l window = m_oInputBox.MovedTo(m_oInputBox.offset - request.input_offset) & request.input.Bounds();
  // The member pointer selects x or y, so both axes follow the same formula.
  const auto axis_along = [&](int koJXVector2l::*xy, double step, double offset, bool half_height) {
    const double first_output = static_cast<double>(request.region.offset.*xy) + request.output_offset.*xy;
    // The start is given in input image coordinates. With step 0.5, offset 3, input offset 1 and
    // first output 10 it is 3 - 1 + 5 = 7. The window's last pixel is inclusive, hence the minus
    // one.
    return Axis{.type = m_eInterpolationType,
                .start = offset - request.input_offset.*xy + first_output * step,
                .step = step,
                .outputs = request.region.size.*xy,
                .window = {window.offset.*xy, window.offset.*xy + window.size.*xy - 1},
                .source_size = request.input.Bounds().size.*xy,
                .filter_size = GetMaxFilterSize(step, half_height),
                .bank = BuiltInBank(),
                .scale_index = PolyphaseScaleIndex(step, half_height)};
  };
  // Only the vertical axis takes the half-height adjustment.
  const Settings<T> settings = {
      .across = axis_along(&koJXVector2l::x, m_dfInvScaleX, m_dfInvOffsetX, false),
      .down = axis_along(&koJXVector2l::y, m_dfInvScaleY, m_dfInvOffsetY, m_bAdjustFilteringForHalfHeightImg),
      .use_sse2 = m_bUseSSE2 != 0,
      .premultiplied_background = m_bImgAPremultiplied != 0,
      .default_pixel = LoadUnaligned<std::array<T, 5>>(m_aDefaultPixel)};
  return Report(RunTwoPasses(request, settings), error);
}

int koJXPanZoomTransformBase::TransformImageTwoPass(const koJXImageHelper& background, int background_is_dominant,
                                                    const koJXImageHelper& input, const koJXVector2l& input_offset,
                                                    const koJXImageHelper& output, const koJXBbox2l& region,
                                                    const koJXVector2l& output_offset, int even_lines, int odd_lines,
                                                    unsigned concurrency, int group, int* error) {
  const Request request = Request::Of(background, background_is_dominant, input, input_offset, output, region,
                                      output_offset, even_lines, odd_lines, concurrency, group);
  // The format is known only at run time; the dispatch turns it into the sample type for which the
  // generic method is instantiated.
  return request.Dispatch(
      [&]<class Format>(Format) { return TransformImageTwoPassGenericFormat<SampleOf<Format>>(request, error); });
}
