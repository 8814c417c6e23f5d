// Types 5 and 6, which key the chroma plane: the distance from the key colour's chroma, and the hue wedge. RGBA pixels
// are first brought to centred full-range chroma.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "jx/color/color.h"
#include "jx/key/chroma_keyer_base.h"
#include "key/chroma/distance_key_sse2.h"
#include "key/chroma/key_rows.h"

namespace kojx::key::chroma {

/// Centred full-range Cb and Cr of RGB in [0, 1]: Rec. 709 in single precision, Rec. 601 in double.
inline std::pair<double, double> ChromaOfRgb(double r, double g, double b, bool rec709) {
  if (rec709) {
    const auto& m = koJXColor::s_fArrayRGBAtoYCCA709;
    const float fr = float(r), fg = float(g), fb = float(b);
    // Column 1 of the matrix holds the Cb weights and column 2 the Cr weights, with one row per
    // input channel. No offset is added, which is what keeps the result centred on 0.
    return {m[0][1] * fr + m[1][1] * fg + m[2][1] * fb, m[0][2] * fr + m[1][2] * fg + m[2][2] * fb};
  }
  const auto& m = koJXColor::s_dfArrayRGBAtoYCCA;
  return {m[0][1] * r + m[1][1] * g + m[2][1] * b, m[0][2] * r + m[1][2] * g + m[2][2] * b};
}

/// RGB in [0, 1] of an RGBA pixel. With `video_levels` the samples are blue, green and red at 16 to 235 in 8 bits
/// (divided by `luma_range` in the other types); otherwise red, green and blue divided by unity.
template <class T>
std::array<double, 3> RgbOfPixel(const T* p, bool video_levels, double luma_range, double unity) {
  if (video_levels) {
    // Nothing is limited here: with a range of 219, byte 235 gives 1 and byte 16 gives 0, but byte
    // 0 gives about -0.07 and goes on into the chroma sums as it is.
    const double black = std::is_same_v<T, uint8_t> ? 16 : 0;
    return {(double(p[2]) - black) / luma_range, (double(p[1]) - black) / luma_range,
            (double(p[0]) - black) / luma_range};
  }
  return {double(p[0]) / unity, double(p[1]) / unity, double(p[2]) / unity};
}

/// The chroma distance key: 0 within the inner circle, unity beyond the outer one, linear between.
template <class T, bool kRgb>
class DistanceKey {
  using S = KeySample<T>;
  using Real = std::conditional_t<std::is_same_v<T, uint8_t>, double, float>;

 public:
  DistanceKey(const koJXChromaKeyerBase::DistanceSetUp& setup, bool rec709, bool video_levels, float unity)
      : c_(setup), rec709_(rec709), video_levels_(video_levels), unity_(unity) {
    if constexpr (kTabled) {
      // Each product of the chroma sums, for every byte: the sums then add them in the same order.
      for (int x = 0; x < 256; ++x) {
        // All three colour samples are equal, so element 0 of the result is right for either
        // channel order, and one table serves red, green and blue alike.
        const uint8_t grey[4] = {uint8_t(x), uint8_t(x), uint8_t(x), 0};
        const double v = RgbOfPixel(grey, video_levels_, kLumaRange, unity_)[0];
        if (rec709_) {
          const auto& m = koJXColor::s_fArrayRGBAtoYCCA709;
          const float f = float(v);
          for (int c = 0; c < 3; ++c) products_[c][0][x] = m[c][1] * f, products_[c][1][x] = m[c][2] * f;
        } else {
          const auto& m = koJXColor::s_dfArrayRGBAtoYCCA;
          for (int c = 0; c < 3; ++c) products_[c][0][x] = m[c][1] * v, products_[c][1][x] = m[c][2] * v;
        }
      }
    }
  }

