// The vocabulary of AVX2 twins: kernels of twice the SSE2 width, which give the SSE2 kernels' bytes exactly. Each
// function that uses AVX2 is marked JX_AVX2, so that the rest of the library still runs on a processor without it; a
// twin is only called where UseAvx2() holds, which SelectKernel sees to. Nothing here fuses a multiply and an add.
//
// A twin lies in `name_avx2.h` beside the SSE2 kernel `name_sse2.h`, handles its lanes as two SSE2 blocks side by
// side, and hands what is left of a row to the SSE2 kernel, so that the blocks and tails that the pixels see are the
// same.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "jx/base/memory.h"
#include "jx/pixel/constants.h"

/// Compiles a function for processors with AVX2. Helpers that it calls and wants inlined need the mark too, or must
/// be plain SSE2 code, which inlines into it.
#define JX_AVX2 [[gnu::target("avx2")]]

namespace kojx::avx2 {

// ---- Memory

JX_AVX2 inline __m256i Load(const void* address) { return _mm256_loadu_si256(static_cast<const __m256i_u*>(address)); }
JX_AVX2 inline void Store(void* address, __m256i bytes) {
  _mm256_storeu_si256(static_cast<__m256i_u*>(address), bytes);
}

JX_AVX2 inline __m256 LoadFloats(const float* address) { return _mm256_loadu_ps(address); }
JX_AVX2 inline void Store(float* address, __m256 values) { _mm256_storeu_ps(address, values); }

/// Stores past the cache wherever sse2::Stream would, that is where the address is aligned to 16 bytes, as one vector
/// or as two halves; the row runner fences after a band.
JX_AVX2 inline void Stream(void* address, __m256i bytes) {
  const auto at = reinterpret_cast<uintptr_t>(address);
  if (at % sizeof bytes == 0) {
    _mm256_stream_si256(static_cast<__m256i*>(address), bytes);
  } else if (at % sizeof(__m128i) == 0) {
    _mm_stream_si128(static_cast<__m128i*>(address), _mm256_castsi256_si128(bytes));
    _mm_stream_si128(static_cast<__m128i*>(address) + 1, _mm256_extracti128_si256(bytes, 1));
  } else {
    Store(address, bytes);
  }
}
JX_AVX2 inline void Stream(float* address, __m256 values) {
  Stream(static_cast<void*>(address), _mm256_castps_si256(values));
}

/// Sixteen bytes, widened to 16-bit lanes with zeros: sse2::LoadBytesAsWords of both halves.
JX_AVX2 inline __m256i LoadBytesAsWords(const uint8_t* bytes) {
  return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i_u*>(bytes)));
}

/// Sixteen signed words, saturated to bytes and stored in order: sse2::StoreWordsAsBytes of both halves.
JX_AVX2 inline void StoreWordsAsBytes(uint8_t* bytes, __m256i words) {
  const __m256i packed = _mm256_packus_epi16(words, words);  // Each half holds its own eight bytes twice.
  _mm_storeu_si128(reinterpret_cast<__m128i_u*>(bytes), _mm256_castsi256_si128(_mm256_permute4x64_epi64(packed, 0x08)));
}

/// Two SSE2 blocks as one vector: `low` in lanes 0 to 3 (the lower 128 bits), `high` above it.
JX_AVX2 inline __m256i Join(__m128i low, __m128i high) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}
JX_AVX2 inline __m256 Join(__m128 low, __m128 high) {
  return _mm256_insertf128_ps(_mm256_castps128_ps256(low), high, 1);
}
/// One SSE2 block in both halves.
JX_AVX2 inline __m256i Twice(__m128i block) { return Join(block, block); }
JX_AVX2 inline __m256 Twice(__m128 block) { return Join(block, block); }
JX_AVX2 inline __m256d Twice(__m128d block) { return _mm256_insertf128_pd(_mm256_castpd128_pd256(block), block, 1); }
JX_AVX2 inline __m128i Low(__m256i bytes) { return _mm256_castsi256_si128(bytes); }
JX_AVX2 inline __m128i High(__m256i bytes) { return _mm256_extracti128_si256(bytes, 1); }
JX_AVX2 inline __m128 Low(__m256 values) { return _mm256_castps256_ps128(values); }
JX_AVX2 inline __m128 High(__m256 values) { return _mm256_extractf128_ps(values, 1); }

// ---- Float lanes. A vector of two RGBA pixels holds one in each half, as two sse2 vectors side by side.

JX_AVX2 inline __m256 Splat(float value) { return _mm256_set1_ps(value); }

/// The alpha of each pixel, in each lane of its half: sse2::SplatAlpha.
JX_AVX2 inline __m256 SplatAlpha(__m256 pixels) { return _mm256_shuffle_ps(pixels, pixels, _MM_SHUFFLE(3, 3, 3, 3)); }

/// The colour of `color` and the alpha of `alpha`, pixel by pixel: sse2::WithAlpha.
JX_AVX2 inline __m256 WithAlpha(__m256 color, __m256 alpha) { return _mm256_blend_ps(color, alpha, 0x88); }

