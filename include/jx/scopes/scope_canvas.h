// The drawing surface of the video scopes: rectangles, strokes, ramps, single pixels, lines, ovals and text in a
// built-in bitmap font, over a buffer of RGB, mono or YCbCr 4:2:2 pixels that it does not own.
#pragma once

#include <cstdint>

#include "jx/base/api.h"
#include "jx/scopes/scope_color.h"

/// Which lines of a frame a surface's buffer holds.
enum tqvInterlaceType : int32_t {
  tqvProgressive = -1,  ///< Every frame line: one buffer row each.
  tqvFirstField = 0,    ///< One field: two frame lines for each buffer row, drawn as the first field.
  tqvSecondField = 1,   ///< One field, drawn as the second: text shows only on its odd lines.
};

/// A drawing surface over a pixel buffer. For T = unsigned char (8-bit buffers) and T = float.
///
/// Rows follow each other without gaps. In the RGB layout (m_eColorspace other than 1) a pixel has m_nChannels values;
/// with 3 or more, red, green and blue sit at m_nOffsetR, m_nOffsetG and m_nOffsetB, each 0 to m_nChannels - 1, and
/// with 1 or 2 the pixel is grey and takes the colour's green. In the YCbCr layout (m_eColorspace 1) columns 2p and
/// 2p + 1 share a pair of four values: their lumas at m_nOffsetY0 and m_nOffsetY1, their chroma at m_nOffsetCb and
/// m_nOffsetCr, each 0 to 3. The RGB layout draws a colour's R, G and B, the YCbCr layout its Y, Cb and Cr, without
/// converting: give the colours the surface's colour space. A surface without a buffer or values in a pixel, or whose
/// offsets lie outside its pixel, draws nothing.
///
/// Coordinates are frame coordinates, y counting down from the top. Frame line y lies in buffer row y / m_nRowStep; a
/// span of t lines from y covers the rows from y / m_nRowStep up to, not including, (y + t) / m_nRowStep, so with two
/// lines to a row a span of one even line covers nothing. Everything is clipped to the buffer, and nothing reports an
/// error.
///
/// Spans and text blend with m_dfOpacity, except that spans on 1- or 2-component pixels ignore it; 8-bit blends
/// truncate. Only SetPixel and BlendPixel may be called from several threads at once, and then on distinct pixels.
template <class T>
class JX_API tqvImage {
 public:
  int m_nWidth = 0;                                ///< Pixels in a buffer row. Even in the YCbCr layout.
  int m_nHeight = 0;                               ///< Buffer rows.
  int m_nChannels = 0;                             ///< Values in a pixel of the RGB layout.
  int m_nPenWidth = 1;                             ///< Columns of a vertical stroke.
  int m_nPenHeight = 1;                            ///< Frame lines of a horizontal stroke.
  tqvColor<T> m_oColor;                            ///< The drawing colour: unit 255 and black at first.
  double m_dfOpacity = 1.0;                        ///< How far spans and text move a value towards the colour, 0 to 1.
  tqvColorspace m_eColorspace = tqvColorspaceRGB;  ///< 1: the YCbCr 4:2:2 layout; any other value: RGB.
  int m_nOffsetR = 0, m_nOffsetG = 1, m_nOffsetB = 2, m_nOffsetA = 3;      ///< In an RGB pixel. A is never read.
  int m_nOffsetY0 = 0, m_nOffsetY1 = 2, m_nOffsetCb = 1, m_nOffsetCr = 3;  ///< In a 4:2:2 pair, 0 to 3.
  T* m_pData = nullptr;                                                    ///< The buffer, not owned.
  tqvInterlaceType m_eInterlaceType = tqvProgressive;                      ///< As last set.
  int m_nFieldParity = 0;  ///< 1 for the second field. Only the text reads it.
  int m_nRowStep = 1;      ///< Frame lines in a buffer row: 1 or 2 as SetInterlaceType sets it; below 1, 1.

  tqvImage();
  ~tqvImage() = default;

  // ---- Spans, in the drawing colour

  /// w columns from x and h frame lines from y.
  void FillRect(int x, int y, int w, int h);
  /// `length` columns, m_nPenHeight lines thick.
  void DrawHLine(int x, int y, int length);
  /// `length` lines, m_nPenWidth columns wide.
  void DrawVLine(int x, int y, int length);
  /// The outline of the w by h rectangle: top, bottom, left and right strokes, which meet twice at each corner. A
  /// thicker pen grows inwards at the top and left, outwards at the bottom and right.
  void DrawRect(int x, int y, int w, int h);
  /// A vertical ramp of 256 overlapping bands from `top` to a step short of `bottom`. With h a multiple of 256 the last
  /// band also covers line y + h. The drawing colour is kept.
  void FillRectVRamp(int x, int y, int w, int h, tqvColor<T> top, tqvColor<T> bottom);
  /// A line with the pen, in horizontal runs where it is flatter than 45 degrees. The end point that comes second, once
  /// the points are put in order, is not drawn. Its time grows with the part of it that lies over the surface.
  void DrawLine(int x0, int y0, int x1, int y1);
  /// The ellipse inside w columns and h lines at (x, y), in one-line spans: 2r + 1 steps of angle, r its larger half
  /// axis, each of which blends one span below the centre and one above, so that the lines near its top and bottom,
  /// and every line of a flat ellipse, are blended many times over. Its time grows with the pixels that it covers and
  /// the lines where its rim crosses the surface, not with its size; only at an opacity so small that a float value
  /// still changes after thousands of blends does it grow with the spans, each costing what FillRect would.
  void FillOval(int x, int y, int w, int h);
  /// Its outline: a radius to the rightmost point, then a chain of 8r lines around the ellipse, left open at one
  /// pixel. Its time grows with the lines that reach the surface, not with its size.
  void DrawOval(int x, int y, int w, int h);

  // ---- Single pixels, in a colour of their own, without the opacity

  /// Writes `color`. In the RGB layout a pixel of 1 to 3 values is grey, and every value takes green.
  void SetPixel(int x, int y, tqvColor<T> color);
  /// Moves the pixel towards `color` by weight / 256, 0 to 256.
  void BlendPixel(int x, int y, tqvColor<T> color, int weight);
  /// Reads R, G and B (or Y, Cb and Cr) into `color`; nothing else of it changes. Outside the buffer, or on a surface
  /// that draws nothing, it is untouched.
  void GetPixel(int x, int y, tqvColor<T>* color);

  /// -1, 0 or 1 set the parity and the row step; any other value is stored alone.
  void SetInterlaceType(tqvInterlaceType type);
  tqvInterlaceType GetInterlaceType() { return m_eInterlaceType; }

  // ---- Text, in cells of 11 columns by 24 lines (6 columns for a code outside 32 to 126)

  /// Draws `text` from column x, moved to 0 when negative; y is the frame line below the cells. Nothing wraps, and a
  /// control code draws a block. On a 4:2:2 surface each glyph starts on an even column.
  void DrawString(int x, int y, const char* text);
  /// Draws one glyph at (x, y) when `draw` is set, clipped on the left too. Returns x plus its advance.
  int DrawChar(int x, int y, char c, bool draw);
  /// The sum of the advances.
  int StringWidth(const char* text);
  /// 24.
  int TextHeight() { return 24; }

 private:
  JX_LOCAL void Span(int64_t x, int64_t y, int64_t w, int64_t lines);
  JX_LOCAL void Glyph(int x, int y, const char* cells, int width);
  JX_LOCAL T* PixelAt(int x, int y);
};

extern template class JX_API tqvImage<unsigned char>;
extern template class JX_API tqvImage<float>;
