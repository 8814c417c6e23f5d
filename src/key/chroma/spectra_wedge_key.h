// Type 7, the spectra wedge: three planes over the chroma plane, with the matte as their height.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "jx/base/globals.h"
#include "jx/base/rounding.h"
#include "jx/key/chroma_keyer_base.h"
#include "key/chroma/key_rows.h"
#include "key/chroma/spectra_wedge_key_avx2.h"
#include "key/chroma/spectra_wedge_key_sse2.h"

namespace kojx::key::chroma {

/// A plane (a, b, c), whose height at (cb, cr) is -(a cb + b cr + c).
struct Plane {
  // The coefficients enter the height negated: (0, 0, -1) is the flat plane of height 1, while the
  // default has height 0 everywhere.
  float a = 0, b = 0, c = 0;
};

// x is cb, y is cr and z is the height wanted there.
struct Point3 {
  float x, y, z;
};

/// The plane through three points; (0, 0, -1) where they stand on a vertical plane.
inline Plane PlaneThrough(const Point3& p0, const Point3& p1, const Point3& p2) {
  // The cross product of two edges is the normal n, and dividing by n.z turns the plane into a
  // height over (cb, cr). The points (0, 0, 1), (1, 0, 1) and (0, 1, 0) give n = (0, 1, 1) and d =
  // -1, so the plane (0, 1, -1), whose height is 1 - cr.
  const Point3 u{p1.x - p0.x, p1.y - p0.y, p1.z - p0.z};
  const Point3 v{p2.x - p0.x, p2.y - p0.y, p2.z - p0.z};
  const Point3 n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
  const float d = -(p0.x * n.x + p0.y * n.y + p0.z * n.z);
  // Must come before the divisions by n.z. Points that coincide or line up over the chroma plane
  // end here too, as a flat height of 1.
  if (std::abs(n.z) < 1e-6f) return {0, 0, -1};
  return {n.x / n.z, n.y / n.z, d / n.z};
}

/// The geometry of one run, and the matte of a pixel's luma and chroma.
class SpectraWedgeCore {
 public:
  explicit SpectraWedgeCore(const koJXChromaKeyerBase& k) {
    // The early returns leave the planes at their defaults, so all_opaque_ has to be tested before
    // any height is used. A negative width passes this test and is raised to 0.001 further down.
    if (std::abs(k.HueWidth) <= 1e-9) {
      all_opaque_ = true;
      return;
    }
    const bool rec709 = k.m_ColorModel == oxelColorModelYCC709;
    const auto& m = rec709 ? koJXColor::s_dfArrayRGBAtoYCCA709 : koJXColor::s_dfArrayRGBAtoYCCA;
    const double r = k.KeyColor.m_dfRed, g = k.KeyColor.m_dfGreen, b = k.KeyColor.m_dfBlue;
    // The matrix is indexed [input][output], with Cb as output 1 and Cr as output 2.
    const auto row = [&](int out) {
      return float(double{float(m[0][out])} * r + double{float(m[1][out])} * g + double{float(m[2][out])} * b);
    };
    const float kcb = row(1), kcr = row(2);
    // A key colour this close to grey has no usable hue for the wedge to point along.
    if (std::abs(kcb) < 0.001f && std::abs(kcr) < 0.001f) {
      all_opaque_ = true;
      return;
    }
    boost_ = float(k.DarkChromaBoost);
    boost_on_ = boost_ > 1e-6f;
    gain_ = float(1.5 - k.GainReduction);
    // Level 0.5 gives offset 0 and GainReduction 0.5 gives gain 1, which together leave the
    // heights unchanged.
    offset_ = float(4 * k.Level - 2);
    const float half = float(std::max(k.HueWidth, 0.001) * 0.5);
    const float hw = 3.1415927f * half / 180;
    // The apex: the key chroma times the pivot, in double.
    const float sx = float(double{kcb} * k.PivotPosition), sy = float(double{kcr} * k.PivotPosition);
    const float dx = kcb - sx, dy = kcr - sy;
    const float d2 = dx * dx + dy * dy;
    // With the apex on the key chroma rad is 0, the points of each plane collapse, and all three
    // planes become the flat height 1.
    const float rad = std::abs(d2) < 1e-7f ? 0.0f : std::sqrt(d2);
    const float theta = std::atan2(kcr, kcb);
    const float zk = float(-5 * k.KeyDepth);
    // This side has height 1 along the ray from the apex at theta + hw and falls to zk at the key;
    // side_b_ mirrors it. With the apex at 0, key chroma (0.4, 0), width 60 and KeyDepth 0.2, the
    // key lies 0.2 from the ray and zk is -1. The height thus drops 10 per unit of distance, and
    // at (0.2, 0) both sides give 0.
    side_a_ = PlaneThrough({sx, sy, 1}, {sx + rad * std::cos(theta + hw), sy + rad * std::sin(theta + hw), 1},
                           {kcb, kcr, zk});
    side_b_ = PlaneThrough({sx, sy, 1}, {sx + rad * std::cos(theta - hw), sy + rad * std::sin(theta - hw), 1},
                           {kcb, kcr, zk});
    // Walks rad from the apex at a right angle to the ray of side_a_, so zq is the height after
    // the steepest fall over that distance.
    const float qx = sx + rad * std::cos(theta + hw - 1.5707964f);
    const float qy = sy + rad * std::sin(theta + hw - 1.5707964f);
    const float zq = -(side_a_.a * qx + side_a_.b * qy + side_a_.c);
    const float e = float(k.InnerEdgePosition);
    const float ex = sx + dx * e, ey = sy + dy * e;
    // The first two points lie across the key's direction, at height 1. From there the plane
    // reaches zq after rad along theta, so it falls as steeply as the sides and keeps chroma short
    // of that edge at 1 or more.
    inner_ = PlaneThrough({ex, ey, 1}, {ex - kcr, ey + kcb, 1},
                          {ex + rad * std::cos(theta), ey + rad * std::sin(theta), zq});
    screen_combine_ = k.ScreenCombine != 0;
    // Only the pointer is kept, so the keyer's table must outlive this object.
    luma_table_ = k.UseLumaTable ? k.LumaTable : nullptr;
  }

