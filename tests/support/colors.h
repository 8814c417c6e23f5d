// Colours that many tests use.
#pragma once

#include "jx/color/color.h"
#include "support/samples.h"

namespace jxtest {

inline constexpr koJXColor kBlack(0, 0, 0);
inline constexpr koJXColor kWhite(1, 1, 1);
inline constexpr koJXColor kRed(1, 0, 0);
inline constexpr koJXColor kBlue(0, 0, 1);

/// Red, green, blue and alpha.
inline Samples Components(const koJXColor& color) {
  return {color.m_dfRed, color.m_dfGreen, color.m_dfBlue, color.m_dfAlpha};
}

}  // namespace jxtest
