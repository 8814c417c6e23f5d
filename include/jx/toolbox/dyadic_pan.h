// Laying a YCbCrA picture, moved by a fraction of a pixel, over 4:2:2 video, in one call.
#pragma once

#include <cstdint>

#include "jx/base/api.h"
#include "jx/base/geometry.h"
#include "jx/base/unknown.h"
#include "jx/pixel/sample_math.h"

/// One row of a pan, as koJXDyadicPan hands it to a row function.
struct koJXDyadicPanParams {
  const void* baseRow;  ///< The 4:2:2 group of the base image that holds the row's first pixel.
  const void* panRow;   ///< The panned pixel under the row's first output pixel.
  void* outputRow;      ///< The output's group that holds the row's first pixel.
  double fracX;         ///< The fractional parts of the move, in [0, 1).
  double fracY;
  int32_t alternateOrder;  ///< 1: groups are Cb, Y0, Cr, Y1; 0: Y0, Cb, Y1, Cr.
  int32_t evenStart;       ///< 1 when the row's first pixel is the first of its group.
  int32_t width;           ///< Pixels in the row.
  int32_t useSIMD;         ///< Whether the four-pixel path may be taken.
  int32_t panPitch;        ///< Bytes from the panned image's line above to the row's line.
  int32_t horizontalOnly;  ///< At most one of these three is 1: the directions interpolated. None: the pixels as
  int32_t verticalOnly;    ///< they are.
  int32_t bilinear;
};

/// Writes one row: each output pixel is the panned sample over the base pixel. The sample of output pixel k is the
/// panned pixel P(k) itself, or moved towards its left neighbour by fracX, towards the pixel above it by fracY, or both
/// (the two lines first, then between them). Its colour is laid over the base as a premultiplied colour over video:
///
///     result = sample + (1 - sample alpha) * (base - zero)
///
/// where zero is 16 for 8-bit luma, 128 for 8-bit chroma and 0 otherwise. A pair takes the chroma of its first
/// pixel; a half pair at either end keeps the base's values where it has no pixel of the row.
///
/// `Math` is koJXImageMath<koJXFormat<T>> for T uint8_t, int16_t (S2.14) or float. The integer depths work in fixed
/// point, with weights of 8 and 14 bits and results saturated; float is not limited. With `useSIMD` and Cb-first
/// groups, four pixels at a time are computed in vectors: without bilinear interpolation in single precision, rounded
/// to nearest even, which can differ from the fixed point by a code; bilinearly in 8 bits with the fixed point's own
/// codes.
template <class Math>
JX_API void koJXDyadicPan_Specialized_SrcB_YCC4444_Row(koJXDyadicPanParams& params);

extern template JX_API void koJXDyadicPan_Specialized_SrcB_YCC4444_Row<kojx::MathOf<uint8_t>>(koJXDyadicPanParams&);
extern template JX_API void koJXDyadicPan_Specialized_SrcB_YCC4444_Row<kojx::MathOf<int16_t>>(koJXDyadicPanParams&);
extern template JX_API void koJXDyadicPan_Specialized_SrcB_YCC4444_Row<kojx::MathOf<float>>(koJXDyadicPanParams&);

/// Lays `pan_image`, a premultiplied YCbCrA 4:4:4:4 picture, moved by (`pan_x`, `pan_y`) pixels, over `base_image`, a
/// 4:2:2 picture, into `output`: output pixel (x, y) shows the panned image at (x - pan_x, y - pan_y), interpolated
/// linearly between its neighbours, over the base. The output keeps the base's alpha, and outside the processed region
/// it is a copy of the base.
///
/// Formats, in one depth: the base and the output CbYCrY or CbYCrYA, Rec. 601 or 709, of 8 bits, S2.14 or float, both
/// of one format; the panned image CbYCrA or CbYCr709A 4:4:4:4 of that depth.
///
/// The region is `roi` (null: the whole base) within the base and the moved panned image. Where a move has a fraction
/// (of at least 1e-9), the region must start at least one column right of, or one line above, the panned image's first
/// column or line: the interpolation reads the pixel before each sample, and nothing is clamped. The field bits of
/// `mode` leave even or odd output lines untouched; its channel bits play no part in the panned rows. A base of odd
/// width ends in the first half of a pair: there the pixel's Cb and luma are written, and its pair's Cr, which has
/// no place in the line, is not.
///
/// Threads: in parallel, for the copies of the base around the panned rows, which koJXCopyAlpha and koJXCopyImage make
/// on several threads at the automatic concurrency. The panned rows themselves run on the calling thread, last line
/// first, since each goes to its row function through one koJXDyadicPanParams record.
///
/// Results: oxelResultOk; oxelResultNullPointer for a missing image or one without pixels; oxelResultNoInterface for an
/// object that is no image; oxelResultInvalidArgument for a move that is not finite or beyond the range of `int`;
/// oxelResultFailed, writing nothing, for formats outside the list, an output smaller than the base, or a region that
/// needs pixels before the panned image; the code of koJXCopyAlpha or koJXCopyImage when they fail.
JX_API int koJXDyadicPan(IHMWUnknown* base_image, IHMWUnknown* pan_image, IHMWUnknown* output, double pan_x,
                         double pan_y, unsigned mode, const koJXBbox2l* roi);
