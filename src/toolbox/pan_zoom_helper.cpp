/*
 * Scales and shifts one image into another, or copies it when the mapping changes nothing.
 * Interfaces are checked first, then sizes and scales, then pixels, and the first failure decides
 * the result code.
 */
#include "jx/toolbox/pan_zoom_helper.h"

#include <algorithm>

#include "jx/processor/copy_image.h"
#include "jx/transform/pan_zoom/pan_zoom_transform.h"
#include "toolbox/one_call.h"

using namespace kojx;
using namespace kojx::toolbox;

int koJXPanZoomHelper(IHMWUnknown* input, IHMWUnknown* output, double scale_x, double scale_y, double offset_x,
                      double offset_y, koJXInterpolationType interpolation, double filtering_level,
                      const koJXBbox2l* roi, const koJXVector2l* output_offset, unsigned mode,
                      const koJXColor* default_color, unsigned concurrency) {
  for (IHMWUnknown* image : {input, output}) {
    if (const int checked = CheckInterfaces(image); checked != oxelResultOk) return checked;
  }
  // Dereferencing the optional relies on CheckInterfaces having passed above.
  const koJXVector2l input_size = *ResolutionOf(input);
  const koJXVector2l output_size = *ResolutionOf(output);
  if (input_size.x <= 0 || input_size.y <= 0 || output_size.x <= 0 || output_size.y <= 0) {
    return oxelResultInvalidArgument;
  }
  // Exact: a NaN scale is left to the effect.
  if (scale_x == 0.0 || scale_y == 0.0) return oxelResultInvalidArgument;
  for (IHMWUnknown* image : {input, output}) {
    if (const int checked = CheckImage(image); checked != oxelResultOk) return checked;
  }

  const koJXBbox2l used_roi = roi ? *roi : koJXBbox2l(0, 0, output_size.x, output_size.y);
  // Without an offset the ROI lands at (0, 0), not at its own origin as in RunOnce.
  const koJXVector2l used_offset = output_offset ? *output_offset : koJXVector2l(0, 0);
  try {
    // The copy uses the caller's mode unchanged, while the transform below adds
    // koJXModeAllChannels.
    if (scale_x == 1.0 && scale_y == 1.0 && offset_x == 0.0 && offset_y == 0.0 && input_size == output_size) {
      koJXCopyImg copy;
      copy.SetInputImg(input);
      copy.SetOutputImg(output);
      copy.SetROI(used_roi);
      copy.SetOutputOffset(used_offset);
      copy.SetProcessingMode(mode);
      copy.SetProcessingConcurrency(concurrency);
      return ResultOf(copy.Execute());
    }
    koJXPanZoomTransform transform;
    transform.SetInputImg(input);
    transform.SetOutputImg(output);
    transform.SetProcessingMode(mode | koJXModeAllChannels);
    transform.SetProcessingConcurrency(concurrency);
    transform.SetROI(used_roi);
    transform.SetOutputOffset(used_offset);
    // The axes are interleaved as scale and offset for x, then for y.
    const double coefficients[4] = {scale_x, offset_x, scale_y, offset_y};
    transform.SetCoefficients(coefficients);
    transform.SetInterpolationType(interpolation);
    // A negative level becomes 0, and so does NaN: std::max returns its first argument when the
    // comparison is false.
    transform.SetFilteringLevel(std::max(0.0, filtering_level));
    if (default_color) transform.SetDefaultColor(*default_color);
    return ResultOf(transform.Execute());
  } catch (const std::bad_alloc&) {
    return oxelResultOutOfMemory;
  } catch (...) {
    return oxelResultFailed;
  }
}
