// What effects do with a colour that they have as a parameter.
#pragma once

#include <array>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "jx/base/rounding.h"
#include "jx/color/color.h"
#include "jx/format/format_predicates.h"

namespace kojx {

/// The model in which koJXColor gives the samples of a YCbCr format.
inline oxelColorModel YccModelOf(const _hmwUID& format) {
  return oxelIsFormat601(format) ? oxelColorModelYCC : oxelColorModelYCC709;
}

/// The three components of `model` and then alpha, as uint8_t, uint16_t, int16_t (S2.14) or float samples: whichever of
/// GetColorAs32, GetColorAs64, GetColorAsS2_14 and GetColorAsFloat gives those.
template <class Sample>
std::array<Sample, 4> ColorSamples(const koJXColor& color, oxelColorModel model) {
  std::array<Sample, 4> samples = {};
  if constexpr (std::is_same_v<Sample, uint8_t>) {
    color.GetColorAs32(samples.data(), model);
  } else if constexpr (std::is_same_v<Sample, uint16_t>) {
    color.GetColorAs64(samples.data(), model);
  } else if constexpr (std::is_same_v<Sample, int16_t>) {
    color.GetColorAsS2_14(samples.data(), model);
  } else {
    color.GetColorAsFloat(samples.data(), model);
  }
  return samples;
}

/// Such a colour cannot be a premultiplied one.
inline bool IsTransparentButNotBlack(const koJXColor& color) {
  const bool is_black = IsNearZero(color.m_dfRed) && IsNearZero(color.m_dfGreen) && IsNearZero(color.m_dfBlue);
  return IsNearZero(color.m_dfAlpha) && !is_black;
}

/// Puts the alpha of a colour in the place of its red, for a scope: an alpha plane is run as a mono image, and that
/// takes the red of a colour.
class ScopedAlphaAsRed {
 public:
  explicit ScopedAlphaAsRed(koJXColor& color) : color_(color), red_(std::exchange(color.m_dfRed, color.m_dfAlpha)) {}
  ~ScopedAlphaAsRed() { color_.m_dfRed = red_; }
  ScopedAlphaAsRed(const ScopedAlphaAsRed&) = delete;
  ScopedAlphaAsRed& operator=(const ScopedAlphaAsRed&) = delete;

 private:
  koJXColor& color_;
  double red_;
};

}  // namespace kojx
