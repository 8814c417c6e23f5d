// The increment of the field-aware flow at each pixel from its smoothed structure tensor: one pixel at a time, and
// four at a time in SSE2 lanes with each case's result taken by masks, through the same single- and double-precision
// operations in the same order, so that both give the same bits. Only where a NaN of the input meets another NaN may
// the sign or payload of the NaN differ, as which of two NaN operands an operation passes on follows the order that
// the compiler gives its operands.
#pragma once

#include <emmintrin.h>

#include <algorithm>
#include <cmath>

#include "jx/base/rounding.h"

namespace kojx::flow {

/// An increment component folded back: beyond 2 it turns back towards 0, and beyond 4 it is dropped.
inline float FoldIncrement(float value) {
  if (std::fabs(value) <= 2) return value;
  if (std::fabs(value) > 4) return 0;
  return value > 0 ? 4 - value : -4 - value;
}

/// The unit eigenvector of [a c; c b] for `eigenvalue`; `fallback` when eigenvalue - a is nearly 0.
inline void TensorEigenvector(float a, float c, float eigenvalue, float fallback_x, float fallback_y, float* x,
                              float* y) {
  const float delta = eigenvalue - a;
  if (IsNearZero(delta)) {
    *x = fallback_x;
    *y = fallback_y;
    return;
  }
  const float r = c / delta;
  const float n = static_cast<float>(1 / std::sqrt(static_cast<double>(r * r + 1)));
  *x = r * n;
  *y = n;
}

/// The increment (du, dv) at one pixel from the smoothed tensor [a c; c b] and the smoothed products sx = Fx Ft and
/// sy = Fy Ft, with the eigenvalue threshold of its level.
inline void SolveTensorPixel(float a, float b, float c, float sx, float sy, float threshold, float* du, float* dv) {
  const float bx = -sx, by = -sy;
  const float t = a + b;
  const float disc = t * t - 4 * (a * b - c * c);
  float ix = 0, iy = 0;
  if (disc > 0) {
    const float root = std::sqrt(disc);
    const float low = (t - root) / 2, high = (t + root) / 2;
    const float larger = std::max(low, high), smaller = std::min(low, high);
    float e1x, e1y, e2x, e2y;
    TensorEigenvector(a, c, larger, 1, 0, &e1x, &e1y);
    TensorEigenvector(a, c, smaller, 0, 1, &e2x, &e2y);
    if (larger >= threshold) {
      const float s1 = (bx * e1x + by * e1y) / larger;
      ix = s1 * e1x;
      iy = s1 * e1y;
      if (smaller != 0 && larger <= 100 * smaller) {
        const float s2 = (bx * e2x + by * e2y) / smaller;
        ix += s2 * e2x;
        iy += s2 * e2y;
      }
    }
  }
  *du = FoldIncrement(ix);
  *dv = FoldIncrement(iy);
}

/// `when` ? `yes` : `no`, lane by lane, for masks of all ones or all zeros.
inline __m128 ChooseLanes(__m128 when, __m128 yes, __m128 no) {
  return _mm_or_ps(_mm_and_ps(when, yes), _mm_andnot_ps(when, no));
}

/// f(x) for the four lanes of x in double precision, two at a time, back to single precision.
template <class F>
inline __m128 InDouble(__m128 x, const F& f) {
  const __m128 low = _mm_cvtpd_ps(f(_mm_cvtps_pd(x)));
  const __m128 high = _mm_cvtpd_ps(f(_mm_cvtps_pd(_mm_movehl_ps(x, x))));
  return _mm_movelh_ps(low, high);
}

/// A mask of the lanes of x for which p holds in double precision.
template <class P>
inline __m128 MaskInDouble(__m128 x, const P& p) {
  const __m128d low = p(_mm_cvtps_pd(x));
  const __m128d high = p(_mm_cvtps_pd(_mm_movehl_ps(x, x)));
  return _mm_shuffle_ps(_mm_castpd_ps(low), _mm_castpd_ps(high), _MM_SHUFFLE(2, 0, 2, 0));
}

inline __m128 FoldIncrementLanes(__m128 value) {
  const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), value);
  const __m128 kept = _mm_cmple_ps(magnitude, _mm_set1_ps(2.0f));
  const __m128 dropped = _mm_cmpgt_ps(magnitude, _mm_set1_ps(4.0f));
  const __m128 turned = ChooseLanes(_mm_cmpgt_ps(value, _mm_setzero_ps()), _mm_sub_ps(_mm_set1_ps(4.0f), value),
                                    _mm_sub_ps(_mm_set1_ps(-4.0f), value));
  return ChooseLanes(kept, value, _mm_andnot_ps(dropped, turned));
}

