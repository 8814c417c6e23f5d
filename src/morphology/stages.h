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

/// Along one axis, the whole radius whose window reads over a frame `extent` pixels long what that of `radius` reads,
/// in the same order. Every pixel that a run computes lies in the frame, so that a window of a radius of at least the
/// frame's length spans it and reads past both its ends; wider, it reads again what the edges already showed it. At
/// repeated edges or an edge colour, that is all such a window reads first; wrapped or mirrored, the edges repeat the
/// frame with a period of its length or twice that, and the narrower window begins at the same place of the period,
/// so that its first reads of each sample come in the same order.
inline int ReachOver(int radius, int extent, koJXEdgeMode mode) {
  if (radius <= extent || extent <= 0) return radius;
  const int64_t period = mode == koJXEdgeModeWrap ? extent : mode == koJXEdgeModeMirror ? 2 * int64_t{extent} : 1;
  return int(extent + (radius - extent) % period);
}

/// Whether the run of `effect` builds its element as the rectangle of its radius: an ellipse that holds all of that
/// rectangle's window, far past the frame. Set for the length of the run, on the thread that prepares and cleans it,
/// beside the effect rather than in it, so that the class keeps the layout that hosts were built with.
bool BuildsAsRectangle(const koJXMorphologicalProc& effect);
void SetBuildsAsRectangle(const koJXMorphologicalProc& effect, bool as_rectangle);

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
