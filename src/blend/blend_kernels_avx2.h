// The AVX2 twin of the dissolve without a mask on bytes: the same lanes as BlendSamples<MinMaxMix>, 32 bytes at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "blend/blend_kernels.h"
#include "jx/pixel/avx2.h"

namespace kojx::blend {

/// sse2::Mul8CoarseBytes for 32 bytes. Unpacking and packing stay within each half, so each byte sees the same lanes.
JX_AVX2 inline __m256i Mul8CoarseBytesAvx2(__m256i x, __m256i y) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i half = _mm256_set1_epi16(128);
  const __m256i low = _mm256_mulhi_epu16(_mm256_unpacklo_epi8(x, x), _mm256_unpacklo_epi8(zero, y));
  const __m256i high = _mm256_mulhi_epu16(_mm256_unpackhi_epi8(x, x), _mm256_unpackhi_epi8(zero, y));
  return _mm256_packus_epi16(_mm256_srli_epi16(_mm256_add_epi16(low, half), 8),
                             _mm256_srli_epi16(_mm256_add_epi16(high, half), 8));
}

/// sse2::LerpMinMax for 32 bytes.
JX_AVX2 inline __m256i LerpMinMaxAvx2(__m256i from, __m256i to, __m256i weight) {
  const __m256i low = _mm256_min_epu8(from, to);
  const __m256i distance = _mm256_sub_epi8(_mm256_max_epu8(from, to), low);
  const __m256i weight_of_high = _mm256_xor_si256(weight, _mm256_cmpeq_epi8(low, to));
  return _mm256_add_epi8(low, Mul8CoarseBytesAvx2(distance, weight_of_high));
}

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
    avx2::Store(out + i, LerpMinMaxAvx2(avx2::Load(a + i), avx2::Load(b + i), weight_twice));
  }
  for (; i < in_blocks; i += kBlock) {
    sse2::Store<kBlock>(out + i, MinMaxMix::Block(sse2::Load(a + i), sse2::Load(b + i), weight));
  }
  for (; i < count; ++i) out[i] = MinMaxMix::Sample(a[i], b[i], weights[i & 3]);
}

}  // namespace kojx::blend
