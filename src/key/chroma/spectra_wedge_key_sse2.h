// The spectra wedge's matte of four pixels at once, lane by lane as the pixel-by-pixel matte: the push of dark chroma,
// the heights of the three planes, their combination, and the limits. NaN goes through each step as it does there.
// Also the planes that float 4:2:2 pairs give the matte.
#pragma once

#include <emmintrin.h>

#include <cmath>
#include <cstddef>

#include "jx/pixel/sse2.h"

namespace kojx::key::chroma::wedge_sse2 {

using namespace kojx::sse2;

/// A plane's height at (cb, cr) is ((offset - c) - a cb) - b cr.
struct PlaneLanes {
  float a, b, c;
};

/// The geometry of a run.
struct WedgeLanes {
  float offset, gain, boost;
  bool boost_on, screen_combine;
  PlaneLanes side_a, side_b, inner;
};

/// The limits of the chroma that a push of dark chroma gives, in every form of the matte.
inline constexpr float kPushedChromaLow = -0.5714286f, kPushedChromaHigh = 0.56696427f;

/// Clamp: `low` where the value is at or below it, else `high` where at or above it; NaN stays.
inline __m128 ClampKeepingNan(__m128 values, __m128 low, __m128 high) {
  const __m128 upper = Select(_mm_cmpge_ps(values, high), high, values);
  return Select(_mm_cmple_ps(values, low), low, upper);
}

/// std::max(a, b): b only where a < b.
inline __m128 Max(__m128 a, __m128 b) { return _mm_max_ps(b, a); }

/// The mattes of four pixels, luma 0 to 1 and chroma centred on 0, before a luma table.
inline __m128 Mattes(const WedgeLanes& w, __m128 y, __m128 cb, __m128 cr) {
  const __m128 zero = _mm_setzero_ps(), one = Splat(1.0f);
  if (w.boost_on) {
    const __m128 push = Splat(w.boost * 0.5f) * ClampKeepingNan(one - y, zero, one);
    const __m128 tiny = Splat(1e-6f);
    const __m128 chroma = _mm_or_ps(_mm_cmpgt_ps(Abs(cb), tiny), _mm_cmpgt_ps(Abs(cr), tiny));
    const __m128 squared = cb * cb + cr * cr;
    const __m128 radius = _mm_andnot_ps(_mm_cmplt_ps(squared, Splat(1e-7f)), _mm_sqrt_ps(squared));
    const __m128 pushed = _mm_and_ps(_mm_and_ps(chroma, _mm_cmpgt_ps(push, tiny)), _mm_cmpgt_ps(radius, zero));
    if (_mm_movemask_ps(pushed) != 0) {
      const __m128 scale = push / radius + one;
      const __m128 low = Splat(kPushedChromaLow), high = Splat(kPushedChromaHigh);
      cb = Select(pushed, ClampKeepingNan(cb * scale, low, high), cb);
      cr = Select(pushed, ClampKeepingNan(cr * scale, low, high), cr);
    }
  }
  const __m128 offset = Splat(w.offset);
  const auto height = [&](const PlaneLanes& p) { return ((offset - Splat(p.c)) - Splat(p.a) * cb) - Splat(p.b) * cr; };
  const auto combine = [&](__m128 x, __m128 z) {
    const __m128 larger = Max(x, z);
    if (!w.screen_combine) return larger;
    const __m128 zero_lanes = _mm_setzero_ps(), one_lanes = Splat(1.0f);
    const __m128 within = _mm_and_ps(_mm_and_ps(_mm_cmpge_ps(x, zero_lanes), _mm_cmple_ps(x, one_lanes)),
                                     _mm_and_ps(_mm_cmpge_ps(z, zero_lanes), _mm_cmple_ps(z, one_lanes)));
    return Select(within, (x + z) - x * z, larger);
  };
  return combine(combine(height(w.side_a), height(w.side_b)), height(w.inner)) * Splat(w.gain);
}

/// The matte limited to 0 to 1: 0 at or below 0, NaN staying NaN.
inline __m128 Limit(__m128 matte) {
  return _mm_andnot_ps(_mm_cmple_ps(matte, _mm_setzero_ps()), _mm_min_ps(Splat(1.0f), matte));
}

/// The chroma of a pair's second pixel, the mean of its own and the next pair's: (own + next) * 0.5, or the own NaN
/// where it is one. Which NaN a plain sum keeps when both are NaN is the compiler's choice, since it may swap the
/// operands; both paths keep the pair's own.
inline float MeanWithNext(float own, float next) { return (std::isnan(own) ? own : own + next) * 0.5f; }
inline __m128 MeanWithNext(__m128 own, __m128 next) {
  return _mm_mul_ps(Select(_mm_cmpunord_ps(own, own), own, _mm_add_ps(own, next)), Splat(0.5f));
}

/// The planes of float 4:2:2 pairs (Cb, Y0, Cr, Y1), two pairs a step, each pair's second pixel with the mean of its
/// chroma and the next pair's (MeanWithNext). Takes only pairs that have a next pair, the first `with_next` of them,
/// and reads that next pair. Returns the pairs done.
inline int GatherPairs(const float* pairs, int with_next, float* y, float* cb, float* cr) {
  int i = 0;
  for (; i + 2 <= with_next; i += 2) {
    const float* const p = pairs + ptrdiff_t{4} * i;
    const __m128 first = LoadFloats(p), second = LoadFloats(p + 4), third = LoadFloats(p + 8);
    const __m128 own = _mm_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0));   // Cb, Cr of both pairs
    const __m128 next = _mm_shuffle_ps(second, third, _MM_SHUFFLE(2, 0, 2, 0));  // Cb, Cr of the pairs after them
    const __m128 mean = MeanWithNext(own, next);
    const __m128 low = _mm_unpacklo_ps(own, mean), high = _mm_unpackhi_ps(own, mean);
    Store(y + 2 * i, _mm_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1)));
    Store(cb + 2 * i, _mm_shuffle_ps(low, high, _MM_SHUFFLE(1, 0, 1, 0)));
    Store(cr + 2 * i, _mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 2, 3, 2)));
  }
  return i;
}

}  // namespace kojx::key::chroma::wedge_sse2
