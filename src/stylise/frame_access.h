// The pixel helpers that row passes call for every pixel, inline. The exported helpers are these same functions.
#pragma once

#include <cmath>
#include <cstdint>

#include "jx/base/rounding.h"
#include "jx/stylise/stylise_frame.h"
#include "stylise/packed_pixels.h"

namespace kojx::stylise {

/// Red, green and blue of a pixel.
struct Rgb {
  unsigned char red, green, blue;
};

inline Rgb ReadRgb(const unsigned char* base, int64_t width, int64_t x, int64_t y) {
  const unsigned char* pixel = PixelAt(base, width, x, y);
  return {pixel[2], pixel[1], pixel[0]};
}

/// Writes the colour and an alpha of 255.
inline void WriteOpaque(unsigned char* base, int64_t width, int64_t x, int64_t y, Rgb color) {
  unsigned char* pixel = PixelAt(base, width, x, y);
  pixel[0] = color.blue;
  pixel[1] = color.green;
  pixel[2] = color.red;
  pixel[3] = 255;
}

/// 0 and below give 0; the rest is limited to 255 and truncated.
inline unsigned char ClampedByte(double value) {
  if (!(value > 0)) return 0;
  return static_cast<unsigned char>(value < 255 ? value : 255);
}

// Into [0, high]; NaN gives 0.
inline double ClampCoordinate(double value, int high) {
  if (!(value > 0)) return 0;
  return value < high ? value : high;
}

/// One coordinate of a bilinear sample: the whole pixel, the fraction in 256ths, and whether a next pixel is blended.
struct SampleAxis {
  int whole;
  uint32_t fraction;
  bool blends;
};

/// The coordinate clamped into [0, high]; NaN counts as 0.
inline SampleAxis AxisOf(double value, int high) {
  value = ClampCoordinate(value, high);
  const auto whole = static_cast<int>(value);
  return {whole, static_cast<uint32_t>((value - whole) * 256), value < high};
}

/// The bilinear sample of a frame buffer at a place, each of the three steps rounded.
inline uint32_t SampleCell(const unsigned char* base, int64_t width, SampleAxis x, SampleAxis y) {
  const unsigned char* pixel = PixelAt(base, width, x.whole, y.whole);
  const uint32_t p = LoadPixel(pixel);
  const int64_t pitch = width * 4;
  if (x.blends && y.blends) {
    const uint32_t top = BlendLanes(p, 256 - x.fraction, LoadPixel(pixel + 4), x.fraction);
    const uint32_t bottom =
        BlendLanes(LoadPixel(pixel + pitch), 256 - x.fraction, LoadPixel(pixel + pitch + 4), x.fraction);
    return BlendLanes(top, 256 - y.fraction, bottom, y.fraction);
  }
  if (y.blends) return BlendLanes(p, 256 - y.fraction, LoadPixel(pixel + pitch), y.fraction);
  if (x.blends) return BlendLanes(p, 256 - x.fraction, LoadPixel(pixel + 4), x.fraction);
  return p;
}

/// sampleRGBImg: the bilinear sample at (x, y), clamped into the frame.
inline uint32_t SampleFrame(const unsigned char* base, double x, double y, const ZarnVexor::CommonInfo& info) {
  return SampleCell(base, info.width, AxisOf(x, info.maxX), AxisOf(y, info.maxY));
}

// Folds `value` into [low, low + span], mirroring at both ends as often as it takes.
inline double FoldReal(double value, double low, double span) {
  double distance = std::fabs(value - low);
  if (distance > span) {
    distance -= std::floor(distance / (2 * span)) * 2 * span;
    if (distance > span) distance = 2 * span - distance;
  }
  return low + distance;
}

inline void FoldRealAxis(double& position, double low, double high, double frame_high) {
  if (position >= low && position <= high) return;
  const double span = high - low;
  position = span > 0 ? FoldReal(position, low, span) : Clamp(position, 0.0, frame_high);
}

/// reflectEdgePixels on reals.
inline void ReflectReal(double& x, double& y, const ZarnVexor::CommonInfo& info, bool only_inside_frame) {
  if (only_inside_frame && (x < 0 || x > info.maxX || y < 0 || y > info.maxY)) return;
  FoldRealAxis(x, info.marginLeft, info.maxX - info.marginRight, info.maxX);
  FoldRealAxis(y, info.marginTop, info.maxY - info.marginBottom, info.maxY);
}

}  // namespace kojx::stylise
