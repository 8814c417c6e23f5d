// How far a neighbourhood reaches over a frame whose edges repeat, wrap, mirror or stand in a colour.
#pragma once

#include <algorithm>
#include <cstdint>

#include "jx/processor/edge_mode.h"

namespace kojx::processor {

/// After how many columns or rows beyond an edge of `extent` pixels the same samples come again: the frame's length
/// where it wraps, twice that where it is mirrored, and 1 where every position past the edge shows the same sample
/// (repeated edges, the edge colour).
inline int64_t EdgePeriod(koJXEdgeMode mode, int extent) {
  return mode == koJXEdgeModeWrap ? extent : mode == koJXEdgeModeMirror ? 2 * int64_t{extent} : 1;
}

/// Along one axis, the whole radius whose window reads over a frame `extent` pixels long what that of `radius` reads,
/// in the same order. Every pixel that a run computes lies in the frame, so that a window of a radius of at least the
/// frame's length spans it and reads past both its ends; wider, it reads again what the edges already showed it. At
/// repeated edges or an edge colour, that is all such a window reads first; wrapped or mirrored, the edges repeat the
/// frame with a period of its length or twice that, and the narrower window begins at the same place of the period,
/// so that its first reads of each sample come in the same order.
inline int ReachOver(int radius, int extent, koJXEdgeMode mode) {
  if (radius <= extent || extent <= 0) return radius;
  return int(extent + (radius - extent) % EdgePeriod(mode, extent));
}

/// Along one axis, a whole radius up to `radius` within which each offset of the window of `radius` has one on its own
/// side of the centre, no farther from it, that shows the same sample from every position of a frame `extent` pixels
/// long: the frame's length, or the period of the edges where that is longer. An offset past it lies past the far edge
/// from every position, where repeated edges or an edge colour show one sample, and wrapped or mirrored edges show the
/// sample of the offset whole periods nearer, which lies within it on the same side. So a window cut to it reads the
/// same samples, the same before and after its centre, but not as often, nor in the same order.
inline int SpanningReach(int radius, int extent, koJXEdgeMode mode) {
  if (radius <= extent || extent <= 0) return radius;
  return int(std::min<int64_t>(radius, std::max<int64_t>(extent, EdgePeriod(mode, extent))));
}

}  // namespace kojx::processor
