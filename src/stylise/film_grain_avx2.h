// The grain of four pixels at a time: the two-pixel kernels of film_grain_sse2.h side by side, each lane taking their
// steps in their order.
#pragma once

#include <cstdint>

#include "jx/pixel/avx2.h"
#include "stylise/film_grain_sse2.h"

namespace ZarnVexor::film_grain_avx2 {

/// film_grain_sse2::StoreAcross of a noise row four columns at a time while four are left: column x blends the
/// samples `lefts[x]` and `nexts[x]` of `in`, a row of `width`, by `weights[x]`, which lies in [0, 1]. Gives the first
/// column left.
JX_AVX2 inline int InterpolateAcross(const int32_t* in, const int32_t* lefts, const int32_t* nexts,
                                     const double* weights, int32_t* out, int width) {
  int x = 0;
  for (; x + 4 <= width; x += 4) {
    const __m128i left_at = kojx::sse2::Load(lefts + x);
    const __m128i next_at = kojx::sse2::Load(nexts + x);
    __m128i left_samples, next_samples;
    const int first = lefts[x];
    const __m128i base = _mm_set1_epi32(first);
    const __m128i left_offsets = _mm_sub_epi32(left_at, base), next_offsets = _mm_sub_epi32(next_at, base);
    if (first >= 0 && first <= width - 8 &&
        _mm_testz_si128(_mm_or_si128(left_offsets, next_offsets), _mm_set1_epi32(~7))) {
      // The four columns read within the eight samples from the first one's left: those eight, shuffled into place.
      const __m256i near = kojx::avx2::Load(in + first);
      left_samples = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(near, _mm256_zextsi128_si256(left_offsets)));
      next_samples = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(near, _mm256_zextsi128_si256(next_offsets)));
    } else {
      left_samples = _mm_i32gather_epi32(in, left_at, sizeof(int32_t));
      next_samples = _mm_i32gather_epi32(in, next_at, sizeof(int32_t));
    }
    const __m256d left = _mm256_cvtepi32_pd(left_samples);
    const __m256d next = _mm256_cvtepi32_pd(next_samples);
    const __m256d weight = _mm256_loadu_pd(weights + x);
    const __m256d blend =
        _mm256_add_pd(_mm256_mul_pd(left, _mm256_sub_pd(_mm256_set1_pd(1.0), weight)), _mm256_mul_pd(next, weight));
    const __m256d limited =
        _mm256_max_pd(_mm256_min_pd(blend, _mm256_set1_pd(2147483647.0)), _mm256_set1_pd(-2147483648.0));
    kojx::sse2::Store(out + x, _mm256_cvttpd_epi32(limited));
  }
  return x;
}

/// film_grain_sse2::BlendedNoise of four columns.
JX_AVX2 inline __m256d BlendedNoise(const int32_t* top, int64_t stride, double below) {
  const __m256d upper = _mm256_cvtepi32_pd(kojx::sse2::Load(top));
  const __m256d lower = _mm256_cvtepi32_pd(kojx::sse2::Load(top + stride));
  const __m256d blend =
      _mm256_add_pd(_mm256_mul_pd(upper, _mm256_set1_pd(1 - below)), _mm256_mul_pd(lower, _mm256_set1_pd(below)));
  const __m256d limited =
      _mm256_max_pd(_mm256_min_pd(blend, _mm256_set1_pd(2147483647.0)), _mm256_set1_pd(-2147483648.0));
  return _mm256_cvtepi32_pd(_mm256_cvttpd_epi32(limited));
}

/// film_grain_sse2::PlainNoise of four columns.
JX_AVX2 inline __m256d PlainNoise(const int32_t* top) { return _mm256_cvtepi32_pd(kojx::sse2::Load(top)); }

/// film_grain_sse2::Grain of four columns, in 32-bit lanes. The weights must be finite.
JX_AVX2 inline __m128i Grain(__m256d noise, __m256d weights) {
  const __m256d limited =
      _mm256_max_pd(_mm256_min_pd(_mm256_mul_pd(noise, weights), _mm256_set1_pd(256.0)), _mm256_set1_pd(-256.0));
  return _mm256_cvttpd_epi32(limited);
}

/// Grains a frame row four pixels at a time while four are left, and gives the first column left. `tops` are the
/// red, green and blue noise of the row's column 0, each blended with the noise `stride` further on by `below` when
/// the grain is stretched; `response` gives the weight of a brightness, the mean of red, green and blue, and must be
/// finite throughout. Every pixel becomes its red, green and blue moved by their grains and limited to 0 to 255, with
/// an alpha of 255. `in` may be `out`.
JX_AVX2 inline int GrainRow(const unsigned char* in, unsigned char* out, const int32_t* const* tops, int64_t stride,
                            bool stretched, double below, const double* response, int width) {
  const __m128i low_byte = _mm_set1_epi32(0xFF), opaque = _mm_set1_epi32(int32_t(0xFF000000u));
  const __m128i zero = _mm_setzero_si128();
  int x = 0;
  for (; x + 4 <= width; x += 4) {
    const __m128i pixels = kojx::sse2::Load(in + 4 * int64_t{x});
    const __m128i levels[3] = {_mm_and_si128(_mm_srli_epi32(pixels, 16), low_byte),
                               _mm_and_si128(_mm_srli_epi32(pixels, 8), low_byte), _mm_and_si128(pixels, low_byte)};
    alignas(16) int32_t sums[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(sums), _mm_add_epi32(_mm_add_epi32(levels[0], levels[1]), levels[2]));
    const __m256d weights =
        _mm256_setr_pd(response[sums[0] / 3], response[sums[1] / 3], response[sums[2] / 3], response[sums[3] / 3]);
    __m128i moved[3];
    for (int plane = 0; plane < 3; ++plane) {
      const int32_t* top = tops[plane] + x;
      const __m128i grain = Grain(stretched ? BlendedNoise(top, stride, below) : PlainNoise(top), weights);
      moved[plane] = _mm_min_epi32(_mm_max_epi32(_mm_add_epi32(levels[plane], grain), zero), low_byte);
    }
    const __m128i pixel = _mm_or_si128(_mm_or_si128(_mm_slli_epi32(moved[0], 16), _mm_slli_epi32(moved[1], 8)),
                                       _mm_or_si128(moved[2], opaque));
    kojx::sse2::Store(out + 4 * int64_t{x}, pixel);
  }
  return x;
}

}  // namespace ZarnVexor::film_grain_avx2
