// A dissolve without a mask. RGBA, 4:2:2 and mono rows are all just runs of samples.
#pragma once

#include <cstddef>
#include <cstdint>

#include "blend/blend_constants.h"
#include "blend/mixes.h"
#include "jx/pixel/sample_mix_sse2.h"
#include "jx/processor/row.h"

namespace kojx::blend {

// Each mix has the form for one `Sample` and, where SSE2 helps, that for a `Block` of sixteen bytes.

/// Blocks and samples agree.
struct TableMix {
  using Type = uint8_t;
  static Type Sample(Type a, Type b, Type weight) { return LerpTable(a, b, weight); }
  static __m128i Block(__m128i a, __m128i b, __m128i weight) { return sse2::LerpTableBytes(a, b, weight); }
};

/// Faster blocks, which can differ by a code from the samples after them.
struct MinMaxMix : TableMix {
  static __m128i Block(__m128i a, __m128i b, __m128i weight) { return sse2::LerpMinMax(a, b, weight); }
};

template <class T>
struct NormMix {
  using Type = T;
  static T Sample(T a, T b, T weight) { return LerpNorm(a, b, weight); }
};

struct S2_14Mix : NormMix<int16_t> {
  static __m128i Block(__m128i a, __m128i b, __m128i weight) {
    const __m128i weights = _mm_unpacklo_epi16(_mm_sub_epi16(_mm_set1_epi16(S2_14::kUnity), weight), weight);
    const auto mixed = [&](__m128i a_and_b) { return sse2::ShiftLanesHalfUp(_mm_madd_epi16(a_and_b, weights), 14); };
    return _mm_packs_epi32(mixed(_mm_unpacklo_epi16(a, b)), mixed(_mm_unpackhi_epi16(a, b)));
  }
};

struct FloatMix : NormMix<float> {
  static __m128i Block(__m128i a, __m128i b, __m128i weight) {
    return _mm_castps_si128(sse2::Lerp(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _mm_castsi128_ps(weight)));
  }
};

/// The weight of B for each sample of a pixel. A disabled channel is mixed like the others, with the weight that gives
/// the dominant input.
template <class T>
Lanes<T> SampleWeights(const BlendConstants& constants) {
  return LanesByChannel<T>(constants.channels, FromUnit<T>(constants.alpha),
                           constants.a_is_dominant ? 0 : koJXFormat<T>::kUnity);
}

template <class Mix>
void BlendSamples(const Row& row, const BlendConstants& constants) {
  using T = typename Mix::Type;
  const Lanes<T> weights = SampleWeights<T>(constants);
  const T* a = row.In<T>();
  const T* b = row.InB<T>();
  T* out = row.Out<T>();
  const ptrdiff_t count = ptrdiff_t{row.width} * constants.samples_per_pixel;

  ptrdiff_t i = 0;
  if constexpr (requires { &Mix::Block; }) {
    constexpr int kBlock = 16 / sizeof(T);
    const __m128i weight = sse2::Repeat(weights);
    const ptrdiff_t in_blocks = constants.use_sse2 ? count / kBlock * kBlock : 0;
#pragma GCC unroll 4
    for (; i < in_blocks; i += kBlock) {
      sse2::Store<16>(out + i, Mix::Block(sse2::Load(a + i), sse2::Load(b + i), weight));
    }
  }
  for (; i < count; ++i) out[i] = Mix::Sample(a[i], b[i], weights[i & 3]);
}

}  // namespace kojx::blend
