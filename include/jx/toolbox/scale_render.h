// Scaling a region of an image into a new one, and rendering an image into a rectangle of a shared space, in one call.
//
//     // The top-left quarter of a frame, blown up to the whole of a new frame of the same size.
//     iptr<IWGImage> zoomed;
//     int result = koJXScaleRegion(frame, IID_IWGImage, zoomed.Receive(), 1920, 1080, koJXBbox2l(0, 540, 960, 540),
//                                  koJXBbox2l(0, 0, 1920, 1080), koJXInterpolationBicubic, 0, 0, 0, 0.0, 0);
//
// Each function does as little work as the request allows: a result that would equal the source is the source itself,
// a mapping that only moves whole pixels is a copy, and formats are converted only where the transform cannot work in
// them.
//
// What they share:
// - The transform function does the resampling: null is koJXPanZoomHelper, and a host's own must do what that does
//   (koJXTransformFct). The conversion function is handed to koJXConvertImage: null is koJXConvertHelper.
// - Interlaced video. With `interlaced` set the source's two fields are made into two frames (each new line the
//   average of its neighbours, by koJXDeinterlace with koJXDeinterlaceModeInterpolate), each is scaled on its own, and
//   the first fills the even lines of the result, the second the odd ones; `swap_fields` exchanges them. Where the
//   picture moves by whole lines, this is done only when the move puts each field on lines of the other parity (the
//   reverse with `swap_fields`). `merge_fields` first blends the fields into each other with koJXFieldMerge, unless
//   `interlaced` is set.
// - `filtering_level` goes to the transform function, which for koJXPanZoomHelper widens the footprints of the
//   prefiltered and pixel-summing types and blurs the Catmull-Rom one (koJXTransformBase::SetFilteringLevel says how
//   far, and what that costs); `concurrency` goes to every effect, transform and conversion, 0 being automatic. The
//   library's option word (koJXGetAllFlags) is the flags of every conversion.
//
// Threads: in parallel, up to `concurrency`, as the effects, transforms and conversions that a call runs, whose fills
// and copies around what they compute go at the automatic concurrency whatever `concurrency`; a host's own transform
// and conversion functions are called on the calling thread.
//
// A result is handed over through `result` under the interface `iid`, with a reference for the caller, and is null
// after a failure.
//
// Results: oxelResultOk, or a non-negative result of the last step; oxelResultNullPointer for a missing image, a source
// without pixels or a null `result`; oxelResultNoInterface for an object that is no image; oxelResultInvalidArgument,
// before any image is made, for a rectangle or resolution without pixels or a mapping that is not finite;
// oxelResultFailed when a copy, a field merge or the deinterlacer fails; oxelResultUnexpected when an image to be
// cloned lacks IWGImage2; otherwise the code of the step that failed (a conversion, the transform function, an image
// that could not be made or filled).
#pragma once

#include "jx/base/api.h"
#include "jx/base/geometry.h"
#include "jx/base/uid.h"
#include "jx/base/unknown.h"
#include "jx/color/color.h"
#include "jx/convert/convert_image.h"
#include "jx/transform/interpolation.h"

/// A function that does the work of koJXPanZoomHelper, and takes the same arguments: it resamples `input` into
/// `output` with output x = scale_x * input x + offset_x (and the same for y), in pixel indices; writes the ROI (null:
/// the whole output) at the output offset (null: the origin); leaves the lines that the field bits of `mode` name
/// untouched, so that two calls can fill the two fields of one output; and returns a negative code on failure.
using koJXTransformFct = int (*)(IHMWUnknown* input, IHMWUnknown* output, double scale_x, double scale_y,
                                 double offset_x, double offset_y, koJXInterpolationType interpolation,
                                 double filtering_level, const koJXBbox2l* roi, const koJXVector2l* output_offset,
                                 unsigned mode, const koJXColor* default_color, unsigned concurrency);

// ---- Regions

/// Makes an image of `width` by `height` in the source's format, and fills `destination_region` of it with
/// `source_region` of the source, scaled when the two differ in size; the rest of it is transparent black.
///
/// - Factors within 0.0001 of 1 are taken as 1: the region is copied at its own size.
/// - The result is in the RGB format of the source's samples (oxelFindAssociateRGBImageFormat) when either rectangle
///   has an odd x or width, or when the transform cannot scale the source's format with `interpolation`.
/// - When the two rectangles are equal, the destination covers the whole result, the result has the source's
///   resolution and neither `swap_fields` nor `merge_fields` is set, the result is the source object itself:
///   writing to it writes the source. `interlaced` does not prevent this.
/// - The result has the source's position and size, and an alpha plane in the block of its video plane when `iid` is
///   IID_IWGImage or the source's is.
JX_API int koJXScaleRegion(koJXTransformFct transform, koJXConvertFct convert, IHMWUnknown* source, const _hmwUID& iid,
                           void** result, int width, int height, const koJXBbox2l& source_region,
                           const koJXBbox2l& destination_region, koJXInterpolationType interpolation, int interlaced,
                           int swap_fields, int merge_fields, double filtering_level, unsigned concurrency);
