// Types 2 and 4, which key RGB values: the screen difference and the dominant channel. On 4:2:2 pairs the stored
// samples are first brought to RGB in [0, 1].
#pragma once

#include <algorithm>
#include <cstdint>

#include "jx/key/chroma_keyer_base.h"
#include "key/chroma/key_rows.h"

namespace kojx::key::chroma {

/// RGB of stored Y, Cb and Cr through the prepared normalisation and matrix.
inline void RgbOfStored(const koJXChromaKeyerBase::YccToRgb& c, float y, float cb, float cr, float rgb[3]) {
  const float* n = c.normalize;
  const float* m = c.matrix;
  const float yn = (y - n[1]) * n[2] + n[0];
  const float cbn = (cb - n[4]) * n[5] + n[3];
  const float crn = (cr - n[4]) * n[5] + n[3];
  for (int o = 0; o < 3; ++o) rgb[o] = m[o] * yn + m[4 + o] * cbn + m[8 + o] * crn + m[12 + o];
}

/// The screen difference key.
template <class T, bool kRgb>
class ScreenKey {
  using S = KeySample<T>;

 public:
  ScreenKey(const koJXChromaKeyerBase::ScreenSetUp& setup, float unity) : c_(setup), unity_(unity) {}

  void operator()(const T* p, bool with_second, T& alpha0, T& alpha1) const {
    if constexpr (kRgb) {
      const float r = float(p[0]), g = float(p[1]), b = float(p[2]);
      const float* k = c_.green_screen ? c_.green_coefficients : c_.blue_coefficients;
      const float d = c_.green_screen ? k[0] * r + k[1] * std::min(g, c_.key_level) + k[2] * b + unity_
                                      : k[0] * r + k[1] * g + k[2] * std::min(b, c_.key_level) + unity_;
      alpha0 = Clip(d);
    } else {
      alpha0 = Clip(Difference(float(p[1]), float(p[0]), float(p[2])));
      if (with_second) {
        alpha1 = Clip(Difference(float(p[3]), (float(p[0]) + float(p[4])) * 0.5f, (float(p[2]) + float(p[6])) * 0.5f));
      }
    }
  }

 private:
  float Difference(float y, float cb, float cr) const {
    float rgb[3];
    RgbOfStored(c_.ycc, y, cb, cr, rgb);
    if (c_.green_screen) {
      const float* g = c_.green_coefficients;
      return 1 + g[0] * rgb[0] + g[1] * std::min(rgb[1], g[3]) + g[2] * rgb[2];
    }
    const float* b = c_.blue_coefficients;
    return 1 + b[0] * rgb[0] + b[1] * rgb[1] + b[2] * std::min(rgb[2], b[3]);
  }

  T Clip(float d) const {
    float value = 0;
    if (d <= c_.clip_low) {
      value = 0;
    } else if (d >= c_.clip_high) {
      value = unity_;
    } else {
      value = (d - c_.clip_low) * c_.clip_scale;
    }
    return value > 0 ? S::Round(std::min(unity_, value)) : T(0);
  }

  const koJXChromaKeyerBase::ScreenSetUp& c_;
  float unity_;
};

/// The dominant channel key: opaque where the key channel does not exceed the larger of the others less the offset,
/// keyed from that plus the softness on.
template <class T, bool kRgb>
class DominantKey {
  using S = KeySample<T>;

 public:
  DominantKey(const koJXChromaKeyerBase::DominantSetUp& setup, float unity) : c_(setup), unity_(unity) {}

  void operator()(const T* p, bool, T& alpha0, T& alpha1) const {
    float rgb[3];
    if constexpr (kRgb) {
      for (int i = 0; i < 3; ++i) rgb[i] = float(p[i]) / unity_;
    } else {
      RgbOfStored(c_.ycc, float(p[1]), float(p[0]), float(p[2]), rgb);
    }
    alpha0 = alpha1 = Key(rgb);
  }

 private:
  T Key(const float* c) const {
    const float key = c[c_.channel];
    const float m = std::max(c[c_.other1], c[c_.other2]) - c_.offset;
    if (m >= key) return T(S::kUnity);
    const float e = m + c_.softness;
    if (key >= e) return T(0);
    return S::Round(e - m > 1e-7f ? unity_ * (e - key) / (e - m) : unity_ * 0.5f);
  }

  const koJXChromaKeyerBase::DominantSetUp& c_;
  float unity_;
};

}  // namespace kojx::key::chroma