  void operator()(const T* p, bool, T& alpha0, T& alpha1) const {
    // Black and range together centre stored chroma on 0: byte 128 gives (128 - 16) / 224 - 0.5 =
    // 0, and S2.14 sample 0 gives 8192 / 16384 - 0.5 = 0.
    constexpr Real kBlack = std::is_same_v<T, uint8_t> ? 16 : std::is_same_v<T, int16_t> ? -8192 : -0.5;
    constexpr Real kRange = std::is_same_v<T, uint8_t> ? 224 : std::is_same_v<T, int16_t> ? 16384 : 1;
    Real cb = 0, cr = 0;
    if constexpr (kTabled) {
      // The table is indexed by channel, so the samples are put in red, green, blue order first,
      // with the same swap that RgbOfPixel makes.
      const int r = p[video_levels_ ? 2 : 0], g = p[1], b = p[video_levels_ ? 0 : 2];
      double b_sum = 0, r_sum = 0;
      if (rec709_) {
        // The table stores doubles, so the casts bring each product and the first sum back to
        // single precision. Without them the rounding would differ from that of ChromaOfRgb.
        b_sum = float(float(products_[0][0][r]) + float(products_[1][0][g])) + float(products_[2][0][b]);
        r_sum = float(float(products_[0][1][r]) + float(products_[1][1][g])) + float(products_[2][1][b]);
      } else {
        b_sum = (products_[0][0][r] + products_[1][0][g]) + products_[2][0][b];
        r_sum = (products_[0][1][r] + products_[1][1][g]) + products_[2][1][b];
      }
      cb = Real(b_sum) - c_.key_cb;
      cr = Real(r_sum) - c_.key_cr;
    } else if constexpr (kRgb) {
      const auto rgb = RgbOfPixel(p, video_levels_, kLumaRange, unity_);
      const auto [b, r] = ChromaOfRgb(rgb[0], rgb[1], rgb[2], rec709_);
      cb = Real(b) - c_.key_cb;
      cr = Real(r) - c_.key_cr;
    } else {
      // A 4:2:2 pair has Cb at sample 0 and Cr at sample 2. Luma is not read, so both pixels of
      // the pair share one alpha.
      cb = (Real(p[0]) - kBlack) / kRange - Real(0.5) - c_.key_cb;
      cr = (Real(p[2]) - kBlack) / kRange - Real(0.5) - c_.key_cr;
    }
    // The distance is passed squared, so that Key can settle points inside the inner circle or
    // beyond the outer one without a square root.
    alpha0 = alpha1 = Key(cb * cb + cr * cr);
  }

  /// The keys of `count` RGBA pixels, four at a time on the vector path where the products are looked up.
  void KeyRun(const T* pixels, int count, T* alphas, bool vector) const {
    int done = 0;
    if constexpr (kTabled) {
      if (vector) {
        // These values must stay in step with Key: the same 1e-7 tolerances, and the same product
        // of unity and scale. The table is passed as one block of 3 * 2 * 256 doubles, in the
        // index order of products_.
        const distance_sse2::DistanceRun c{.products = &products_[0][0][0],
                                           .rec709 = rec709_,
                                           .red_last = video_levels_,
                                           .key_cb = c_.key_cb,
                                           .key_cr = c_.key_cr,
                                           .inner_limit = double{c_.inner_sq} + 1e-7,
                                           .outer_limit = double{c_.outer_sq} - 1e-7,
                                           .gain = double{unity_} * double{c_.scale},
                                           .inner = c_.inner};
        done = distance_sse2::KeyRun(c, pixels, count, alphas);
      }
    }
    // Finishes whatever the vector path left, or does the whole run when that path was not taken.
    // An RGBA pixel has one alpha, so the second result is dropped.
    for (T unused; done < count; ++done) (*this)(pixels + ptrdiff_t{4} * done, false, alphas[done], unused);
  }

