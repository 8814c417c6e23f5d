// Arithmetic on the four channels of a pixel at once. Each gets exactly what the formulas of its sampling trait give,
// so this serves whether or not the SSE2 switch is on.
#pragma once

#include <bit>

#include "jx/pixel/sse2.h"
#include "transform/two_pass/line/line_layout.h"

namespace kojx::transform::two_pass {

/// Four weighted sums of samples of type T.
template <class T>
struct Sums {
  __m128i lanes;

  static Sums Of(const Pixel<int32_t>& values) { return {std::bit_cast<__m128i>(values)}; }
  Sums operator+(const Sums& other) const { return {_mm_add_epi32(lanes, other.lanes)}; }
  void operator+=(const Sums& other) { *this = *this + other; }

  /// For weights that add up to 2^bits. Rounds halves up, and saturates.
  Pixel<T> Normalized(int bits = Sampling<T>::NumBits()) const {
    const __m128i whole = sse2::ShiftLanesHalfUp(lanes, bits);
    const __m128i words = _mm_packs_epi32(whole, whole);
    if constexpr (sizeof(T) == 1) {
      return std::bit_cast<Pixel<T>>(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
    } else {
      return std::bit_cast<Pixel<T>>(_mm_cvtsi128_si64(words));
    }
  }
};

template <>
struct Sums<float> {
  __m128 lanes;

  static Sums Of(const Pixel<float>& values) { return {std::bit_cast<__m128>(values)}; }
  Sums operator+(const Sums& other) const { return {lanes + other.lanes}; }
  void operator+=(const Sums& other) { lanes += other.lanes; }
  Pixel<float> Normalized() const { return std::bit_cast<Pixel<float>>(lanes); }
};

/// A pixel that is ready to be multiplied by weights from minus one to one.
template <class T>
struct Tap;

template <>
struct Tap<uint8_t> {
  __m128i lanes;  ///< 32 bits each, so that the upper half of a weight meets a zero.

  static Tap Load(const uint8_t* samples) {
    return {sse2::WidenLow<uint16_t>(sse2::WidenLow<uint8_t>(sse2::Load<4>(samples)))};
  }
  Sums<uint8_t> operator*(int weight) const { return {_mm_madd_epi16(lanes, _mm_set1_epi32(weight))}; }
};

template <>
struct Tap<int16_t> {
  __m128i lanes;  ///< Each sample twice: a weight of one does not fit 16 bits, so it is applied in two halves.

  static Tap Load(const int16_t* samples) {
    const __m128i words = sse2::Load<8>(samples);
    return {_mm_unpacklo_epi16(words, words)};
  }
  Sums<int16_t> operator*(int weight) const {
    const int half = weight >> 1;
    return {_mm_madd_epi16(lanes, sse2::AlternateWords(half, weight - half))};
  }
};

template <>
struct Tap<float> {
  __m128 lanes;

  static Tap Load(const float* samples) { return {sse2::LoadFloats(samples)}; }
  Sums<float> operator*(float weight) const { return {lanes * sse2::Splat(weight)}; }
};

/// Two weights of 8-bit pixels, 16 bits each.
using WeightPair = int32_t;
constexpr WeightPair PairOfWeights(int first, int second) { return second << 16 | Wrap<uint16_t>(first); }

inline Sums<uint8_t> WeighTwoPixels(const uint8_t* first, const uint8_t* second, WeightPair weights) {
  const __m128i by_channel = _mm_unpacklo_epi8(sse2::Load<4>(first), sse2::Load<4>(second));
  return {_mm_madd_epi16(sse2::WidenLow<uint8_t>(by_channel), _mm_set1_epi32(weights))};
}

/// Adds the two pixels at `samples` to `sum`, one after the other, each with its weight.
template <class T>
Sums<T> AddTwoPixels(const Sums<T>& sum, const T* samples, Weight<T> first, Weight<T> second) {
  if constexpr (std::is_same_v<T, uint8_t>) {
    return sum + WeighTwoPixels(samples, samples + kChannels, PairOfWeights(first, second));
  } else {
    return sum + Tap<T>::Load(samples) * first + Tap<T>::Load(samples + kChannels) * second;
  }
}

/// LerpFraction on each channel of the two pixels at `samples`.
template <class T>
Pixel<T> LerpPixels(const T* samples, Weight<T> fraction) {
  if constexpr (std::is_floating_point_v<T>) {
    return std::bit_cast<Pixel<T>>(
        sse2::Lerp(sse2::LoadFloats(samples), sse2::LoadFloats(samples + kChannels), sse2::Splat(fraction)));
  } else {
    return AddTwoPixels(Sums<T>{}, samples, Sampling<T>::OneFixedPoint() - fraction, fraction).Normalized();
  }
}

}  // namespace kojx::transform::two_pass
