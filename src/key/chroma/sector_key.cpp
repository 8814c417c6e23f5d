// Type 8, the rounded sector: its geometry in the chroma plane, and the key of a point.
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "jx/base/rounding.h"
#include "jx/key/chroma_keyer_base.h"
#include "key/chroma/distance_wedge_keys.h"
#include "key/chroma/key_rows.h"

namespace {

constexpr float kTurn = 6.2831855f;
constexpr float kHalfTurn = 3.1415927f;

/// The angle brought into [0, 2 pi).
float IntoTurn(float a) {
  if (a < 0) return a + (std::trunc(-a / kTurn) + 1) * kTurn;
  if (a >= kTurn) return a - std::trunc(a / kTurn) * kTurn;
  return a;
}

// The shorter way round, from 0 to half a turn, for angles given in any turn: 6.2 and 0.1 differ
// by 6.1, which becomes about 0.18.
float AngularDistance(float a, float b) {
  const float d = std::abs(IntoTurn(a) - IntoTurn(b));
  return d > kHalfTurn ? kTurn - d : d;
}

}  // namespace

// Derives from the key colour and the parameters all that CalculateQOKey reads, so it must run
// again after any of them changes. The shape is two nested sectors around the key's hue, inner and
// outer, each closed by a near and a far circle that touch its straight edges.
void koJXChromaKeyerBase::PrepareSector() {
  SectorSetUp& s = sector_;
  s = {};
  double y = 0, cb = 0, cr = 0, a = 0;
  if (m_ColorModel == oxelColorModelYCC709) {
    KeyColor.GetColorAsYCCA709(&y, &cb, &cr, &a);
  } else {
    KeyColor.GetColorAsYCCA(&y, &cb, &cr, &a);
  }
  s.key_y = float(y);
  s.key_cb = float(cb - 0.5);
  s.key_cr = float(cr - 0.5);
  const bool same = std::abs(ClipLow - ClipHigh) <= 1e-9;
  // Equal clips would leave no range to key over, so 0 to 1 takes their place. Both are set before
  // the return for grey, since CalculateQOKey answers with clip_high there too.
  s.clip_low = same ? 0.0f : float(ClipLow);
  s.clip_high = same ? 1.0f : float(ClipHigh);
  const float r2 = s.key_cb * s.key_cb + s.key_cr * s.key_cr;
  // A grey's video-level chroma is 128/255, half a code from the centre that the sector is measured from, so grey is
  // told by its distance from 128/255.
  const double grey_cb = cb - 128.0 / 255, grey_cr = cr - 128.0 / 255;
  if (r2 <= 1e-7f || grey_cb * grey_cb + grey_cr * grey_cr <= 1e-7) {
    // Grey keys nothing: every point lies beyond the outer region.
    s.inner_near = 1, s.inner_far = 2, s.outer_near = 1, s.outer_far = 2;
    return;
  }
  float theta = std::atan2(s.key_cr, s.key_cb);
  const float r = std::abs(r2) < 1e-7f ? 0.0f : std::sqrt(r2);
  // Half openings in radians, u for the inner sector and v for the outer. A HueWidth of 90 gives u
  // = 45 degrees, and a Tolerance of 0.1 makes v 8.9 degrees wider.
  float u = float((88 * HueWidth / 180 + 1) * 3.141592653589793 / 180);
  float v = float(279.6017461694916 * Tolerance / 180) + u;
  // The cap is 89 degrees, and u shrinks in proportion. It keeps the cosines positive and 1 -
  // sin_v, a divisor below, above zero. HueWidth 90 with Tolerance 1 brings u from 45 to about
  // 29.9 degrees.
  if (v > 1.553343f) {
    u = u * 1.553343f / v;
    v = 1.553343f;
  }
  theta = IntoTurn(theta);
  // The outer range must not run past a full turn. A range that starts below 0 is instead compared
  // with atan2's own angles, from -pi to pi; as v is at most 89 degrees, it fits there without a
  // break.
  if (theta + v > kTurn) theta -= kTurn;
  s.axis_angle = theta;
  s.outer_start = theta - v, s.outer_end = theta + v;
  s.inner_start = theta - u, s.inner_end = theta + u;
  s.no_wrap = s.outer_start >= 0;

  const float n = std::min(r, 0.05f);
  // The inner radii enclose the key's own chroma distance r: with r = 0.3 and both parameters at
  // 0.5, ri is 0.175 and ro is 0.4.
  const float ri = n + (r - n) * float(InnerRadius);
  const float ro = r + (0.5f - r) * float(OuterRadius);
  const float sin_u = std::sin(u), cos_u = std::cos(u);
  const float sin_v = std::sin(v), cos_v = std::cos(v);
  const double tol = Tolerance, s1 = SaturationLow2, s2 = SaturationHigh2;
  // With SaturationLow2 equal to Tolerance the outer near centre stays at ri. A larger one pulls
  // it towards the neutral point; a smaller one pushes it out, at most to where both near arcs
  // cross the axis at the same point, ri * (1 - sin_u).
  float o = ri;
  if (s1 > tol + 1e-9 && tol < 0.999999999) {
    o = ri + (std::min(ri, 0.01f) - ri) * float((s1 - tol) / (1 - tol));
  } else if (tol > s1 + 1e-9 && tol > 1e-9) {
    o = ri + float((tol - s1) / tol) * (std::min(1.0f, ri * (1 - sin_u) / (1 - sin_v)) - ri);
  }
  // The far side likewise: with ro = 0.4, Tolerance 0.2 and SaturationHigh2 0.6, m is 0.65. A
  // SaturationHigh2 below Tolerance draws it in, at the limit to where both far arcs meet on the
  // axis.
  float m = ro;
  if (s2 > tol + 1e-9 && tol < 0.999999999) {
    m = ro + float((s2 - tol) * 0.5 / (1 - tol));
  } else if (tol > s2 + 1e-9 && tol > 1e-9) {
    m = ro + float((tol - s2) / tol) * ((ro * sin_u + ro) / (sin_v + 1) - ro);
  }
  s.inner_near = ri, s.inner_far = ro, s.outer_near = o, s.outer_far = m;
  // A circle centred at distance d on the axis with radius d * sin touches the edge line d * cos
  // from the origin, so these cosines bound the straight part of each edge.
  s.inner_near_cos = ri * cos_u, s.inner_far_cos = ro * cos_u, s.outer_near_cos = o * cos_v,
  s.outer_far_cos = m * cos_v;
  s.inner_near_sin = ri * sin_u, s.inner_far_sin = ro * sin_u, s.outer_near_sin = o * sin_v,
  s.outer_far_sin = m * sin_v;
  s.inner_sin_sq = sin_u * sin_u, s.outer_sin_sq = sin_v * sin_v;
  const float sin_t = std::sin(theta), cos_t = std::cos(theta);
  const auto centre = [&](float distance, float* c) { c[0] = distance * cos_t, c[1] = distance * sin_t; };
  centre(ri, s.inner_near_centre);
  centre(ro, s.inner_far_centre);
  centre(o, s.outer_near_centre);
  centre(m, s.outer_far_centre);
}

