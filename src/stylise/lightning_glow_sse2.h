// The distances of the glow renderer two at a time: each vector holds two points, the lower lane first. Every lane
// takes the scalar operations in the scalar order, so the values are those of the scalar path, bit for bit.
#pragma once

#include <emmintrin.h>

#include "jx/stylise/lightning.h"

namespace kojx::stylise {

/// A segment splatted into both lanes, with its direction and squared length.
struct SegmentLanes {
  __m128d start_x, start_y, dx, dy, length_squared;

  explicit SegmentLanes(const ZarnVexor::segment& piece) {
    const double along_x = piece.end.x - piece.start.x, along_y = piece.end.y - piece.start.y;
    start_x = _mm_set1_pd(piece.start.x);
    start_y = _mm_set1_pd(piece.start.y);
    dx = _mm_set1_pd(along_x);
    dy = _mm_set1_pd(along_y);
    length_squared = _mm_set1_pd(along_x * along_x + along_y * along_y);
  }
};

/// The squares of the distances of two points from the segment, its end points included. The position along it is
/// limited to 0 to 1 as Clamp does: at or below 0 gives +0, at or above 1 gives 1, NaN stays.
inline __m128d SquaredDistances(const SegmentLanes& piece, __m128d x, __m128d y) {
  const __m128d px = _mm_sub_pd(x, piece.start_x), py = _mm_sub_pd(y, piece.start_y);
  const __m128d t = _mm_div_pd(_mm_add_pd(_mm_mul_pd(piece.dx, px), _mm_mul_pd(piece.dy, py)), piece.length_squared);
  const __m128d one = _mm_set1_pd(1.0);
  const __m128d at_start = _mm_cmple_pd(t, _mm_setzero_pd());
  const __m128d at_end = _mm_andnot_pd(at_start, _mm_cmpge_pd(t, one));
  const __m128d limited = _mm_or_pd(_mm_andnot_pd(_mm_or_pd(at_start, at_end), t), _mm_and_pd(at_end, one));
  const __m128d ex = _mm_sub_pd(px, _mm_mul_pd(limited, piece.dx)), ey = _mm_sub_pd(py, _mm_mul_pd(limited, piece.dy));
  return _mm_add_pd(_mm_mul_pd(ex, ex), _mm_mul_pd(ey, ey));
}

}  // namespace kojx::stylise
