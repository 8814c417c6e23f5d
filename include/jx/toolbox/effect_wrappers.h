// Common effects in one call each, for a host that does not want to keep effect objects.
//
//     // A title over the video, where both lie, in the whole of the output.
//     int result = koJXCompositeImage(title, video, output, koJXBlendingModeOver, 1.0, 1, 1, koJXAlphaModeComputed,
//                                     nullptr, koJXImageChannelAlpha, nullptr, nullptr, koJXModeAllChannels);
//
// Each function builds its effect, gives it the images and parameters, runs it once and destroys it. The images are
// borrowed for the call: no reference to them is kept.
//
// What the functions share:
// - A null `roi` is the whole of one image, which each function names; a null `output_offset` is the origin of the ROI
//   in use, so that output pixels land where their input pixels are.
// - A `mask`, when given, is placed whole at the origin, and its channel `mask_channel` weights the effect.
// - `mode` is the processing mode of the effect (channel bits and field bits); `concurrency` limits its threads, 0
//   being automatic. A function without `concurrency` leaves the effect's default, which is automatic too.
//
// Threads: in parallel, or as the header of the effect that a function runs says: no function sets an interrupt.
//
// Results: oxelResultOk when the effect ran; oxelResultNullPointer when an image that the function requires is null;
// oxelResultFailed when the effect refused or failed (its own error code is not passed on, and the output may be partly
// written), or when the image that gives the default ROI is no image. koJXCompositeImage also gives
// oxelResultOutOfMemory when it could not make its composite.
#pragma once

#include "jx/base/api.h"
#include "jx/base/geometry.h"
#include "jx/base/uid.h"
#include "jx/base/unknown.h"
#include "jx/color/color.h"
#include "jx/composite/blending_mode.h"
#include "jx/filter/blur.h"
#include "jx/format/format_enums.h"
#include "jx/lut/lut_1d.h"
#include "jx/lut/lut_3d.h"
#include "jx/matte/generate_alpha.h"
#include "jx/processor/channels.h"
#include "jx/processor/edge_mode.h"

/// Composites `input_b` and `input_a` with the composite of `blending_mode` (koJXGetDyadicCompProcessor: a value that
/// is no mode composites with Over). `input_a` is the composite's image A, its back and dominant input; `input_b` its
/// image B, the front. `mix` is the composite's mix; `premultiplied_b` and `premultiplied_a` say whether the images are
/// premultiplied, in place of their attributes; `alpha_mode` is how output alpha is made. The default ROI is the whole
/// output. All three images are required.
JX_API int koJXCompositeImage(IHMWUnknown* input_b, IHMWUnknown* input_a, IHMWUnknown* output,
                              koJXBlendingMode blending_mode, double mix, int premultiplied_b, int premultiplied_a,
                              koJXAlphaMode alpha_mode, IHMWUnknown* mask, koJXImageChannel mask_channel,
                              const koJXBbox2l* roi, const koJXVector2l* output_offset, unsigned mode,
                              unsigned concurrency);
/// The same with automatic concurrency.
JX_API int koJXCompositeImage(IHMWUnknown* input_b, IHMWUnknown* input_a, IHMWUnknown* output,
                              koJXBlendingMode blending_mode, double mix, int premultiplied_b, int premultiplied_a,
                              koJXAlphaMode alpha_mode, IHMWUnknown* mask, koJXImageChannel mask_channel,
                              const koJXBbox2l* roi, const koJXVector2l* output_offset, unsigned mode);

/// Pastes `input_b` over `input_a` through the mask with koJXCopyOverImg; `input_a` is image A and the dominant input.
/// The default ROI is the whole of `input_a`. All three images are required.
JX_API int koJXCopyOverImage(IHMWUnknown* input_b, IHMWUnknown* input_a, IHMWUnknown* output, IHMWUnknown* mask,
                             koJXImageChannel mask_channel, const koJXBbox2l* roi, const koJXVector2l* output_offset,
                             unsigned mode);

/// Dissolves between `input_a` (image A, the dominant input) and `input_b` with koJXBlendImg, `alpha` being its blend
/// amount. The default ROI is the whole of `input_a`. All three images are required.
JX_API int koJXBlendImage(IHMWUnknown* input_b, IHMWUnknown* input_a, IHMWUnknown* output, double alpha,
                          IHMWUnknown* mask, koJXImageChannel mask_channel, const koJXBbox2l* roi,
                          const koJXVector2l* output_offset, unsigned mode, unsigned concurrency);

/// Dissolves `input` towards `color` by `alpha` with koJXColorBlendImg. The default ROI is the whole input. Both
/// images are required.
JX_API int koJXColorBlendImage(IHMWUnknown* input, IHMWUnknown* output, const koJXColor& color, double alpha,
                               IHMWUnknown* mask, koJXImageChannel mask_channel, const koJXBbox2l* roi,
                               const koJXVector2l* output_offset, unsigned mode);

