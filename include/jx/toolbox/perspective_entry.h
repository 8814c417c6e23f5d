// Placing a picture in 3-D perspective in one call, from rotations, scales, a pivot, a translation and a distance.
#pragma once

#include "jx/base/api.h"
#include "jx/base/geometry.h"
#include "jx/base/unknown.h"
#include "jx/processor/channels.h"
#include "jx/transform/interpolation.h"

/// Where a picture lies in space. Lengths are in input pixels, angles in degrees.
///
/// Input pixel (u, v) becomes the point Q = R * (scaleX * (u - centerX), scaleY * (v - centerY), -pivotDepth) +
/// (translateX, translateY, pivotDepth + distance), where R = Rz(rotationZ) * Ry(rotationY) * Rx(rotationX), and is
/// seen at output pixel (centerX + focalLength * Qx / Qz, centerY + focalLength * Qy / Qz).
struct koJXPerspectiveTransformInfo {
  double rotationX;  ///< About the horizontal axis.
  double rotationY;  ///< About the vertical axis.
  double rotationZ;  ///< In the picture's plane.
  double scaleX;     ///< Before the rotation.
  double scaleY;
  double centerX;  ///< The pivot in the input, which is also the centre of projection in the output.
  double centerY;
  double pivotDepth;  ///< How far behind the picture's plane the picture turns.
  double translateX;  ///< After the rotation, before the projection.
  double translateY;
  double distance;     ///< From the viewer to the unturned picture's plane.
  double focalLength;  ///< Equal to `distance`, the unturned picture at its own size.
};

/// Transforms `input_b` in perspective as `info` says, with koJXPerspectiveTransform; with `input_a` too, lays it over
/// `input_a` with koJXDyaPerspectiveTransform, `input_a` being image A and the dominant input. `interpolation` and
/// `clip_mode` are the transform's. The input is taken as premultiplied, and the output is premultiplied.
///
/// A null `roi` is the whole output, and a null `output_offset` its origin; a `mask` is placed whole at the origin and
/// its channel `mask_channel` weights the result. `mode` is the processing mode. The images are borrowed for the call.
///
/// Threads: in parallel, as the perspective transforms run.
///
/// Results: oxelResultOk; oxelResultNullPointer when `input_b` or `output` is null (`input_a` may be); oxelResultFailed
/// when the output is no image, or the transform refuses or fails (its own code is not passed on, and the output may be
/// partly written); oxelResultOutOfMemory when the transform could not be made.
JX_API int koJXPerspectiveTransformImage(IHMWUnknown* input_b, IHMWUnknown* input_a, IHMWUnknown* output,
                                         koJXPerspectiveTransformInfo& info, koJXInterpolationType interpolation,
                                         koJXClipMode clip_mode, IHMWUnknown* mask, koJXImageChannel mask_channel,
                                         const koJXBbox2l* roi, const koJXVector2l* output_offset, unsigned mode);

namespace kojx {

/// The nine coefficients of the mapping that `info` describes, row by row: the matrix that takes (u, v, 1) to the
/// homogeneous output position. The transform's own coefficients.
JX_API void PerspectiveCoefficients(const koJXPerspectiveTransformInfo& info, double coefficients[9]);

}  // namespace kojx
