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

// ---- The exact 8-bit arithmetic, in 16-bit lanes

/// floor((d * m * 257 + 32896) / 65536) for |d| <= 255 and 0 <= m <= 255, exactly as the scalar rows: the magnitude's
/// product, with the rounding that each sign needs, is divided by 255 in unsigned words as (u + (u >> 8)) >> 8.
inline __m128i TimesByteWeight(__m128i d, __m128i m) {
  const __m128i negative = _mm_cmpgt_epi16(_mm_setzero_si128(), d);
  const __m128i magnitude = _mm_sub_epi16(_mm_xor_si128(d, negative), negative);
  // 128 for a product of either sign that rounds as floor, 127 where the sign is turned back afterwards.
  __m128i u = _mm_add_epi16(_mm_mullo_epi16(magnitude, m), _mm_add_epi16(SplatWords(128), negative));
  u = _mm_srli_epi16(_mm_add_epi16(u, _mm_srli_epi16(u, 8)), 8);
  return _mm_sub_epi16(_mm_xor_si128(u, negative), negative);
}

inline __m128i TowardsBytes(__m128i from, __m128i to, __m128i weight) {
  return _mm_add_epi16(from, TimesByteWeight(_mm_sub_epi16(to, from), weight));
}

/// Two pixels of a sample over one group of the base: lanes 0, 1, 2 and 5 of the result are Cb, Y0, Cr and Y1.
inline __m128i OverGroup(__m128i samples, __m128i group) {
  const __m128i zero_levels = _mm_setr_epi16(128, 16, 128, 0, 0, 16, 0, 0);
  const __m128i alphas =
      _mm_shufflelo_epi16(_mm_shufflehi_epi16(samples, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
  // The group's Cb, Y0 and Cr under the first pixel, its Y1 under the second.
  const __m128i under = _mm_shufflehi_epi16(_mm_unpacklo_epi64(group, group), _MM_SHUFFLE(3, 3, 3, 3));
  const __m128i result = _mm_add_epi16(
      samples, TimesByteWeight(_mm_sub_epi16(under, zero_levels), _mm_sub_epi16(SplatWords(255), alphas)));
  const __m128i first_three = _mm_setr_epi16(-1, -1, -1, 0, 0, 0, 0, 0);
  return Select(first_three, result, _mm_srli_si128(result, 4));
}

}  // namespace

void PanBilinearByteRuns(const uint8_t* pan, const uint8_t* above, int weight_x, int weight_y, const uint8_t* base,
                         uint8_t* output, int quads) {
  const __m128i across = SplatWords(weight_x);
  const __m128i down = SplatWords(weight_y);
  for (int quad = 0; quad < quads; ++quad, pan += 16, above += 16, base += 8, output += 8) {
    const __m128i here = Load(pan), left = Load(pan - 4), up = Load(above), up_left = Load(above - 4);
    __m128i samples[2];
    for (int half = 0; half < 2; ++half) {
      const auto widened = [half](__m128i bytes) {
        return half == 0 ? WidenLow<uint8_t>(bytes) : WidenHigh<uint8_t>(bytes);
      };
      const __m128i this_line = TowardsBytes(widened(here), widened(left), across);
      const __m128i line_above = TowardsBytes(widened(up), widened(up_left), across);
      samples[half] = TowardsBytes(this_line, line_above, down);
    }
    const __m128i groups = LoadBytesAsWords(base);
    const __m128i first = OverGroup(samples[0], groups);
    const __m128i second = OverGroup(samples[1], _mm_unpackhi_epi64(groups, groups));
    StoreWordsAsBytes(output, _mm_unpacklo_epi64(first, second));
  }
}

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
