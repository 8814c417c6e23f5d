// A tint of a frame towards one colour.
#pragma once

#include "jx/base/api.h"
#include "jx/stylise/stylise_frame.h"

namespace ZarnVexor {

/// The parameters of ColorMix; none is checked.
struct ColorMixInfo {
  double amount = 50;  ///< The share of the colour in percent: 0 keeps the picture, 100 replaces it.
  double red = 1;      ///< The colour, 1.0 being full.
  double green = 1;
  double blue = 1;
};

/// Mixes red, green and blue of every pixel with the colour: (colour * W + V * channel) >> 8, where W = 256 * amount
/// and V = 256 * (1 - amount) are rounded each on its own and the colour to 255 steps; results are limited to 0 to 255,
/// and alpha is 255. `src` may be `dst`.
/// Threads: in parallel: its rows go to several threads at the automatic concurrency.
/// Formats: BGRA_RAW_32_VIDEO. Codes: kResultNullImage, kResultWrongFormat, kResultInvalidArgument, kResultNoMemory.
JX_API int ColorMix(IWGImage2* src, CommonInfo& common, ColorMixInfo& info, IWGImage2* dst);

}  // namespace ZarnVexor
