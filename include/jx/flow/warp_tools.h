// One-call tools that move an image, or points, along a dense field of vectors such as an optical flow, and that warp
// two frames towards each other and blend them.
#pragma once

#include "jx/base/api.h"
#include "jx/base/geometry.h"
#include "jx/base/unknown.h"
#include "jx/transform/interpolation.h"

// The vector arrays of all three hold one vector per pixel, width x height doubles in rows, x then y in two arrays: of
// the input, of the first frame, or of the points. Warped from factor a to factor b (`first` and `second` of the first
// two), a point g of the field carries what lies at g + a V(g) to g + b V(g): at b = 0, output pixel p takes the input
// at p + a V(p). Vectors are extended beyond the field, also where an output is larger than it. The interrupt flag may
// be null.
//
// Threads: in parallel: the tools set up on the calling thread, and the warps and blends that they drive go to several
// threads, as their own headers say; koJXWarpPoints moves its points on the calling thread.

/// Warps `input` into `output` with the vector warp: the default colour transparent black, `interpolation`
/// koJXInterpolationBilinear or koJXInterpolationBicubic, static borders in pixels (left, right, top, bottom) kept
/// unwarped. `roi` (null: the whole input) is written at its own origin; `offset` is not used. `mode` is the
/// processing mode.
///
/// Formats: those of koJXVectorWarp, the output of the input's.
///
/// Returns 0; oxelResultNullPointer for a missing image; oxelResultFailed when the warp fails (format, interpolation,
/// borders or vectors).
JX_API int koJXWarpImage(IHMWUnknown* input, double* vx, double* vy, double first, double second,
                         koJXInterpolationType interpolation, int left, int right, int top, int bottom,
                         IHMWUnknown* output, volatile int* interrupt, const koJXBbox2l* roi,
                         const koJXVector2l* offset, unsigned mode);

/// Moves the points (x[k], y[k]) of `roi` (null: the whole field of width x height) along the field into (out_x[k],
/// out_y[k]); the arrays are width x height in rows. The result of a point outside the region, of one that is not
/// finite, and of one that a field whose nodes lie on a line does not reach, stays as it was. A cell of the field
/// takes no point farther beyond the box of its corners than twice its width and height together. A vector that is
/// not finite gives results that are not finite to the points that the cells at it take and to every point that no
/// cell takes (a far one, say). `interrupt` is not read: the call runs to its end.
///
/// Points many times the field's length outside it, and vectors that are not finite, cost at most a few times what the
/// field costs without them, at any share. Vectors infinite in both x and y cost a little more as the field grows, as
/// the cell whose last corner such a vector moves may take any point of a line across the field and looks along it: a
/// tenth of them cost 1920 x 1080 about twice what it costs without them, and 3840 x 2160 three times. A nearer point
/// costs the rings of cells beyond the field out to it, as a finite `first` so far from 0 that the cells' equations
/// overflow costs them all: on a long, narrow field that can grow with the square of its length (see
/// koJXVectorWarp::TransformPoints).
///
/// Returns 0; oxelResultNullPointer for a missing point or result array; oxelResultFailed for missing vectors;
/// oxelResultInvalidArgument for a negative width or height, a region that is not inside the field, or one of more
/// than 2^31 − 1 points; oxelResultOutOfMemory, with no result written, when the scratch for the points cannot be had.
JX_API int koJXWarpPoints(int width, int height, double* vx, double* vy, double first, double second, double* x,
                          double* y, double* out_x, double* out_y, volatile int* interrupt, const koJXBbox2l* roi);

/// Warps `first` by (first_factor, m) and `second` by (second_factor, m), bicubically, with m = first_factor + (1 -
/// mix) (second_factor - first_factor), and writes (1 - mix) warped second + mix warped first into `output`. With
/// `use_mask`, the mix follows where each warp found content: mix where both did, the first alone where only it did,
/// the second alone where only it did. With `warp` 0 the frames are blended as they are, without the mask. The warps'
/// default colour is black, opaque where both frames have koJXImageAttrFilledAlpha and transparent otherwise. Static
/// borders as for koJXWarpImage; `roi` (null: the whole frame) and `offset` (null: (0, 0)) place the blend. The field
/// bits of `mode` count the output's lines: the warps take the lines that the blend then writes.
///
/// Formats: those of the vector warp and the blend; with a mask RGBA_RAW_32, RGBA_S2_14 or RGBA_FLOAT.
///
/// Returns 0, also when the interrupt flag is found set after a warp or the mask (the output is then not written);
/// oxelResultNullPointer for a missing image; oxelResultUnexpected for a frame without IWGImage2 or a mask for another
/// format; oxelResultFailed when a warp, the mask or the blend fails; the negative code of an image that could not be
/// made.
JX_API int koJXWarpAndBlendImages(IHMWUnknown* first, IHMWUnknown* second, int warp, double* vx, double* vy,
                                  double first_factor, double second_factor, double mix, int use_mask, int left,
                                  int right, int top, int bottom, IHMWUnknown* output, volatile int* interrupt,
                                  const koJXBbox2l* roi, const koJXVector2l* offset, unsigned mode);