/// The same with the default functions.
JX_API int koJXScaleRegion(IHMWUnknown* source, const _hmwUID& iid, void** result, int width, int height,
                           const koJXBbox2l& source_region, const koJXBbox2l& destination_region,
                           koJXInterpolationType interpolation, int interlaced, int swap_fields, int merge_fields,
                           double filtering_level, unsigned concurrency);

// ---- Placements
//
// An image lies in a space shared with others at its position, and covers its size there (IWGImage::GetPos, GetSize),
// whatever its resolution. Rendering maps the source's pixel grid onto the target's so that pixel centres align:
//
//     scale_x = (width / target_width) * (source size x / source resolution x)
//     offset_x = (width / target_width) * (source position x - target_x + source pixel width / 2) - 1 / 2
//
// and the same for y. Each of the four values within 0.0001 of a whole number is taken as that number. A mapping that
// moves whole pixels (scale 1, whole offsets; in 4:2:2 an even horizontal move, unless the source is odd and falls
// short of the right edge) is a copy, and the target pixels that no source pixel covers get the default colour;
// any other mapping goes through the transform function.

/// Renders the source into a new image of `width` by `height` that lies at (target_x, target_y) and covers
/// (target_width, target_height). Uncovered pixels get `default_color`, or the transform's default when it is null.
///
/// The result is in the source's format, or, when the transform cannot work in that with `interpolation`, in the RGB
/// format of its samples or else RGBA_RAW_32, RGBA_FLOAT or RGBA_S2_14. Its alpha plane is placed as koJXScaleRegion
/// places it. When the mapping is the identity, the resolutions are equal and neither `swap_fields` nor `merge_fields`
/// is set, the result is the source object itself.
JX_API int koJXRenderImage(koJXTransformFct transform, koJXConvertFct convert, IHMWUnknown* source, const _hmwUID& iid,
                           void** result, double target_x, double target_y, double target_width, double target_height,
                           int width, int height, koJXInterpolationType interpolation, int interlaced, int swap_fields,
                           int merge_fields, double filtering_level, const koJXColor* default_color,
                           unsigned concurrency);
/// Renders the source into an existing destination, at the destination's own position, size and resolution, in its
/// format. Where the transform cannot work in that format, the picture is rendered into a temporary image of another
/// (as above) and converted into the destination at the end. With the identity mapping and equal resolutions, the
/// source is only converted into the destination. The destination may be partly written after a failure.
JX_API int koJXRenderImage(koJXTransformFct transform, koJXConvertFct convert, IHMWUnknown* source,
                           IHMWUnknown* destination, koJXInterpolationType interpolation, int interlaced,
                           int swap_fields, int merge_fields, double filtering_level, const koJXColor* default_color,
                           unsigned concurrency);
/// The two with the default functions.
JX_API int koJXRenderImage(IHMWUnknown* source, const _hmwUID& iid, void** result, double target_x, double target_y,
                           double target_width, double target_height, int width, int height,
                           koJXInterpolationType interpolation, int interlaced, int swap_fields, int merge_fields,
                           double filtering_level, const koJXColor* default_color, unsigned concurrency);
JX_API int koJXRenderImage(IHMWUnknown* source, IHMWUnknown* destination, koJXInterpolationType interpolation,
                           int interlaced, int swap_fields, int merge_fields, double filtering_level,
                           const koJXColor* default_color, unsigned concurrency);

/// Resizes the whole source to a new image of `width` by `height`: koJXRenderImage over the source's own position and
/// size, without a default colour.
JX_API int koJXScaleImage(koJXTransformFct transform, koJXConvertFct convert, IHMWUnknown* source, const _hmwUID& iid,
                          void** result, int width, int height, koJXInterpolationType interpolation, int interlaced,
                          int swap_fields, int merge_fields, double filtering_level, unsigned concurrency);
/// The same with the default functions.
JX_API int koJXScaleImage(IHMWUnknown* source, const _hmwUID& iid, void** result, int width, int height,
                          koJXInterpolationType interpolation, int interlaced, int swap_fields, int merge_fields,
                          double filtering_level, unsigned concurrency);
/// Resizes the whole source to the destination's resolution: the destination takes the source's position and size
/// for the call, koJXRenderImage runs into it without a default colour, and the destination's own position and size
/// are restored, after a failure too. No other thread may use the destination meanwhile.
JX_API int koJXScaleImage(koJXTransformFct transform, koJXConvertFct convert, IHMWUnknown* source,
                          IHMWUnknown* destination, koJXInterpolationType interpolation, int interlaced,
                          int swap_fields, int merge_fields, double filtering_level, unsigned concurrency);
/// The same with the default functions.
JX_API int koJXScaleImage(IHMWUnknown* source, IHMWUnknown* destination, koJXInterpolationType interpolation,
                          int interlaced, int swap_fields, int merge_fields, double filtering_level,
                          unsigned concurrency);
