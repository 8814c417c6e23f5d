// What the pattern classes share: the integer ramps across and up the picture, the weighted distance of the circle and
// the ellipse, and the teeth of the zigzags. Products and differences are taken in 64 bits, so that no size or offset
// overflows; wherever 32 bits would have sufficed the values are the same.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "jx/base/rounding.h"

namespace kojx::wipe {

inline constexpr int64_t kFullScale = 65535;

/// A quotient of the ramps, of which the low 32 bits are kept. It lies within 32 bits for every finite offset; only a
/// NaN offset gives an extent of 0, and then the quotient is 0 (or a quarter of 1, on which a frame more than 65537
/// pixels across passes 32 bits).
constexpr int32_t Quotient(int64_t numerator, int64_t divisor) {
  return divisor == 0 ? 0 : Wrap<int32_t>(numerator / divisor);
}

/// 0 at the left edge, rising to the right.
constexpr int32_t RampFromLeft(int64_t x, int64_t width) { return Quotient(x * kFullScale, width); }
/// 65535 at the left edge, falling to the right.
constexpr int32_t RampFromRight(int64_t x, int64_t width) { return Quotient((width - x) * kFullScale, width); }
/// 0 at the bottom edge, rising upwards.
constexpr int32_t RampFromBottom(int64_t y, int64_t height) { return Quotient(y * kFullScale, height); }
/// 65535 at the bottom edge, falling upwards.
constexpr int32_t RampFromTop(int64_t y, int64_t height) { return Quotient((height - y) * kFullScale, height); }
/// 0 at the centre's column or row, rising towards 65535 at the extent on either side.
constexpr int32_t RampFromCenter(int64_t position, int64_t center, int64_t extent) {
  const int64_t distance = position - center;
  return Quotient((distance < 0 ? -distance : distance) * kFullScale, extent);
}

/// sqrt((dx * weight_x)^2 * squeeze + (dy * weight_y)^2): the circle's distance with a squeeze of 1, which changes
/// nothing, and the ellipse's with 0.75.
inline double WeightedDistance(double dx, double dy, double weight_x, double weight_y, double squeeze) {
  const double across = dx * weight_x, up = dy * weight_y;
  return std::sqrt(across * across * squeeze + up * up);
}

/// The triangle waves of the zigzags: where a cell lies along the teeth, `position` in pixels along the edge.
inline double Tooth(double position, double phase, double period, double ratio) {
  return std::fmod(position + phase, period) * ratio;
}

/// A value that has passed the top of the scale.
constexpr int32_t AtMostFullScale(int32_t value) { return value > kFullScale ? int32_t{kFullScale} : value; }

/// A mirror about the top of the scale, for the barn doors that close in from both sides.
constexpr int32_t FoldAtFullScale(int32_t value) {
  return value <= kFullScale ? value : Wrap<int32_t>(int64_t{131071} - value);
}

}  // namespace kojx::wipe
