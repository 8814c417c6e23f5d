// What the composed morphology effects share with their stages.
#pragma once

#include <cmath>

#include "jx/base/error_codes.h"
#include "jx/base/geometry.h"
#include "jx/format/format_uids.h"
#include "jx/morphology/morphology.h"
#include "jx/processor/processor.h"

namespace kojx::morphology {

/// What a composed effect records of a stage that failed: the stage's code, so that the run says why it failed. 0 where
/// the stage gave none.
inline int RunFailureOf(const koJXProcessor& stage) { return int(stage.GetLastError().GetErrorCode()); }

/// Whether the kernels of an erosion or a dilation succeed over a format while writing nothing, as they pass over a
/// format that is neither RGB nor mono, and the dilation over one that has no grey-scale kernel.
bool KernelsPassOver(koJXMorphologyMode mode, const _hmwUID& format, bool erodes);

/// The whole part of a radius, as the spatial base takes it.
inline float Whole(float radius) { return std::trunc(radius); }

/// What the passes of a fractional radius are mixed by: the fractions of the two radii together. Two whole radii have
/// none, however far apart: their sum in float drops the units of the shorter one past 2^24, and a fraction that
/// came of that would send the first pass, at the same whole radii, through the passes again, without end.
inline float Fraction(koJXVector2f radius) {
  if (std::isfinite(radius.x) && std::isfinite(radius.y) && radius.x == Whole(radius.x) &&
      radius.y == Whole(radius.y)) {
    return 0;
  }
  return (radius.x + radius.y) - Whole(radius.x) - Whole(radius.y);
}

/// The blend that mixes the two passes of a fractional radius takes every format of the binary mode but this one.
inline bool BlendsPasses(const _hmwUID& format) { return format != OXELUID_MONO_RAW_16_TD; }

/// The region at which a stage reads what an earlier stage wrote at `output_offset`.
inline koJXBbox2l WrittenRegion(const koJXBbox2l& roi, koJXVector2l output_offset) {
  return roi.MovedTo(output_offset);
}

}  // namespace kojx::morphology
