// Type 3, the HSL key: hue, saturation and lightness through the host's tables. Two forms: the key functor of the
// rows, and the single-pixel keys that the class offers on their own.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "jx/base/rounding.h"
#include "jx/key/chroma_keyer_base.h"
#include "jx/pixel/hls_bytes.h"
#include "key/chroma/key_rows.h"

namespace kojx::key::chroma {

/// Hue, saturation and lightness in the units of a sample type: 0 to 255, 0 to 16384, or 0 to 1.
template <class V>
struct Hsl {
  V h = 0, s = 0, l = 0;
};

/// The sextant of the largest of three components, as 4:2:2 colours choose it: blue only when it exceeds both, then
/// green when red does not exceed it, else red.
enum class Sextant { kRed, kGreen, kBlue };
inline Sextant YccSextant(float r, float g, float b) {
  if (b > r && b > g) return Sextant::kBlue;
  return r <= g ? Sextant::kGreen : Sextant::kRed;
}

/// S2.14 RGBA, in integers. A saturation beyond the table (only at max + min = 1) is its last entry.
inline Hsl<int> HslOfRgbaS214(int r, int g, int b) {
  r = Clamp(r, 0, 16384), g = Clamp(g, 0, 16384), b = Clamp(b, 0, 16384);
  const int mx = std::max({r, g, b}), mn = std::min({r, g, b});
  const int sum = mx + mn, d = mx - mn;
  Hsl<int> hsl{.l = (sum + 1) >> 1};
  if (hsl.l == 0 || d == 0) return hsl;
  hsl.s = hsl.l <= 8192 ? (d * 16384 + hsl.l) / sum : (d * 16384 + (32768 - sum) / 2) / (32768 - sum);
  hsl.s = std::min(hsl.s, 16384);
  const float f = 16384.0f / float(6 * d);
  int h = 0;
  if (mx == r) {
    h = RoundSaturate<int>(g >= b ? f * float(g - b) : 16384 + f * float(g - b));
  } else if (mx == g) {
    h = RoundSaturate<int>(f * float(b - r) + 5461.33f);
  } else {
    h = TruncSaturate<int>(f * float(r - g) + 10923.2f);
  }
  hsl.h = Clamp(h, 0, 16384);
  return hsl;
}

/// The scales of the HSL of a 4:2:2 colour already in RGB, 0 to unity in single precision, in whole numbers. Where
/// they part: at half lightness S2.14 (8192) takes the lower branch of the saturation, and 8 bits, whose half (127.5)
/// no code holds, the upper from 128 on; S2.14 keeps the saturation as it comes and clamps the hue, 8 bits clamps the
/// saturation and keeps the hue modulo 256.
struct YccHslS214 {
  static constexpr int kUnity = 16384;
  static constexpr int kLowerBranchUpTo = 8192;
  static constexpr float kGreenHue = 5461.3335f, kBlueHue = 10922.667f;
  static int Saturation(int saturation) { return saturation; }
  static int Hue(int hue) { return Clamp(hue, 0, 16384); }
};
struct YccHsl8 {
  static constexpr int kUnity = 255;
  static constexpr int kLowerBranchUpTo = 127;
  static constexpr float kGreenHue = 85, kBlueHue = 170;
  static int Saturation(int saturation) { return Clamp(saturation, 0, 255); }
  static int Hue(int hue) { return Wrap<uint8_t>(hue); }
};

template <class Scale>
Hsl<int> HslOfYccRgb(float r, float g, float b) {
  constexpr int kUnity = Scale::kUnity;
  const float mx = std::max({r, g, b}), mn = std::min({r, g, b});
  const float d = mx - mn;
  Hsl<int> hsl{.l = RoundSaturate<int>(0.5f * (mn + mx))};
  if (hsl.l == 0 || std::abs(d) < 0.0001f) return hsl;
  hsl.s = Scale::Saturation(RoundSaturate<int>(
      hsl.l <= Scale::kLowerBranchUpTo ? d * kUnity / (mn + mx) : d * kUnity / (2 * kUnity - (mn + mx))));
  if (hsl.s == 0) return hsl;
  const float f = kUnity / (6 * d);
  float h = 0;
  switch (YccSextant(r, g, b)) {
    case Sextant::kRed:
      h = g >= b ? f * (g - b) : kUnity + f * (g - b);
      break;
    case Sextant::kGreen:
      h = f * (b - r) + Scale::kGreenHue;
      break;
    case Sextant::kBlue:
      h = f * (r - g) + Scale::kBlueHue;
      break;
  }
  hsl.h = Scale::Hue(RoundSaturate<int>(h));
  return hsl;
}

/// Float RGBA, or (kYcc) a 4:2:2 colour already in RGB; components 0 to 1.
template <bool kYcc>
Hsl<float> HslOfFloat(float r, float g, float b) {
  r = Clamp(r, 0.0f, 1.0f), g = Clamp(g, 0.0f, 1.0f), b = Clamp(b, 0.0f, 1.0f);
  const float mx = std::max({r, g, b}), mn = std::min({r, g, b});
  const float d = mx - mn, sum = mn + mx;
  Hsl<float> hsl{.l = 0.5f * sum};
  if (std::abs(hsl.l) < 1e-4f || std::abs(d) < 1e-4f) return hsl;
  if (hsl.l <= 0.5f) {
    hsl.s = d / sum;
  } else {
    hsl.s = d / (2 - sum);
    if constexpr (!kYcc) hsl.s = Clamp(hsl.s, 0.0f, 1.0f);
  }
  if (std::abs(hsl.s) < 1e-4f) return hsl;
  const float f = 1 / (6 * d);
  const Sextant sextant = kYcc      ? YccSextant(r, g, b)
                          : mx == r ? Sextant::kRed
                          : mx == g ? Sextant::kGreen
                                    : Sextant::kBlue;
  switch (sextant) {
    case Sextant::kRed:
      hsl.h = (g - b) * f + (g < b ? 1.0f : 0.0f);
      break;
    case Sextant::kGreen:
      hsl.h = (b - r) * f + (kYcc ? 0.333333f : 0.33333334f);
      break;
    case Sextant::kBlue:
      hsl.h = (r - g) * f + (kYcc ? 0.666667f : 0.6666667f);
      break;
  }
  hsl.h = Clamp(hsl.h, 0.0f, 1.0f);
  if constexpr (kYcc) hsl.l = Clamp(hsl.l, 0.0f, 1.0f), hsl.s = Clamp(hsl.s, 0.0f, 1.0f);
  return hsl;
}

/// Full-range YCbCr, chroma centred on 0, to RGB in single precision, limited to [0, unity].
inline void FullRangeToRgb(float y, float cb, float cr, bool rec709, float unity, float rgb[3]) {
  if (rec709) {
    rgb[0] = y + 1.5748f * cr;
    rgb[1] = y - 0.18732427f * cb - 0.46812427f * cr;
    rgb[2] = y + 1.8556f * cb;
  } else {
    rgb[0] = y + 1.402f * cr;
    rgb[1] = y - 0.34414f * cb - 0.71414f * cr;
    rgb[2] = y + 1.772f * cb;
  }
  for (int i = 0; i < 3; ++i) rgb[i] = Clamp(rgb[i], 0.0f, unity);
}

/// A table entry of T at a hue, saturation or lightness; floats between the entries at 16384 times the value.
template <class T, class V>
T Entry(const T* table, V at) {
  if constexpr (std::is_same_v<T, float>) {
    return KeySample<float>::Lookup(table, at);
  } else {
    return table[at];
  }
}

/// The HSL record of a run, as the key functor holds it.
struct HslParams {
  bool rec709;
  float saturation_low, saturation_high, lightness_low, lightness_high;
  float clip_low, clip_high;
  const void* hue;
  const void* saturation;  ///< With `lightness`, or both null.
  const void* lightness;
};

/// koJXKeyCast: a key value as a sample, wrapped rather than limited.
template <class T>
T KeyCast(float value) {
  if constexpr (std::is_same_v<T, float>) {
    return value;
  } else if constexpr (std::is_same_v<T, int16_t>) {
    return Wrap<int16_t>(RoundSaturate<int64_t>(double{value * 16384.0f}));
  } else {
    return Wrap<uint8_t>(RoundSaturate<int64_t>(double{value * 255.0f}));
  }
}

/// The HSL key for stored samples T, of 4:2:2 pairs or (kRgb) RGBA pixels: with only the hue table, its entry inside
/// the windows and unity outside; with all three, their union through the clip range, each pixel of a pair its own.
template <class T, bool kRgb>
class HslKey {
  using Bound = std::conditional_t<std::is_same_v<T, float>, float, T>;

