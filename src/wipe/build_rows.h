// The walk of a build over the raster rows: what the root's build and a pattern's own build share.
#pragma once

#include <algorithm>
#include <cstdint>

#include "jx/base/geometry.h"
#include "jx/wipe/wipe_pattern.h"

namespace kojx::wipe {

/// The cells that a build fills: `box`, or the whole pattern when it is null, clipped to the pattern.
inline koJXBbox2l CellsOfBuild(const WipePattern& pattern, const koJXBbox2l* box) {
  const koJXBbox2l whole(0, 0, pattern.m_width, pattern.m_height);
  return box ? *box & whole : whole;
}

/// The raster row of pattern row y, or -1 where it lies outside the raster.
inline int RasterRowOfBuild(Raster16& raster, bool topDown, int32_t height, int y) {
  const int64_t row = topDown ? y : int64_t{height} - 1 - y;
  return row < 0 || row >= raster.GetYS() ? -1 : int(row);
}

/// Calls fill(line, y, end) for each pattern row y of `cells`, ascending, whose raster row (y when `topDown`, else
/// `height` - 1 - y) lies in the raster: `line` is that raster row, to be filled from column cells.offset.x to `end`,
/// the cells' end clipped to the raster's width. Nothing for a raster without pixels.
template <class Fill>
void ForEachRowOfBuild(Raster16& raster, const koJXBbox2l& cells, bool topDown, int32_t height, Fill&& fill) {
  if (cells.IsEmpty() || raster.GetBitmap() == nullptr) return;
  const int end = int(std::min<int64_t>(cells.EndX(), raster.GetXS()));
  for (int y = cells.offset.y; y < cells.EndY(); ++y) {
    const int row = RasterRowOfBuild(raster, topDown, height, y);
    if (row >= 0) fill(raster.GetPtr(0, row), y, end);
  }
}

}  // namespace kojx::wipe