  float MatteOffset() const { return offset_; }
  float MatteGain() const { return gain_; }

  /// The alpha of (y, cb, cr), luma 0 to 1 and chroma centred on 0.
  float Alpha(float y, float cb, float cr) const {
    if (all_opaque_) return 1;
    if (boost_on_) {
      // The push lengthens the chroma vector by this amount, most in black and not at all at luma
      // 1. With boost 0.4 and luma 0.5 it is 0.1, so (0.3, 0) gets s = 1.333 and becomes (0.4, 0).
      const float push = boost_ * 0.5f * Clamp(1 - y, 0.0f, 1.0f);
      if ((std::abs(cb) > 1e-6f || std::abs(cr) > 1e-6f) && push > 1e-6f) {
        const float r2 = cb * cb + cr * cr;
        const float r = r2 < 1e-7f ? 0.0f : std::sqrt(r2);
        // Keeps the division below from meeting the radius that was set to 0.
        if (r > 0) {
          const float s = push / r + 1;
          cb = Clamp(cb * s, wedge_sse2::kPushedChromaLow, wedge_sse2::kPushedChromaHigh);
          cr = Clamp(cr * s, wedge_sse2::kPushedChromaLow, wedge_sse2::kPushedChromaHigh);
        }
      }
    }
    const auto height = [&](const Plane& p) { return ((offset_ - p.c) - p.a * cb) - p.b * cr; };
    const auto combine = [&](float x, float z) {
      // Screening is meant for heights within 0 to 1: 0.5 and 0.5 give 0.75. Heights of 2 and 3
      // would screen to -1 and turn an opaque pixel clear, so they take the larger.
      if (screen_combine_ && x >= 0 && x <= 1 && z >= 0 && z <= 1) return x + z - x * z;
      return std::max(x, z);
    };
    float m = combine(combine(height(side_a_), height(side_b_)), height(inner_)) * gain_;
    // The index runs from 0 to 255, so the table needs 256 entries; luma 0.2 reads entry 51.
    if (luma_table_ && m < 1) m += luma_table_[RoundSaturate<int>(double{Clamp(y, 0.0f, 1.0f)} * 255)];
    // A NaN fails both comparisons and is returned as NaN.
    return m <= 0 ? 0.0f : std::min(m, 1.0f);
  }