 public:
  explicit HslKey(const HslParams& p)
      : rec709_(p.rec709),
        hue_(static_cast<const T*>(p.hue)),
        saturation_(static_cast<const T*>(p.saturation)),
        lightness_(static_cast<const T*>(p.lightness)) {
    bounds_[0] = KeyCast<T>(p.saturation_low);
    bounds_[1] = KeyCast<T>(p.saturation_high);
    bounds_[2] = KeyCast<T>(p.lightness_low);
    bounds_[3] = KeyCast<T>(p.lightness_high);
    clip_active_ = !(p.clip_low == 0 && p.clip_high == 1);
    if constexpr (std::is_same_v<T, uint8_t>) {
      // The clip bounds are bytes: a range beyond [0, 1] keeps its scale but is cut at 0 and 255.
      low8_ = TruncSaturate<uint8_t>(255 * p.clip_low);
      high8_ = TruncSaturate<uint8_t>(255 * p.clip_high);
      // Beyond 2^32 every key in the range comes out at 255 anyway.
      scale8_ = std::min(TruncSaturate<int64_t>(double{255 / (p.clip_high - p.clip_low)} + 0.5), int64_t{1} << 32);
    } else {
      clip_low_ = p.clip_low;
      clip_high_ = p.clip_high;
      clip_scale_ = (std::is_same_v<T, int16_t> ? 16384.0f : 1.0f) / (p.clip_high - p.clip_low);
    }
  }

