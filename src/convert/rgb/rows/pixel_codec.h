// One pixel of any RGB format to and from a normalised pixel: four floats R, G, B, A, with black at 0 and white at 1.
#pragma once

#include <array>
#include <limits>
#include <type_traits>

#include "jx/pixel/code_rounding.h"
#include "jx/pixel/format_traits.h"

namespace kojx::convert {

using NormalizedPixel = SpecFormatRGBA_FLOAT::Codes;

/// Float samples are only moved, so that every bit of them survives.
template <class Format>
inline constexpr bool kIsFloatFormat = std::is_floating_point_v<typename Format::Sample>;

template <class Format, Levels kLevels>
inline float DecodeSample(typename Format::Sample code) {
  if constexpr (kIsFloatFormat<Format>) {
    return code;
  } else if constexpr (Format::kPacked) {
    return static_cast<float>(code - kLevels.zero) * kLevels.DecodeScale();
  } else {
    return static_cast<float>(code) * kLevels.DecodeScale() + kLevels.DecodeOffset();
  }
}

template <class Format, Levels kLevels, Rounding kRounding>
inline typename Format::Sample EncodeSample(float value) {
  using Sample = typename Format::Sample;
  if constexpr (kIsFloatFormat<Format>) {
    return value;
  } else {
    constexpr int kHighest = Format::kPacked ? Format::kOpaque : std::numeric_limits<Sample>::max();
    return RoundToCode<kRounding, Sample, kHighest>(value * kLevels.EncodeScale() + kLevels.EncodeOffset());
  }
}

template <class Format>
inline NormalizedPixel koJXConvertFormatToRGBAFloat(const void* pixel) {
  const auto [red, green, blue, alpha] = Format::Load(pixel);
  constexpr auto kColor = DecodeSample<Format, Format::kColor>;
  return {kColor(red), kColor(green), kColor(blue), DecodeSample<Format, Format::kAlpha>(alpha)};
}

template <class Format, Rounding kRounding>
inline void koJXConvertFormatFromRGBAFloat(const NormalizedPixel& values, void* pixel) {
  const auto [red, green, blue, alpha] = values;
  constexpr auto kColor = EncodeSample<Format, Format::kColor, kRounding>;
  constexpr auto kAlpha = EncodeSample<Format, Format::kAlpha, kRounding>;
  Format::Store(pixel, {kColor(red), kColor(green), kColor(blue), kAlpha(alpha)});
}

}  // namespace kojx::convert
