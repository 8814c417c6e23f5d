// The formats whose rows the blending modes walk.
#pragma once

#include "jx/base/uid.h"

namespace kojx::composite {

/// Whether a blending mode's run walks the rows of an output of `format`, where it refuses any other once it reaches
/// them: RGB whose samples are ordered RGBA or BGRA, of 8 bits, S2.14 or float, and, for a mode that `takes_ycca`,
/// CbYCrY 4:2:2 with an alpha plane of those samples.
bool BlendsFormat(const _hmwUID& format, bool takes_ycca);

}  // namespace kojx::composite
