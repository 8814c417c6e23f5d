// Where a scope surface keeps its pixels, for the spans, the single pixels and the text alike.
#pragma once

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "jx/scopes/scope_canvas.h"
#include "scopes/scope_sample.h"

namespace kojx::scopes {

/// Frame lines per buffer row, never below 1.
template <class T>
int RowStep(const tqvImage<T>& image) {
  return image.m_nRowStep > 1 ? image.m_nRowStep : 1;
}

/// The frame lines of the buffer.
template <class T>
int64_t FrameLines(const tqvImage<T>& image) {
  return int64_t{RowStep(image)} * image.m_nHeight;
}

template <class T>
bool IsPairs(const tqvImage<T>& image) {
  return image.m_eColorspace == tqvColorspaceYCbCr;
}

/// Values in a pixel: 2 in the YCbCr layout.
template <class T>
int ValuesPerPixel(const tqvImage<T>& image) {
  return IsPairs(image) ? 2 : image.m_nChannels;
}

/// The columns that hold whole pixels: in the YCbCr layout an odd last column has no pair of its own.
template <class T>
int UsableWidth(const tqvImage<T>& image) {
  return IsPairs(image) ? image.m_nWidth & ~1 : image.m_nWidth;
}

/// Whether the surface has pixels to draw on: a buffer, and offsets that find their values inside a pixel (the four of
/// a 4:2:2 pair, or R, G and B where a pixel has 3 values or more; a grey pixel reads none of them).
template <class T>
bool HasPixels(const tqvImage<T>& image) {
  if (!image.m_pData) return false;
  const auto inside = [](int offset, int values) { return offset >= 0 && offset < values; };
  if (IsPairs(image)) {
    return inside(image.m_nOffsetY0, 4) && inside(image.m_nOffsetY1, 4) && inside(image.m_nOffsetCb, 4) &&
           inside(image.m_nOffsetCr, 4);
  }
  const int channels = image.m_nChannels;
  return channels >= 1 && (channels < 3 || (inside(image.m_nOffsetR, channels) && inside(image.m_nOffsetG, channels) &&
                                            inside(image.m_nOffsetB, channels)));
}

/// The pixels, or in the YCbCr layout the pairs, that a span covers in each of its rows, from `first` up to `end`;
/// both are 0 where it covers none.
struct SpanUnits {
  int64_t first = 0, end = 0;

  bool operator==(const SpanUnits&) const = default;
};

/// The units of a span of w columns from column x. A wider span about the same middle covers the units of a narrower
/// one and perhaps more: the first unit moves left with x, and the last right with x + w, or stays, even where a pair
/// is held to the usable width.
template <class T>
SpanUnits UnitsOfSpan(const tqvImage<T>& image, int64_t x, int64_t w) {
  if (x >= image.m_nWidth) return {};
  int x0 = x < 1 ? 0 : int(x);
  const int64_t n = std::min<int64_t>(image.m_nWidth, x + w) - x0;
  if (n <= 0) return {};
  if (!IsPairs(image)) return {x0, x0 + n};
  x0 &= ~1;
  const int64_t pairs = std::min<int64_t>((n + 1) / 2, (UsableWidth(image) - x0) / 2);
  if (pairs <= 0) return {};
  return {x0 / 2, x0 / 2 + pairs};
}

/// The buffer row that a span of one frame line at line y covers, or -1: with several lines to a row, only the last
/// line of a row reaches the next row's start, and so covers its row.
template <class T>
int64_t RowOfLine(const tqvImage<T>& image, int64_t y) {
  const int step = RowStep(image);
  if (y < 0 || y >= FrameLines(image) || (y + 1) % step != 0) return -1;
  return (y + 1) / step - 1;
}

/// Whether some line from `low` to `high` is the last line of a row, which a span must hold to cover the row: so
/// whether a span of one line there, or any span within those lines, covers one.
template <class T>
bool LinesCoverARow(const tqvImage<T>& image, int64_t low, int64_t high) {
  low = std::max<int64_t>(low, 0), high = std::min<int64_t>(high, FrameLines(image) - 1);
  return low <= high && (high + 1) / RowStep(image) > low / RowStep(image);
}

// The surface's drawing with every place in 64 bits, under its public calls, which take places in int: the library's
// own strokes may be placed past the ends of int, on a canvas of more lines than int holds.

/// A span of w columns from column x and `lines` frame lines from line y, as FillRect draws it.
template <class T>
void SpanAt(const tqvImage<T>& image, int64_t x, int64_t y, int64_t w, int64_t lines);
/// The outline of a rectangle, as DrawRect draws it.
template <class T>
void RectangleAt(const tqvImage<T>& image, int64_t x, int64_t y, int64_t w, int64_t h);
/// Text from column x with the line below its cells at y, as DrawString draws it.
template <class T>
void TextAt(const tqvImage<T>& image, int x, int64_t y, const char* text);
/// One glyph of `columns` columns of cells at (x, y), as DrawChar draws it.
template <class T>
void GlyphAt(const tqvImage<T>& image, int x, int64_t y, const char* cells, int columns);

/// Blends the units of buffer row `row` from `first` up to `end` as `times` spans over them would, one after another.
template <class T>
void BlendUnitsRepeatedly(const tqvImage<T>& image, int64_t row, int64_t first, int64_t end, int64_t times);

/// The first value of buffer row `row`.
template <class T>
T* RowAt(const tqvImage<T>& image, int row) {
  return image.m_pData + int64_t{row} * image.m_nWidth * ValuesPerPixel(image);
}

/// The first value of the pixel at column x of frame line y, or of its 4:2:2 pair; the caller has checked both.
template <class T>
T* PixelAddress(const tqvImage<T>& image, int x, int y) {
  T* const row = RowAt(image, y / RowStep(image));
  return IsPairs(image) ? row + int64_t{x & ~1} * 2 : row + int64_t{x} * image.m_nChannels;
}

/// Where the values of a pixel lie, copied out of a surface, so that writing pixels does not make the compiler read
/// the surface again.
struct PixelLayout {
  template <class T>
  explicit PixelLayout(const tqvImage<T>& image)
      : pairs(IsPairs(image)),
        channels(image.m_nChannels),
        red(image.m_nOffsetR),
        green(image.m_nOffsetG),
        blue(image.m_nOffsetB),
        even_luma(image.m_nOffsetY0),
        odd_luma(image.m_nOffsetY1),
        cb(image.m_nOffsetCb),
        cr(image.m_nOffsetCr) {}

