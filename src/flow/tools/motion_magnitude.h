// The motion estimate's map from a flow vector to its output value.
#pragma once

#include <emmintrin.h>

#include <algorithm>
#include <cmath>

namespace kojx::flow {

/// The size of a flow vector, max(|u|, |v|), as std::max gives it: |u| where either is a NaN.
inline double MotionMagnitude(double u, double v) { return std::max(std::fabs(u), std::fabs(v)); }

/// A magnitude `m` mapped between `lo` and `hi`, scale being 1 / (hi - lo): 0 up to lo, 1 from hi on, and
/// (m - lo) scale between, lo tested first. Each case picks one of its three values, so the scaled one can be worked
/// out for every value.
inline double MagnitudeBetween(double m, double lo, double hi, double scale) {
  double value = (m - lo) * scale;
  value = m >= hi ? 1.0 : value;
  return m <= lo ? 0.0 : value;
}

/// MagnitudeBetween of two vectors in the low two lanes, made floats: the same comparisons pick, by masks, the same one
/// of 0, 1 and (m - lo) scale, and the same rounding makes floats of them.
inline __m128 MagnitudesBetweenInLanes(const double* u, const double* v, double lo, double hi, double scale) {
  const __m128d sign = _mm_set1_pd(-0.0);
  const __m128d a = _mm_andnot_pd(sign, _mm_loadu_pd(u)), b = _mm_andnot_pd(sign, _mm_loadu_pd(v));
  const __m128d m = _mm_max_pd(b, a);  // a < b ? b : a, as std::max(a, b)
  const __m128d scaled = _mm_mul_pd(_mm_sub_pd(m, _mm_set1_pd(lo)), _mm_set1_pd(scale));
  const __m128d above = _mm_cmpge_pd(m, _mm_set1_pd(hi)), below = _mm_cmple_pd(m, _mm_set1_pd(lo));
  const __m128d capped = _mm_or_pd(_mm_and_pd(above, _mm_set1_pd(1.0)), _mm_andnot_pd(above, scaled));
  return _mm_cvtpd_ps(_mm_andnot_pd(below, capped));
}

/// The output values of `count` flow vectors (u, v): the magnitude itself where lo == hi, else the magnitude mapped
/// between lo and hi, two vectors at a time in lanes.
inline void MapMotionMagnitudes(const double* u, const double* v, long count, double lo, double hi, float* out) {
  if (lo == hi) {
    for (long x = 0; x < count; ++x) out[x] = static_cast<float>(MotionMagnitude(u[x], v[x]));
    return;
  }
  const double scale = 1 / (hi - lo);
  long x = 0;
  for (; x + 2 <= count; x += 2) {
    _mm_storel_pi(reinterpret_cast<__m64*>(out + x), MagnitudesBetweenInLanes(u + x, v + x, lo, hi, scale));
  }
  for (; x < count; ++x) out[x] = static_cast<float>(MagnitudeBetween(MotionMagnitude(u[x], v[x]), lo, hi, scale));
}

}  // namespace kojx::flow
