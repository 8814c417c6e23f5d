/*
 * Computes the 16-bit rasters that a wipe compares with its thresholds, one cell at a time from
 * Time and TimeAlt. The pattern has to be opened first; PreBuild then takes its size, sets the
 * geometry and the border scales and opens or closes the alternate raster, and only after that can
 * the cells be filled.
 */
#include "jx/wipe/wipe_pattern.h"

#include <algorithm>
#include <cmath>

#include "jx/base/rounding.h"
#include "wipe/build_rows.h"

using kojx::TruncSaturate;

namespace {

bool HasPixels(Raster16& raster) { return raster.GetBitmap() != nullptr; }

}  // namespace

// ---- WipePattern

void WipePattern::Open(int width, int height) {
  // Closing first also drops an alternate raster of the old size.
  Close();
  m_raster.Open(width, height);
  m_width = width;
  m_height = height;
}

void WipePattern::OpenAlt() {
  if (m_width <= 0 || m_height <= 0) return;
  m_altRaster.Open(m_width, m_height);
}

void WipePattern::Close() {
  m_raster.Close();
  m_altRaster.Close();
  m_width = m_height = 0;
}

// ---- Wipe

void Wipe::Build(const WipeDesc& desc, WipePattern& pattern, bool topDown) {
  PreBuild(desc, pattern, topDown);
  Build(desc, pattern, topDown, nullptr);
}

void Wipe::PreBuild(const WipeDesc& desc, WipePattern& pattern, bool /*topDown*/) {
  m_width = pattern.m_width;
  m_height = pattern.m_height;
  // With width 720 and offset -10, hx is 360.5, so the centre is 350 and the extent 370, the
  // distance to the farther edge.
  const double hx = m_width * 0.5 + 0.5, hy = m_height * 0.5 + 0.5;
  m_extentX = TruncSaturate<int32_t>(std::abs(desc.m_offsetX) + hx);
  m_extentY = TruncSaturate<int32_t>(std::abs(desc.m_offsetY) + hy);
  m_centerX = TruncSaturate<int32_t>(hx + desc.m_offsetX);
  m_centerY = TruncSaturate<int32_t>(hy + desc.m_offsetY);
  // Runs once the geometry is set and before m_scaleX, m_scaleY and m_hasAlt are read, so changes
  // made there still count.
  BuildDerived(desc, pattern);
  pattern.m_borderScale = 1.0 / m_scaleX;
  // Corrects for the shapes of pixel and raster: square pixels at 720 by 480 with m_scaleY 1 give
  // 1.5.
  pattern.m_altBorderScale =
      ((desc.m_pixelW / desc.m_pixelH) / m_scaleY) * (static_cast<double>(m_width) / static_cast<double>(m_height));
  if (m_hasAlt) {
    pattern.OpenAlt();
  } else if (HasPixels(pattern.m_altRaster)) {
    // An alternate raster left from an earlier build would otherwise be picked up by
    // koJXWipeBase::SetPattern, which goes by its pixels.
    pattern.m_altRaster.Close();
  }
}

void Wipe::Build(const WipeDesc& /*desc*/, WipePattern& pattern, bool topDown, const koJXBbox2l* box) {
  const koJXBbox2l cells = kojx::wipe::CellsOfBuild(pattern, box);
  kojx::wipe::ForEachRowOfBuild(pattern.m_raster, cells, topDown, m_height, [&](uint16_t* line, int y, int end) {
    for (int x = cells.offset.x; x < end; ++x) line[x] = kojx::Wrap<uint16_t>(Time(x, y));
  });
  if (!m_hasAlt) return;
  kojx::wipe::ForEachRowOfBuild(pattern.m_altRaster, cells, topDown, m_height, [&](uint16_t* line, int y, int end) {
    for (int x = cells.offset.x; x < end; ++x) line[x] = kojx::Wrap<uint16_t>(TimeAlt(x, y));
  });
}

void Wipe::BuildDerived(const WipeDesc& /*desc*/, WipePattern& /*pattern*/) {}

int Wipe::Time(int /*x*/, int /*y*/) const { return 0; }

int Wipe::TimeAlt(int /*x*/, int /*y*/) const { return 0; }
