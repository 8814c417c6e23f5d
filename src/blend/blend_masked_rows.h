// A dissolve under a mask: the dominant input, moved towards the blend of A and B by the mask. There are two ways to
// compute that, which round differently. Each is a `mix` as masked_rows.h describes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "blend/blend_constants.h"
#include "blend/blend_kernels.h"
#include "blend/mixes.h"
#include "jx/pixel/sample_mix.h"
#include "jx/pixel/sample_mix_sse2.h"
#include "jx/processor/luma_mask.h"
#include "jx/processor/masked_rows.h"

namespace kojx::blend {

/// Blends A and B, and then mixes the dominant input with that. `Mix` is one of blend_kernels.h.
template <class Mix>
class TwoMixes {
 public:
  using Type = typename Mix::Type;

  explicit TwoMixes(const BlendConstants& constants)
      : alpha_(FromUnit<Type>(constants.alpha)), a_is_dominant_(constants.a_is_dominant) {}

  Type operator()(Type a, Type b, Type mask) const {
    return Mix::Sample(a_is_dominant_ ? a : b, Mix::Sample(a, b, alpha_), mask);
  }

 private:
  Type alpha_;
  bool a_is_dominant_;
};

/// Scales a mask by alpha at the precision of a sample.
template <class T>
class NormMaskGain {
 public:
  explicit NormMaskGain(double alpha) : alpha_(FromUnit<T>(alpha)) {}
  T operator()(T mask) const { return static_cast<T>(MulNorm<T>(alpha_, mask)); }

 private:
  T alpha_;
};

/// Mixes A and B once, by alpha * mask, plus 1 - mask if B is dominant. Blocks of bytes are the exception: they mix
/// twice.
template <class T, class Gain = NormMaskGain<T>>
class CombinedWeight {
 public:
  using Type = T;

  explicit CombinedWeight(const BlendConstants& constants)
      : alpha_(FromUnit<T>(constants.alpha)), gain_(constants.alpha), a_is_dominant_(constants.a_is_dominant) {
    const double slope = a_is_dominant_ ? constants.alpha : constants.alpha - 1;
    slopes_ = _mm_and_ps(sse2::Splat(float(slope / kUnity)), sse2::LaneMask(constants.channels));
    weight_at_zero_ = sse2::Splat(a_is_dominant_ ? 0 : 1);
  }

  T operator()(T a, T b, T mask) const {
    if (mask <= 0) return a_is_dominant_ ? a : b;
    if (mask >= kUnity) return LerpNorm(a, b, alpha_);
    return LerpNorm(a, b, a_is_dominant_ ? gain_(mask) : static_cast<T>((kUnity - mask) + gain_(mask)));
  }

  __m128 operator()(__m128 a, __m128 b, __m128 mask) const {
    return sse2::Lerp(a, b, ClampMask<T>(mask) * slopes_ + weight_at_zero_);
  }

  __m128i operator()(__m128i a, __m128i b, __m128i mask) const {
    return sse2::LerpMinMax(a_is_dominant_ ? a : b, sse2::LerpMinMax(a, b, sse2::Repeat(AllLanes(alpha_))), mask);
  }

 private:
  static constexpr T kUnity = koJXFormat<T>::kUnity;

