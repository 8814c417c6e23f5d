// One way to set up and run all the transforms.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <type_traits>
#include <vector>

#include "jx/transform/affine/affine_transform.h"
#include "jx/transform/affine/bilinear_transform.h"
#include "jx/transform/pan_zoom/pan_zoom_transform.h"
#include "jx/transform/perspective/perspective_transform.h"
#include "support/frame.h"
#include "support/runs.h"
#include "support/status.h"

namespace jxtest {

// Lets one test body drive transforms whose coefficient layouts differ. A Mapping describes the
// geometry once, SetUpTransform rewrites it in the layout that the effect takes, and RunTransform
// connects the frames, sets the region and executes. Transformed chains these steps on a new
// effect, so no setting carries over between calls.
inline constexpr auto kNearest = koJXInterpolationNearestNeighbor;
inline constexpr auto kBilinear = koJXInterpolationBilinear;
inline constexpr auto kBicubic = koJXInterpolationBicubic;
inline constexpr auto kPrefiltered = koJXInterpolationBilinearPrefiltered;
inline constexpr auto kSumming = koJXInterpolationPixelSumming;
inline constexpr auto kLinear = koJXInterpolationTwoPassLinear;
inline constexpr auto kCatmullRom = koJXInterpolationTwoPassCatmullRom;
inline constexpr koJXInterpolationType kTwoPassTypes[] = {kNearest, kLinear, kCatmullRom};

/// From input to output. Only a perspective transform heeds the tilt, and pan-and-zoom ignores `xy` and `yx`.
struct Mapping {
  // The defaults are the identity, so {} maps each point to itself. The order matters, as the
  // helpers below fill the fields by position.
  double xx = 1, xy = 0, x_shift = 0;
  double yx = 0, yy = 1, y_shift = 0;
  double x_tilt = 0, y_tilt = 0;

  static Mapping Shift(double x, double y) { return {.x_shift = x, .y_shift = y}; }
  // The shift comes after the scaling: Scale(0.5, 4) sends 10 to 9.
  static Mapping Scale(double scale, double shift = 0) { return {scale, 0, shift, 0, scale, shift}; }
  /// About the middle of an image of `size`.
  static Mapping Turn(double radians, double scale, const koJXVector2l& size) {
    const double c = scale * std::cos(radians), s = scale * std::sin(radians);
    // Pixel centres lie on whole numbers, so the middle of 23 columns is 11. The shifts below
    // cancel the turn at that point, which keeps it in place.
    const double x = (size.x - 1) / 2.0, y = (size.y - 1) / 2.0;
    return {c, -s, x - c * x + s * y, s, c, y - s * x - c * y};
  }
  // Replaces the tilt instead of adding to it. The divisor becomes 1 + x * x_tilt + y * y_tilt.
  Mapping Tilted(double x, double y) const { return {xx, xy, x_shift, yx, yy, y_shift, x, y}; }
};

template <class Effect>
void SetUpTransform(Effect& effect, const Mapping& m, koJXInterpolationType type) {
  const double matrix[] = {m.xx, m.xy, m.x_shift, m.yx, m.yy, m.y_shift, m.x_tilt, m.y_tilt, 1};
  // Each axis starts with the factor of x * y, which stays 0 because a Mapping has no such term.
  const double polynomials[] = {0, m.xx, m.xy, m.x_shift, 0, m.yx, m.yy, m.y_shift};
  const double axes[] = {m.xx, m.x_shift, m.yy, m.y_shift};
  if constexpr (std::is_base_of_v<koJXPanZoomTransformBase, Effect>) {
    effect.SetCoefficients(axes);
  } else {
    // The arrays differ in length, but both decay to a pointer, so the choice compiles for either
    // effect.
    effect.SetCoefficients(std::is_base_of_v<koJXBilinearTransform, Effect> ? polynomials : matrix);
  }
  effect.SetInterpolationType(type);
}

/// Verifies and runs a one-input effect that has its parameters, into noise of the input's size unless one is given.
template <class Effect>
Frame RunTransform(Effect& effect, const Frame& in, koJXVector2l size = {}) {
  // A default size stands for the input's size.
  if (size == koJXVector2l()) size = in.Bounds().size;
  // Noise instead of a blank frame makes pixels that the run leaves unwritten show up in
  // comparisons.
  Frame out = Frame::Noise(in.Format(), size.x, size.y, 99);
  Connect(effect, in, out);
  effect.SetROI(out.Bounds());
  // An ASSERT cannot be used in a function that returns a value, so after a failure the frame is
  // still returned.
  EXPECT_TRUE(VerifiesAndExecutes(effect));
  return out;
}

template <class Effect>
Frame Transformed(const Frame& in, const Mapping& mapping, koJXInterpolationType type, const koJXVector2l& size = {}) {
  Effect effect;
  SetUpTransform(effect, mapping, type);
  return RunTransform(effect, in, size);
}

/// The valid interpolation types from `first` to `last`.
inline std::vector<koJXInterpolationType> Types(int first = koJXInterpolationNearestNeighbor,
                                                int last = koJXInterpolationTwoPassCatmullRom) {
  std::vector<koJXInterpolationType> types;
  // Includes both ends; a first above last gives an empty list.
  for (int type = first; type <= last; ++type) types.push_back(static_cast<koJXInterpolationType>(type));
  return types;
}

inline std::vector<_hmwUID> FormatsFor(koJXInterpolationType type) {
  return FormatsWhere([&](const _hmwUID& format) { return koJXTransformBase::IsFormatSupported(format, type); });
}

// Filled during static initialization, so initializers of globals in other source files must not
// rely on it.
inline const std::vector<_hmwUID> kBilinearTransformFormats = {
    OXELUID_RGBA_RAW_32, OXELUID_RGBA_RAW_64, OXELUID_MONO_RAW_8, OXELUID_MONO_RAW_8_TD, OXELUID_MONO_RAW_16};

}  // namespace jxtest
