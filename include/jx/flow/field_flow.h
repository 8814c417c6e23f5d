// Helpers of the field-aware flow and tracker families that work on 16-bit luma and 8-bit video frames directly.
#pragma once

#include <cstdint>

#include "jx/base/api.h"
#include "jx/base/geometry.h"
#include "jx/image/image_interfaces.h"

/// The field-aware flow engine's image helpers. In these, row 0 is the top of the picture: row r of an image of
/// height H is its line H - 1 - r. 16-bit samples are 8-bit levels with 8 fraction bits, 65280 white. They run rows (or
/// columns) on worker threads, have no interrupt, and return 0 or a code: oxelResultNullPointer for a missing image,
/// oxelResultInvalidArgument for a wrong format or a region that is not inside the images.
class JX_API ZarnOpticalFlow {
 public:
  /// A symmetric kernel of 3 or 5 taps, the larger size being the count.
  struct KernelInfo {
    int32_t size1;
    int32_t size2;
    int32_t coefficient0;  ///< The outermost taps.
    int32_t coefficient1;  ///< The centre of 3 taps; the taps next to the centre of 5.
    int32_t coefficient2;  ///< The centre of 5 taps.
    int32_t unused1;
    int32_t unused2;
    int32_t shift;  ///< The right shift of each sum, 0 to 31.
  };

  /// Writes every pixel (x, y) of `roi` in `destination` with the source at (m0 x + m1 y + m2, m3 x + m4 y + m5),
  /// bilinearly, where that lies in the region with a further column and row after it; elsewhere 0. MONO_RAW_16_TD;
  /// at most 65280. An empty region writes nothing.
  static int WarpAffine(IWGImage2* source, const float* matrix, const koJXBbox2l& roi, IWGImage2* destination);
  /// One pass of a kernel over `roi`: horizontal with `horizontal` when given, else vertical; a missing neighbour is
  /// the nearest sample of the image, or of the region when `roi_edge` is non-zero. Sums in 64 bits, wrapped to 32,
  /// shifted and stored as 16 bits. Both kernels null: oxelResultInvalidArgument. MONO_RAW_16_TD.
  static int ConvolveSep2D(IWGImage2* source, KernelInfo* horizontal, KernelInfo* vertical, int roi_edge,
                           const koJXBbox2l& roi, IWGImage2* destination);
  /// The bilinear value at (x, y), in 8-bit levels; oxelResultFailed, with 0, outside 0 .. width - 1 by
  /// 0 .. height - 1. MONO_RAW_16_TD.
  static int BilinInterpUS(IWGImage2* image, float x, float y, float& result);
};

/// The tracker family's helper.
class JX_API ZarnRansacTracker {
 public:
  /// The BT.601 luma of each pixel, ((B 0.114 + G 0.587) + R 0.299) in single precision, in 8-bit units at the
  /// source's video levels. BGRA_RAW_32_VIDEO into MONO_FLOAT of the same size.
  static int ConvertToLuma601(IWGImage2* source, IWGImage2* destination);
};
