// Resizing a rectangle of a raw 8-bit YCbCr buffer into a rectangle of another, without image objects.
//
// A 4:4:4 pixel is the four bytes Cb, Y, Cr, A. A 4:2:2 pair is Cb, Y0, Cr, Y1. Row r of a buffer starts r times its
// row bytes after its address, and nothing beyond its width and height is touched.
//
// A rectangle is given by the centres of its first and last pixels, and pixel k has its centre at k + 0.5: a whole
// buffer of 720 columns runs from 0.5 to 719.5.
#pragma once

#include <cstdint>

#include "jx/base/api.h"

/// Which rows of a frame a buffer holds.
enum koJXResizeFieldMode : int32_t {
  koJXResizeFieldModeEven = 0,
  koJXResizeFieldModeOdd = 1,
  koJXResizeFieldModeFrame = 2,
};

/// What the bytes of the background colour are. With any other value they count as Cb, Y, Cr without offsets, and
/// their R, G, B and the fourth byte are written as the pair.
enum koJXResizeColorType : int32_t {
  koJXResizeColorRGB = 0,   ///< R, G, B. They become full-range YCbCr.
  koJXResizeColorPair = 1,  ///< A ready 4:2:2 pair.
};

/// What surrounds the resized picture. Any other value means the colour.
enum koJXResizeBackgroundMode : int32_t {
  koJXResizeBackgroundColor = 0,
  koJXResizeBackgroundImage = 1,
};

/// The filter of a resize. Any other value means none. At 1:1 the filters are centred half a pixel before each pixel,
/// on both axes.
enum koJXResizeFilterType : int32_t {
  koJXResizeFilterNone = 0,
  koJXResizeFilterTriangle = 1,
  koJXResizeFilterQuadratic = 2,
  koJXResizeFilterCubic = 3,
  koJXResizeFilterCatmullRom = 4,
  koJXResizeFilterGaussian = 5,
  koJXResizeFilterLanczos5 = 6,
  koJXResizeFilterLanczos16 = 7,
};

namespace ZarnPanZoom {

/// Rows and columns, all four included.
struct IntRect {
  int m_lTop;
  int m_lLeft;
  int m_lBottom;
  int m_lRight;
};

/// As a 4:2:2 pair, bytes 0 and 1 go to even columns, and bytes 2 and 3 to odd ones.
union ColorUnion {
  uint32_t m_lPacked;
  unsigned char m_ucBytes[4];
};

/// One resize. The entry points clip its rectangles in place, and set its edge fractions.
struct ResizeParameterBlock {
  unsigned char* m_pSrcBuffer;  ///< 4:4:4. It is only read.
  int m_lSrcWidth;
  int m_lSrcHeight;
  int m_lSrcRowBytes;
  float m_fSrcTop, m_fSrcLeft, m_fSrcBottom, m_fSrcRight;  ///< May reach beyond the buffer.
  int m_eSrcFieldMode;                                     ///< A koJXResizeFieldMode. Only the unfiltered path asks.
  int m_lSrcReserved;

  unsigned char* m_pDstBuffer;
  int m_lDstWidth;
  int m_lDstHeight;  ///< Of a field, its own rows.
  int m_lDstRowBytes;
  float m_fDstTop, m_fDstLeft, m_fDstBottom, m_fDstRight;  ///< In the rows of the frame, also for a field.
  int m_eDstFieldMode;                                     ///< A koJXResizeFieldMode.
  int m_lDstReserved;

  /// Where the source buffer cuts an edge: the way from the clipped destination edge to the centre of the source's
  /// outermost pixel. An edge that is not cut has 0 at the top and left, and 1 at the bottom and right.
  float m_fTopEdgeFraction, m_fLeftEdgeFraction, m_fBottomEdgeFraction, m_fRightEdgeFraction;

  unsigned char* m_pBackground;  ///< 4:2:2, laid out like the destination. Read with koJXResizeBackgroundImage only.
  ColorUnion m_oBackgroundColor;
  int m_eBackgroundColorType;  ///< A koJXResizeColorType.
  int m_eBackgroundMode;       ///< A koJXResizeBackgroundMode.
  int m_eFilterType;           ///< A koJXResizeFilterType.
};

/// Resizes into a 4:2:2 destination, and gives the rest of it the background. Filtered, it blends cut edges into the
/// background; unfiltered, the background also covers the outermost rows and columns of the picture wherever they are
/// not those of the buffer.
///
/// Threads: in parallel, filtered: its passes go to several threads at the automatic concurrency. Unfiltered, it runs
/// on the calling thread, its rows not split between threads.
///
/// Returns oxelResultOk; oxelResultNullPointer without the block or a buffer that it needs; or oxelResultOutOfMemory if
/// a thread got no row buffer. Throws std::bad_alloc if there is no memory for the intermediate images.
JX_API int FastResize444YCbCrTo422YCbCr8(ResizeParameterBlock* block);

/// Resizes into a 4:4:4 destination, and leaves the rest of it alone. Returns oxelResultOk or oxelResultNullPointer, or
/// throws std::bad_alloc.
///
/// Threads: on the calling thread, filtered or not, its passes not split between threads.
JX_API int FastResize444YCbCrTo444YCbCr8(ResizeParameterBlock* block);

}  // namespace ZarnPanZoom

/// Cuts the source rectangle to the source buffer, and the destination rectangle by as much, so that the mapping stays
/// as it was and the cut destination edges lie on pixel centres. Returns whether both rectangles are left with an area.
JX_API bool ClipSourceAndDestinationRectsToImageBufferDimensions(ZarnPanZoom::ResizeParameterBlock* block);

/// The unfiltered 4:2:2 resize alone, without the clip and the background.
JX_API void FastResize444YCbCrTo422YCbCr8NearestNeighbor(ZarnPanZoom::ResizeParameterBlock* block);

/// Lays the background around the destination rectangle of a 4:2:2 buffer. Each band includes the rectangle's own edge.
JX_API void CopyExposedBGToDestination(ZarnPanZoom::ResizeParameterBlock* block);

/// Copies a rectangle of the background image to the same place in the 4:2:2 destination.
JX_API void CopyBGToDestination422(ZarnPanZoom::ResizeParameterBlock* block, ZarnPanZoom::IntRect& rect);

/// Fills a rectangle of the 4:2:2 destination with a pair.
JX_API void SetRectToColor422(ZarnPanZoom::ResizeParameterBlock* block, ZarnPanZoom::IntRect& rect,
                              ZarnPanZoom::ColorUnion color);