  bool pairs;
  int channels;
  int red, green, blue;
  int even_luma, odd_luma, cb, cr;
};

/// The place of the luma of column x in its 4:2:2 pair, chosen without a branch: the columns of plotted points fall
/// odd or even at random.
inline int LumaOf(const PixelLayout& layout, int x) {
  return layout.even_luma ^ ((layout.even_luma ^ layout.odd_luma) & -(x & 1));
}

/// The three ways a pixel holds a triple: a 4:2:2 pair, four or more values with R, G and B, or 1 to 3 grey values.
enum class PixelKind { kPairs, kRgb, kGrey };

inline PixelKind KindOf(const PixelLayout& layout) {
  return layout.pairs ? PixelKind::kPairs : layout.channels >= 4 ? PixelKind::kRgb : PixelKind::kGrey;
}

/// Writes a colour's triple, Y, Cb and Cr in 4:2:2 and R, G and B otherwise, into the pixel of column x. A pixel of
/// 1 to 3 values is grey and takes green.
template <PixelKind kKind, class T>
void WritePixelOf(const PixelLayout& layout, T* pixel, int x, const T (&triple)[3]) {
  if constexpr (kKind == PixelKind::kPairs) {
    pixel[LumaOf(layout, x)] = triple[0];
    pixel[layout.cb] = triple[1];
    pixel[layout.cr] = triple[2];
  } else if constexpr (kKind == PixelKind::kRgb) {
    pixel[layout.red] = triple[0];
    pixel[layout.green] = triple[1];
    pixel[layout.blue] = triple[2];
  } else {
    for (int i = 0; i < layout.channels; ++i) pixel[i] = triple[1];
  }
}

/// Moves the pixel of column x towards a triple by weight / 256: in single precision, and for a grey pixel of 8
/// bits in integers.
template <PixelKind kKind, class T>
void BlendPixelOf(const PixelLayout& layout, T* pixel, int x, const T (&triple)[3], int weight) {
  const float share = float(weight) * 0.00390625f;
  const auto blend = [share](T& value, T target) {
    value = ScopeSample<T>::Store(float(value) + (float(target) - float(value)) * share);
  };
  if constexpr (kKind == PixelKind::kPairs) {
    blend(pixel[LumaOf(layout, x)], triple[0]);
    blend(pixel[layout.cb], triple[1]);
    blend(pixel[layout.cr], triple[2]);
  } else if constexpr (kKind == PixelKind::kRgb) {
    blend(pixel[layout.red], triple[0]);
    blend(pixel[layout.green], triple[1]);
    blend(pixel[layout.blue], triple[2]);
  } else {
    for (int i = 0; i < layout.channels; ++i) pixel[i] = ScopeSample<T>::GreyBlend(pixel[i], triple[1], weight);
  }
}

template <class T>
void WritePixel(const PixelLayout& layout, T* pixel, int x, const T (&triple)[3]) {
  switch (KindOf(layout)) {
    case PixelKind::kPairs:
      return WritePixelOf<PixelKind::kPairs>(layout, pixel, x, triple);
    case PixelKind::kRgb:
      return WritePixelOf<PixelKind::kRgb>(layout, pixel, x, triple);
    case PixelKind::kGrey:
      return WritePixelOf<PixelKind::kGrey>(layout, pixel, x, triple);
  }
}

template <class T>
void BlendPixelInto(const PixelLayout& layout, T* pixel, int x, const T (&triple)[3], int weight) {
  switch (KindOf(layout)) {
    case PixelKind::kPairs:
      return BlendPixelOf<PixelKind::kPairs>(layout, pixel, x, triple, weight);
    case PixelKind::kRgb:
      return BlendPixelOf<PixelKind::kRgb>(layout, pixel, x, triple, weight);
    case PixelKind::kGrey:
      return BlendPixelOf<PixelKind::kGrey>(layout, pixel, x, triple, weight);
  }
}

/// Whether blending by this weight always gives the target itself, so that the pixel need not be read: for 8 bits
/// at full weight, where the share is exactly 1 and every value is a whole number that a float holds exactly.
template <class T>
bool BlendIsWrite(int weight) {
  return std::is_same_v<T, uint8_t> && weight == 256;
}

/// The triple of a colour that a surface of this layout draws.
template <class T>
void TripleOf(const tqvImage<T>& image, const tqvColor<T>& color, T (&triple)[3]) {
  const bool pairs = IsPairs(image);
  triple[0] = pairs ? color.m_Y : color.m_R;
  triple[1] = pairs ? color.m_Cb : color.m_G;
  triple[2] = pairs ? color.m_Cr : color.m_B;
}

}  // namespace kojx::scopes
