/*
 * Holds one 16-bit image and offers fills, block copies and raw cell pointers on it. Open
 * allocates the image and records its size, and the fills and copies clip to that size before they
 * step through rows by a pitch counted in cells, not bytes. While there is no image the pointers
 * are null, and Blk and Blit return without touching anything.
 */
#include "jx/wipe/raster.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "jx/format/format_uids.h"
#include "jx/image/image_tools.h"
#include "jx/image/processing_mode.h"

namespace {

/// A span of rows or columns, clipped to [0, size).
struct Span {
  int64_t start;
  int64_t count;
};

// The sum is taken in 64 bits, so a large start plus count cannot overflow. Start -3, count 10 and
// size 5 give cells 0 to 4, and a span wholly outside gives a count of 0, never a negative one.
Span Clip(int64_t start, int64_t count, int64_t size) {
  const int64_t begin = std::max<int64_t>(start, 0);
  const int64_t end = std::min<int64_t>(start + count, size);
  return {begin, std::max<int64_t>(end - begin, 0)};
}

}  // namespace

int Raster::ProcessField(int field, unsigned mode) {
  return (mode & (field == 0 ? koJXModeSkipEvenLines : koJXModeSkipOddLines)) == 0 ? 1 : 0;
}

Raster16::~Raster16() { m_image.Reset(); }

void Raster16::Open(int width, int height) {
  Close();
  koJXCreateAndAllocImage(IID_IWGImage2, width, height, OXELUID_MONO_RAW_16, 0, m_image.Receive());
  m_mod = m_xs = width;
  m_ys = height;
}

void Raster16::Close() {
  m_image.Reset();
  m_mod = m_xs = m_ys = 0;
}

void Raster16::Cls(int value) { Blk(0, 0, m_xs, m_ys, value); }

void Raster16::Blk(int x, int y, int width, int height, int value) {
  uint16_t* const bitmap = GetBitmap();
  if (!bitmap) return;
  const Span rows = Clip(y, height, m_ys), columns = Clip(x, width, m_xs);
  if (rows.count == 0 || columns.count == 0) return;
  // The cast keeps the low 16 bits, so 65536 fills with 0.
  const auto fill = static_cast<uint16_t>(value);
  for (int64_t row = rows.start; row < rows.start + rows.count; ++row) {
    uint16_t* const line = bitmap + row * m_mod + columns.start;
    std::fill_n(line, columns.count, fill);
  }
}

void Raster16::Blit(Raster& source, int dstX, int dstY, int srcX, int srcY, int width, int height) {
  uint16_t* const to = GetBitmap();
  const uint16_t* const from = source.GetBitmap();
  if (!to || !from) return;
  // Whatever the clip takes off one side of the block it takes off the other too.
  int64_t x = dstX, y = dstY, sx = srcX, sy = srcY, w = width, h = height;
  const auto cut_front = [](int64_t& a, int64_t& b, int64_t& count) {
    const int64_t cut = std::max<int64_t>({0, -a, -b});
    a += cut;
    b += cut;
    count -= cut;
  };
  // A dstX of -2 with srcX 1 and width 10 cuts 2 cells, which leaves x 0, sx 3 and w 8.
  cut_front(x, sx, w);
  cut_front(y, sy, h);
  // Both starts are at least 0 by now, so only the room up to each raster's far edge still limits
  // the block.
  w = std::min({w, int64_t{m_xs} - x, int64_t{source.GetXS()} - sx});
  h = std::min({h, int64_t{m_ys} - y, int64_t{source.GetYS()} - sy});
  if (w <= 0 || h <= 0) return;
  const int64_t source_pitch = source.GetMod();
  for (int64_t row = 0; row < h; ++row) {
    std::memmove(to + (y + row) * m_mod + x, from + (sy + row) * source_pitch + sx, size_t(w) * sizeof(uint16_t));
  }
}

uint16_t* Raster16::GetBitmap() { return m_image ? reinterpret_cast<uint16_t*>(m_image->GetPixelPtr(0, 0)) : nullptr; }

uint16_t* Raster16::GetPtr(int x, int y) {
  return m_image ? reinterpret_cast<uint16_t*>(m_image->GetPixelPtr(x, y)) : nullptr;
}

uint16_t* Raster16::GetLine(int y) {
  return m_image ? reinterpret_cast<uint16_t*>(m_image->GetPixelPtr(0, y)) : nullptr;
}
