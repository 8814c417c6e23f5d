// A frame seen through a kaleidoscope.
#pragma once

#include "jx/base/api.h"
#include "jx/stylise/stylise_frame.h"

namespace ZarnVexor {

/// The parameters of Kaleidoscope.
struct KaleidoscopeInfo {
  double wedgePairs = 3;  ///< n: the frame is cut into 2n wedges. A whole number from 1 to 12.
  double angle = 0;       ///< Turns the rays, in degrees.
  double scale = 100;     ///< Zoom of the mirrored piece in percent; above 0.
  double centerX = 0;     ///< -0.5 is column 0, 0.5 the last column.
  double centerY = 0;     ///< -0.5 is row 0, 0.5 the last row.
  double offsetX = 0;     ///< Shifts the piece, in percent of width - 1.
  double offsetY = 0;     ///< In percent of height - 1; positive moves it towards row 0.
};

/// Mirror rays from the centre cut the frame into 2n wedges; each shows the piece of the first wedge turned into
/// place, every second one mirrored, so that the picture runs on across each ray. Sample positions beyond the frame
/// are mirrored into its active region, and samples are bilinear, alpha too. With antiAlias it is drawn at twice the
/// size and filtered down. `src` may be `dst`.
/// Threads: in parallel: its rows go to several threads at the automatic concurrency, as does the filter down.
/// Formats: BGRA_RAW_32_VIDEO. Codes: kResultNullImage, kResultWrongFormat, kResultInvalidArgument (also for
/// wedgePairs or scale out of range), kResultNoMemory. Throws the int kResultNullImage as filterDecimateImg does.
JX_API int Kaleidoscope(IWGImage2* src, CommonInfo& common, KaleidoscopeInfo& info, IWGImage2* dst);

}  // namespace ZarnVexor
