#include "toolbox/dyadic_pan_sse2.h"

#include <emmintrin.h>

#include <cstdint>

#include "jx/pixel/sample_traits.h"
#include "jx/pixel/sse2.h"

namespace kojx::toolbox {
namespace {

using namespace sse2;

/// Samples of group g of a run, in the order Cb, Y0, Cr, Y1: the pixel 2g gives its colour, the pixel 2g + 1 its luma.
inline __m128 GroupColors(__m128 first, __m128 second) {
  // first.Cr twice, then second.Y twice.
  const __m128 last_two = _mm_shuffle_ps(first, second, _MM_SHUFFLE(1, 1, 2, 2));
  return _mm_shuffle_ps(first, last_two, _MM_SHUFFLE(2, 0, 1, 0));
}

/// The alpha under each sample of GroupColors.
inline __m128 GroupAlphas(__m128 first, __m128 second) {
  // first.A twice, then second.A twice.
  const __m128 alphas = _mm_shuffle_ps(first, second, _MM_SHUFFLE(3, 3, 3, 3));
  return _mm_shuffle_ps(alphas, alphas, _MM_SHUFFLE(2, 0, 0, 0));
}

template <class T>
inline void StoreGroups(T* output, const Floats<8>& values) {
  if constexpr (std::is_same_v<T, float>) {
    if (reinterpret_cast<uintptr_t>(output) % 16 == 0) {
      Stream(output, values[0]);
      Stream(output + 4, values[1]);
      return;
    }
  }
  StoreRounded(output, values);
}

}  // namespace

template <class T>
void PanFourPixelRuns(const T* pan, const T* neighbour, float fraction, const T* base, T* output, int quads) {
  constexpr float kUnity = float(koJXFormat<T>::kUnity);
  constexpr float kLuma = float(koJXFormat<T>::kLumaBlack);
  constexpr float kChroma = float(koJXFormat<T>::kNeutralChroma);
  const __m128 zero_level = _mm_setr_ps(kChroma, kLuma, kChroma, kLuma);
  const __m128 unity = Splat(kUnity);
  const __m128 weight = Splat(fraction);
  for (int quad = 0; quad < quads; ++quad, pan += 16, base += 8, output += 8) {
    Floats<16> samples = LoadAsFloats<16>(pan);
    if (neighbour) {
      const Floats<16> others = LoadAsFloats<16>(neighbour + 16 * quad);
      for (int i = 0; i < 4; ++i) samples[i] = Lerp(samples[i], others[i], weight);
    }
    const Floats<8> under = LoadAsFloats<8>(base);
    Floats<8> result;
    for (int group = 0; group < 2; ++group) {
      const __m128 colors = GroupColors(samples[2 * group], samples[2 * group + 1]);
      const __m128 alphas = GroupAlphas(samples[2 * group], samples[2 * group + 1]);
      const __m128 behind = Splat(1.0f) - ClampUnit(alphas / unity);
      result[group] = colors + behind * (under[group] - zero_level);
    }
    StoreGroups(output, result);
  }
  StreamFence();
}

template void PanFourPixelRuns(const uint8_t*, const uint8_t*, float, const uint8_t*, uint8_t*, int);
template void PanFourPixelRuns(const int16_t*, const int16_t*, float, const int16_t*, int16_t*, int);
template void PanFourPixelRuns(const float*, const float*, float, const float*, float*, int);

}  // namespace kojx::toolbox
