// Image records in the published IPL header layout, on which the field-aware flow keeps its working images, and the
// primitives that work on them. Hosts may pass headers of their own.
//
// Supported: 8-bit images of four (in a few operations three or one) interleaved channels, bytes blue, green, red and
// a fourth; one-channel 16-bit images of 8-bit levels with 8 fraction bits (65280 is white); one-channel float images.
// Depth 0x80000010 (signed 16-bit) is only created, allocated and cloned. A primitive that does not handle a depth or
// channel count leaves its output alone, and none reports an error: only the two point samplers return 0 or -1.
//
// Regions: an image's region is its ROI, or the whole image without one. An operation on several images works on
// their common region (the same column and row address the same pixel in each), cut to where every image has pixels.
// Columns count components in 16-bit and float images, pixels in 8-bit ones. Row 0 is the first row in memory.
//
// Memory: headers, pixel blocks, regions and kernels come from the primitives that create them and are released by
// those that delete them; allocation never throws, and a failure leaves a null header or a null `imageData`.
//
// Threads: on the calling thread, each function of this header, as none takes a concurrency: the field-aware
// estimators share the rows of the same operations between threads through forms of their own.
#pragma once

#include "jx/base/api.h"

struct _IplTileInfo;

/// A region of interest: columns xOffset .. xOffset + width - 1 and rows yOffset .. yOffset + height - 1.
struct _IplROI {
  int coi;  ///< Stored, not read: operations work on all channels.
  int xOffset;
  int yOffset;
  int width;
  int height;
};

/// An image header.
struct _IplImage {
  int nSize;         ///< Not set, not read.
  int ID;            ///< Not set, not read.
  int nChannels;     ///< 1, 3 or 4.
  int alphaChannel;  ///< Stored, not read.
  int depth;         ///< 8, 16, 32 (float) or 0x80000010 (signed 16-bit); compared as a whole word.
  char colorModel[4];
  char channelSeq[4];
  int dataOrder;  ///< Stored, not read: data is always pixel-interleaved.
  int origin;     ///< Stored, not read: row 0 is the first row in memory.
  int align;      ///< Stored, not read: rows are never padded.
  int width;
  int height;
  _IplROI* roi;  ///< Null for the whole image.
  _IplImage* maskROI;
  void* imageId;
  _IplTileInfo* tileInfo;
  int imageSize;    ///< nChannels x width x height x component size; not read.
  char* imageData;  ///< The first byte of row 0.
  int widthStep;    ///< The row pitch in bytes.
  int BorderMode[4];
  int BorderConst[4];
  char* imageDataOrigin;  ///< The allocated block, which release frees.
};

/// An integer kernel: one row or one column of 3 or 5 taps; tap 0 weighs the sample furthest right (below).
struct _IplConvKernel {
  int nCols;
  int nRows;
  int anchorX;  ///< Stored, not read: the centre tap is tap L / 2.
  int anchorY;
  int* values;
  int nShiftR;  ///< The right shift of each sum, taken modulo 32.
};

/// A float kernel of 3 or 5 taps.
struct _IplConvKernelFP {
  int nCols;
  int nRows;
  int anchorX;
  int anchorY;
  float* values;
};

inline constexpr int kIplDepthSigned16 = static_cast<int>(0x80000010);

// ---- Headers, memory and regions

/// A new header without pixels: widthStep = nChannels x width x component size, unpadded. Null for a size that does
/// not fit 32 bits, or when memory runs out.
JX_API _IplImage* ojrxCreateImageHeader(int nChannels, int alphaChannel, int depth, const char* colorModel,
                                        const char* channelSeq, int dataOrder, int origin, int align, int width,
                                        int height, _IplROI* roi, _IplImage* maskROI, void* imageId,
                                        _IplTileInfo* tileInfo);
/// Gives an integer image its pixel block, cleared, and with `fill` sets the region to the low 16 (depth 16) or 8
/// (8-bit four channels) bits of `value`.
JX_API void ojrxAllocateImage(_IplImage* image, int fill, int value);
/// The same for a float image.
JX_API void ojrxAllocateImageFP(_IplImage* image, int fill, float value);
JX_API void ojrxDeallocateImage(_IplImage* image);
/// 31: frees pixels, region and header. Otherwise bit 0x2 frees the pixels and bit 0x1 the header.
JX_API void ojrxDeallocate(_IplImage* image, int flag);
JX_API _IplROI* ojrxCreateROI(int coi, int xOffset, int yOffset, int width, int height);
JX_API void ojrxSetROI(_IplROI* roi, int coi, int xOffset, int yOffset, int width, int height);
/// Null is ignored.
JX_API void ojrxDeleteROI(_IplROI* roi);
/// Every BorderMode entry becomes `mode` and every BorderConst entry `constant`; the sides are not used.
JX_API void ojrxSetBorderMode(_IplImage* image, int mode, int sides, int constant);

// ---- Pixels, fills and arithmetic, over the common region

