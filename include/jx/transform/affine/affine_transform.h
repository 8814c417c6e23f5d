// The affine effects. Their parameters, formats and error codes are those of koJXAffineTransformBase and its base.
// Threads: in parallel, each effect of this header: its lines go to several threads, up to the concurrency set, and
// the output around the transformed picture is filled, and a two-input effect's input A copied, at the automatic
// concurrency, whatever the concurrency set.
//
//     koJXAffineTransform effect;
//     const double twice_the_size[] = {2, 0, 0.5, 0, 2, 0.5};
//     effect.SetCoefficients(twice_the_size);
//     effect.SetInterpolationType(koJXInterpolationBicubic);
#pragma once

#include "jx/base/api.h"
#include "jx/transform/affine/affine_transform_base.h"
#include "jx/transform/transform_effect.h"

/// Scales, rotates, shears and moves its input, on the default colour.
class JX_API koJXAffineTransform : public kojx::MonadicTransformEffect<"koJXAffineTransform", koJXAffineTransformBase> {
};

/// Does the same to input B, and lays it over input A.
class JX_API koJXDyaAffineTransform
    : public kojx::DyadicTransformEffect<"koJXDyaAffineTransform", koJXAffineTransformBase> {};
