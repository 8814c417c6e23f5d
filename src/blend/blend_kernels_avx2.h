// The AVX2 twin of the dissolve without a mask on bytes: the same lanes as BlendSamples<MinMaxMix>, 32 bytes at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "blend/blend_kernels.h"
#include "jx/pixel/avx2.h"
#include "jx/pixel/sample_mix_avx2.h"

namespace kojx::blend {

/// BlendSamples<MinMaxMix>, whose 16-byte blocks it takes two at a time. The block and the samples that are left go
/// to the SSE2 code.
JX_AVX2 inline void BlendBytesMinMaxAvx2(const Row& row, const BlendConstants& constants) {
  const Lanes<uint8_t> weights = SampleWeights<uint8_t>(constants);
  const uint8_t* a = row.In<uint8_t>();
  const uint8_t* b = row.InB<uint8_t>();
  uint8_t* out = row.Out<uint8_t>();
  const ptrdiff_t count = ptrdiff_t{row.width} * constants.samples_per_pixel;

  constexpr int kBlock = sizeof(__m128i);
  const __m128i weight = sse2::Repeat(weights);
  const __m256i weight_twice = avx2::Join(weight, weight);
  const ptrdiff_t in_blocks = constants.use_sse2 ? count / kBlock * kBlock : 0;
  ptrdiff_t i = 0;
  for (; i + 2 * kBlock <= in_blocks; i += 2 * kBlock) {
    avx2::Store(out + i, avx2::LerpMinMax(avx2::Load(a + i), avx2::Load(b + i), weight_twice));
  }
  for (; i < in_blocks; i += kBlock) {
    sse2::Store<kBlock>(out + i, MinMaxMix::Block(sse2::Load(a + i), sse2::Load(b + i), weight));
  }
  for (; i < count; ++i) out[i] = MinMaxMix::Sample(a[i], b[i], weights[i & 3]);
}

}  // namespace kojx::blend