  void operator()(const T* p, bool with_second, T& alpha0, T& alpha1) const {
    if constexpr (kRgb) {
      alpha0 = Key(HslOfPixel(p[0], p[1], p[2]));
    } else {
      const bool tables = saturation_ || lightness_;
      alpha0 = Key(HslOfYcc(p[1], p[0], p[2]));
      if (!tables) {
        alpha1 = alpha0;
      } else if (with_second) {
        alpha1 = Key(HslOfYcc(p[3], Mean(p[0], p[4]), Mean(p[2], p[6])));
      }
    }
  }

 private:
  using Hue = std::conditional_t<std::is_same_v<T, float>, Hsl<float>, Hsl<int>>;

  static T Mean(T a, T b) {
    if constexpr (std::is_same_v<T, float>) {
      return (a + b) * 0.5f;
    } else {
      return T((int(a) + b + 1) >> 1);
    }
  }

  static Hue HslOfPixel(T r, T g, T b) {
    if constexpr (std::is_same_v<T, uint8_t>) {
      const Hls hls = HlsBytes(r, g, b);
      return {hls.hue, hls.saturation, hls.lightness};
    } else if constexpr (std::is_same_v<T, int16_t>) {
      return HslOfRgbaS214(r, g, b);
    } else {
      return HslOfFloat<false>(r, g, b);
    }
  }

  Hue HslOfYcc(T y, T cb, T cr) const {
    if constexpr (std::is_same_v<T, uint8_t>) {
      const int64_t luma = int64_t{76309} * y;
      int64_t r, g, b;
      if (rec709_) {
        r = luma + 117489 * cr - 16226779, g = luma - 34925 * cr - 13975 * cb + 5071050,
        b = luma + 138438 * cb - 18908287;
      } else {
        r = luma + 104597 * cr - 14576620, g = luma - 53279 * cr - 25675 * cb + 8917902,
        b = luma + 132201 * cb - 18109946;
      }
      return HslOfPixel(Saturate<uint8_t>(r >> 16), Saturate<uint8_t>(g >> 16), Saturate<uint8_t>(b >> 16));
    } else {
      float rgb[3];
      FullRangeToRgb(float(y), float(cb), float(cr), rec709_, std::is_same_v<T, int16_t> ? 16384.0f : 1.0f, rgb);
      if constexpr (std::is_same_v<T, int16_t>) {
        return HslOfYccRgb<YccHslS214>(rgb[0], rgb[1], rgb[2]);
      } else {
        return HslOfFloat<true>(rgb[0], rgb[1], rgb[2]);
      }
    }
  }

