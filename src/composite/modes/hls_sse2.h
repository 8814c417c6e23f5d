// RGB to hue, lightness and saturation and back, for four pixels at a time. Unlike koJXColor it divides by reciprocal
// estimates, and takes only an exact grey for grey.
#pragma once

#include "jx/pixel/sse2.h"

namespace kojx::composite {

/// Four pixels, with one component of each in a vector: R, G, B or H, L, S, and then alpha.
using Planes = sse2::Floats<16>;

inline Planes RgbToHls(const Planes& rgba) {
  const __m128 zero = _mm_setzero_ps();
  const __m128 red = sse2::ClampUnit(rgba[0]);
  const __m128 green = sse2::ClampUnit(rgba[1]);
  const __m128 blue = sse2::ClampUnit(rgba[2]);
  const __m128 largest = _mm_max_ps(_mm_max_ps(red, green), blue);
  const __m128 smallest = _mm_min_ps(_mm_min_ps(red, green), blue);
  const __m128 spread = largest - smallest;
  const __m128 sum = largest + smallest;

  const __m128 lightness = 0.5f * sum;
  const __m128 widest_spread = sse2::Select(_mm_cmple_ps(lightness, sse2::Splat(0.5f)), sum, 2.0f - sum);
  const __m128 saturation = _mm_and_ps(_mm_cmpneq_ps(spread, zero), _mm_rcp_ps(widest_spread) * spread);

  const __m128 turns = _mm_rcp_ps(spread) * (1.0f / 6);
  const __m128 near_red = (green - blue) * turns;
  const __m128 near_green = (blue - red) * turns + 1.0f / 3;
  const __m128 near_blue = (red - green) * turns + 2.0f / 3;
  __m128 hue = sse2::Select(_mm_cmpeq_ps(green, largest), near_green, near_blue);
  hue = sse2::Select(_mm_cmpeq_ps(red, largest), near_red, hue);
  hue = _mm_and_ps(_mm_cmpneq_ps(saturation, zero), hue);
  hue = hue + _mm_and_ps(_mm_cmplt_ps(hue, zero), sse2::Splat(s_fOne));
  return {hue, lightness, saturation, rgba[3]};
}

inline Planes HlsToRgb(const Planes& hlsa) {
  const __m128 sixths = sse2::ClampUnit(hlsa[0]) * 6.0f;
  const __m128 lightness = sse2::ClampUnit(hlsa[1]);
  const __m128 saturation = sse2::ClampUnit(hlsa[2]);
  const __m128 sector = _mm_cvtepi32_ps(_mm_cvttps_epi32(sixths));

  const __m128 reach = sse2::Select(_mm_cmple_ps(lightness, sse2::Splat(0.5f)), lightness, 1.0f - lightness);
  const __m128 high = reach * saturation + lightness;
  const __m128 low = lightness * 2.0f - high;
  const __m128 ramp = (high - low) * (sixths - sector);

  // Around the circle a component rises for one sector, is high for two, falls for one and is low for two.
  const auto component = [&](float rising_sector) {
    __m128 phase = sector - rising_sector;
    phase = phase + _mm_and_ps(_mm_cmplt_ps(phase, _mm_setzero_ps()), sse2::Splat(6));
    phase = _mm_and_ps(_mm_cmplt_ps(phase, sse2::Splat(6)), phase);
    __m128 value = sse2::Select(_mm_cmplt_ps(phase, sse2::Splat(4)), high - ramp, low);
    value = sse2::Select(_mm_cmplt_ps(phase, sse2::Splat(3)), high, value);
    return sse2::Select(_mm_cmplt_ps(phase, sse2::Splat(1)), ramp + low, value);
  };
  return {component(4), component(0), component(2), hlsa[3]};
}

}  // namespace kojx::composite
