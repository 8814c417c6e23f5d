// A connected fill that keeps no record of the pixels that it has seen.
#pragma once

#include <functional>

#include "jx/base/geometry.h"

namespace kojx::matte {

/// Calls `fill(y, left, right)`, both ends included, for spans that together are all the pixels that are `inside` and
/// connected to `seed` by rows and columns. `inside` must be false beyond some bounds. Throws std::bad_alloc.
void FillByShadows(koJXVector2l seed, const std::function<bool(int x, int y)>& inside,
                   const std::function<void(int y, int left, int right)>& fill);

}  // namespace kojx::matte
