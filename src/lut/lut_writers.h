// How the 1-D LUT reads a pixel of each of its five formats into four floats, writes four floats back, and takes the
// weight of a mask pixel. 1.0 is full scale everywhere: code 1023, byte 255, S2.14 sample 16384.
#pragma once

#include <array>
#include <cstdint>
#include <limits>

#include "jx/pixel/code_rounding.h"
#include "jx/pixel/format_traits.h"
#include "lut/channel_mask.h"

namespace kojx {

template <class Spec>
inline constexpr bool kIsFloat = std::is_same_v<typename Spec::Sample, float>;

/// Bytes from one pixel to the next, in the image and in its mask.
template <class Spec>
inline constexpr int kPixelBytes = sizeof(typename Spec::pixel_type);

/// Red, green, blue and alpha. A packed 10-bit pixel is opaque: its alpha is 1.0.
template <class Spec>
inline std::array<float, 4> DecodePixel(const uint8_t* pixel) {
  const auto codes = Spec::Load(pixel);
  if constexpr (kIsFloat<Spec>) return codes;
  std::array<float, 4> values;
  for (int c = 0; c < 4; ++c) values[c] = static_cast<float>(codes[c]) * Spec::kColor.DecodeScale();
  return values;
}

/// The code of one value: the value times full scale, limited to the format's codes in float, then rounded half away
/// from zero in double. NaN gives the lowest code.
template <class Spec>
inline auto EncodeSample(float value) {
  using Sample = typename Spec::Codes::value_type;
  constexpr int kHighest = Spec::kPacked ? Spec::kColor.span : std::numeric_limits<Sample>::max();
  return RoundToCode<Rounding::kHalfAway, Sample, kHighest>(value * Spec::kColor.EncodeScale());
}

/// Writes all that the format holds: a packed 10-bit pixel drops alpha, and its bits 1 and 0 are 0.
template <class Spec>
inline void WritePixel(uint8_t* pixel, const std::array<float, 4>& values) {
  if constexpr (kIsFloat<Spec>) {
    Spec::Store(pixel, values);
  } else {
    typename Spec::Codes codes;
    for (int c = 0; c < 4; ++c) codes[c] = EncodeSample<Spec>(values[c]);
    Spec::Store(pixel, codes);
  }
}

/// The weight of the mask pixel under pixel `x`, in [0, 1] or NaN. The mask has the output's format. An RGBA mask
/// gives the sample of its chosen channel; a packed one the red field of the whole word under the pixel, whatever the
/// channel, read in the mask's own byte order.
template <class Dst>
inline float MaskWeightAt(const uint8_t* mask_row, int x) {
  const uint8_t* pixel = mask_row + ptrdiff_t{x} * kPixelBytes<Dst>;
  float sample;
  if constexpr (Dst::kPacked) {
    sample = static_cast<float>(Dst::Word::Load(pixel)[0]);
  } else {
    sample = static_cast<float>(LoadUnaligned<typename Dst::Sample>(pixel));
  }
  return MaskWeight(sample * Dst::kColor.DecodeScale());
}

}  // namespace kojx
