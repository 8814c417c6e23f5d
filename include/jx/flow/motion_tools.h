// One-call tools that measure motion between two frames, and that build an in-between picture along it.
#pragma once

#include "jx/base/api.h"
#include "jx/base/unknown.h"

// ---- The configuration of the gradient flow in koJXEstimateMotion. Nothing in the library changes these.

JX_API extern int koJXEstimateMotion_DEFAULT_FLOW_START_LEVEL;              ///< 3
JX_API extern int koJXEstimateMotion_DEFAULT_FLOW_END_LEVEL;                ///< 1
JX_API extern int koJXEstimateMotion_DEFAULT_FLOW_NUM_ITERATIONS;           ///< 1
JX_API extern int koJXEstimateMotion_DEFAULT_FLOW_DERIV_METHOD;             ///< 2, both frames averaged
JX_API extern int koJXEstimateMotion_DEFAULT_FLOW_USE_5TAP_DERIV;           ///< 0
JX_API extern int koJXEstimateMotion_DEFAULT_FLOW_USE_BERGEN_DERIV;         ///< 0
JX_API extern int koJXEstimateMotion_DEFAULT_FLOW_USE_RELATIVE_EIG;         ///< 0
JX_API extern double koJXEstimateMotion_DEFAULT_FLOW_EIGENVALUE_THRESHOLD;  ///< 5.0
JX_API extern int koJXEstimateMotion_DEFAULT_FLOW_WARP_METHOD;              ///< 2, both halfway
JX_API extern int koJXEstimateMotion_DEFAULT_FLOW_SMOOTHNESS_METHOD;        ///< 2, the squared binomial window
JX_API extern double koJXEstimateMotion_DEFAULT_FLOW_SMOOTHNESS;            ///< 1.414
JX_API extern int koJXEstimateMotion_DEFAULT_FLOW_POST_MEDIAN_FILTER;       ///< 1

/// Writes into `out` how far each pixel moves from `first` to `second`: m = max(|u|, |v|) of the gradient flow, in
/// pixels of the frames (or fields), mapped to 0 at m <= lo, 1 at m >= hi and linearly between; with lo = hi, m itself.
///
/// `fields` takes the field bits of the processing mode: 0x100 measures the second fields (the rows of odd index, row
/// 0 being the bottom) and writes only the odd rows of `out`; 0x200 the first fields and the even rows; both return 0
/// at once. Rows that are not written keep their content, so a call for each field fills a frame.
///
/// Each frame (or field) is converted to CbYCrYA_24 (a 601 format) or CbYCrY709A_24 (any other), its luma put into
/// the alpha plane, and the flow runs on that plane. It cannot be interrupted.
///
/// Formats: any two frames of one size that convert to YCbCr 4:2:2; `out` MONO_FLOAT of their size, or null.
///
/// Threads: in parallel: the conversions and the passes of koJXOpticalFlow go to several threads at the automatic
/// concurrency.
///
/// Returns 0, or: oxelResultNullPointer for a missing frame; oxelResultInvalidArgument for frames of different sizes or
/// an output of another format or size; oxelResultOutOfMemory when the flow arrays cannot be had; oxelResultUnexpected
/// when the luma or the flow fails; a negative code of a field split, image or conversion that failed. A null `out`
/// gives 0 after the flow is computed.
JX_API int koJXEstimateMotion(IHMWUnknown* first, IHMWUnknown* second, IHMWUnknown* out, double lo, double hi,
                              unsigned fields);

// ---- The configuration of the grid flow in koJXMotionBasedInterpolateImages. Nothing in the library changes these.

JX_API extern int koJXEstimateMotionGrid_DEFAULT_FLOW_START_LEVEL;    ///< 9
JX_API extern int koJXEstimateMotionGrid_DEFAULT_FLOW_END_LEVEL;      ///< 1
JX_API extern double koJXEstimateMotionGrid_DEFAULT_FLOW_SMOOTHNESS;  ///< 2000.0

/// Writes into `output` the picture at position t between `first` and `second` (t is the weight of the first frame
/// where both are valid: 0.5 is the midpoint). The grid flow, on 8-bit RGBA copies of the frames, gives the motion;
/// both frames are warped towards the in-between position and blended where each warp found content. `flags` are the
/// field bits of the processing mode, and the lines that they name keep their content; all four channels are written.
/// An output of another format than RGBA_RAW_32 receives the picture converted, unless the first frame is RGBA_RAW_32,
/// whose picture is written into it as it is. It cannot be interrupted.
///
/// Threads: in parallel: the grid flow, the warps and the blend go to several threads at the automatic concurrency, as
/// their own headers say.
///
/// Returns 0, or: oxelResultNullPointer for a missing frame; oxelResultUnexpected for a missing output or one without
/// IWGImage2, or when the grid flow fails; oxelResultInvalidArgument for frames or an output of different sizes;
/// oxelResultOutOfMemory when the flow arrays cannot be had; the negative code of a conversion, an image that could
/// not be made, or the warp and blend.
JX_API int koJXMotionBasedInterpolateImages(IHMWUnknown* first, IHMWUnknown* second, IHMWUnknown* output, double t,
                                            unsigned flags);
