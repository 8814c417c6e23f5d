// The choices that a host makes about how a transform samples its input.
#pragma once

#include <cstdint>

/// How an output pixel is computed from the input. A one-input transform takes all nine types on RGBA formats, the
/// first seven on mono formats and RGBA_RAW_64, and nearest neighbour and the two-pass types on YCbCr 4:2:2. A
/// two-input transform takes only those three.
enum koJXInterpolationType : int32_t {
  koJXInterpolationNearestNeighbor = 1,
  koJXInterpolationBilinear = 2,
  /// The Catmull-Rom cubic over 4 x 4 pixels.
  koJXInterpolationBicubic = 3,
  /// Bilinear samples of the two mipmap levels nearest to the pixel's footprint, mixed.
  koJXInterpolationBilinearPrefiltered = 4,
  /// The mean of the input under the pixel's footprint, turning into a bilinear sample where that is small.
  koJXInterpolationPixelSummingBilinear = 5,
  /// The same, turning into a bicubic sample.
  koJXInterpolationPixelSummingBicubic = 6,
  /// The mean under the footprint at every size.
  koJXInterpolationPixelSumming = 7,
  /// Two one-dimensional passes, linear where they enlarge and a box filter where they reduce.
  koJXInterpolationTwoPassLinear = 8,
  /// Two one-dimensional passes with a bank of Catmull-Rom filters.
  koJXInterpolationTwoPassCatmullRom = 9,
};

/// Which side of a perspective projection is visible, by the sign of the inverse mapping's homogeneous divisor. That
/// sign is positive for the identity and negative for a mirror. Any other value shows neither side.
enum koJXClipMode : int32_t {
  koJXClipModeBothSides = 0,
  koJXClipModeNegativeSide = 1,
  koJXClipModePositiveSide = 2,
};
