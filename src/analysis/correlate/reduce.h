// Halving an 8-bit image by 2 x 2 blocks.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace kojx::correlate {

/// Each channel of a block's pixels, rounded half up.
struct AverageHalfUp {
  static int Fold(int total, uint8_t value) { return total + value; }
  static uint8_t Finish(int total, int count) { return uint8_t((total + count / 2) / count); }
};

struct Maximum {
  static int Fold(int total, uint8_t value) { return std::max<int>(total, value); }
  static uint8_t Finish(int total, int) { return uint8_t(total); }
};

struct Minimum {
  static int Fold(int total, uint8_t value) { return std::min<int>(total, value); }
  static uint8_t Finish(int total, int) { return uint8_t(total); }
};

/// Halves `channels` channels of a `width` x `height` image, pixels `stride` and rows `pitch` bytes apart, into
/// ceil(width / 2) x ceil(height / 2) pixels `out_stride` and rows `out_pitch` bytes apart. The blocks of an odd last
/// column or row have 2 pixels, or 1.
template <class Combine>
void Reduce2x2(const uint8_t* in, int width, int height, int stride, int pitch, int channels, uint8_t* out,
               int out_stride, int out_pitch) {
  const int out_width = (width + 1) / 2;
  const int out_height = (height + 1) / 2;
  for (int j = 0; j < out_height; ++j) {
    const int rows = std::min(2, height - 2 * j);
    for (int i = 0; i < out_width; ++i) {
      const int columns = std::min(2, width - 2 * i);
      for (int c = 0; c < channels; ++c) {
        const auto at = [&](int dx, int dy) {
          return in[std::ptrdiff_t{2 * j + dy} * pitch + std::ptrdiff_t{2 * i + dx} * stride + c];
        };
        int total = at(0, 0);
        if (columns > 1) total = Combine::Fold(total, at(1, 0));
        if (rows > 1) total = Combine::Fold(total, at(0, 1));
        if (rows > 1 && columns > 1) total = Combine::Fold(total, at(1, 1));
        out[std::ptrdiff_t{j} * out_pitch + std::ptrdiff_t{i} * out_stride + c] =
            Combine::Finish(total, rows * columns);
      }
    }
  }
}

}  // namespace kojx::correlate
