// Scaling and moving one image into another in one call.
#pragma once

#include "jx/base/api.h"
#include "jx/base/geometry.h"
#include "jx/base/unknown.h"
#include "jx/color/color.h"
#include "jx/transform/interpolation.h"

/// Resamples `input` into `output`, which must already have its memory, so that input pixel (x, y) lands at output
/// position (scale_x * x + offset_x, scale_y * y + offset_y). Pixel i of a row is centred on i, in both images.
///
/// The identity mapping between images of one resolution is a copy with koJXCopyImg, which takes `mode` as it is and
/// does not use `interpolation`, `filtering_level` or `default_color`. Every other mapping runs koJXPanZoomTransform:
/// with the four channel bits always added to `mode` (its field bits pass), `interpolation`, `filtering_level` with
/// negative values taken as 0, and `default_color` for the output pixels that no input pixel covers, when it is not
/// null. The scales and offsets are compared exactly: a scale of 1.0000001 resamples.
///
/// A null `roi` is the whole output, and a null `output_offset` (0, 0). The images are borrowed for the call.
///
/// Threads: in parallel, up to `concurrency`, 0 being automatic, as koJXCopyImg and koJXPanZoomTransform run; so the
/// part of the output that no input pixel covers is filled at the automatic concurrency, whatever `concurrency`.
///
/// Results: oxelResultOk; oxelResultNullPointer for a missing image; oxelResultNoInterface for an object that is no
/// image; oxelResultInvalidArgument, writing nothing, for an image without pixels in one direction or a scale of 0;
/// oxelResultFailed when the effect refuses or fails (its own code is not passed on).
JX_API int koJXPanZoomHelper(IHMWUnknown* input, IHMWUnknown* output, double scale_x, double scale_y, double offset_x,
                             double offset_y, koJXInterpolationType interpolation, double filtering_level,
                             const koJXBbox2l* roi, const koJXVector2l* output_offset, unsigned mode,
                             const koJXColor* default_color, unsigned concurrency);