// Projects the point onto an edge line: 0 before the straight part, 1 on it with both ends
// included, 2 beyond it.
int koJXChromaKeyerBase::TestLocation(float d, float angle, float lower, float upper) {
  const float along = d * std::cos(angle);
  if (lower > along) return 0;
  return along <= upper ? 1 : 2;
}

// Solves for where a ray from the origin meets a circle, with s and t the squared sines of the
// half opening and of the ray's angle to the axis. For s = 0.25, t = 0, c = 1 and distance 0.4 the
// near hit is 0.2 and the far one 0.6. A ray that only touches or misses gets the point nearest
// the centre.
float koJXChromaKeyerBase::CalculateDistanceToCircleAlongRay(float s, float t, float c, float distance, int near_side) {
  const float gap = s - t;
  if (gap <= 1e-7f) return distance * c;
  const float root = std::sqrt(gap);
  return near_side ? distance * (c - root) : distance * (c + root);
}

float koJXChromaKeyerBase::DistanceToSemicircle(float px, float py, float cx, float cy, float radius) {
  const float dx = px - cx, dy = py - cy;
  const float sq = dx * dx + dy * dy;
  const float d = sq <= 1e-7f ? 0.0f : std::sqrt(sq);
  return std::abs(radius - d);
}

float koJXChromaKeyerBase::DistanceToSemicircle(float px, float py, float cx, float cy, float ax, float ay, float bx,
                                                float by, float qx, float qy, float radius, int same_side) {
  const float s1 = (bx - ax) * (py - ay) - (px - ax) * (by - ay);
  const float s2 = (bx - ax) * (qy - ay) - (by - ay) * (qx - ax);
  // A zero product, with either point on the line through a and b, counts as the same side.
  const bool opposite = s1 * s2 < 0;
  if (opposite != (same_side != 0)) return DistanceToSemicircle(px, py, cx, cy, radius);
  const float product = (py - ay) * (px - ax);
  return product >= 1e-6f ? std::sqrt(product) : 0.0f;
}

