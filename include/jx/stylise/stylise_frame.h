// What the stylise effects share: the frame record that every call takes, their result codes, and the pixel helpers
// that they are written with.
//
// The stylise effects are free functions of the namespace ZarnVexor. They take 8-bit BGRA video frames
// (OXELUID_BGRA_RAW_32_VIDEO) and nothing else, and view each as a frame buffer: the first line in memory, which is
// the top of the picture and the image's line GetResY() - 1, is frame row 0, and pixel (x, y) lies (y * width + x) * 4
// bytes after it. Rows grow down the picture; column 0 is the left edge. A pixel is the bytes blue, green, red, alpha;
// read as a little-endian word, blue is bits 0 to 7 and alpha bits 24 to 31.
//
// A call borrows its images and keeps no reference. Every image of a call must have the record's width and height and
// lines of exactly 4 * width bytes. A call draws its random numbers, and the lightning its bolt, on the calling
// thread; its passes over the rows then run on several threads, each row writing only its own output row, so that
// the result is the same on any number of them. An input may be the output, or lie over the output's memory at another
// place, a few lines before or after it: it is read as if from a copy, which a call makes where it would otherwise read
// a pixel that it has written (a call that reads only the pixel it writes needs none for an input that is the output),
// and which gives kResultNoMemory where it cannot be made.
#pragma once

#include <cstdint>

#include "jx/base/api.h"
#include "jx/base/error_codes.h"
#include "jx/image/image_interfaces.h"

namespace ZarnVexor {

// ---- Result codes of the stylise calls

inline constexpr int kResultOk = oxelResultOk;
/// An image is not OXELUID_BGRA_RAW_32_VIDEO.
inline constexpr int kResultWrongFormat = oxelResultWrongFormat;
/// A row pass could not allocate its own buffer. Its rows are left as they were; the others are drawn.
inline constexpr int kResultNoRowBuffer = oxelResultOutOfMemory;
/// CommonInfo::Init was given no image; an image's size or line pitch differs from the record; a parameter is out of
/// the range that an effect can draw.
inline constexpr int kResultInvalidArgument = oxelResultInvalidArgument;
/// An image pointer is null, or an image has no pixel memory.
inline constexpr int kResultNullImage = oxelResultNullPointer;
/// Working memory or a working image could not be allocated.
inline constexpr int kResultNoMemory = oxelResultFailed;

// ---- The frame record

/// The frame that a call works on. The caller fills the inputs and calls Init on the output image before each call.
/// An anti-aliased call leaves the record describing the doubled frame, so initialise it again before the next.
struct CommonInfo {
  double marginLeft = 0;    ///< Pixels at column 0 that lie outside the active region.
  double marginRight = 0;   ///< Pixels at the last column that lie outside it: the region ends at maxX - marginRight.
  double marginBottom = 0;  ///< Pixels at the last row that lie outside it: the region ends at maxY - marginBottom.
  double marginTop = 0;     ///< Pixels at row 0 that lie outside it.
  /// Non-zero asks crystal, kaleidoscope and melt to draw at twice the size and filter down. Outputs narrower or lower
  /// than 3 pixels are drawn directly.
  int32_t antiAlias = 0;
  /// The height of a pixel over its width: effects multiply vertical distances by it to compare them with horizontal
  /// ones.
  double pixelAspect = 1;
  int32_t frameNumber = 0;  ///< Chosen by the caller; film grain draws new grain for each.
  int32_t fieldIndex = 0;   ///< 0 for the first field of an interlaced frame, non-zero for the second.

  // Derived by Init.
  int32_t width = 0;
  int32_t height = 0;
  int32_t maxX = -1;         ///< width - 1.
  int32_t maxY = -1;         ///< height - 1.
  int32_t marginLeftPx = 0;  ///< The margins truncated towards zero.
  int32_t marginRightPx = 0;
  int32_t marginBottomPx = 0;
  int32_t marginTopPx = 0;
  /// 1 / pixelAspect, or 1 when pixelAspect lies strictly between -1e-9 and 1e-9.
  double invPixelAspect = 1;

