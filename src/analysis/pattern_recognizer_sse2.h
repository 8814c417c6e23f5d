// The row sums of the pattern recognizer's metrics, on SSE2 and in scalar code. All are sums of integers, so the two
// agree exactly.
#pragma once

#include <emmintrin.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "jx/base/rounding.h"
#include "jx/pixel/sse2.h"

namespace kojx::pattern {

/// The longest row whose 32-bit lanes of squares or products cannot overflow: 255^2 x 66,051 < 2^32.
inline constexpr int kLongest32BitRow = 66051;

inline uint64_t SumAbsoluteDifferences(const uint8_t* model, const uint8_t* search, int width) {
  uint64_t sum = 0;
  for (int i = 0; i < width; ++i) sum += uint64_t(std::abs(int{model[i]} - int{search[i]}));
  return sum;
}

inline uint64_t SumAbsoluteDifferencesSse2(const uint8_t* model, const uint8_t* search, int width) {
  __m128i lanes = _mm_setzero_si128();
  int i = 0;
  for (; i + 16 <= width; i += 16)
    lanes = _mm_add_epi64(lanes, _mm_sad_epu8(sse2::Load(model + i), sse2::Load(search + i)));
  alignas(16) uint64_t parts[2];
  _mm_store_si128(reinterpret_cast<__m128i*>(parts), lanes);
  return parts[0] + parts[1] + SumAbsoluteDifferences(model + i, search + i, width - i);
}

inline uint64_t SumSquaredDifferences(const uint8_t* model, const uint8_t* search, int width) {
  uint64_t sum = 0;
  for (int i = 0; i < width; ++i) {
    const int64_t d = int{model[i]} - int{search[i]};
    sum += uint64_t(d * d);
  }
  return sum;
}

/// Four pixels a step, in 32-bit lanes: for rows up to kLongest32BitRow.
inline uint64_t SumSquaredDifferencesSse2(const uint8_t* model, const uint8_t* search, int width) {
  const __m128i zero = _mm_setzero_si128();
  __m128i lanes = zero;
  int i = 0;
  for (; i + 4 <= width; i += 4) {
    const __m128i m = _mm_unpacklo_epi8(sse2::Load<4>(model + i), zero);
    const __m128i s = _mm_unpacklo_epi8(sse2::Load<4>(search + i), zero);
    // Each lane holds a signed 16-bit difference and a zero, so the multiply-add gives the square.
    const __m128i d = _mm_unpacklo_epi16(_mm_sub_epi16(m, s), zero);
    lanes = _mm_add_epi32(lanes, _mm_madd_epi16(d, d));
  }
  alignas(16) uint32_t parts[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(parts), lanes);
  return uint64_t{parts[0]} + parts[1] + parts[2] + parts[3] + SumSquaredDifferences(model + i, search + i, width - i);
}

inline uint64_t SumPowers(const uint8_t* model, const uint8_t* search, int width, unsigned power) {
  uint64_t sum = 0;
  for (int i = 0; i < width; ++i) {
    const uint64_t term = TruncSaturate<uint64_t>(std::pow(std::abs(double(int{model[i]} - int{search[i]})), power));
    sum = term > UINT64_MAX - sum ? UINT64_MAX : sum + term;
  }
  return sum;
}

inline uint64_t SumProducts(const uint8_t* model, const uint8_t* search, int width) {
  uint64_t sum = 0;
  for (int i = 0; i < width; ++i) sum += uint32_t{model[i]} * search[i];
  return sum;
}

/// Eight pixels a step, multiplied and added into 32-bit lanes: for rows up to kLongest32BitRow.
inline uint64_t SumProductsSse2(const uint8_t* model, const uint8_t* search, int width) {
  const __m128i zero = _mm_setzero_si128();
  __m128i lanes = zero;
  int i = 0;
  for (; i + 8 <= width; i += 8) {
    const __m128i m = _mm_unpacklo_epi8(sse2::Load<8>(model + i), zero);
    const __m128i s = _mm_unpacklo_epi8(sse2::Load<8>(search + i), zero);
    lanes = _mm_add_epi32(lanes, _mm_madd_epi16(m, s));
  }
  alignas(16) uint32_t parts[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(parts), lanes);
  return uint64_t{parts[0]} + parts[1] + parts[2] + parts[3] + SumProducts(model + i, search + i, width - i);
}

}  // namespace kojx::pattern