  T Key(const Hue& hsl) const {
    using S = KeySample<T>;
    if (!saturation_ && !lightness_) {
      const bool inside = hsl.l >= Bound(bounds_[2]) && hsl.l <= Bound(bounds_[3]) && hsl.s >= Bound(bounds_[0]) &&
                          hsl.s <= Bound(bounds_[1]);
      return inside ? Entry(hue_, hsl.h) : T(S::kUnity);
    }
    const T h = Entry(hue_, hsl.h), s = Entry(saturation_, hsl.s), l = Entry(lightness_, hsl.l);
    if constexpr (std::is_same_v<T, uint8_t>) {
      const int64_t a = 255 - (int64_t{255 - h} * (255 - s) * (255 - l)) / 65025;
      if (!clip_active_) return uint8_t(a);
      if (a <= low8_) return 0;
      if (a >= high8_) return 255;
      return uint8_t(std::min<int64_t>((a - low8_) * scale8_ / 255, 255));
    } else {
      constexpr float kTo = std::is_same_v<T, int16_t> ? 1.0f / 16384 : 1.0f;
      const float a = 1 - (1 - float(h) * kTo) * (1 - float(s) * kTo) * (1 - float(l) * kTo);
      float key = 0;
      if (!clip_active_) {
        key = a * float(S::kUnity);
      } else if (a <= clip_low_) {
        key = 0;
      } else if (a >= clip_high_) {
        key = float(S::kUnity);
      } else {
        key = (a - clip_low_) * clip_scale_;
      }
      if constexpr (std::is_same_v<T, int16_t>) {
        return RoundSaturate<int16_t>(double{key});
      } else {
        return key;
      }
    }
  }

  bool rec709_;
  const T* hue_;
  const T* saturation_;
  const T* lightness_;
  T bounds_[4];  ///< Saturation low and high, lightness low and high.
  bool clip_active_;
  int64_t low8_ = 0, high8_ = 0, scale8_ = 0;
  float clip_low_ = 0, clip_high_ = 1, clip_scale_ = 1;
};

}  // namespace kojx::key::chroma

template <class T>
T koJXChromaKeyerBase::CombineHSLAlphas(T hue, T saturation, T lightness) const {
  using namespace kojx;
  using S = kojx::key::chroma::KeySample<T>;
  double c = 0;
  if constexpr (std::is_same_v<T, uint8_t>) {
    c = 1 - (255 - hue) / 255.0 * ((255 - saturation) / 255.0) * ((255 - lightness) / 255.0);
  } else if constexpr (std::is_same_v<T, int16_t>) {
    const auto less = [](T x) { return double(Wrap<int16_t>(16384 - x)) / 16384; };
    c = 1 - less(hue) * less(saturation) * less(lightness);
  } else {
    c = 1 - double{(1 - hue) * (1 - saturation) * (1 - lightness)};
  }
  if (hsl_.clip_active) {
    if (c <= hsl_.clip_low) {
      c = 0;
    } else if (c >= hsl_.clip_high) {
      c = double{m_AlphaUpperLimit};
    } else {
      c = (c - hsl_.clip_low) * hsl_.clip_scale;
    }
  } else {
    c *= double{S::kUnity};
  }
  return S::RoundWrap(c);
}

