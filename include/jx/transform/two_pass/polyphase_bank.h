// The filters of koJXInterpolationTwoPassCatmullRom.
#pragma once

#include "jx/base/api.h"

namespace kojx {

inline constexpr int kCatmullRomScales = 32;
inline constexpr int kCatmullRomPhases = 16;
inline constexpr int kCatmullRomTaps = 12;
/// The reduction that the widest filter is made for.
inline constexpr double kCatmullRomMaxScale = 7.9375;
/// Zeros follow the last filter, so that whole vectors can be loaded from any tap.
inline constexpr int kCatmullRomTableSize = kCatmullRomScales * kCatmullRomPhases * kCatmullRomTaps + 128;

}  // namespace kojx

/// Weights by scale, then phase, then tap. For the position n + phase / 16, tap k weighs pixel n + k - 5, and the taps
/// add up to 1. Scale 0 is the Catmull-Rom cubic; the others are ever wider and smoother, for reductions.
JX_API extern const float (&koJXCatmullRomCoefficients)[kojx::kCatmullRomTableSize];

/// For each scale, how many taps at either end are zero in all its phases.
JX_API extern const int (&koJXCatmullRomFirstNonZero)[kojx::kCatmullRomScales];