  /// Alpha of `count` pixels, four at a time on the vector path.
  void Alphas(const float* y, const float* cb, const float* cr, int count, float* alphas, bool vector) const {
    int done = 0;
    // WedgeLanes carries no all-opaque flag, so that case has to go to the scalar loop.
    if (vector && !all_opaque_) {
      const wedge_sse2::WedgeLanes lanes{.offset = offset_,
                                         .gain = gain_,
                                         .boost = boost_,
                                         .boost_on = boost_on_,
                                         .screen_combine = screen_combine_,
                                         .side_a = {side_a_.a, side_a_.b, side_a_.c},
                                         .side_b = {side_b_.a, side_b_.b, side_b_.c},
                                         .inner = {inner_.a, inner_.b, inner_.c}};
      // LimitedMattes limits its results at once, which leaves no place to add a table. Without
      // one, 15 pixels go as 8 here, 4 in the SSE2 loop and 3 one by one.
      if (!luma_table_ && UseAvx2()) done = wedge_avx2::LimitedMattes(lanes, y, cb, cr, count, alphas);
      for (; done + 4 <= count; done += 4) {
        const __m128 mattes = wedge_sse2::Mattes(lanes, sse2::LoadFloats(y + done), sse2::LoadFloats(cb + done),
                                                 sse2::LoadFloats(cr + done));
        if (!luma_table_) {
          sse2::Store(alphas + done, wedge_sse2::Limit(mattes));
          continue;
        }
        alignas(16) float m[4];
        _mm_store_ps(m, mattes);
        for (int i = 0; i < 4; ++i) {
          // Added before Limit, as in Alpha: -0.3 plus an entry of 0.2 must end at 0, where
          // limiting first would give 0.2.
          if (m[i] < 1) m[i] += luma_table_[RoundSaturate<int>(double{Clamp(y[done + i], 0.0f, 1.0f)} * 255)];
        }
        sse2::Store(alphas + done, wedge_sse2::Limit(_mm_load_ps(m)));
      }
    }
    for (; done < count; ++done) alphas[done] = Alpha(y[done], cb[done], cr[done]);
  }

 private:
  // While set, Alpha gives 1 for any pixel and the other fields don't matter.
  bool all_opaque_ = false;
  float offset_ = 0;
  float gain_ = 1;
  float boost_ = 0;
  bool boost_on_ = false;
  Plane side_a_, side_b_, inner_;
  bool screen_combine_ = false;
  const float* luma_table_ = nullptr;
};

/// The spectra wedge for stored samples T, of 4:2:2 pairs or (kRgb) RGBA pixels.
template <class T, bool kRgb>
class SpectraWedgeKey {
 public:
  explicit SpectraWedgeKey(const koJXChromaKeyerBase& k) : core_(k) {
    const auto& m =
        k.m_ColorModel == oxelColorModelYCC709 ? koJXColor::s_fArrayRGBAtoYCCA709 : koJXColor::s_fArrayRGBAtoYCCA;
    for (int i = 0; i < 3; ++i) {
      for (int o = 0; o < 3; ++o) m_[i][o] = m[i][o];
    }
  }

  // Setting with_second on a pair reads p[4] and p[6], so the next pair must be readable. Without
  // it, and for RGBA, alpha1 is left untouched.
  void operator()(const T* p, bool with_second, T& alpha0, T& alpha1) const {
    if constexpr (kRgb) {
      const auto [y, cb, cr] = YccOfRgb(p);
      alpha0 = Store(core_.Alpha(y, cb, cr));
    } else {
      const float cb = Chroma(p[0]), cr = Chroma(p[2]);
      alpha0 = Store(core_.Alpha(Luma(p[1]), cb, cr));
      if (with_second) {
        alpha1 = Store(core_.Alpha(Luma(p[3]), wedge_sse2::MeanWithNext(cb, Chroma(p[4])),
                                   wedge_sse2::MeanWithNext(cr, Chroma(p[6]))));
      }
    }
  }

  /// The keys of `count` RGBA pixels.
  void KeyRun(const T* pixels, int count, T* alphas, bool vector) const requires kRgb {
    Planes planes;
    for (int first = 0; first < count; first += kPixels) {
      const int n = std::min(kPixels, count - first);
      for (int i = 0; i < n; ++i) {
        const auto [y, cb, cr] = YccOfRgb(pixels + ptrdiff_t{4} * (first + i));
        planes.y[i] = y, planes.cb[i] = cb, planes.cr[i] = cr;
      }
      core_.Alphas(planes.y, planes.cb, planes.cr, n, planes.alpha, vector);
      for (int i = 0; i < n; ++i) alphas[first + i] = Store(planes.alpha[i]);
    }
  }