  /// Derives the sizes from `image`, the margins in whole pixels and invPixelAspect; the inputs are not changed.
  /// kResultInvalidArgument for a null image, with the eight derived integers set to 0.
  JX_API int Init(IWGImage2* image);
};

// ---- Pixel helpers. Apart from sampleRGBImg, which clamps, none checks its coordinates: x must lie in 0 to maxX and y
// in 0 to maxY of the frame buffer at `base`.

/// The 32-bit word of pixel (x, y).
JX_API void getPixel(unsigned char* base, int x, int y, unsigned& pixel, CommonInfo& info);
/// Red, green and blue of pixel (x, y). Alpha is not read: it is reported as 0.
JX_API void getPixel(unsigned char* base, int x, int y, unsigned char* red, unsigned char* green, unsigned char* blue,
                     unsigned char* alpha, CommonInfo& info);
/// Writes red, green, blue and an alpha of 255 to pixel (x, y); `alpha` is not used.
JX_API void putPixel(unsigned char* base, int x, int y, unsigned char red, unsigned char green, unsigned char blue,
                     unsigned char alpha, CommonInfo& info);
/// The same from reals: 0 and below give 0, the rest is limited to 255 and truncated (254.99 gives 254).
JX_API void putPixel(unsigned char* base, int x, int y, double red, double green, double blue, double alpha,
                     CommonInfo& info);
/// Writes blue, green, red and 255 at `pixel` itself.
JX_API void putPixel(unsigned char* pixel, unsigned char red, unsigned char green, unsigned char blue,
                     CommonInfo& info);

/// Mirrors a position into the active region, at both ends and as often as it takes: with the region 10 to 20, 7 gives
/// 13, 24 gives 16 and 33 gives 13. With `onlyInsideFrame`, a position outside the frame is left as it is; with
/// `leaveX` only y changes. Where the active region is under two pixels, the position is clamped into the frame.
JX_API void reflectEdgePixels(int& x, int& y, CommonInfo& info, bool onlyInsideFrame, bool leaveX);
/// The same for real positions, against the real margins.
JX_API void reflectEdgePixels(double& x, double& y, CommonInfo& info, bool onlyInsideFrame);

/// Writes to `out` the four bytes of the frame buffer at (x, y), interpolated bilinearly in steps of 1/256 and alpha
/// too. The position is clamped into the frame first; NaN counts as 0.
JX_API void sampleRGBImg(unsigned char* out, const unsigned char* base, double x, double y, CommonInfo& info);

/// Writes to `out` first * c + second * (256 - c) per channel, rounded and shifted by 8, where c is weight * 256
/// truncated and limited to 0 to 255. A weight of 1 therefore still leaves 1/256 of `second`.
JX_API void weightedRGBACombine(unsigned char* out, double weight, unsigned first, unsigned second);

}  // namespace ZarnVexor

/// (a * weightA + b * weightB + 128) >> 8 in each channel of two packed pixels. Weights that sum to at most 256 keep
/// every channel in range; beyond that the carries are cut off.
JX_API unsigned LinearCombine(unsigned a, int weightA, unsigned b, int weightB);
/// The same for one channel value: the low 8 bits of the sum.
JX_API unsigned char LinearCombine(unsigned char a, int weightA, unsigned char b, int weightB);

/// The bilinear blend of a cell's corners, p00 and p10 being the first row's left and right pixels: the two rows are
/// blended by fx, then the results by fy, each of 256 and each step rounded.
JX_API unsigned BilinearCombine(unsigned p00, unsigned p10, unsigned p01, unsigned p11, int fx, int fy);
/// The same for one channel value, rounded once.
JX_API unsigned char BilinearCombine(unsigned char p00, unsigned char p10, unsigned char p01, unsigned char p11, int fx,
                                     int fy);
