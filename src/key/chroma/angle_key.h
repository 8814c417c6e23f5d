// Type 1, the chroma angle key: the depth of a pixel's chroma inside a wedge about the key colour's hue.
#pragma once

#include <cmath>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "jx/base/rounding.h"
#include "jx/color/color.h"
#include "key/chroma/key_rows.h"

namespace kojx::key::chroma {

/// The wedge of one run, in single precision.
struct AngleCore {
  float cosine = 1, sine = 0;  ///< Of the rotation that brings the key's hue onto the Cb axis.
  float cotangent = 0;         ///< Of the wedge's half-angle.
  float lift = 0, gain = 0, clip_low = 0, clip_scale = 1;

  AngleCore(const koJXColor& key, bool rec709, float key_angle, float gain_, float lift_, float low, float high) {
    double y = 0, cb = 0, cr = 0, a = 0;
    if (rec709) {
      key.GetColorAsYCCA709(&y, &cb, &cr, &a);
    } else {
      key.GetColorAsYCCA(&y, &cb, &cr, &a);
    }
    const double kb = cb - 0.5, kr = cr - 0.5;
    const double radius = std::sqrt(kb * kb + kr * kr);
    if (radius > 0.01) {
      const double hue = std::atan2(kr, kb);
      cosine = float(std::cos(-hue));
      sine = float(std::sin(-hue));
    }
    const float t = float(std::tan((1 + double{key_angle}) * 3.141592653589793 / 360));
    cotangent = t > -1e-7f && t < 1e-7f ? 10000000.0f : 1 / t;
    gain = radius < 0.01 ? 0 : gain_;
    lift = lift_;
    clip_low = low;
    const float span = low - high;
    if (span > -1e-7f && span < 1e-7f) {
      clip_low = 0;
      clip_scale = 1;
    } else {
      clip_scale = 1 / (high - low);
    }
  }

  /// The alpha of the chroma point (u, v): 1 is not keyed.
  float Alpha(float u, float v) const {
    float depth = ((u * cosine - v * sine) - lift - std::abs(u * sine + v * cosine) * cotangent) * gain;
    depth = depth > 0 ? std::min(depth, 1.0f) : 0.0f;
    const float alpha = (1 - depth - clip_low) * clip_scale;
    return alpha > 0 ? std::min(alpha, 1.0f) : 0.0f;
  }
};

/// The chroma point of a centred chroma c, where the full swing is [-0.5, 0.5].
inline float AnglePoint(float c) { return (448 * c + 1) / 255; }

/// The angle key for stored samples T, of 4:2:2 pairs or (kRgb) RGBA pixels. The 8-bit forms look each (Cb, Cr) up in
/// a table of all 65536.
template <class T, bool kRgb>
class AngleKey {
 public:
  AngleKey(const AngleCore& core, bool rec709) : core_(core), rec709_(rec709) {
    if constexpr (std::is_same_v<T, uint8_t>) {
      table_.resize(65536);
      for (int i = 0; i < 256; ++i) {
        for (int j = 0; j < 256; ++j) {
          const float u = float(i - 255 + i) * 0.003921569f;
          const float v = float(j - 255 + j) * 0.003921569f;
          table_[size_t(i) * 256 + size_t(j)] = FromUnit<uint8_t>(double{core_.Alpha(u, v)});
        }
      }
    }
  }

  void operator()(const T* p, bool with_second, T& alpha0, T& alpha1) const {
    if constexpr (std::is_same_v<T, uint8_t>) {
      if constexpr (kRgb) {
        const double r = p[0], g = p[1], b = p[2];
        const double cb = rec709_ ? 255 * 0.50196078 - 0.10064373 * r - 0.33857196 * g + 0.43921569 * b
                                  : 255 * 0.50196078 - 0.14822651 * r - 0.29098918 * g + 0.43921569 * b;
        const double cr = rec709_ ? 255 * 0.50196078 + 0.43921569 * r - 0.39894216 * g - 0.04027352 * b
                                  : 255 * 0.50196078 + 0.43921569 * r - 0.36779043 * g - 0.07142525 * b;
        alpha0 = table_[size_t(RoundSaturate<uint8_t>(cb)) * 256 + RoundSaturate<uint8_t>(cr)];
      } else {
        alpha0 = table_[size_t(p[0]) * 256 + p[2]];
        if (with_second) {
          alpha1 = table_[size_t((p[0] + p[4] + 1) / 2) * 256 + size_t((p[2] + p[6] + 1) / 2)];
        }
      }
    } else {
      constexpr float kScale = std::is_same_v<T, int16_t> ? 1.0f / 16384 : 1.0f;
      if constexpr (kRgb) {
        const float r = float(p[0]), g = float(p[1]), b = float(p[2]);
        const float cb =
            rec709_ ? -0.1145721f * r - 0.3854279f * g + 0.5f * b : -0.16874f * r - 0.33126f * g + 0.5f * b;
        const float cr = rec709_ ? 0.5f * r - 0.4541529f * g - 0.04584709f * b : 0.5f * r - 0.41869f * g - 0.08131f * b;
        alpha0 = Store(core_.Alpha(AnglePoint(cb * kScale), AnglePoint(cr * kScale)));
      } else {
        const float u = AnglePoint(float(p[0]) * kScale), v = AnglePoint(float(p[2]) * kScale);
        alpha0 = Store(core_.Alpha(u, v));
        if (with_second) {
          const float u2 = AnglePoint(float(p[4]) * kScale), v2 = AnglePoint(float(p[6]) * kScale);
          alpha1 = Store(core_.Alpha((u + u2) * 0.5f, (v + v2) * 0.5f));
        }
      }
    }
  }

 private:
  static T Store(float alpha) {
    if constexpr (std::is_same_v<T, int16_t>) {
      return RoundSaturate<int16_t>(double{alpha} * 16384);
    } else {
      return alpha;
    }
  }

  AngleCore core_;
  bool rec709_;
  std::vector<uint8_t> table_;
};

}  // namespace kojx::key::chroma
