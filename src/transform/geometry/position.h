// Positions in the input, in the two forms that the samplers take.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "jx/base/rounding.h"

namespace kojx::transform {

/// A real position. Unlike koJXVector2d it is left uninitialised, which matters in the per-pixel polygons.
struct Point {
  double x;
  double y;
};

/// One coordinate, as the pixel at or before it and the way from there to the next. `Fraction` is a real in [0, 1], or
/// an integer that is already a fixed-point fraction of the sample type.
template <class Fraction>
struct Coordinate {
  int64_t pixel;
  Fraction fraction;
};

/// A position that has been split.
template <class Fraction>
struct Site {
  Coordinate<Fraction> x;
  Coordinate<Fraction> y;
};

/// Where a coordinate goes that is NaN or beyond 32 bits. No image reaches it.
inline constexpr int kNowhere = std::numeric_limits<int32_t>::min();

inline Coordinate<double> Split(double value) {
  if (!(std::abs(value) < std::numeric_limits<int32_t>::max())) return {kNowhere, 0.0};
  const int32_t truncated = static_cast<int32_t>(value);
  const int32_t pixel = truncated - (value < truncated);
  return {pixel, value - pixel};
}

/// The same without its tests, for a value from 0 to below 2^31.
inline Coordinate<double> SplitNonNegative(double value) {
  const int32_t pixel = static_cast<int32_t>(value);
  return {pixel, value - pixel};
}

inline Site<double> Split(Point point) { return {Split(point.x), Split(point.y)}; }

/// The nearest pixel, halves away from zero.
inline int32_t NearestPixel(double value) { return TruncX86(value + std::copysign(0.5, value)); }

}  // namespace kojx::transform
