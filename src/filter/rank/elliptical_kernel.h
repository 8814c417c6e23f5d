// The elliptical neighbourhood of the rank filters and of the sharpen.
#pragma once

#include <cstdint>
#include <vector>

#include "jx/base/geometry.h"

namespace kojx::filter {

/// Calls `visit(dx, dy, inside)` for each cell of the (2 * whole.x + 1) x (2 * whole.y + 1) rectangle around the
/// centre, rows from dy = -whole.y (the lowest line) up and each row from the left. A cell is inside the ellipse of
/// semi-axes `radius` when dx^2 ry^2 + dy^2 rx^2 <= rx^2 ry^2 in single precision, the two products added in that
/// order. So radius 1 is the 5-cell cross, and radii below 1 leave the centre alone.
template <class Visit>
void ForEachEllipseCell(koJXVector2f radius, koJXVector2l whole, Visit visit) {
  const float a = radius.x * radius.x;
  const float b = radius.y * radius.y;
  const float ab = a * b;
  for (int64_t dy = -whole.y; dy <= whole.y; ++dy) {
    for (int64_t dx = -whole.x; dx <= whole.x; ++dx) {
      const float across = static_cast<float>(dx * dx) * b;
      const float up = static_cast<float>(dy * dy) * a;
      visit(dx, dy, across + up <= ab);
    }
  }
}

/// The cells as bytes, 1 inside and 0 outside, and how many are inside. Throws std::bad_alloc or std::length_error
/// when they do not fit in memory.
struct EllipticalKernel {
  std::vector<uint8_t> cells;
  int64_t count = 0;
};

inline EllipticalKernel BuildEllipticalKernel(koJXVector2f radius, koJXVector2l whole) {
  EllipticalKernel kernel;
  kernel.cells.reserve(size_t((2 * int64_t{whole.x} + 1) * (2 * int64_t{whole.y} + 1)));
  ForEachEllipseCell(radius, whole, [&](int64_t, int64_t, bool inside) {
    kernel.cells.push_back(inside);
    kernel.count += inside;
  });
  return kernel;
}

}  // namespace kojx::filter