  /// The keys of `count` 4:2:2 pairs, two for each; the first `with_next` pairs give their second pixel chroma
  /// between theirs and the next pair's, the others give it the first one's key.
  void KeyPairs(const T* pairs, int count, int with_next, T* alphas, bool vector) const requires(!kRgb) {
    Planes planes;
    for (int first = 0; first < count; first += kPixels / 2) {
      const int n = std::min(kPixels / 2, count - first);
      int i = 0;
      if constexpr (std::is_same_v<T, float>) {
        if (vector) {
          // The limit turns negative in blocks past with_next, and GatherPairs then returns 0. It
          // works in twos, so an odd last pair falls to the loop below.
          i = wedge_sse2::GatherPairs(pairs + ptrdiff_t{4} * first, std::min(n, with_next - first), planes.y, planes.cb,
                                      planes.cr);
        }
      }
      for (; i < n; ++i) {
        const T* p = pairs + ptrdiff_t{4} * (first + i);
        const float cb = Chroma(p[0]), cr = Chroma(p[2]);
        planes.y[2 * i] = Luma(p[1]), planes.cb[2 * i] = cb, planes.cr[2 * i] = cr;
        if (first + i < with_next) {
          planes.y[2 * i + 1] = Luma(p[3]);
          planes.cb[2 * i + 1] = wedge_sse2::MeanWithNext(cb, Chroma(p[4]));
          planes.cr[2 * i + 1] = wedge_sse2::MeanWithNext(cr, Chroma(p[6]));
        } else {
          // Copying the luma as well as the chroma is what makes both keys equal.
          planes.y[2 * i + 1] = planes.y[2 * i], planes.cb[2 * i + 1] = cb, planes.cr[2 * i + 1] = cr;
        }
      }
      core_.Alphas(planes.y, planes.cb, planes.cr, 2 * n, planes.alpha, vector);
      // Pair 40 sits in the block with first = 32 as pixels 16 and 17, and its keys land at 80 and
      // 81.
      for (int i = 0; i < 2 * n; ++i) alphas[2 * first + i] = Store(planes.alpha[i]);
    }
  }

 private:
  // Has to be even, since KeyPairs fills a block from kPixels / 2 pairs.
  static constexpr int kPixels = 64;
  struct Planes {
    float y[kPixels], cb[kPixels], cr[kPixels], alpha[kPixels];
  };

  struct Ycc {
    float y, cb, cr;
  };
  // No offset is added, so the chroma comes out centred on 0 as Alpha expects.
  Ycc YccOfRgb(const T* p) const {
    constexpr float kFactor = std::is_same_v<T, uint8_t>   ? 0.003921568859368563f
                              : std::is_same_v<T, int16_t> ? 1.0f / 16384
                                                           : 1.0f;
    const float r = float(p[0]), g = float(p[1]), b = float(p[2]);
    const auto out = [&](int o) { return (m_[0][o] * r + m_[1][o] * g + m_[2][o] * b) * kFactor; };
    return {out(0), out(1), out(2)};
  }

  static float Luma(T y) {
    // Byte 16 becomes 0 and 235 becomes 1; bytes outside that range go beyond 0 to 1.
    if constexpr (std::is_same_v<T, uint8_t>) return (float(y) - 16) / 219;
    if constexpr (std::is_same_v<T, int16_t>) return float(y) * (1.0f / 16384);
    return float(y);
  }
  static float Chroma(T c) {
    // Bytes 0 and 255 give -0.5714286 and 0.56696427, the very limits that pushed chroma is
    // clamped to.
    if constexpr (std::is_same_v<T, uint8_t>) return (float(c) - 128) / 224;
    if constexpr (std::is_same_v<T, int16_t>) return float(c) * (1.0f / 16384);
    return float(c);
  }
  static T Store(float alpha) {
    if constexpr (std::is_same_v<T, uint8_t>) return FromUnit<uint8_t>(alpha);
    if constexpr (std::is_same_v<T, int16_t>) return RoundSaturate<int16_t>(double{alpha} * 16384);
    return alpha;
  }

  SpectraWedgeCore core_;
  float m_[3][3];
};

}  // namespace kojx::key::chroma
