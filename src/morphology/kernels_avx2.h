// The AVX2 twins of the binary kernels' sweeps along a row: the lane minima and maxima of kernels_sse2.h at twice the
// width, which give the same bytes whatever the blocks, since each lane is taken on its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "jx/pixel/avx2.h"
#include "morphology/kernels_sse2.h"

namespace kojx::morphology {

template <class T>
struct WideVectorOf {
  using Type = __m256i;
};
template <>
struct WideVectorOf<float> {
  using Type = __m256;
};

template <class T>
struct WideLanes {
  static constexpr int kCount = 32 / sizeof(T);
  using Vector = typename WideVectorOf<T>::Type;

  JX_AVX2 static Vector Load(const T* samples) {
    if constexpr (std::is_same_v<T, float>) {
      return _mm256_loadu_ps(samples);
    } else {
      return _mm256_loadu_si256(reinterpret_cast<const __m256i_u*>(samples));
    }
  }
  JX_AVX2 static void Store(T* samples, Vector values) {
    if constexpr (std::is_same_v<T, float>) {
      _mm256_storeu_ps(samples, values);
    } else {
      _mm256_storeu_si256(reinterpret_cast<__m256i_u*>(samples), values);
    }
  }
  JX_AVX2 static Vector Splat(T value) {
    if constexpr (std::is_same_v<T, float>) {
      return _mm256_set1_ps(value);
    } else if constexpr (sizeof(T) == 1) {
      return _mm256_set1_epi8(static_cast<char>(value));
    } else {
      return _mm256_set1_epi16(static_cast<int16_t>(value));
    }
  }
  /// Lanes<T>::Min and Max of both halves.
  JX_AVX2 static Vector Min(Vector current, Vector sample) {
    if constexpr (std::is_same_v<T, float>) {
      return _mm256_min_ps(sample, current);
    } else if constexpr (std::is_same_v<T, uint8_t>) {
      return _mm256_min_epu8(sample, current);
    } else if constexpr (std::is_same_v<T, int16_t>) {
      return _mm256_min_epi16(sample, current);
    } else {
      return _mm256_min_epu16(sample, current);
    }
  }
  JX_AVX2 static Vector Max(Vector current, Vector sample) {
    if constexpr (std::is_same_v<T, float>) {
      return _mm256_max_ps(sample, current);
    } else if constexpr (std::is_same_v<T, uint8_t>) {
      return _mm256_max_epu8(sample, current);
    } else if constexpr (std::is_same_v<T, int16_t>) {
      return _mm256_max_epi16(sample, current);
    } else {
      return _mm256_max_epu16(sample, current);
    }
  }
};

/// The blocks of 32 bytes of RowExtremes with `kTaps` taps, `stride` bytes apart, in the same order of comparisons;
/// gives how many samples it did, and leaves the rest to the SSE2 sweep.
template <class T, bool kErodes, int kTaps, bool kStream>
JX_AVX2 ptrdiff_t WideRowExtremes(const T* first, ptrdiff_t count, ptrdiff_t stride, T start, T* out) {
  using L = WideLanes<T>;
  const auto* bytes = reinterpret_cast<const uint8_t*>(first);
  ptrdiff_t i = 0;
  const typename L::Vector splat = L::Splat(start);
  for (; i + L::kCount <= count; i += L::kCount) {
    typename L::Vector extreme = splat;
    for (int k = 0; k < kTaps; ++k) {
      const typename L::Vector sample = L::Load(reinterpret_cast<const T*>(bytes + k * stride) + i);
      extreme = kErodes ? L::Min(extreme, sample) : L::Max(extreme, sample);
    }
    if constexpr (kStream) {
      avx2::Stream(out + i, extreme);
    } else {
      L::Store(out + i, extreme);
    }
  }
  return i;
}

}  // namespace kojx::morphology