 private:
  T Key(Real s) const {
    // The tolerance lets a point on the circle count as inside despite rounding, so the key colour
    // itself gives 0 even with an inner radius of 0. If the two circles coincide, this test and
    // the next cover every distance and the ramp below is not reached.
    if (s <= Real(c_.inner_sq) + Real(1e-7)) return T(0);
    if (s >= Real(c_.outer_sq) - Real(1e-7)) return T(S::kUnity);
    const Real root = std::abs(s) < Real(1e-7) ? Real(0) : std::sqrt(s);
    // With unity 255, scale 5 and inner radius 0.1, a distance of 0.2 gives 255 * 5 * 0.1 = 127.5
    // before rounding.
    const Real alpha = Real(unity_) * Real(c_.scale) * (root - Real(c_.inner));
    if constexpr (std::is_same_v<T, float>) {
      return Clamp(float(alpha), 0.0f, 1.0f);
    } else {
      return T(Clamp<int>(S::Round(double{alpha}), 0, int(S::kUnity)));
    }
  }

  static constexpr Real kLumaRange = std::is_same_v<T, uint8_t> ? 219 : std::is_same_v<T, int16_t> ? 16384 : 1;
  /// 8-bit RGBA looks the products of the chroma sums up.
  static constexpr bool kTabled = kRgb && std::is_same_v<T, uint8_t>;

  // Held by reference: the set-up must outlive this key, while the product table is built once, in
  // the constructor.
  const koJXChromaKeyerBase::DistanceSetUp& c_;
  bool rec709_;
  bool video_levels_;
  // Serves twice: as the divisor that brings RGBA samples to [0, 1], and as the factor that scales
  // the ramp to alpha.
  float unity_;
  /// By channel (red, green, blue), then Cb or Cr, then the byte. Rec. 709 products are floats, held exactly.
  std::array<std::array<std::array<double, 256>, 2>, 3> products_{};
};

/// The hue wedge key, through CalculateMCWarpAlpha.
template <class T, bool kRgb>
class HueWedgeKey {
 public:
  HueWedgeKey(const koJXChromaKeyerBase& keyer, bool video_levels) : keyer_(keyer), video_levels_(video_levels) {}

  void operator()(const T* p, bool, T& alpha0, T& alpha1) const {
    constexpr float kRange = std::is_same_v<T, uint8_t> ? 224 : std::is_same_v<T, int16_t> ? 16384 : 1;
    constexpr float kLumaRange = std::is_same_v<T, uint8_t> ? 219 : std::is_same_v<T, int16_t> ? 16384 : 1;
    alpha0 = alpha1 = keyer_.CalculateMCWarpAlpha<T>(p, kRange, kLumaRange, kRgb, video_levels_, 0);
  }

 private:
  // Held by reference, so the keyer must outlive this functor.
  const koJXChromaKeyerBase& keyer_;
  bool video_levels_;
};

/// Every key type that has no key: alpha 0.
template <class T>
struct NoKey {
  void operator()(const T*, bool, T& alpha0, T& alpha1) const { alpha0 = alpha1 = 0; }
};

}  // namespace kojx::key::chroma

