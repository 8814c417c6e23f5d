// A noisy dissolve between two frames.
#pragma once

#include "jx/base/api.h"
#include "jx/stylise/stylise_frame.h"

namespace ZarnVexor {

/// The parameters of Mix. Neither is checked: the final weight is limited as weightedRGBACombine limits it.
struct MixInfo {
  double mix = 50;   ///< The mean share of `first`, in percent: 0 gives `second`, 100 nearly `first`.
  double noise = 0;  ///< How far the share strays from pixel to pixel, in percent. It is strongest at a mix of 50
                     ///< and vanishes at 0 and 100.
};

/// Blends `first` and `second` into `output` with a share of `first` that varies randomly around `mix`; every channel,
/// alpha too, as weightedRGBACombine blends it. The noise is new on every call. Any image may be the output.
/// Threads: in parallel: the table of noise is drawn on the calling thread from one random sequence, and then the
/// rows go to several threads at the automatic concurrency.
/// Formats: BGRA_RAW_32_VIDEO. Codes: kResultNullImage, kResultWrongFormat, kResultInvalidArgument, kResultNoMemory.
JX_API int Mix(IWGImage2* first, IWGImage2* second, CommonInfo& info, MixInfo& params, IWGImage2* output);

}  // namespace ZarnVexor
