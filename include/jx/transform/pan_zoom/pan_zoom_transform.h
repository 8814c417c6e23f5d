// The pan-and-zoom effects. Their parameters, formats and error codes are those of koJXPanZoomTransformBase and its
// base.
// Threads: in parallel, each effect of this header: its lines go to several threads, up to the concurrency set, and
// the output around the transformed picture is filled, and a two-input effect's input A copied, at the automatic
// concurrency, whatever the concurrency set.
//
//     koJXPanZoomTransform effect;
//     const double half_the_size[] = {0.5, -0.25, 0.5, -0.25};
//     effect.SetCoefficients(half_the_size);
//     effect.SetInterpolationType(koJXInterpolationTwoPassCatmullRom);
#pragma once

#include "jx/base/api.h"
#include "jx/transform/pan_zoom/pan_zoom_transform_base.h"
#include "jx/transform/transform_effect.h"

/// Scales and moves its input, on the default colour.
class JX_API koJXPanZoomTransform
    : public kojx::MonadicTransformEffect<"koJXPanZoomTransform", koJXPanZoomTransformBase> {};

/// Does the same to input B, and lays it over input A.
class JX_API koJXDyaPanZoomTransform
    : public kojx::DyadicTransformEffect<"koJXDyaPanZoomTransform", koJXPanZoomTransformBase> {
 public:
  /// If input A is the output, it is cloned only where the output offset is not the origin of the ROI.
  int IsInPlaceProcessingSupported() override { return 1; }
};