// Tests the pixel's chroma point against two edge lines and a line across the wedge's axis. The
// alpha is unity outside, 0 well inside, and a ramp `margin` wide in between. Each edge has two
// offsets: element 2 places the outer line, where alpha reaches unity, and element 3 the inner
// line, where the ramp starts.
template <class T>
T koJXChromaKeyerBase::CalculateMCWarpAlpha(const T* pixel, float chroma_range, float luma_range, int is_rgb,
                                            int video_levels, int chroma_offset) const {
  using namespace kojx;
  using S = kojx::key::chroma::KeySample<T>;
  // Leaves before the pixel or the wedge's set-up is read, so an empty wedge keys nothing.
  if (WedgeEmpty) return T(S::kUnity);
  constexpr float kBlack = std::is_same_v<T, uint8_t> ? 16 : std::is_same_v<T, int16_t> ? -8192 : -0.5f;
  float px = 0, py = 0;
  if (is_rgb) {
    const auto rgb = kojx::key::chroma::RgbOfPixel(pixel, video_levels != 0, luma_range, m_AlphaUpperLimit);
    const auto [cb, cr] = kojx::key::chroma::ChromaOfRgb(rgb[0], rgb[1], rgb[2], m_ColorModel == oxelColorModelYCC709);
    px = float(cb), py = float(cr);
  } else {
    // `chroma_offset` is the position of Cb within the pair, and Cr lies two samples further on.
    px = (float(pixel[chroma_offset]) - kBlack) / chroma_range - 0.5f;
    py = (float(pixel[chroma_offset + 2]) - kBlack) / chroma_range - 0.5f;
  }
  const WedgeSetUp& w = wedge_;
  const float unity = m_AlphaUpperLimit;
  // Signed values, positive on the wedge's side of each line. They are true distances only once
  // divided by the length of the edge's normal, which is done further down where a ramp needs it.
  const float s1 = w.edge1[0] * px + w.edge1[1] * py + w.edge1[2];
  const float s2 = w.edge2[0] * px + w.edge2[1] * py + w.edge2[2];
  float result = 0;
  if (s1 <= 0 || s2 <= 0) {
    result = unity;
  } else {
    const float ph = w.axis_cos * px + w.axis_sin * py;
    const float s3 = ph + w.soft_offset;
    // A normal too short to measure counts as length 0, and `over` then returns distance 0 instead
    // of dividing by zero.
    const auto length = [](float x, float y) {
      const float sq = x * x + y * y;
      return sq <= 1e-7f ? 0.0f : std::sqrt(sq);
    };
    const auto over = [](float value, float norm) { return norm == 0 ? 0.0f : std::abs(value) / norm; };
    const float n1 = length(w.edge1[0], w.edge1[1]), n2 = length(w.edge2[0], w.edge2[1]);
    const float q = w.margin;
    if (s3 <= 0) {
      result = unity;
    } else if (ph + w.outer_offset <= 0) {
      // The soft band across the axis, where distances are measured inwards from the outer lines
      // and the largest alpha wins. With margin 0.1, unity 1 and distances 0.05, 0.2 and 0.075,
      // the three are 0.5, 0 and 0.25, so the result is 0.5.
      const float d1 = over(s1, n1), d2 = over(s2, n2), d3 = over(s3, length(w.axis_cos, w.axis_sin));
      const float a = d1 <= q ? (1 - d1 / q) * unity : 0;
      const float b = d2 <= q ? (1 - d2 / q) * unity : 0;
      // This one needs no test against the margin: beyond it the value turns negative and loses to
      // `a` and `b`, which are at least 0.
      const float c = (1 - d3 / q) * unity;
      result = std::max(c, std::max(a, b));
    } else {
      // Past the soft band only the sides matter, now measured outwards from the inner lines. A
      // point 0.04 beyond one of them with margin 0.1 gets 0.4 of unity, and a point beyond
      // neither keeps the initial 0.
      const float e1 = w.edge1[0] * px + w.edge1[1] * py + w.edge1[3];
      const float e2 = w.edge2[0] * px + w.edge2[1] * py + w.edge2[3];
      if (e1 < 0 && e2 < 0) {
        // Near a corner both ramps apply, and the larger distance decides, so alpha does not jump
        // where one ramp takes over from the other.
        result = std::max(over(e1, n1), over(e2, n2)) * unity / q;
      } else if (e1 < 0) {
        result = over(e1, n1) * unity / q;
      } else if (e2 < 0) {
        result = over(e2, n2) * unity / q;
      }
    }
  }
  if constexpr (std::is_same_v<T, uint8_t>) {
    return S::RoundWrap(double{result});
  } else if constexpr (std::is_same_v<T, int16_t>) {
    // Rounding comes first and the limit second, so a ramp that overshoots to 16390 is stored as
    // 16384.
    return int16_t(Clamp<int>(RoundSaturate<int>(double{result}), 0, 16384));
  } else {
    return Clamp(result, 0.0f, 1.0f);
  }
}
