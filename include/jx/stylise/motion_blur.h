// A straight smear of a frame along one direction.
#pragma once

#include "jx/base/api.h"
#include "jx/stylise/stylise_frame.h"

namespace ZarnVexor {

/// The parameters of MotionBlur; neither is checked.
struct MotionBlurInfo {
  double length = 10;  ///< The length of the smear, in rows; its horizontal part is scaled by pixelAspect.
  double angle = 0;    ///< Its direction in degrees, counter-clockwise from the +x axis: 90 points towards row 0.
};

/// Averages, for every pixel, bilinear samples of `input` at evenly spaced points of a segment around it, one for each
/// row or column that the segment spans and at most 1000; the pixel gets red, green and blue, each truncated, and an
/// alpha of 255. Samples beyond the frame repeat its edge. A length whose step count does not fit in 32 bits gives no
/// samples, and black. Margins and anti-aliasing are not used. `input` may be `output`.
/// Threads: in parallel: its rows go to several threads at the automatic concurrency.
/// Formats: BGRA_RAW_32_VIDEO. Codes: kResultNullImage, kResultWrongFormat, kResultInvalidArgument, kResultNoMemory.
JX_API int MotionBlur(IWGImage2* input, CommonInfo& info, MotionBlurInfo& params, IWGImage2* output);

}  // namespace ZarnVexor
