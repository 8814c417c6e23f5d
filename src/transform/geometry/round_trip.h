// Testing a mapping by sending the corners of the input there and back.
#pragma once

#include <array>

#include "jx/base/geometry.h"
#include "jx/transform/transform_base.h"
#include "transform/geometry/position.h"

namespace kojx::transform {

inline std::array<koJXVector2l, 4> CornerPixels(const koJXVector2l& size) {
  const koJXVector2l last = size - koJXVector2l(1, 1);
  return {{{0, 0}, {last.x, 0}, last, {0, last.y}}};
}

struct RoundTrip {
  RoundTrip(koJXTransformBase& transform, const koJXVector2l& pixel) : start(pixel), end(pixel.x, pixel.y) {
    transform.TransformPoint(end);
    transform.InvertTransformPoint(end);
  }

  bool Returns() const { return koJXVector2l(NearestPixel(end.x), NearestPixel(end.y)) == start; }

  koJXVector2l start;
  koJXVector2d end;
};

}  // namespace kojx::transform
