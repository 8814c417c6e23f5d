// Whole BGRA pixels as 32-bit words, and the two-lane arithmetic that blends them.
#pragma once

#include <cstdint>
#include <cstring>

namespace kojx::stylise {

inline uint32_t LoadPixel(const unsigned char* pixel) {
  uint32_t word;
  std::memcpy(&word, pixel, sizeof(word));
  return word;
}

inline void StorePixel(unsigned char* pixel, uint32_t word) { std::memcpy(pixel, &word, sizeof(word)); }

/// Pixel (x, y) of a frame buffer whose rows are `width` pixels long.
inline unsigned char* PixelAt(unsigned char* base, int64_t width, int64_t x, int64_t y) {
  return base + (y * width + x) * 4;
}
inline const unsigned char* PixelAt(const unsigned char* base, int64_t width, int64_t x, int64_t y) {
  return base + (y * width + x) * 4;
}

/// a * weight_a + b * weight_b + 128 in each channel, shifted right by 8, with blue and red in one lane and green and
/// alpha in the other. Weights are meant to be 0 to 256; whatever carries out of a channel is cut off, in unsigned
/// arithmetic that wraps.
inline uint32_t BlendLanes(uint32_t a, uint32_t weight_a, uint32_t b, uint32_t weight_b) {
  constexpr uint32_t kLow = 0x00FF00FF, kHigh = 0xFF00FF00, kHalf = 0x00800080;
  const uint32_t blue_red = ((a & kLow) * weight_a + (b & kLow) * weight_b + kHalf) >> 8 & kLow;
  const uint32_t green_alpha = (((a & kHigh) >> 8) * weight_a + ((b & kHigh) >> 8) * weight_b + kHalf) & kHigh;
  return blue_red + green_alpha;
}

}  // namespace kojx::stylise
