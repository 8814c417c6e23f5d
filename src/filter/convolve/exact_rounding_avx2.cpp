/*
 * Turns sums and centre samples into bytes in blocks of eight: each block is widened to two
 * vectors of four doubles, weighed, raised by a half, truncated and packed.
 */
#include "filter/convolve/exact_rounding_avx2.h"

#include "jx/pixel/sse2.h"

namespace kojx::filter {
namespace {

/// Four unsigned 32-bit lanes as doubles, put under the exponent of 2^52 as the SSE2 form does.
JX_AVX2 __m256d AsDoubles(__m128i lanes) {
  const __m256i wide = _mm256_or_si256(_mm256_cvtepu32_epi64(lanes), _mm256_set1_epi64x(0x4330000000000000));
  // The lane sits in the low mantissa bits, so 5 reads as 2^52 + 5 and the subtraction leaves
  // exactly 5.0.
  return _mm256_sub_pd(_mm256_castsi256_pd(wide), _mm256_set1_pd(0x1p52));
}

}  // namespace

JX_AVX2 ptrdiff_t RoundQuickRowAvx2(double share, double center, const uint32_t* others, const uint8_t* centers,
                                    ptrdiff_t count, uint8_t* out) {
  const __m256d shares = _mm256_set1_pd(share), weights = _mm256_set1_pd(center), half = _mm256_set1_pd(0.5);
  ptrdiff_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i sums = avx2::Load(others + i);
    const __m256i samples = _mm256_cvtepu8_epi32(sse2::Load<8>(centers + i));
    const __m256d low = _mm256_add_pd(_mm256_mul_pd(shares, AsDoubles(avx2::Low(sums))),
                                      _mm256_add_pd(_mm256_mul_pd(weights, AsDoubles(avx2::Low(samples))), half));
    const __m256d high = _mm256_add_pd(_mm256_mul_pd(shares, AsDoubles(avx2::High(sums))),
                                       _mm256_add_pd(_mm256_mul_pd(weights, AsDoubles(avx2::High(samples))), half));
    // Both packs saturate, so 70000 goes to 32767 and then 255, and -3 to 0; a value beyond int32
    // would convert to INT32_MIN and end as 0.
    const __m128i words = _mm_packs_epi32(_mm256_cvttpd_epi32(low), _mm256_cvttpd_epi32(high));
    sse2::Store<8>(out + i, _mm_packus_epi16(words, words));
  }
  avx2::LeaveAvx();
  // A count of 21 gives 16, with the last five bytes unwritten.
  return i;
}

}  // namespace kojx::filter
