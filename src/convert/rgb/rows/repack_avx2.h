// The AVX2 twin of the packing of bytes in repack_sse2.h: eight pixels at a time, with the same integer arithmetic.
#pragma once

#include <cstddef>
#include <cstdint>

#include "convert/rgb/rows/repack_sse2.h"
#include "jx/pixel/avx2.h"

namespace kojx::convert {

template <BytesToCodes kCodes>
JX_AVX2 inline __m256i LowBytes(__m256i high) {
  return kCodes.low != 0 ? _mm256_avg_epu8(high, _mm256_set1_epi8(static_cast<char>(kCodes.low)))
                         : _mm256_setzero_si256();
}

template <BytesToCodes kCodes>
JX_AVX2 inline __m256i CodesOf(__m256i x) {
  const __m256i codes =
      _mm256_srli_epi16(_mm256_mulhi_epu16(x, _mm256_set1_epi16(static_cast<int16_t>(kCodes.factor))), kCodes.shift);
  return kCodes.limited ? _mm256_min_epi16(codes, _mm256_set1_epi16(packed10::Word::kMask)) : codes;
}

/// Converts the whole blocks of eight among `count` pixels, and returns the number of pixels done.
template <BytesToCodes kCodes, PackOrder kOrder>
JX_AVX2 int PackEights(const uint8_t* in, uint8_t* out, int count) {
  using Places = PackPlaces<kOrder>;
  const __m256i weights = _mm256_broadcastsi128_si256(Places::Weights());
  // Reverses the bytes of each word.
  const __m256i reverse = _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12, 3, 2, 1, 0, 7, 6, 5, 4,
                                           11, 10, 9, 8, 15, 14, 13, 12);
  const int done = count / 8 * 8;
  for (ptrdiff_t x = 0; x < done; x += 8) {
    __m256i pixels = avx2::Load(in + 4 * x);
    if constexpr (kCodes.floor != 0) {
      pixels = _mm256_subs_epu8(pixels, _mm256_set1_epi8(static_cast<char>(kCodes.floor)));
    }
    const __m256i low = LowBytes<kCodes>(pixels);
    // Within each half: pixels 0 and 1, then 2 and 3.
    const __m256 first =
        _mm256_castsi256_ps(_mm256_madd_epi16(CodesOf<kCodes>(_mm256_unpacklo_epi8(low, pixels)), weights));
    const __m256 second =
        _mm256_castsi256_ps(_mm256_madd_epi16(CodesOf<kCodes>(_mm256_unpackhi_epi8(low, pixels)), weights));
    const __m256i near = _mm256_castps_si256(_mm256_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0)));
    const __m256i far = _mm256_castps_si256(_mm256_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1)));
    __m256i words =
        _mm256_or_si256(_mm256_slli_epi32(near, Places::kFirstShift), _mm256_slli_epi32(far, Places::kSecondShift));
    if constexpr (kCodes.offset != 0) {
      words = _mm256_add_epi32(words, _mm256_set1_epi32(Places::template kOffsets<kCodes>));
    }
    if constexpr (kOrder.big_endian) words = _mm256_shuffle_epi8(words, reverse);
    avx2::Store(out + 4 * x, words);
  }
  return done;
}

}  // namespace kojx::convert