  T alpha_;
  Gain gain_;
  bool a_is_dominant_;
  __m128 slopes_;  ///< Of the weight against the mask. 0 in disabled channels.
  __m128 weight_at_zero_;
};

// ---- RGBA

template <class Mix>
void BlendMaskedPixels(const Row& row, const BlendConstants& constants) {
  using T = typename Mix::Type;
  const Mix mix(constants);
  const T* a = row.In<T>();
  const T* b = row.InB<T>();
  const T* dominant = constants.a_is_dominant ? a : b;
  for (int x = 0; x < row.width; ++x) {
    const ptrdiff_t index = ptrdiff_t{4} * x;
    const T mask = row.mask.AtOr<T>(x, koJXFormat<T>::kUnity);
    Lanes<T> mixed;
    for (int i = 0; i < 4; ++i) mixed[i] = mix(a[index + i], b[index + i], mask);
    SelectChannels(constants.channels, dominant + index, mixed.data(), row.Out<T>() + index);
  }
}

/// Two table mixes. Blocks agree with the rest of the row.
inline void BlendMaskedBytePixels(const Row& given, const BlendConstants& constants) {
  const Row row = given;  // A copy, which the stores cannot alias.
  const uint8_t* dominant = constants.a_is_dominant ? row.in : row.in_b;
  const __m128i alpha = sse2::SplatBytes(FromUnit<uint8_t>(constants.alpha));
  const __m128i enabled = sse2::ChannelMask<uint8_t>(constants.channels);

  const int in_blocks = constants.use_sse2 ? row.width / 4 * 4 : 0;
  for (int x = 0; x < in_blocks; x += 4) {
    const ptrdiff_t index = ptrdiff_t{4} * x;
    const __m128i blended = TableMix::Block(sse2::Load(row.in + index), sse2::Load(row.in_b + index), alpha);
    const __m128i mask = _mm_and_si128(sse2::LoadRgbaMask(row.mask, x), enabled);
    sse2::Store(row.out + index, TableMix::Block(sse2::Load(dominant + index), blended, mask));
  }
  BlendMaskedPixels<TwoMixes<TableMix>>(row.From<uint8_t, 4>(in_blocks), constants);
}

/// S2.14 and float.
template <class T>
void BlendMaskedPixelsSse2(const Row& given, const BlendConstants& constants) {
  const Row row = given;
  const CombinedWeight<T> mix(constants);
  for (int x = 0; x < row.width; ++x) {
    const ptrdiff_t index = ptrdiff_t{4} * x;
    const __m128 a = sse2::LoadAsFloats(row.In<T>() + index);
    const __m128 b = sse2::LoadAsFloats(row.InB<T>() + index);
    sse2::StoreRounded(row.Out<T>() + index, mix(a, b, sse2::Splat(row.mask.At<T>(x))));
  }
}

/// Moves the dominant input towards the other one: blocks of four pixels in one mix, the rest in two. It rounds
/// differently from BlendMaskedBytePixels.
inline void BlendAlphaMaskedBytePixels(const Row& given, const BlendConstants& constants) {
  const Row row = given;
  const uint8_t* dominant = constants.a_is_dominant ? row.in : row.in_b;
  const uint8_t* other = constants.a_is_dominant ? row.in_b : row.in;
  const ByteMaskGain gain(constants.a_is_dominant ? constants.alpha : 1 - constants.alpha, constants.channels);

  int x = 0;
  for (; x <= row.width - 4; x += 4) {
    const ptrdiff_t index = ptrdiff_t{4} * x;
    const __m128i weights = gain.Scale(sse2::LoadRgbaMask(row.mask, x));
    sse2::Store(row.out + index, sse2::LerpMinMax(sse2::Load(dominant + index), sse2::Load(other + index), weights));
  }
  for (; x < row.width; ++x) {
    const uint8_t mask = row.mask.At<uint8_t>(x);
    for (int i = 0; i < 4; ++i) {
      const ptrdiff_t index = ptrdiff_t{4} * x + i;
      const uint8_t from = dominant[index];
      const auto blended = static_cast<uint8_t>(from + ShiftHalfUp((other[index] - from) * gain[i], 8));
      row.out[index] = LerpTable(from, blended, mask);
    }
  }
}

// ---- Mono and 4:2:2

/// Needs a scratch row if the mask is luma.
template <class Mix>
void BlendMaskedMonoOrPairs(const Row& given, const BlendConstants& constants) {
  using T = typename Mix::Type;
  const Row row = constants.mask_is_luma ? WithLumaMask<T>(given, constants.luma) : given;
  if (constants.samples_per_pixel == 1) {
    MixMonoRow<T>(row, Mix(constants), constants.use_sse2);
  } else if constexpr (!std::is_same_v<T, uint16_t>) {
    MixPairRow<T>(row, constants.layout, Mix(constants), constants.use_sse2);
  }
}

}  // namespace kojx::blend
