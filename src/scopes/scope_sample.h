// What differs between the 8-bit and the float scopes: how a real value is stored, how a ramp steps and how a grey
// pixel blends. Everything else is written once for both.
#pragma once

#include <cstdint>

#include "jx/base/rounding.h"

namespace kojx::scopes {

template <class T>
struct ScopeSample;

template <>
struct ScopeSample<uint8_t> {
  static constexpr uint8_t Unit() { return 255; }
  /// Truncated. The values that reach it lie between two codes.
  static uint8_t Store(float value) { return TruncSaturate<uint8_t>(value); }
  static uint8_t Store(double value) { return TruncSaturate<uint8_t>(value); }
  /// Truncated and held within 0 to 255.
  static uint8_t StoreSaturated(float value) { return TruncSaturate<uint8_t>(value); }
  /// Step i of 256 from a to b, by an integer division.
  static uint8_t RampStep(uint8_t a, uint8_t b, int i) { return uint8_t(a + ((b - a) * i) / 256); }
  /// A grey pixel moved towards c by weight / 256, in integers.
  static uint8_t GreyBlend(uint8_t value, uint8_t color, int64_t weight) {
    return Saturate<uint8_t>(value + ((color - value) * weight) / 256);
  }
  /// The dither of a parade channel from random number r: half a code either way.
  static float ChannelDither(float r, uint8_t) { return 0.5f - r; }
};

template <>
struct ScopeSample<float> {
  static constexpr float Unit() { return 1.0f; }
  static float Store(float value) { return value; }
  static float Store(double value) { return float(value); }
  static float StoreSaturated(float value) { return value; }
  static float RampStep(float a, float b, int i) { return a + (b - a) * (float(i) * 0.00390625f); }
  static float GreyBlend(float value, float color, int64_t weight) {
    return value + (color - value) * (float(weight) * 0.00390625f);
  }
  static float ChannelDither(float r, float unit) { return (0.5f - r) * unit / 255.0f; }
};

}  // namespace kojx::scopes
