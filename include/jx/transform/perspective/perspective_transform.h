// The perspective effects. Their parameters, formats and error codes are those of koJXPerspectiveTransformBase and its
// base.
// Threads: in parallel, each effect of this header: its lines go to several threads, up to the concurrency set, and
// the output around the transformed picture is filled, and a two-input effect's input A copied, at the automatic
// concurrency, whatever the concurrency set.
#pragma once

#include "jx/base/api.h"
#include "jx/transform/perspective/perspective_transform_base.h"
#include "jx/transform/transform_effect.h"

/// Places its input in space, on the default colour.
class JX_API koJXPerspectiveTransform
    : public kojx::MonadicTransformEffect<"koJXPerspectiveTransform", koJXPerspectiveTransformBase> {};

/// Places input B in space, in front of input A.
class JX_API koJXDyaPerspectiveTransform
    : public kojx::DyadicTransformEffect<"koJXDyaPerspectiveTransform", koJXPerspectiveTransformBase> {};
