// What the composed morphology effects share with their stages.
#pragma once

#include <cmath>
#include <cstdint>

#include "jx/base/error_codes.h"
#include "jx/base/geometry.h"
#include "jx/format/format_uids.h"
#include "jx/morphology/morphology.h"
#include "jx/processor/edge_mode.h"
#include "jx/processor/processor.h"
#include "processor/edge_reach.h"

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

using processor::ReachOver;

/// Whether the run of `effect` builds its element as the rectangle of its radius: an ellipse that holds all of that
/// rectangle's window, far past the frame. Set for the length of the run, on the thread that prepares and cleans it,
/// beside the effect rather than in it, so that the class keeps the layout that hosts were built with.
bool BuildsAsRectangle(const koJXMorphologicalProc& effect);
void SetBuildsAsRectangle(const koJXMorphologicalProc& effect, bool as_rectangle);

/// Whether the last run of `stage` on this thread was refused with a want of memory for a neighbourhood that does not
/// fit the frame, before it made anything. Verify does not look at that neighbourhood: a composed effect then records
/// in its place a refusal of its own that its checks find whatever the stages write, the difference's or the mask's
/// mix's, as Verify finds it. Kept beside the stage for its run, as the mark above is.
bool RefusedForItsNeighbourhood(const koJXMorphologicalImage& stage);
void SetRefusedForItsNeighbourhood(const koJXMorphologicalImage& stage, bool refused);

/// How far from the centre the shortest rows of the ellipse of semi-axes a and b (the top and bottom ones) reach, as
/// the traced element holds it, or `limit` where that is less; 0 where the trace's products would not fit.
int64_t EllipsesShortestRow(int64_t a, int64_t b, int64_t limit);

/// The blend that mixes the two passes of a fractional radius takes every format of the binary mode but this one.
inline bool BlendsPasses(const _hmwUID& format) { return format != OXELUID_MONO_RAW_16_TD; }

/// The region at which a stage reads what an earlier stage wrote at `output_offset`.
inline koJXBbox2l WrittenRegion(const koJXBbox2l& roi, koJXVector2l output_offset) {
  return roi.MovedTo(output_offset);
}

}  // namespace kojx::morphology