/// Copies one pixel out: a 16-bit or float component, or the four bytes of an 8-bit four-channel pixel. Coordinates
/// outside the image, and other kinds, leave `pixel` alone.
JX_API void ojrxGetPixel(_IplImage* image, int x, int y, void* pixel);
/// Copies one pixel in; also one byte of an 8-bit one-channel image.
JX_API void ojrxPutPixel(_IplImage* image, int x, int y, void* pixel);
/// Fills a 16-bit or 8-bit four-channel image's region with the low bits of `value`.
JX_API void ojrxSet(_IplImage* image, int value);
/// Fills a float image's region.
JX_API void ojrxSetFP(_IplImage* image, float value);
/// destination = first + second, by the destination's depth: floats; 16-bit clamped at 65280; bytes of 8-bit
/// four-channel pixels clamped at 255.
JX_API void ojrxAdd(_IplImage* first, _IplImage* second, _IplImage* destination);
/// Floats only.
JX_API void ojrxSubtract(_IplImage* first, _IplImage* second, _IplImage* destination);
JX_API void ojrxMultiply(_IplImage* first, _IplImage* second, _IplImage* destination);
/// destination = source + value; floats. The two may be one image.
JX_API void ojrxAddSFP(_IplImage* source, _IplImage* destination, float value);
JX_API void ojrxMultiplySFP(_IplImage* source, _IplImage* destination, float value);
/// Copies floats, 16-bit components, four-byte pixels, or three-byte pixels between images that both have three.
JX_API void ojrxCopy(_IplImage* source, _IplImage* destination);
/// A new header, sharing the source's region record, with a copy of the pixels of that region.
JX_API _IplImage* ojrxCloneImage(const _IplImage* source);
/// Y, Cr, Cb (and 0) from the blue, green, red bytes of four-byte pixels: Y = (38 R + 75 G + 15 B + 64) >> 7, Cr the
/// low byte of (65 R - 54 G - 10 B + 16448) >> 7 and Cb that of (65 B - 21 R - 42 G + 16448) >> 7 (so 256 and 257
/// wrap to 0 and 1), over the size that both have.
JX_API void ojrxRGB2YCrCb(_IplImage* rgb, _IplImage* ycc);
/// Bytes 0 .. 2 = trunc(A a + B (1 - a)) in single precision, a = alphaA x 0.003921569 in 0 .. 1, over the whole
/// images; byte 3 stays. The type, alphaB and the flags are not used.
JX_API void ojrxAlphaCompositeC(_IplImage* a, _IplImage* b, _IplImage* destination, int type, int alphaA, int alphaB,
                                int premultiplied, int divide);
/// The common region of two or three images (the third may be null): first column, end column, first row, end row,
/// the ends excluded.
JX_API void getIntersectingBounds(_IplImage* first, _IplImage* second, _IplImage* third, int* x0, int* x1, int* y0,
                                  int* y1);
/// Builds the windowed-sinc table of the samplers, once in the process; later calls do nothing.
JX_API void ojrxInitialize();
/// Does nothing: the table stays.
JX_API void ojrxDestroy();
/// 0.
JX_API int ojrxGetLibVersion();

// ---- Kernels, convolution and decimation

/// A kernel with a copy of the nCols x nRows taps; null when memory runs out.
JX_API _IplConvKernel* ojrxCreateConvKernel(int nCols, int nRows, int anchorX, int anchorY, int* values, int nShiftR);
JX_API _IplConvKernelFP* ojrxCreateConvKernelFP(int nCols, int nRows, int anchorX, int anchorY, float* values);
JX_API void ojrxDeleteConvKernel(_IplConvKernel* kernel);
JX_API void ojrxDeleteConvKernelFP(_IplConvKernelFP* kernel);
/// One pass over the source's region of a 16-bit image, horizontal with `x_kernel` when it is given, else vertical:
/// the symmetric taps t0 (outermost), t1 and t2 (the centre of five) as tap0 (l2 + r2) + tap1 (l1 + r1) + tap2 c, or
/// tap0 (l1 + r1) + tap1 c for three, summed in 64 bits, wrapped to 32, shifted right and stored as the low 16 bits.
/// A missing neighbour is the nearest sample of the image, or of the region with `border`. The destination must not
/// be the source.
JX_API void ojrxConvolveSep2D(_IplImage* source, _IplImage* destination, _IplConvKernel* x_kernel,
                              _IplConvKernel* y_kernel, bool border);
/// The same over a float image with all taps, tap k weighing sample x + L/2 - k; with both kernels, a horizontal pass
/// into `temporary` and a vertical one out of it, clamped to the region.
JX_API void ojrxConvolveSep2DFP(_IplImage* source, _IplImage* destination, _IplImage* temporary,
                                _IplConvKernelFP* x_kernel, _IplConvKernelFP* y_kernel, bool border);
/// destination(x0' + i, y0' + j) = source(x0 + 2 i, y0 + 2 j) over the source's region, (x0', y0') the destination
/// region's origin; 16-bit sources only. The five integers are not used.
JX_API void ojrxDecimate(_IplImage* source, _IplImage* destination, int, int, int, int, int);

// ---- Sampling, remapping and the affine warp

/// The bilinear value of a 16-bit image at (x, y), in 8-bit levels: 0, or -1 outside 0 .. width - 1 by 0 .. height - 1.
JX_API int ojrxBilinInterpUS(float* out, _IplImage* image, float x, float y);
/// The 8 x 8 windowed sinc at (x, y): one value of a 16-bit image, or three channels of an 8-bit four-channel one
/// (through `table`, 256 floats, when it is given). 0, or -1 outside the image or for another depth.
JX_API int ojrxSincInterp(float* out, _IplImage* image, float x, float y, float* table);
/// For every pixel of the source's region, destination = the source at (x map, y map) as level x 256, bilinear for
/// `code` 1 and windowed sinc otherwise; where the sample fails, 0 and `mask` (may be null) 1, else `mask` 0.
JX_API void ojrxRemap(_IplImage* source, _IplImage* x_map, _IplImage* y_map, _IplImage* destination, int code,
                      _IplImage* mask);
/// Fills the destination over the source's region with the source at the inverse of the affine `matrix` (rows map a
/// source position to the destination's x and y): 16-bit or 8-bit four-channel images, bilinear for `code` 1 and
/// windowed sinc otherwise; byte 3 becomes 0. Nothing is written when the matrix cannot be inverted.
JX_API void ojrxWarpAffine(_IplImage* source, _IplImage* destination, const double matrix[2][3], int code);