// Gives the low end inside the inner sector, the high end outside the outer one, and between them
// a blend by the distances to the two boundaries: d_in 0.02 and d_out 0.06 give 0.25 of the way
// up. Without `clip` the ends are 0 and 1.
float koJXChromaKeyerBase::CalculateQOKey(float x, float y, int clip) const {
  const SectorSetUp& s = sector_;
  const float low = clip ? s.clip_low : 0.0f;
  const float high = clip ? s.clip_high : 1.0f;
  const float r2 = x * x + y * y;
  const float r = std::abs(r2) < 1e-7f ? 0.0f : std::sqrt(r2);
  // The neutral point has no hue to test, so it stays unkeyed.
  if (r <= 1e-7f) return high;
  float phi = std::atan2(y, x);
  if (s.no_wrap) phi = IntoTurn(phi);
  if (phi <= s.outer_start || phi >= s.outer_end) return high;
  const float alpha = AngularDistance(phi, s.axis_angle);
  const float sa = std::sin(alpha), ca = std::cos(alpha);
  const float t = sa * sa;
  const float near = CalculateDistanceToCircleAlongRay(s.outer_sin_sq, t, ca, s.outer_near, 1);
  const float far = CalculateDistanceToCircleAlongRay(s.outer_sin_sq, t, ca, s.outer_far, 0);
  if (near > r || r > far) return high;

  // The shape is symmetric about its axis, so just the edges on the point's own side are measured.
  const bool upper = phi >= s.axis_angle;
  const float d_a = AngularDistance(upper ? s.inner_end : s.inner_start, phi);
  const float d_b = AngularDistance(upper ? s.outer_end : s.outer_start, phi);
  const auto to_circle = [&](const float* centre, float radius) {
    return DistanceToSemicircle(x, y, centre[0], centre[1], radius);
  };
  // Off the ray's span, the distance to the nearer end circle; on it, to the edge line.
  const auto to_edge = [&](float d, float near_cos, float far_cos, const float* near_centre, float near_sin,
                           const float* far_centre, float far_sin) {
    switch (TestLocation(r, d, near_cos, far_cos)) {
      case 0:
        return to_circle(near_centre, near_sin);
      case 1:
        return r * std::sin(d);
      default:
        return to_circle(far_centre, far_sin);
    }
  };
  float d_in = 0;
  // Within the inner angles a point is either in the sector or short of or past its arcs, so a
  // circle is the nearest boundary. Outside them the straight edge may be nearer, which to_edge
  // decides.
  if (s.inner_start <= phi && phi <= s.inner_end) {
    const float inner_near = CalculateDistanceToCircleAlongRay(s.inner_sin_sq, t, ca, s.inner_near, 1);
    const float inner_far = CalculateDistanceToCircleAlongRay(s.inner_sin_sq, t, ca, s.inner_far, 0);
    if (inner_near <= r && r <= inner_far) return low;
    d_in = r < inner_near ? to_circle(s.inner_near_centre, s.inner_near_sin)
                          : to_circle(s.inner_far_centre, s.inner_far_sin);
  } else {
    d_in = to_edge(d_a, s.inner_near_cos, s.inner_far_cos, s.inner_near_centre, s.inner_near_sin, s.inner_far_centre,
                   s.inner_far_sin);
  }
  const float d_out = to_edge(d_b, s.outer_near_cos, s.outer_far_cos, s.outer_near_centre, s.outer_near_sin,
                              s.outer_far_centre, s.outer_far_sin);
  // Where the two boundaries touch, the limit from the inner one.
  const float sum = d_in + d_out;
  const float v = sum == 0 ? 0.0f : d_in / sum;
  return low + v * (high - low);
}

// One chroma pair serves both pixels, so they share an alpha. On RGB input m_AlphaUpperLimit also
// scales the samples to unity.
template <class T>
void koJXChromaKeyerBase::CalculateQOAlphas(const T* pair, int chroma_offset, int is_rgb, int, int apply_range,
                                            T& alpha0, T& alpha1) const {
  using S = kojx::key::chroma::KeySample<T>;
  float cb = 0, cr = 0;
  if (is_rgb) {
    const double unity = m_AlphaUpperLimit;
    const auto [b, r] = kojx::key::chroma::ChromaOfRgb(pair[0] / unity, pair[1] / unity, pair[2] / unity,
                                                       m_ColorModel == oxelColorModelYCC709);
    cb = float(b), cr = float(r);
  } else {
    // (448 f + 1) / 510 of the chroma f as a signed fraction: c / 255 - 0.5 in 8 bits, which folds into one step.
    const auto point = [](T c) {
      if constexpr (std::is_same_v<T, uint8_t>) {
        return (1.7568629f * float(c) - 223) * 0.0019607844f;
      } else {
        const float f = std::is_same_v<T, int16_t> ? float(c) / 16384 : float(c);
        // Neutral chroma 0 lands at 1/510, which is 128/255 - 0.5, and 0.5 lands at 225/510, which
        // is 240/255 - 0.5, the same centring as the key colour's.
        return (448 * f + 1) / 510;
      }
    };
    cb = point(pair[chroma_offset]);
    cr = point(pair[chroma_offset + 2]);
  }
  alpha0 = alpha1 = S::Round(double{m_AlphaUpperLimit} * CalculateQOKey(cb, cr, apply_range));
}

// The template's body is in this source file, so callers elsewhere can link to just the sample
// types instantiated here.
template JX_API void koJXChromaKeyerBase::CalculateQOAlphas<uint8_t>(const uint8_t*, int, int, int, int, uint8_t&,
                                                                     uint8_t&) const;
template JX_API void koJXChromaKeyerBase::CalculateQOAlphas<int16_t>(const int16_t*, int, int, int, int, int16_t&,
                                                                     int16_t&) const;
template JX_API void koJXChromaKeyerBase::CalculateQOAlphas<float>(const float*, int, int, int, int, float&,
                                                                   float&) const;
