// Mixing two samples by a weight, and what the mask and the channel bits leave of a result. The look-alikes here differ
// by a code on some inputs, and each effect is defined with one of them: never put one in the place of another. Weight
// 0 gives `from`, and unity gives `to`.
#pragma once

#include <array>
#include <cstdint>
#include <type_traits>

#include "jx/pixel/sample_math.h"

namespace kojx {

/// Halfway between two samples. Integer halves are rounded up.
template <class T>
constexpr T AverageOfTwo(T a, T b) {
  if constexpr (std::is_floating_point_v<T>) {
    return (a + b) * T{0.5};
  } else {
    return static_cast<T>((a + b + 1) >> 1);
  }
}

/// The usual mix, for every sample type. Rounds once.
template <class T>
constexpr T LerpNorm(T from, T to, T weight) {
  return MathOf<T>::NormMix(from, to, weight);
}

/// Rounds each of the two terms, as two look-ups in oxelNormMult do.
constexpr uint8_t LerpTable(uint8_t from, uint8_t to, uint8_t weight) {
  return uint8_t(Mul8(to, weight) + Mul8(from, 255 - weight));
}

/// Goes up from the smaller sample, with the coarse product: the mix of the 8-bit vector kernels (sse2::LerpMinMax).
constexpr uint8_t LerpMinMax(uint8_t from, uint8_t to, uint8_t weight) {
  return from < to ? uint8_t(from + Mul8Coarse(uint8_t(to - from), weight))
                   : uint8_t(to + Mul8Coarse(uint8_t(from - to), uint8_t(255 - weight)));
}

/// For a weight in which 65536 is one. Integers take the floor instead of rounding; floats are from + (to - from) * t
/// with t = weight / 65536, exactly.
template <class T>
constexpr T LerpWipe(T from, T to, int32_t weight) {
  if constexpr (std::is_floating_point_v<T>) {
    return from + (to - from) * (static_cast<T>(weight) * T{0x1p-16});
  } else {
    return static_cast<T>(from + (((int64_t{to} - from) * weight) >> 16));
  }
}

/// The same for floats as two terms, to * t + from * (1 - t): it can differ from LerpWipe in the last bit.
constexpr float LerpWipeTwoTerms(float from, float to, int32_t weight) {
  const float t = static_cast<float>(weight) * 0x1p-16f;
  return to * t + from * (1 - t);
}

/// What a mask sample leaves of an effect's result: the source at or below 0, the result at or above unity, and
/// `lerp` between them.
template <class T, class Lerp>
constexpr T ApplyMask(T source, T result, T mask, Lerp lerp) {
  if (mask <= 0) return source;
  if (mask >= koJXFormat<T>::kUnity) return result;
  return lerp(source, result, mask);
}

template <class T>
constexpr T ApplyMask(T source, T result, T mask) {
  return ApplyMask(source, result, mask, LerpNorm<T>);
}

/// Writes a pixel of four samples: from `result` where bit i of `channels` is set, in memory order, and from `source`
/// elsewhere. `output` may be either of them.
template <class T>
constexpr void SelectChannels(unsigned channels, const T* source, const T* result, T* output) {
  for (int i = 0; i < 4; ++i) output[i] = (channels >> i & 1) ? result[i] : source[i];
}

/// Writes a pixel of four samples: `result`, mixed into `source` by `mask` as ApplyMask does it, where bit i of
/// `channels` is set, and `source` elsewhere. `output` may be either of the two.
template <class T, class Lerp>
constexpr void StoreMasked(T* output, const T* source, const T* result, T mask, unsigned channels, Lerp lerp) {
  std::array<T, 4> mixed;
  for (int i = 0; i < 4; ++i) mixed[i] = ApplyMask(source[i], result[i], mask, lerp);
  SelectChannels(channels, source, mixed.data(), output);
}

/// The same with the usual mix, LerpNorm.
template <class T>
constexpr void StoreMasked(T* output, const T* source, const T* result, T mask, unsigned channels) {
  StoreMasked(output, source, result, mask, channels,
              [](T from, T to, T weight) { return LerpNorm(from, to, weight); });
}

}  // namespace kojx
