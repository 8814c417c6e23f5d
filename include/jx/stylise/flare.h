// A glowing ring of light with rays, added to a frame.
#pragma once

#include "jx/base/api.h"
#include "jx/stylise/stylise_frame.h"

namespace ZarnVexor {

/// The parameters of Flare. Distances are in percent of half the frame's height.
struct FlareInfo {
  double brightness = 100;  ///< Percent; 100 adds up to white, negative values darken. Near 0 the call copies.
  double radius = 20;       ///< Of the ring; 0 makes a disc.
  double thickness = 10;    ///< Of the ring's cross-section; 0 and below make the call copy.
  double rays = 1;          ///< Length of the streaks; 0 gives a plain ring.
  double seed = 0;          ///< Its integer part chooses the rays.
  double centerX = 0;       ///< -0.5 is the first column, 0.5 the last; the centre may lie outside the frame.
  double centerY = 0;       ///< -0.5 is row 0, the top.
};

/// Adds to red, green and blue a ring that glows dark red where faint, through orange, to white where it saturates;
/// alpha becomes 255. A frame of one row gets no glow. A brightness or thickness too small to show copies the source,
/// with the copy's result. `src` may be `dst`.
/// Threads: in parallel: the rays' profile is drawn on the calling thread from one random sequence, and then the
/// rows go to several threads at the automatic concurrency.
/// Formats: BGRA_RAW_32_VIDEO. Codes: kResultNullImage, kResultWrongFormat, kResultInvalidArgument, kResultNoMemory.
JX_API int Flare(IWGImage2* src, CommonInfo& common, FlareInfo& info, IWGImage2* dst);

}  // namespace ZarnVexor
