// The increment of the gradient flow at each pixel from its smoothed tensor: one pixel at a time, and two at a time
// in SSE2 lanes with each case's result taken by masks, through the same operations in the same order, so that both
// give the same bits, infinities, NaN and singular windows included. Only where a NaN of the input meets another
// NaN may the sign of the NaN differ: which of two NaN operands an addition or a product passes on follows the
// compiler's choice of operand order, on either path.
#pragma once

#include <emmintrin.h>

#include <cmath>

namespace kojx::flow {

/// (0.99 / 1.01)^2: the discriminant of a tensor whose smaller eigenvalue is 0.01 of the larger, over its trace
/// squared.
inline constexpr double kRelativeEigenvalueTest = 0.9607881580237231;
/// Below this off-diagonal entry, the one-direction update follows an axis.
inline constexpr double kOffDiagonalThreshold = 0.001;

/// The increment at one pixel from its smoothed tensor [A B; B C] and right-hand side -(D, E).
inline void SolvePixel(double A, double B, double C, double D, double E, double tau, bool relative, double* u,
                       double* v) {
  const double trace = A + C;
  const double determinant = A * C - B * B;
  const double discriminant = trace * trace - 4 * determinant;
  const double s = 2 * tau - trace;
  if (s >= 0 && s * s > discriminant) return;  // the larger eigenvalue is below tau
  const bool one_direction =
      relative ? discriminant > kRelativeEigenvalueTest * (trace * trace) : (s > 0 || discriminant > s * s);
  if (!one_direction) {
    *u += (B * E - C * D) / determinant;
    *v += (B * D - A * E) / determinant;
    return;
  }
  if (std::fabs(B) > kOffDiagonalThreshold) {
    const double larger = (trace + std::sqrt(discriminant)) / 2;
    const double r = (larger - C) / B;
    const double step = -(E + r * D) / (larger * (r * r + 1));
    *u += r * step;
    *v += step;
  } else if (A > C) {
    *u += -D / A;
  } else {
    *v += -E / C;
  }
}

/// `when` ? `yes` : `no`, lane by lane, for masks of all ones or all zeros.
inline __m128d Choose(__m128d when, __m128d yes, __m128d no) {
  return _mm_or_pd(_mm_and_pd(when, yes), _mm_andnot_pd(when, no));
}

/// SolvePixel at the two pixels of the lanes: each lane keeps the result of the case that its pixel takes, and a
/// lane that its pixel leaves alone keeps its own u and v, negative zero as well. A case is worked out only where a
/// lane takes it, and the two axes share one division, since the divider is what the solve waits on.
inline void SolvePairSse2(__m128d A, __m128d B, __m128d C, __m128d D, __m128d E, __m128d tau, bool relative, __m128d* u,
                          __m128d* v) {
  const __m128d zero = _mm_setzero_pd();
  const __m128d sign = _mm_set1_pd(-0.0);
  const __m128d trace = _mm_add_pd(A, C);
  const __m128d determinant = _mm_sub_pd(_mm_mul_pd(A, C), _mm_mul_pd(B, B));
  const __m128d discriminant = _mm_sub_pd(_mm_mul_pd(trace, trace), _mm_mul_pd(_mm_set1_pd(4.0), determinant));
  const __m128d s = _mm_sub_pd(_mm_mul_pd(_mm_set1_pd(2.0), tau), trace);
  const __m128d s_squared = _mm_mul_pd(s, s);
  const __m128d below = _mm_and_pd(_mm_cmpge_pd(s, zero), _mm_cmpgt_pd(s_squared, discriminant));
  const __m128d one_direction =
      relative ? _mm_cmpgt_pd(discriminant, _mm_mul_pd(_mm_set1_pd(kRelativeEigenvalueTest), _mm_mul_pd(trace, trace)))
               : _mm_or_pd(_mm_cmpgt_pd(s, zero), _mm_cmpgt_pd(discriminant, s_squared));
  const __m128d off_diagonal = _mm_cmpgt_pd(_mm_andnot_pd(sign, B), _mm_set1_pd(kOffDiagonalThreshold));
  const __m128d both = _mm_andnot_pd(below, _mm_andnot_pd(one_direction, _mm_cmpeq_pd(zero, zero)));
  const __m128d eigen = _mm_andnot_pd(below, _mm_and_pd(one_direction, off_diagonal));
  const __m128d axis = _mm_andnot_pd(below, _mm_andnot_pd(off_diagonal, one_direction));

  __m128d u_solved = *u, v_solved = *v;
  if (_mm_movemask_pd(both)) {
    const __m128d u_both = _mm_add_pd(*u, _mm_div_pd(_mm_sub_pd(_mm_mul_pd(B, E), _mm_mul_pd(C, D)), determinant));
    const __m128d v_both = _mm_add_pd(*v, _mm_div_pd(_mm_sub_pd(_mm_mul_pd(B, D), _mm_mul_pd(A, E)), determinant));
    u_solved = Choose(both, u_both, u_solved);
    v_solved = Choose(both, v_both, v_solved);
  }
  if (_mm_movemask_pd(eigen)) {
    // Along the larger eigenvector.
    const __m128d larger = _mm_div_pd(_mm_add_pd(trace, _mm_sqrt_pd(discriminant)), _mm_set1_pd(2.0));
    const __m128d r = _mm_div_pd(_mm_sub_pd(larger, C), B);
    const __m128d step = _mm_div_pd(_mm_xor_pd(_mm_add_pd(E, _mm_mul_pd(r, D)), sign),
                                    _mm_mul_pd(larger, _mm_add_pd(_mm_mul_pd(r, r), _mm_set1_pd(1.0))));
    u_solved = Choose(eigen, _mm_add_pd(*u, _mm_mul_pd(r, step)), u_solved);
    v_solved = Choose(eigen, _mm_add_pd(*v, step), v_solved);
  }
  if (_mm_movemask_pd(axis)) {
    // Along x, -D / A into u; along y, -E / C into v.
    const __m128d along_x = _mm_cmpgt_pd(A, C);
    const __m128d step = _mm_div_pd(_mm_xor_pd(Choose(along_x, D, E), sign), Choose(along_x, A, C));
    u_solved = Choose(_mm_and_pd(axis, along_x), _mm_add_pd(*u, step), u_solved);
    v_solved = Choose(_mm_andnot_pd(along_x, axis), _mm_add_pd(*v, step), v_solved);
  }
  *u = u_solved;
  *v = v_solved;
}

/// SolvePixel at columns x0 to x1 - 1 of a row: `a` to `e` are the row's five sums and `u`, `v` its flow, indexed
/// by column. `sse2` takes two columns at a time in lanes, the last odd one alone.
inline void SolveRow(const double* a, const double* b, const double* c, const double* d, const double* e, double tau,
                     bool relative, bool sse2, long x0, long x1, double* u, double* v) {
  long x = x0;
  if (sse2) {
    const __m128d lanes_tau = _mm_set1_pd(tau);
    for (; x + 2 <= x1; x += 2) {
      __m128d lanes_u = _mm_loadu_pd(u + x);
      __m128d lanes_v = _mm_loadu_pd(v + x);
      SolvePairSse2(_mm_loadu_pd(a + x), _mm_loadu_pd(b + x), _mm_loadu_pd(c + x), _mm_loadu_pd(d + x),
                    _mm_loadu_pd(e + x), lanes_tau, relative, &lanes_u, &lanes_v);
      _mm_storeu_pd(u + x, lanes_u);
      _mm_storeu_pd(v + x, lanes_v);
    }
  }
  for (; x < x1; ++x) SolvePixel(a[x], b[x], c[x], d[x], e[x], tau, relative, &u[x], &v[x]);
}

}  // namespace kojx::flow