/// The primary correction of koJXAdvancedColorCorrectionImg: `luma_curve` is its LumaLut, the three channel curves its
/// RedLut, GreenLut and BlueLut, `luma_matrix_table` its LevelMatrices and `color_matrix` its InputYCCMatrix (a null
/// table or matrix is that stage left out); the four clips and `scale_chroma_with_luma` are its members of those names.
/// Units and table sizes are the effect's. The default ROI is the whole output. Both images are required.
JX_API int koJXPrimaryColorCorrection(IHMWUnknown* input, IHMWUnknown* output, const unsigned short* luma_curve,
                                      const unsigned short* red_curve, const unsigned short* green_curve,
                                      const unsigned short* blue_curve, const double* luma_matrix_table,
                                      const double* color_matrix, double luma_clip_min, double luma_clip_max,
                                      double chroma_clip_min, double chroma_clip_max, int scale_chroma_with_luma,
                                      const koJXBbox2l* roi, const koJXVector2l* output_offset, unsigned mode);

/// The secondary correction of koJXAdvancedColorCorrectionImg with `secondary_table` as its SecondaryTable; every
/// other parameter keeps its default. The default ROI is the whole output. Both images are required.
JX_API int koJXSecondaryColorCorrection(IHMWUnknown* input, IHMWUnknown* output, const unsigned* secondary_table,
                                        const koJXBbox2l* roi, const koJXVector2l* output_offset, unsigned mode);

/// Blurs with koJXBlurImg: `blur_type`, `edge_mode`, the radii in pixels and `degree` are its parameters, converted to
/// float; a null `edge_color` keeps its default edge colour. The default ROI is the whole output. Both images are
/// required. What koJXBlurImg's Execute refuses gives oxelResultFailed, and the output is left as it was: for a disc or
/// a Gaussian, a degree that is not finite once converted (1e300 is infinite), and radii whose neighbourhood does not
/// fit the frame.
JX_API int koJXBlurImage(IHMWUnknown* input, IHMWUnknown* output, koJXBlurType blur_type, koJXEdgeMode edge_mode,
                         koJXColor* edge_color, double radius_x, double radius_y, double degree, const koJXBbox2l* roi,
                         const koJXVector2l* output_offset, unsigned mode);

/// Inverts with koJXInvertImg. The default ROI is the whole output. Both images are required.
JX_API int koJXInvertImage(IHMWUnknown* input, IHMWUnknown* output, const koJXBbox2l* roi,
                           const koJXVector2l* output_offset, unsigned mode, unsigned concurrency);

/// Looks colours up in a cube with koJX3DLUT(lut, grid_size, input_min, input_max, interpolation), whose header gives
/// the cube's layout. The default ROI is the whole output. Both images are required.
JX_API int koJX3DLUTImage(IHMWUnknown* input, IHMWUnknown* output, const float* lut, unsigned grid_size,
                          float input_min, float input_max, koJX3LUTInterpolationType interpolation,
                          const koJXBbox2l* roi, const koJXVector2l* output_offset, unsigned mode);

/// Maps each channel through its table with koJX1DLUT(table1, table2, table3, table4, table_size, input_mins,
/// input_maxs), reading the tables with `interpolation` and `extrapolation`. The default ROI is the whole output. Both
/// images are required.
JX_API int koJX1DLUTImage(IHMWUnknown* input, IHMWUnknown* output, const float* table1, const float* table2,
                          const float* table3, const float* table4, unsigned table_size, float* input_mins,
                          float* input_maxs, koJXLUTInterpolationType interpolation,
                          koJXLUTExtrapolationType extrapolation, const koJXBbox2l* roi,
                          const koJXVector2l* output_offset, unsigned mode);

/// Premultiplies a straight input by laying it over transparent black with koJXImgOverColor. The default ROI is the
/// whole input. Both images are required.
JX_API int koJXPremultiplyImage(IHMWUnknown* input, IHMWUnknown* output, unsigned mode, const koJXBbox2l* roi,
                                const koJXVector2l* output_offset);

/// Divides transparent black out of a premultiplied input with koJXUnpremultiplyImg, into a new image like the input,
/// which `result` receives under the interface `iid` with a reference for the caller. Only `roi`, clipped to the input,
/// is written, at its own place; the rest of the new image is uninitialised.
///
/// Results: oxelResultOk; oxelResultFalse when the clipped ROI is empty, and `result` then receives the input itself
/// (null if it lacks `iid`); oxelResultUnexpected for an input that is null or lacks IWGImage2; the code of the clone
/// when the new image cannot be made; oxelResultFailed when the effect fails. `result` is null after a failure.
JX_API int koJXUnpremultiplyImage(IHMWUnknown* input, const _hmwUID& iid, void** result, unsigned mode,
                                  const koJXBbox2l& roi);

/// Makes a new alpha from `input_a` and `input_b` with koJXGenerateAlphaImg: `alpha_mode` is its operator, `invert` its
/// invert switch and `color_model` the model of its luma. Alpha is always written: the mode runs with koJXModeAlpha
/// added. The default ROI is the whole of `input_b`. All three images are required.
JX_API int koJXGenerateAlpha(IHMWUnknown* input_a, IHMWUnknown* input_b, IHMWUnknown* output, int invert,
                             koJXGenerateAlphaMode alpha_mode, oxelColorModel color_model, unsigned mode,
                             const koJXBbox2l* roi, const koJXVector2l* output_offset, unsigned concurrency);
