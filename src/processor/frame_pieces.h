#pragma once

#include <array>

#include "jx/base/geometry.h"

namespace kojx::processor {

/// What lies in `outer` but not in `inner`, as four boxes of which any may be empty: the rows before `inner`, the
/// columns right of it, the rows after it and the columns left of it.
inline std::array<koJXBbox2l, 4> FramePieces(const koJXBbox2l& inner, const koJXBbox2l& outer) {
  koJXBbox2l left, after, right, before;
  oxelSplitBoxes(inner, outer, left, after, right, before);
  return {before, right, after, left};
}

}  // namespace kojx::processor
