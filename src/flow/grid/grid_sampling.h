// The vector of a motion grid at a fractional node position.
#pragma once

#include <algorithm>

#include "jx/base/rounding.h"

namespace kojx::flow {

struct Vector2 {
  double u = 0;
  double v = 0;
};

/// Bilinear between the four nodes around (gx, gy), in node units; outside the grid, the nearest edge node's vector.
/// The grid holds cols x rows vectors (u, v) in rows.
inline Vector2 InterpolateVector(int cols, int rows, const double* grid, double gx, double gy) {
  const int i = FloorSaturate<int>(gx), k = FloorSaturate<int>(gy);
  const int x0 = i < 0 ? 0 : std::min(i, cols - 1), x1 = i < 0 ? 0 : std::min(i + 1, cols - 1);
  const int y0 = k < 0 ? 0 : std::min(k, rows - 1), y1 = k < 0 ? 0 : std::min(k + 1, rows - 1);
  const double fx = gx - i, fy = gy - k;
  const auto at = [&](int x, int y) { return grid + 2 * (static_cast<long>(y) * cols + x); };
  Vector2 result;
  for (int c = 0; c < 2; ++c) {
    const double a = at(x0, y0)[c] + (at(x0, y1)[c] - at(x0, y0)[c]) * fy;
    const double b = at(x1, y0)[c] + (at(x1, y1)[c] - at(x1, y0)[c]) * fy;
    (c == 0 ? result.u : result.v) = a + (b - a) * fx;
  }
  return result;
}

}  // namespace kojx::flow