template <class T>
void koJXChromaKeyerBase::CalculateHSLAlpha(const T* pixel, const T* hue, const T* saturation, const T* lightness,
                                            int is_rgb, int same_alpha, int chroma_offset, T& alpha0, T& alpha1) const {
  using namespace kojx;
  using namespace kojx::key::chroma;
  using S = KeySample<T>;
  using Hue = std::conditional_t<std::is_same_v<T, float>, Hsl<float>, Hsl<int>>;
  const bool rec709 = m_ColorModel == oxelColorModelYCC709;
  const auto of_rgb = [&](const T* p) -> Hue {
    if constexpr (std::is_same_v<T, uint8_t>) {
      const Hls hls = HlsBytes(p[0], p[1], p[2]);
      return {hls.hue, hls.saturation, hls.lightness};
    } else if constexpr (std::is_same_v<T, int16_t>) {
      return HslOfRgbaS214(p[0], p[1], p[2]);
    } else {
      return HslOfFloat<false>(p[0], p[1], p[2]);
    }
  };
  const auto of_ycc = [&](float y, float cb, float cr) -> Hue {
    float rgb[3];
    if constexpr (std::is_same_v<T, uint8_t>) {
      if (rec709) {
        rgb[0] = 1.16438353f * y - 248.100998f + 1.79274106f * cr;
        rgb[1] = 76.8780823f - 0.21324861f * cb + 1.16438353f * y - 0.532909334f * cr;
        rgb[2] = 1.16438353f * y - 289.017578f + 2.11240172f * cb;
      } else {
        rgb[0] = 1.16438353f * y - 222.921555f + 1.59602678f * cr;
        rgb[1] = 135.57637f - 0.391766518f * cb + 1.16438353f * y - 0.81297189f * cr;
        rgb[2] = 1.16438353f * y - 276.835846f + 2.01723218f * cb;
      }
      for (float& c : rgb) c = Clamp(c, 0.0f, 255.0f);
      return HslOfYccRgb<YccHsl8>(rgb[0], rgb[1], rgb[2]);
    } else if constexpr (std::is_same_v<T, int16_t>) {
      FullRangeToRgb(y, cb, cr, rec709, 16384, rgb);
      return HslOfYccRgb<YccHslS214>(rgb[0], rgb[1], rgb[2]);
    } else {
      FullRangeToRgb(y, cb, cr, rec709, 1, rgb);
      return HslOfFloat<true>(rgb[0], rgb[1], rgb[2]);
    }
  };
  // The second pixel's chroma: the mean of this pair's and the next one's.
  const auto mean = [](T a, T b) -> float {
    if constexpr (std::is_same_v<T, uint8_t>) {
      return float(TruncSaturate<int>((float(a) + float(b)) * 0.5f + 0.5f));
    } else if constexpr (std::is_same_v<T, int16_t>) {
      return float(RoundSaturate<int>((float(a) + float(b)) * 0.5f));
    } else {
      return (a + b) * 0.5f;
    }
  };
  const auto bound = [&](int i) -> float {
    if constexpr (std::is_same_v<T, uint8_t>) return hsl_.bounds8[i];
    if constexpr (std::is_same_v<T, int16_t>) return hsl_.bounds16[i];
    const float bounds[4] = {hsl_.saturation_low, hsl_.saturation_high, hsl_.lightness_low, hsl_.lightness_high};
    return bounds[i];
  };
  const int cb = chroma_offset, y0 = 1 - chroma_offset, cr = chroma_offset + 2, y1 = 3 - chroma_offset;
  const Hue first = is_rgb ? of_rgb(pixel) : of_ycc(float(pixel[y0]), float(pixel[cb]), float(pixel[cr]));
  const auto entry = [](const T* table, auto at) { return table ? Entry(table, at) : T(0); };

  if (!hue) {
    alpha0 = alpha1 = T(S::kUnity);
  } else if (!saturation && !lightness) {
    const bool inside = float(first.l) >= bound(2) && float(first.l) <= bound(3) && float(first.s) >= bound(0) &&
                        float(first.s) <= bound(1);
    alpha0 = alpha1 = inside ? Entry(hue, first.h) : T(S::kUnity);
  } else {
    alpha0 = CombineHSLAlphas<T>(Entry(hue, first.h), entry(saturation, first.s), entry(lightness, first.l));
    if (is_rgb || same_alpha) {
      alpha1 = alpha0;
    } else {
      const Hue second = of_ycc(float(pixel[y1]), mean(pixel[cb], pixel[cb + 4]), mean(pixel[cr], pixel[cr + 4]));
      alpha1 = CombineHSLAlphas<T>(Entry(hue, second.h), entry(saturation, second.s), entry(lightness, second.l));
    }
  }
}
