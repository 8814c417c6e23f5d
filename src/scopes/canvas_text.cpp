// Text in the built-in font, blended by each cell's coverage and the surface's opacity.
#include <algorithm>
#include <cstdint>

#include "jx/base/rounding.h"
#include "jx/scopes/scope_canvas.h"
#include "scopes/bitmap_font.h"
#include "scopes/canvas_layout.h"

namespace {

using namespace kojx::scopes;

/// v moved towards k by `weight`, in single precision; 8-bit results are truncated. Nothing is clamped.
template <class T>
void BlendText(T& value, T color, float weight) {
  // For 8 bits the difference is taken in signed int, so a darker colour lowers the value: 200
  // towards 100 at a weight of 0.125 gives 187.5, stored as 187.
  if constexpr (std::is_floating_point_v<T>) {
    value = value + (color - value) * weight;
  } else {
    value = kojx::TruncSaturate<T>(float(value) + float(int(color) - int(value)) * weight);
  }
}

float Coverage(const char* cells, int columns, int row, int column) {
  // Cells are digits counting eighths: '8' is full cover and '4' is 0.5. A row past the last
  // counts as empty, which lets GlyphAt ask for the row below any row it draws.
  return row < kCellRows ? float(cells[row * columns + column] - '0') * 0.125f : 0.0f;
}

}  // namespace

// y is the line just below the glyph, whose cells cover lines y - kCellRows to y - 1. Cells
// outside the image are skipped one by one, so a glyph may hang over an edge. Positions are summed
// in 64 bits because x or y near the ends of int would overflow.
template <class T>
void kojx::scopes::GlyphAt(const tqvImage<T>& image, int x, int64_t y, const char* cells, int columns) {
  if (!HasPixels(image)) return;
  const int step = RowStep(image);
  const int64_t lines = FrameLines(image);
  const bool pairs = IsPairs(image);
  // Two pixels share one Cb and Cr, so the glyph has to start on an even column: x = 7 draws from
  // 6.
  const int left = pairs ? (x & ~1) : x;
  for (int row = 0; row < kCellRows; ++row) {
    const int64_t line = y - kCellRows + row;
    if (line < 0 || line >= lines) continue;
    const bool second_field = image.m_nFieldParity > 0;
    if (second_field && line % step != image.m_nFieldParity) continue;
    // On the second field a line also shows the line below it, which is not drawn.
    const auto weight = [&](int column) {
      float coverage = Coverage(cells, columns, row, column);
      if (second_field) coverage = std::max(coverage, Coverage(cells, columns, row + 1, column));
      return float(coverage * image.m_dfOpacity);
    };
    T* const buffer_row = RowAt(image, int(line / step));
    if (pairs) {
      for (int pair = 0; pair < (columns + 1) / 2; ++pair) {
        const int64_t column_x = int64_t{left} + 2 * pair;
        // A pair is drawn whole or not at all.
        if (column_x < 0 || column_x + 2 > image.m_nWidth) continue;
        T* const values = buffer_row + column_x * 2;
        const float even = weight(2 * pair);
        BlendText(values[image.m_nOffsetY0], image.m_oColor.m_Y, even);
        BlendText(values[image.m_nOffsetCb], image.m_oColor.m_Cb, even);
        // With an odd number of columns the last pair has no second cell; reading one would take a
        // cell of the next row.
        if (2 * pair + 1 < columns) BlendText(values[image.m_nOffsetY1], image.m_oColor.m_Y, weight(2 * pair + 1));
        BlendText(values[image.m_nOffsetCr], image.m_oColor.m_Cr, even);
      }
    } else {
      for (int column = 0; column < columns; ++column) {
        const int64_t pixel_x = int64_t{x} + column;
        if (pixel_x < 0 || pixel_x >= image.m_nWidth) continue;
        T* const pixel = buffer_row + pixel_x * image.m_nChannels;
        const float w = weight(column);
        if (image.m_nChannels >= 3) {
          BlendText(pixel[image.m_nOffsetR], image.m_oColor.m_R, w);
          BlendText(pixel[image.m_nOffsetG], image.m_oColor.m_G, w);
          BlendText(pixel[image.m_nOffsetB], image.m_oColor.m_B, w);
        } else {
          // With fewer than three channels, the first one takes the colour's green value.
          BlendText(pixel[0], image.m_oColor.m_G, w);
        }
      }
    }
  }
}

template <class T>
void kojx::scopes::TextAt(const tqvImage<T>& image, int x, int64_t y, const char* text) {
  if (x < 0) x = 0;
  for (; *text; ++text) {
    const GlyphCells glyph = GlyphOf(*text);
    GlyphAt(image, x, y, glyph.cells, glyph.columns);
    // The column stops at INT32_MAX instead of wrapping to a negative one, and glyphs placed there
    // fail GlyphAt's width test.
    x = int(std::min<int64_t>(int64_t{x} + glyph.columns, INT32_MAX));
  }
}

template <class T>
void tqvImage<T>::Glyph(int x, int y, const char* cells, int columns) {
  kojx::scopes::GlyphAt(*this, x, y, cells, columns);
}

// Returns the column for the next character. With draw false it just measures. Unlike TextAt, it
// leaves a negative x as it is.
template <class T>
int tqvImage<T>::DrawChar(int x, int y, char c, bool draw) {
  const GlyphCells glyph = GlyphOf(c);
  if (draw) Glyph(x, y, glyph.cells, glyph.columns);
  return int(std::min<int64_t>(int64_t{x} + glyph.columns, INT32_MAX));
}

template <class T>
void tqvImage<T>::DrawString(int x, int y, const char* text) {
  kojx::scopes::TextAt(*this, x, y, text);
}

// Sums the same advances that TextAt makes, so a label drawn at x minus this width ends at x. The
// text must not be null; an empty one gives 0.
template <class T>
int tqvImage<T>::StringWidth(const char* text) {
  int width = 0;
  for (; *text; ++text) width += GlyphOf(*text).columns;
  return width;
}

template void tqvImage<unsigned char>::Glyph(int, int, const char*, int);
template int tqvImage<unsigned char>::DrawChar(int, int, char, bool);
template void tqvImage<unsigned char>::DrawString(int, int, const char*);
template int tqvImage<unsigned char>::StringWidth(const char*);
template void tqvImage<float>::Glyph(int, int, const char*, int);
template int tqvImage<float>::DrawChar(int, int, char, bool);
template void tqvImage<float>::DrawString(int, int, const char*);
template int tqvImage<float>::StringWidth(const char*);
template void kojx::scopes::GlyphAt(const tqvImage<unsigned char>&, int, int64_t, const char*, int);
template void kojx::scopes::GlyphAt(const tqvImage<float>&, int, int64_t, const char*, int);
template void kojx::scopes::TextAt(const tqvImage<unsigned char>&, int, int64_t, const char*);
template void kojx::scopes::TextAt(const tqvImage<float>&, int, int64_t, const char*);
