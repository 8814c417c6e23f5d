// What the checks and the preparation of a transform's crops, borders and fall-offs share.
#pragma once

#include <cstdint>

#include "jx/base/geometry.h"

namespace kojx::transform {

/// `box` without its margins. The size is negative where they overlap.
inline koJXBbox2l Inset(const koJXBbox2l& box, int64_t left, int64_t right, int64_t top, int64_t bottom) {
  return {Saturate<int>(box.offset.x + left), Saturate<int>(box.offset.y + top),
          Saturate<int>(box.size.x - left - right), Saturate<int>(box.size.y - top - bottom)};
}

}  // namespace kojx::transform
