// The 14-bit bilinear sample of 8-bit pixels, which the transform search and its bounds share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "jx/base/rounding.h"

namespace kojx::correlate {

/// A fraction of a pixel, 0 to 1, in units of 1/16384, rounded half away from zero.
inline int Weight14(double fraction) { return RoundSaturate<int>(fraction * 16384); }

/// a + (b - a) w / 16384, the product rounded half up (an arithmetic shift, so towards minus infinity after adding a
/// half).
inline int Lerp14(int a, int b, int weight) { return a + (((b - a) * weight + 8192) >> 14); }

/// 8-bit samples at `stride` bytes a pixel and `pitch` bytes a row, from one channel's byte of pixel (0, 0).
struct Samples8 {
  const uint8_t* base = nullptr;
  int stride = 1;
  int pitch = 0;

  int At(int x, int y) const { return base[std::ptrdiff_t{y} * pitch + std::ptrdiff_t{x} * stride]; }

  /// The value in the cell (i, i + 1) x (j, j + 1) at the weights fx and fy: along x on both rows, then along y.
  int InCell(int i, int j, int fx, int fy) const {
    const int top = Lerp14(At(i, j), At(i + 1, j), fx);
    const int bottom = Lerp14(At(i, j + 1), At(i + 1, j + 1), fx);
    return Lerp14(top, bottom, fy);
  }

  /// The value at (x, y), 0 <= x, 0 <= y, in the cell of its whole parts, which must lie in the image.
  int Sample(double x, double y) const {
    const int i = TruncSaturate<int>(x), j = TruncSaturate<int>(y);
    return InCell(i, j, Weight14(x - i), Weight14(y - j));
  }
};

}  // namespace kojx::correlate
