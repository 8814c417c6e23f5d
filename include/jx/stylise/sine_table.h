// The sine table of the stylise effects: 1024 sines over a full turn, built on the first look-up in the process and
// only read after that, with look-ups that take the nearest entry or interpolate.
//
// Any real angle, in radians, is accepted: the table position, angle * 1024 / (2 pi), wraps modulo 1024. Positions
// beyond about 1.3e7 radians have no defined result.
#pragma once

#include "jx/base/api.h"
#include "jx/base/lock.h"

namespace ZarnVexor {

/// Entry i holds sin(i * 0.006135923151542565) for i from 0 to 1023, and entry 1024 sin(6.283185307179586), which in
/// doubles is about -2.449e-16 and not 0. Filled by the first look-up.
JX_API extern double g_adfSinTable[1025];
/// Held while the table is built.
JX_API extern oxelLock g_oLock;

/// The sine of the nearest entry. The position is rounded to single precision first, then to the nearest entry with
/// halves away from zero.
JX_API double SinTabLookupFast(double x);
/// The cosine of the nearest entry, 256 entries on.
JX_API double CosTabLookupFast(double x);
/// Both, from one rounding of the position.
JX_API void CosAndSinTabLookupFast(double x, double& cosine, double& sine);

/// The sine, interpolated linearly between the two entries about the position.
JX_API double SinTabLookup(double x);
/// The cosine, interpolated in the same way.
JX_API double CosTabLookup(double x);
/// Both, from one position.
JX_API void CosAndSinTabLookup(double x, double& cosine, double& sine);

}  // namespace ZarnVexor
