#include "jx/wipe/wipe_pattern.h"

#include <algorithm>
#include <cmath>

#include "jx/base/rounding.h"

using kojx::TruncSaturate;

namespace {

bool HasPixels(Raster16& raster) { return raster.GetBitmap() != nullptr; }

}  // namespace

// ---- WipePattern

void WipePattern::Open(int width, int height) {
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
  const double hx = m_width * 0.5 + 0.5, hy = m_height * 0.5 + 0.5;
  m_extentX = TruncSaturate<int32_t>(std::abs(desc.m_offsetX) + hx);
  m_extentY = TruncSaturate<int32_t>(std::abs(desc.m_offsetY) + hy);
  m_centerX = TruncSaturate<int32_t>(hx + desc.m_offsetX);
  m_centerY = TruncSaturate<int32_t>(hy + desc.m_offsetY);
  BuildDerived(desc, pattern);
  pattern.m_borderScale = 1.0 / m_scaleX;
  pattern.m_altBorderScale =
      ((desc.m_pixelW / desc.m_pixelH) / m_scaleY) * (static_cast<double>(m_width) / static_cast<double>(m_height));
  if (m_hasAlt) {
    pattern.OpenAlt();
  } else if (HasPixels(pattern.m_altRaster)) {
    pattern.m_altRaster.Close();
  }
}

void Wipe::Build(const WipeDesc& /*desc*/, WipePattern& pattern, bool topDown, const koJXBbox2l* box) {
  const koJXBbox2l whole(0, 0, pattern.m_width, pattern.m_height);
  const koJXBbox2l cells = box ? *box & whole : whole;
  if (cells.IsEmpty()) return;
  const auto fill = [&](Raster16& raster, bool alternate) {
    if (!HasPixels(raster)) return;
    const int64_t columns = std::min<int64_t>(cells.EndX(), raster.GetXS());
    const int rows = raster.GetYS();
    for (int y = cells.offset.y; y < cells.EndY(); ++y) {
      const int64_t row = topDown ? y : int64_t{m_height} - 1 - y;
      if (row < 0 || row >= rows) continue;
      uint16_t* const line = raster.GetPtr(0, int(row));
      for (int x = cells.offset.x; x < columns; ++x) {
        line[x] = kojx::Wrap<uint16_t>(alternate ? TimeAlt(x, y) : Time(x, y));
      }
    }
  };
  fill(pattern.m_raster, false);
  if (m_hasAlt) fill(pattern.m_altRaster, true);
}

void Wipe::BuildDerived(const WipeDesc& /*desc*/, WipePattern& /*pattern*/) {}

int Wipe::Time(int /*x*/, int /*y*/) const { return 0; }

int Wipe::TimeAlt(int /*x*/, int /*y*/) const { return 0; }
