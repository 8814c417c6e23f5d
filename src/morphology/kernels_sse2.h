// Exact minima and maxima of whole vectors of samples, for the binary kernels. They give what the scalar Pick gives,
// lane by lane, NaN included: the sample wins only where it compares below (or above) the current value.
#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <type_traits>

#include "jx/pixel/sse2.h"

namespace kojx::morphology {

template <class T>
struct VectorOf {
  using Type = __m128i;
};
template <>
struct VectorOf<float> {
  using Type = __m128;
};

template <class T>
struct Lanes {
  static constexpr int kCount = 16 / sizeof(T);
  using Vector = typename VectorOf<T>::Type;

  static Vector Load(const T* samples) {
    if constexpr (std::is_same_v<T, float>) {
      return sse2::LoadFloats(samples);
    } else {
      return sse2::Load(samples);
    }
  }
  static void Store(T* samples, Vector values) { sse2::Store(samples, values); }
  static Vector Splat(T value) {
    if constexpr (std::is_same_v<T, float>) {
      return sse2::Splat(value);
    } else if constexpr (sizeof(T) == 1) {
      return sse2::SplatBytes(static_cast<uint8_t>(value));
    } else {
      return sse2::SplatWords(value);
    }
  }

  /// sample < current ? sample : current in every lane where kLower, else sample > current ? sample : current.
  template <bool kLower>
  static Vector Pick(Vector current, Vector sample) {
    if constexpr (std::is_same_v<T, float>) {
      return kLower ? _mm_min_ps(sample, current) : _mm_max_ps(sample, current);
    } else if constexpr (std::is_same_v<T, uint8_t>) {
      return kLower ? _mm_min_epu8(sample, current) : _mm_max_epu8(sample, current);
    } else if constexpr (std::is_same_v<T, int16_t>) {
      return kLower ? _mm_min_epi16(sample, current) : _mm_max_epi16(sample, current);
    } else {
      // Moved by 0x8000 the unsigned words order as signed ones.
      const __m128i bias = _mm_set1_epi16(INT16_MIN);
      const __m128i picked = Lanes<int16_t>::Pick<kLower>(_mm_xor_si128(current, bias), _mm_xor_si128(sample, bias));
      return _mm_xor_si128(picked, bias);
    }
  }
};

}  // namespace kojx::morphology
