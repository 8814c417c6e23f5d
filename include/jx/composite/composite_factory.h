// For a host that chooses its blending mode at run time.
#pragma once

#include "jx/base/api.h"
#include "jx/composite/blending_mode.h"
#include "jx/composite/composite_base.h"

/// A new composite of the mode's class, with default parameters, which the caller deletes. A value that is no mode
/// gives a koJXOverImage. Throws std::bad_alloc when memory runs out.
JX_API koJXCompImg* koJXGetDyadicCompProcessor(koJXBlendingMode mode);

/// Whether a composite in this mode leaves its output premultiplied: 1 for Over, In, Out, Atop and Xor, and for the
/// other modes if any of the three flags is set. `fallback_mode` stands in for a `mode` above the last one. A value
/// that is no mode gives 0.
JX_API int koJXGetDyadicCompOutPremultState(koJXBlendingMode mode, koJXBlendingMode fallback_mode,
                                            int back_premultiplied, int front_premultiplied,
                                            int premultiply_for_arithmetic);
