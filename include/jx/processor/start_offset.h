// What the SetStartOffsetX of an effect does to its prepared run.
#pragma once

#include <cstdint>

#include "jx/base/geometry.h"
#include "jx/base/rounding.h"
#include "jx/image/plane_layout.h"

namespace kojx {

/// Moves the start of the rows of one plane to the right, and leaves their ends where they are.
inline void MoveRowStart(void*& start, int& jump, int64_t bytes) {
  if (!start) return;
  start = OffsetAddress(static_cast<unsigned char*>(start), bytes);
  jump = Wrap<int>(jump + bytes);
}

/// Moves the left edge of a region to the right, and leaves its right edge where it is.
inline void MoveLeftEdge(koJXBbox2l& region, int columns) {
  region.offset = region.offset + koJXVector2l(columns, 0);
  region.size = region.size - koJXVector2l(columns, 0);
}

}  // namespace kojx
