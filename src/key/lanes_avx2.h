// The AVX2 twin of Sse2Lanes: eight pixels a vector, each half the four lanes of one SSE2 vector with the same
// instruction. A row written over the lanes takes these only inside a function marked JX_AVX2 and [[gnu::flatten]],
// so that the whole row, these operations with it, is compiled for AVX2.
#pragma once

#include <cstdint>

#include "jx/pixel/avx2.h"

namespace kojx::key {

struct Avx2Lanes {
  using Floats = __m256;
  using Ints = __m256i;
  static constexpr int kPixels = 8;

  JX_AVX2 static Ints Load(const uint8_t* pixels) { return avx2::Load(pixels); }
  JX_AVX2 static void Store(uint8_t* pixels, Ints lanes) { avx2::Store(pixels, lanes); }

  JX_AVX2 static Floats Splat(float value) { return _mm256_set1_ps(value); }
  JX_AVX2 static Floats Zero() { return _mm256_setzero_ps(); }
  JX_AVX2 static Floats Min(Floats a, Floats b) { return _mm256_min_ps(a, b); }
  JX_AVX2 static Floats Max(Floats a, Floats b) { return _mm256_max_ps(a, b); }
  JX_AVX2 static Floats And(Floats a, Floats b) { return _mm256_and_ps(a, b); }
  // The quiet forms of the SSE2 compares, which give the same lanes.
  JX_AVX2 static Floats Less(Floats a, Floats b) { return _mm256_cmp_ps(a, b, _CMP_LT_OQ); }
  JX_AVX2 static Floats LessOrEqual(Floats a, Floats b) { return _mm256_cmp_ps(a, b, _CMP_LE_OQ); }
  JX_AVX2 static Floats Greater(Floats a, Floats b) { return _mm256_cmp_ps(a, b, _CMP_GT_OQ); }
  JX_AVX2 static Floats GreaterOrEqual(Floats a, Floats b) { return _mm256_cmp_ps(a, b, _CMP_GE_OQ); }
  JX_AVX2 static Floats Select(Floats mask, Floats if_set, Floats if_clear) {
    return avx2::Select(mask, if_set, if_clear);
  }
  JX_AVX2 static Floats ToFloats(Ints values) { return _mm256_cvtepi32_ps(values); }
  JX_AVX2 static Ints RoundToInts(Floats values) { return _mm256_cvtps_epi32(values); }
  JX_AVX2 static Ints TruncateToInts(Floats values) { return _mm256_cvttps_epi32(values); }
  JX_AVX2 static Ints BitsOf(Floats mask) { return _mm256_castps_si256(mask); }

  JX_AVX2 static Ints SplatInts(int32_t value) { return _mm256_set1_epi32(value); }
  JX_AVX2 static Ints ZeroInts() { return _mm256_setzero_si256(); }
  JX_AVX2 static Ints Add(Ints a, Ints b) { return _mm256_add_epi32(a, b); }
  JX_AVX2 static Ints Subtract(Ints a, Ints b) { return _mm256_sub_epi32(a, b); }
  JX_AVX2 static Ints And(Ints a, Ints b) { return _mm256_and_si256(a, b); }
  JX_AVX2 static Ints AndNot(Ints mask, Ints value) { return _mm256_andnot_si256(mask, value); }
  JX_AVX2 static Ints Or(Ints a, Ints b) { return _mm256_or_si256(a, b); }
  JX_AVX2 static Ints Greater(Ints a, Ints b) { return _mm256_cmpgt_epi32(a, b); }
  JX_AVX2 static Ints Select(Ints mask, Ints if_set, Ints if_clear) { return avx2::Select(mask, if_set, if_clear); }
  JX_AVX2 static Ints MinInts(Ints a, Ints b) { return _mm256_min_epi32(a, b); }
  JX_AVX2 static Ints MaxInts(Ints a, Ints b) { return _mm256_max_epi32(a, b); }
  template <int kBits>
  JX_AVX2 static Ints ShiftLeft(Ints values) {
    return _mm256_slli_epi32(values, kBits);
  }
  template <int kBits>
  JX_AVX2 static Ints ShiftRight(Ints values) {
    return _mm256_srli_epi32(values, kBits);
  }
  template <int kBits>
  JX_AVX2 static Ints ShiftRightSigned(Ints values) {
    return _mm256_srai_epi32(values, kBits);
  }

  // The packs, products and interleaves work within each half, as on the SSE2 vector of its four pixels.
  JX_AVX2 static Ints PackWords(Ints a, Ints b) { return _mm256_packs_epi32(a, b); }
  JX_AVX2 static Ints MultiplyWordsLow(Ints a, Ints b) { return _mm256_mullo_epi16(a, b); }
  JX_AVX2 static Ints MultiplyWordsHigh(Ints a, Ints b) { return _mm256_mulhi_epi16(a, b); }
  JX_AVX2 static Ints InterleaveLowWords(Ints a, Ints b) { return _mm256_unpacklo_epi16(a, b); }
  JX_AVX2 static Ints MultiplyAddWords(Ints a, Ints b) { return _mm256_madd_epi16(a, b); }
};

}  // namespace kojx::key