inline void TensorEigenvectorLanes(__m128 a, __m128 c, __m128 eigenvalue, __m128 fallback_x, __m128 fallback_y,
                                   __m128* x, __m128* y) {
  const __m128 delta = _mm_sub_ps(eigenvalue, a);
  const __m128 near_zero = MaskInDouble(delta, [](__m128d d) {
    return _mm_and_pd(_mm_cmpgt_pd(d, _mm_set1_pd(-1e-9)), _mm_cmplt_pd(d, _mm_set1_pd(1e-9)));
  });
  const __m128 r = _mm_div_ps(c, delta);
  const __m128 n = InDouble(_mm_add_ps(_mm_mul_ps(r, r), _mm_set1_ps(1.0f)),
                            [](__m128d s) { return _mm_div_pd(_mm_set1_pd(1.0), _mm_sqrt_pd(s)); });
  *x = ChooseLanes(near_zero, fallback_x, _mm_mul_ps(r, n));
  *y = ChooseLanes(near_zero, fallback_y, n);
}

/// SolveTensorPixel at the four pixels of the lanes.
inline void SolveTensorLanes(__m128 a, __m128 b, __m128 c, __m128 sx, __m128 sy, __m128 threshold, __m128* du,
                             __m128* dv) {
  const __m128 sign = _mm_set1_ps(-0.0f), zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), half = _mm_set1_ps(0.5f);
  const __m128 bx = _mm_xor_ps(sx, sign), by = _mm_xor_ps(sy, sign);
  const __m128 t = _mm_add_ps(a, b);
  const __m128 disc =
      _mm_sub_ps(_mm_mul_ps(t, t), _mm_mul_ps(_mm_set1_ps(4.0f), _mm_sub_ps(_mm_mul_ps(a, b), _mm_mul_ps(c, c))));
  const __m128 positive = _mm_cmpgt_ps(disc, zero);
  const __m128 root = _mm_sqrt_ps(disc);
  // Halving is exact either way: a product by a half rounds as the quotient by two does.
  const __m128 low = _mm_mul_ps(_mm_sub_ps(t, root), half), high = _mm_mul_ps(_mm_add_ps(t, root), half);
  // std::max(low, high) and std::min(low, high): low unless high is strictly beyond it.
  const __m128 larger = _mm_max_ps(high, low), smaller = _mm_min_ps(high, low);
  __m128 e1x, e1y, e2x, e2y;
  TensorEigenvectorLanes(a, c, larger, one, zero, &e1x, &e1y);
  TensorEigenvectorLanes(a, c, smaller, zero, one, &e2x, &e2y);
  const __m128 first = _mm_and_ps(positive, _mm_cmpge_ps(larger, threshold));
  const __m128 second = _mm_and_ps(
      first, _mm_and_ps(_mm_cmpneq_ps(smaller, zero), _mm_cmple_ps(larger, _mm_mul_ps(_mm_set1_ps(100.0f), smaller))));
  const __m128 s1 = _mm_div_ps(_mm_add_ps(_mm_mul_ps(bx, e1x), _mm_mul_ps(by, e1y)), larger);
  const __m128 ix1 = _mm_mul_ps(s1, e1x), iy1 = _mm_mul_ps(s1, e1y);
  const __m128 s2 = _mm_div_ps(_mm_add_ps(_mm_mul_ps(bx, e2x), _mm_mul_ps(by, e2y)), smaller);
  const __m128 ix2 = _mm_add_ps(ix1, _mm_mul_ps(s2, e2x)), iy2 = _mm_add_ps(iy1, _mm_mul_ps(s2, e2y));
  const __m128 ix = ChooseLanes(second, ix2, _mm_and_ps(first, ix1));
  const __m128 iy = ChooseLanes(second, iy2, _mm_and_ps(first, iy1));
  *du = FoldIncrementLanes(ix);
  *dv = FoldIncrementLanes(iy);
}

/// SolveTensorPixel at columns x0 to x1 - 1 of a row, the inputs and outputs indexed by column. `sse2` takes four
/// columns at a time in lanes, and those left one at a time.
inline void SolveTensorRow(const float* a, const float* b, const float* c, const float* sx, const float* sy,
                           float threshold, bool sse2, int x0, int x1, float* du, float* dv) {
  int x = x0;
  if (sse2) {
    const __m128 lanes_threshold = _mm_set1_ps(threshold);
    for (; x + 4 <= x1; x += 4) {
      __m128 lanes_du, lanes_dv;
      SolveTensorLanes(_mm_loadu_ps(a + x), _mm_loadu_ps(b + x), _mm_loadu_ps(c + x), _mm_loadu_ps(sx + x),
                       _mm_loadu_ps(sy + x), lanes_threshold, &lanes_du, &lanes_dv);
      _mm_storeu_ps(du + x, lanes_du);
      _mm_storeu_ps(dv + x, lanes_dv);
    }
  }
  for (; x < x1; ++x) SolveTensorPixel(a[x], b[x], c[x], sx[x], sy[x], threshold, &du[x], &dv[x]);
}

}  // namespace kojx::flow
