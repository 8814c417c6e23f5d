// Normalised operations on two bytes, as tables. The entry for (a, b) is at a * 256 + b.
#pragma once

#include <array>
#include <cstdint>

#include "jx/base/api.h"

namespace kojx {
using BytePairTable = std::array<uint8_t, 256 * 256>;
}

/// a * b / 255, rounded.
extern JX_API const kojx::BytePairTable oxelNormMult;
/// a + b - a * b / 255, rounded: the union of two coverages.
extern JX_API const kojx::BytePairTable oxelInvNormMult;
/// 255 * a / b, rounded, at most 255; 0 where b is 0.
extern JX_API const kojx::BytePairTable oxelNormDiv;
/// 255 * a / (6 * b), rounded, at most 255; 0 where b is 0. The place of a hue within its sixth of the circle.
extern JX_API const kojx::BytePairTable oxelHueTable;