/// sse2::LaneMask in both halves: all ones in lane i of each pixel where bit i of `bits` is set.
JX_AVX2 inline __m256 LaneMask(unsigned bits) {
  const __m256i lane_bits = _mm256_setr_epi32(1, 2, 4, 8, 1, 2, 4, 8);
  return _mm256_castsi256_ps(
      _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(int(bits & 0xF)), lane_bits), lane_bits));
}

/// mask ? if_set : if_clear, bit by bit.
JX_AVX2 inline __m256 Select(__m256 mask, __m256 if_set, __m256 if_clear) {
  return _mm256_or_ps(_mm256_and_ps(mask, if_set), _mm256_andnot_ps(mask, if_clear));
}
JX_AVX2 inline __m256i Select(__m256i mask, __m256i if_set, __m256i if_clear) {
  return _mm256_or_si256(_mm256_and_si256(mask, if_set), _mm256_andnot_si256(mask, if_clear));
}

/// NaN gives `low`, as in sse2::Clamp.
JX_AVX2 inline __m256 Clamp(__m256 values, __m256 low, __m256 high) {
  return _mm256_min_ps(_mm256_max_ps(values, low), high);
}
JX_AVX2 inline __m256 ClampUnit(__m256 values) { return Clamp(values, _mm256_setzero_ps(), Splat(s_fOne)); }

JX_AVX2 inline __m256 Lerp(__m256 from, __m256 to, __m256 weight) { return from + (to - from) * weight; }

/// sse2::FirstPlus and sse2::FirstTimes: where both operands are NaN, the result is the first one's.
JX_AVX2 inline __m256 FirstPlus(__m256 first, __m256 second) {
  __m256 sum;
  asm("vaddps %2, %1, %0" : "=x"(sum) : "x"(first), "x"(second));
  return sum;
}
JX_AVX2 inline __m256 FirstTimes(__m256 first, __m256 second) {
  __m256 product;
  asm("vmulps %2, %1, %0" : "=x"(product) : "x"(first), "x"(second));
  return product;
}

/// Multiplies the colour of each pixel by its alpha: sse2::Premultiply.
JX_AVX2 inline __m256 Premultiply(__m256 pixels) { return WithAlpha(pixels * SplatAlpha(pixels), pixels); }

/// sse2::ReciprocalCapped. The estimate is taken 128 bits at a time, by the very instruction that the SSE2 code uses.
JX_AVX2 inline __m256 ReciprocalCapped(__m256 values) {
  const __m256 estimate = Join(_mm_rcp_ps(Low(values)), _mm_rcp_ps(High(values)));
  return Clamp(estimate, Splat(s_fNegOneOverEpsilon), Splat(s_fOneOverEpsilon));
}

// ---- Lanes

JX_AVX2 inline __m256i SplatWords(int value) { return _mm256_set1_epi16(static_cast<int16_t>(value)); }

/// sse2::OddLanes in each half: 32-bit lanes 1 and 3 of `first`, then those of `second`.
JX_AVX2 inline __m256i OddLanes(__m256i first, __m256i second) {
  return _mm256_castps_si256(
      _mm256_shuffle_ps(_mm256_castsi256_ps(first), _mm256_castsi256_ps(second), _MM_SHUFFLE(3, 1, 3, 1)));
}

/// Reverses the four bytes of each 32-bit lane, as sse2::SwapLaneBytes does.
JX_AVX2 inline __m256i SwapLaneBytes(__m256i lanes) {
  const __m256i reversed = _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12, 3, 2, 1, 0, 7, 6, 5,
                                            4, 11, 10, 9, 8, 15, 14, 13, 12);
  return _mm256_shuffle_epi8(lanes, reversed);
}

/// sse2::EvenBytes and sse2::OddBytes: the low or the high byte of each 16-bit lane, widened with zeros.
JX_AVX2 inline __m256i EvenBytes(__m256i bytes) { return _mm256_and_si256(bytes, _mm256_set1_epi16(0xFF)); }
JX_AVX2 inline __m256i OddBytes(__m256i bytes) { return _mm256_srli_epi16(bytes, 8); }

// ---- Bytes

/// sse2::Mul8CoarseBytes for 32 bytes. Unpacking and packing stay within each half, so each byte sees the same lanes.
JX_AVX2 inline __m256i Mul8CoarseBytes(__m256i x, __m256i y) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i half = _mm256_set1_epi16(128);
  const __m256i low = _mm256_mulhi_epu16(_mm256_unpacklo_epi8(x, x), _mm256_unpacklo_epi8(zero, y));
  const __m256i high = _mm256_mulhi_epu16(_mm256_unpackhi_epi8(x, x), _mm256_unpackhi_epi8(zero, y));
  return _mm256_packus_epi16(_mm256_srli_epi16(_mm256_add_epi16(low, half), 8),
                             _mm256_srli_epi16(_mm256_add_epi16(high, half), 8));
}

/// Clears the upper halves of the vector registers, which a twin does before it returns to SSE2 code, so that the SSE2
/// instructions after it pay no penalty. The compiler adds it at a function's end; call it before an SSE2 tail.
JX_AVX2 inline void LeaveAvx() { _mm256_zeroupper(); }

}  // namespace kojx::avx2
