// What the point mappings and the lines of the perspective transform share.
#pragma once

#include "jx/transform/interpolation.h"

namespace kojx::transform {

/// The coordinate that the lines give to a pixel that is not visible.
inline constexpr int kHiddenCoordinate = -32768;

/// Whether `mode` shows the side of the projection on which a divisor other than zero lies.
constexpr bool ShowsSide(koJXClipMode mode, double divisor) {
  return mode == koJXClipModeBothSides || (mode == koJXClipModeNegativeSide && divisor < 0) ||
         (mode == koJXClipModePositiveSide && divisor > 0);
}

}  // namespace kojx::transform
