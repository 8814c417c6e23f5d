// The operators that take some components of a colour model from the front and the others from the back.
#pragma once

#include <array>
#include <cstdint>
#include <type_traits>

#include "composite/modes/blend_operator.h"
#include "composite/modes/hls_sse2.h"
#include "jx/color/color.h"

namespace kojx::composite {

/// The three components of a colour model, in its own order, and alpha.
using ModelColor = std::array<float, 4>;

/// A pixel times one of the matrices of koJXColor. Each lane sums its own component first, then the next, cyclically.
inline __m128 ApplyColorMatrix(__m128 pixel, const double (&matrix)[4][4]) {
  const auto diagonal = [&](int step) {
    return _mm_setr_ps(float(matrix[step][0]), float(matrix[(step + 1) % 3][1]), float(matrix[(step + 2) % 3][2]),
                       step == 0 ? 1.0f : 0.0f);
  };
  return (pixel * diagonal(0) + sse2::Shuffle<1, 2, 0, 3>(pixel) * diagonal(1)) +
         sse2::Shuffle<2, 0, 1, 3>(pixel) * diagonal(2);
}

/// `kComponents` has bit i set if component i of the model, HLS or YCbCr, comes from the front. The alpha always does.
template <oxelColorModel kModel, unsigned kComponents>
class ColorModelOperation {
 public:
  template <class T>
  static ModelColor ToModel(const WidePixel<T>& pixel) {
    const koJXColor color(ToUnit<T>(pixel[0]), ToUnit<T>(pixel[1]), ToUnit<T>(pixel[2]), ToUnit<T>(pixel[kAlpha]));
    ModelColor components;
    color.GetColorAsFloat(components.data(), kModel);
    return components;
  }

  /// DoPixel, for a front that has been through ToModel.
  template <class T>
  static WidePixel<T> Combine(const ModelColor& front, const WidePixel<T>& back) {
    ModelColor components = ToModel<T>(back);
    TakeFromFront(front, components);
    koJXColor color;
    color.SetColorAsFloat(components.data(), kModel);
    return {Quantize<T>(color.m_dfRed), Quantize<T>(color.m_dfGreen), Quantize<T>(color.m_dfBlue),
            Quantize<T>(color.m_dfAlpha)};
  }

  template <class T>
  static WidePixel<T> DoPixel(const WidePixel<T>& front, const WidePixel<T>& back, int /*luma_model*/) {
    return Combine<T>(ToModel<T>(front), back);
  }

  static FourPixels DoOperation_SSE2(const FourPixels& front, const FourPixels& back) {
    if constexpr (kModel == oxelColorModelHLS) {
      Planes planes = RgbToHls(sse2::Transpose(back));
      TakeFromFront(RgbToHls(sse2::Transpose(front)), planes);
      return sse2::Transpose(HlsToRgb(planes));
    } else {
      static_assert(kModel == oxelColorModelYCC);
      FourPixels result;
      for (int i = 0; i < FourPixels::kVectors; ++i) {
        const __m128 ycca =
            sse2::Select(sse2::LaneMask(kFromFront), ApplyColorMatrix(front[i], koJXColor::s_dfArrayRGBAtoYCCA),
                         ApplyColorMatrix(back[i], koJXColor::s_dfArrayRGBAtoYCCA));
        result[i] = ApplyColorMatrix(ycca, koJXColor::s_dfArrayYCCAtoRGBA);
      }
      return result;
    }
  }

 private:
  static constexpr unsigned kFromFront = kComponents | 1u << kAlpha;

  template <class Components>
  static void TakeFromFront(const Components& front, Components& result) {
    for (int i = 0; i < 4; ++i) {
      if (kFromFront >> i & 1) result[i] = front[i];
    }
  }

  /// FromUnit, without its limit to the range of a sample.
  template <class T>
  static Wide<T> Quantize(double value) {
    if constexpr (std::is_floating_point_v<T>) {
      return float(value);
    } else if constexpr (std::is_signed_v<T>) {
      return RoundSaturate<int32_t>(value * kUnity<T>);
    } else {
      return TruncSaturate<int32_t>(value * kUnity<T> + 0.5);
    }
  }
};

inline constexpr unsigned kHue = 0x1;
inline constexpr unsigned kLightness = 0x2;
inline constexpr unsigned kSaturation = 0x4;
inline constexpr unsigned kLuma = 0x1;
inline constexpr unsigned kChroma = 0x6;

using HueOperation = ColorModelOperation<oxelColorModelHLS, kHue>;
using LightnessOperation = ColorModelOperation<oxelColorModelHLS, kLightness>;
using SaturationOperation = ColorModelOperation<oxelColorModelHLS, kSaturation>;
using ColOperation = ColorModelOperation<oxelColorModelHLS, kHue | kSaturation>;
using LumaOperation = ColorModelOperation<oxelColorModelYCC, kLuma>;
using ChromaOperation = ColorModelOperation<oxelColorModelYCC, kChroma>;

}  // namespace kojx::composite
