/*
 * Converts RGB to and from the other colour spaces, and publishes each pair of functions as a
 * Space constant, the function from RGB first. Everything is a pure function on doubles, with a
 * nominal range of 0 to 1 for each component; hue is a fraction of a turn, and chroma is shifted
 * to fit. The HLS and HSV pairs clamp their input first, while the others carry values outside the
 * range on.
 */
#include "color/color_spaces.h"

#include <algorithm>

#include "jx/base/rounding.h"
#include "jx/color/color_matrices.h"

namespace kojx::color {
namespace {

template <class Function>
Triple EachOf(const Triple& values, Function function) {
  return {function(values[0]), function(values[1]), function(values[2])};
}

double ClampUnit(double value) { return Clamp(value, 0, 1); }

// ---- Levels

constexpr double kVideoBlack = 16.0 / 255;
constexpr double kNeutralChroma = 128.0 / 255;

// Full range 0 to 1 lands on 16 / 255 to 235 / 255.
double VideoFromFull(double value) { return value * (219.0 / 255) + kVideoBlack; }
double FullFromVideo(double value) { return (value - kVideoBlack) * (255.0 / 219); }
// Here -0.5 to 0.5 lands on 16 / 255 to 240 / 255.
double StudioChroma(double centered) { return centered * (224.0 / 255) + kNeutralChroma; }
double CenteredChroma(double studio) { return (studio - kNeutralChroma) * (255.0 / 224); }

Triple Identity(const Triple& rgb) { return rgb; }
Triple VideoFromRgb(const Triple& rgb) { return EachOf(rgb, VideoFromFull); }
Triple RgbFromVideo(const Triple& video) { return EachOf(video, FullFromVideo); }

// ---- Inks

Triple Complement(const Triple& values) { return {1 - values[0], 1 - values[1], 1 - values[2]}; }

Cmyk CmykFromRgb(const Triple& rgb) {
  const double max = std::ranges::max(rgb);
  // Black would divide by zero below, so it becomes key alone.
  if (max == 0) return {0, 0, 0, 1};
  // Inks are relative to the brightest component, which gets none: (0.5, 0.25, 0) gives (0, 0.5,
  // 1, 0.5).
  return {1 - rgb[0] / max, 1 - rgb[1] / max, 1 - rgb[2] / max, 1 - max};
}

Triple RgbFromCmyk(const Cmyk& cmyk) {
  const auto [cyan, magenta, yellow, key] = cmyk;
  return {(1 - cyan) * (1 - key), (1 - magenta) * (1 - key), (1 - yellow) * (1 - key)};
}

// ---- Hue

/// The values that the components take within one sixth of the colour wheel.
struct HueLevels {
  double high;
  double low;
  // Goes from low to high across the sector while `falling` goes the other way, so neighbouring
  // sectors meet without a jump.
  double rising;
  double falling;
};

/// Sector 6 is a whole turn, and so red again.
Triple RgbInSector(int sector, const HueLevels& levels) {
  const auto [high, low, rising, falling] = levels;
  switch (sector) {
    case 1:
      return {falling, high, low};
    case 2:
      return {low, high, rising};
    case 3:
      return {low, falling, high};
    case 4:
      return {rising, low, high};
    case 5:
      return {high, low, falling};
    default:
      return {high, rising, low};
  }
}

double HlsHue(const Triple& rgb, double max, double spread) {
  const auto [red, green, blue] = rgb;
  // Exact comparison works since max is a copy of one component. The added turn keeps the hue from
  // going negative when blue exceeds green: (1, 0, 0.5) gives 1 - 1 / 12, about 0.917.
  if (red == max) return (green - blue) / (6 * spread) + (green < blue ? 1 : 0);
  if (green == max) return (blue - red) / (6 * spread) + 1.0 / 3;
  return (red - green) / (6 * spread) + 2.0 / 3;
}

Triple HlsFromRgb(const Triple& unclamped) {
  constexpr double kGrayTolerance = 1e-4;
  const Triple rgb = EachOf(unclamped, ClampUnit);
  const auto [min, max] = std::ranges::minmax(rgb);
  const double lightness = (max + min) / 2;
  const double spread = max - min;
  // Near-grays and near-blacks count as having no hue. Returning early also keeps the divisors
  // below away from zero.
  if (lightness < kGrayTolerance || spread < kGrayTolerance) return {0, lightness, 0};

  // The divisor is at most 1, so the saturation is never below the tolerance either.
  const double saturation = lightness <= 0.5 ? spread / (max + min) : ClampUnit(spread / (2 - max - min));
  return {ClampUnit(HlsHue(rgb, max, spread)), lightness, saturation};
}

// A clamped hue gives a sector from 0 to 6, so the fallback goes unused.
Triple RgbFromHls(const Triple& hls) { return RgbFromUnclampedHls(EachOf(hls, ClampUnit), Triple{}); }

/// In sixths of a turn, from -1 to 5.
double HsvHue(const Triple& rgb, double max, double spread) {
  const auto [red, green, blue] = rgb;
  if (red == max) return (green - blue) / spread;
  if (green == max) return (blue - red) / spread + 2;
  return (red - green) / spread + 4;
}

Triple HsvFromRgb(const Triple& unclamped) {
  const Triple rgb = EachOf(unclamped, ClampUnit);
  const auto [min, max] = std::ranges::minmax(rgb);
  const double spread = max - min;
  // This covers black as well, so neither spread nor max is zero in the divisions below.
  if (spread == 0) return {0, 0, max};
  const double degrees = 60 * HsvHue(rgb, max, spread);
  // Magenta, (1, 0, 1), has a hue of -1 sixth, or -60 degrees, which turns into 300 / 360.
  return {(degrees < 0 ? degrees + 360 : degrees) / 360, spread / max, max};
}

Triple RgbFromHsv(const Triple& hsv) {
  const auto [hue, saturation, value] = EachOf(hsv, ClampUnit);
  if (saturation == 0) return {value, value, value};
  // A hue of 1 / 12 is halfway through sector 0, so at full saturation and value the colour is (1,
  // 0.5, 0).
  const int sector = oxelRndDown(6 * hue);
  const double fraction = 6 * hue - sector;
  return RgbInSector(sector, {.high = value,
                              .low = value * (1 - saturation),
                              .rising = value * (1 - saturation * (1 - fraction)),
                              .falling = value * (1 - saturation * fraction)});
}

// ---- Luma and colour differences

template <const double (&kMatrix)[4][4]>
Triple Affine(const Triple& in) {
  // The matrix is a template argument so that each one yields a plain function that fits in a
  // Space.
  Triple out;
  for (int j = 0; j < 3; ++j) {
    // Row 3 holds the offsets, and column 3 is not read.
    out[j] = in[0] * kMatrix[0][j] + in[1] * kMatrix[1][j] + in[2] * kMatrix[2][j] + kMatrix[3][j];
  }
  return out;
}

double Luma(const Triple& rgb) { return 0.299 * rgb[0] + 0.587 * rgb[1] + 0.114 * rgb[2]; }

Triple YuvFromRgb(const Triple& rgb) {
  const auto [red, green, blue] = rgb;
  // The blue difference spans -0.436 to 0.436, and 1.146789 is 1 / 0.872, so the result fills 0 to
  // 1 with gray at 0.5. The red one is treated the same way with 0.615 and 1.23.
  return {Luma(rgb), (-0.147 * red - 0.289 * green + 0.436 * blue + 0.436) * 1.146789,
          (0.615 * red - 0.515 * green - 0.1 * blue + 0.615) * 0.813008};
}

Triple RgbFromYuv(const Triple& yuv) {
  const double y = yuv[0];
  const double u = yuv[1] * 0.872 - 0.436;
  const double v = yuv[2] * 1.23 - 0.615;
  return {y + 1.14 * v, y - 0.395 * u - 0.581 * v, y + 2.032 * u};
}

Triple YiqFromRgb(const Triple& rgb) {
  const auto [red, green, blue] = rgb;
  // Shifted and scaled as in YuvFromRgb, here by 1 / 1.192 and 1 / 1.046. RgbFromYiq undoes it
  // with the same numbers.
  return {Luma(rgb), (0.596 * red - 0.274 * green - 0.322 * blue + 0.596) * 0.8389262,
          (0.212 * red - 0.523 * green + 0.311 * blue + 0.523) * 0.9560229};
}

Triple RgbFromYiq(const Triple& yiq) {
  const double y = yiq[0];
  const double i = yiq[1] * 1.192 - 0.596;
  const double q = yiq[2] * 1.046 - 0.523;
  return {y + 0.956 * i + 0.621 * q, y - 0.272 * i - 0.647 * q, y - 1.109 * i + 1.704 * q};
}

}  // namespace

constexpr Space<Triple> kRgb = {Identity, Identity};
constexpr Space<Triple> kVideoRgb = {VideoFromRgb, RgbFromVideo};
constexpr Space<Triple> kCmy = {Complement, Complement};
constexpr Space<Cmyk> kCmyk = {CmykFromRgb, RgbFromCmyk};
constexpr Space<Triple> kHls = {HlsFromRgb, RgbFromHls};
constexpr Space<Triple> kHsv = {HsvFromRgb, RgbFromHsv};
constexpr Space<Triple> kYcc601 = {Affine<ColorMatrices::s_dfArrayRGBAtoYCCAOffset>,
                                   Affine<ColorMatrices::s_dfArrayYCCAOffsettoRGBA>};
constexpr Space<Triple> kYcc709 = {Affine<ColorMatrices::s_dfArrayRGBAtoYCCA709Offset>,
                                   Affine<ColorMatrices::s_dfArrayYCCA709OffsettoRGBA>};
constexpr Space<Triple> kYuv = {YuvFromRgb, RgbFromYuv};
constexpr Space<Triple> kYiq = {YiqFromRgb, RgbFromYiq};

Triple RgbFromUnclampedHls(const Triple& hls, const Triple& fallback) {
  const auto [hue, lightness, saturation] = hls;
  const double high = lightness <= 0.5 ? lightness * (1 + saturation) : lightness + saturation - lightness * saturation;
  // Black needs no hue, so it is returned even where the hue would call for the fallback.
  if (high == 0) return {0, 0, 0};

  const int sector = oxelRndDown(6 * hue);
  // A hue of 1.5 gives sector 9 and so the fallback.
  if (sector < 0 || sector > 6) return fallback;
  const double low = 2 * lightness - high;
  const double ramp = (high - low) * (6 * hue - sector);
  return RgbInSector(sector, {.high = high, .low = low, .rising = low + ramp, .falling = high - ramp});
}

// Luma becomes 0 to 1 and chroma -0.5 to 0.5, which suits samples that can be negative.
// StudioFromCentered is the inverse.
Triple CenteredFromStudio(const Triple& ycc) {
  return {FullFromVideo(ycc[0]), CenteredChroma(ycc[1]), CenteredChroma(ycc[2])};
}

Triple StudioFromCentered(const Triple& ycc) {
  return {VideoFromFull(ycc[0]), StudioChroma(ycc[1]), StudioChroma(ycc[2])};
}

}  // namespace kojx::color
