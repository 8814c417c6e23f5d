// Photographic grain over a frame.
#pragma once

#include <cstdint>

#include "jx/base/api.h"
#include "jx/stylise/stylise_frame.h"

namespace ZarnVexor {

/// The parameters of FilmGrain; none is checked.
struct FilmGrainInfo {
  double amount = 50;      ///< Strength in percent: 100 moves a mid-tone channel by up to about 128 levels.
  double size = 1;         ///< 1 gives one noise sample a pixel; more stretches the grain. Below 1, or NaN, acts as 1.
  double color = 0;        ///< 0 gives red and blue the grain of green; 100 grain of their own.
  double highlights = 50;  ///< The strength left at white, in percent of `amount`.
  double shadows = 50;     ///< The strength left at black, in percent of `amount`.
  int32_t perField = 0;    ///< Non-zero gives the two fields of a frame different grain.
};

/// Adds grain to red, green and blue, weighted by a raised cosine of brightness that is `amount` at mid-grey and
/// falls towards `shadows` and `highlights`; alpha becomes 255. The grain is a function of frameNumber (and
/// fieldIndex, with perField), the parameters and the frame size. `src` may be `dst`.
/// Threads: in parallel: the first state of each noise row is found on the calling thread, one row from the last,
/// and then the rows go to several threads at the automatic concurrency.
/// Formats: BGRA_RAW_32_VIDEO. Codes: kResultNullImage, kResultWrongFormat, kResultInvalidArgument, kResultNoMemory.
JX_API int FilmGrain(IWGImage2* src, CommonInfo& common, FilmGrainInfo& info, IWGImage2* dst);

}  // namespace ZarnVexor
