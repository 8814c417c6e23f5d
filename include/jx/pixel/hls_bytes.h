// Hue, lightness and saturation of an 8-bit RGB colour, by table look-ups.
#pragma once

#include <algorithm>
#include <cstdint>

#include "jx/pixel/norm_tables.h"

namespace kojx {

/// A colour as hue, lightness and saturation, each a byte. The hue circle has 256 codes: 0 is red, 85 green and 170
/// blue.
struct Hls {
  uint8_t hue = 0;
  uint8_t lightness = 0;
  uint8_t saturation = 0;

  constexpr bool operator==(const Hls&) const = default;
};

/// The hue, lightness and saturation of (red, green, blue).
///
/// Lightness is (max + min + 1) / 2. Saturation is 255 * (max - min) / (max + min) up to lightness 127, and over
/// 510 - (max + min) above, as oxelNormDiv rounds it. The hue is reckoned from the largest component, red before green
/// before blue where two are equal, with oxelHueTable giving the place within the sixth; grey has hue 0.
inline Hls HlsBytes(uint8_t red, uint8_t green, uint8_t blue) {
  const int max = std::max({red, green, blue});
  const int min = std::min({red, green, blue});
  const int sum = max + min;
  const int difference = max - min;
  Hls hls = {.lightness = uint8_t((sum + 1) >> 1)};
  if (hls.lightness == 0 || difference == 0) return hls;

  hls.saturation = oxelNormDiv[difference * 256 + (hls.lightness <= 127 ? sum : 510 - sum)];
  // From the sixth's start toward the next component, or back toward the one before.
  const auto hue_from = [difference](int start, int toward) {
    const int offset =
        toward >= 0 ? oxelHueTable[toward * 256 + difference] : -oxelHueTable[-toward * 256 + difference];
    return uint8_t(start + offset);
  };
  if (max == red) {
    hls.hue = hue_from(0, green - blue);
  } else if (max == green) {
    hls.hue = hue_from(85, blue - red);
  } else {
    hls.hue = hue_from(170, red - green);
  }
  return hls;
}

}  // namespace kojx
