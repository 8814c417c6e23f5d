// The 32-bit lanes in which the keyers' vector rows of 8-bit RGBA are written once for both widths: each pixel in a
// lane, four to a vector here and eight in the AVX2 twin (key/lanes_avx2.h). A row written over `Lanes` names each
// operation through it, so that its two instantiations run the same instructions lane for lane. Float arithmetic is
// written with + - * /, which GCC applies lane by lane at either width.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "jx/pixel/sse2.h"

namespace kojx::key {

struct Sse2Lanes {
  using Floats = __m128;
  using Ints = __m128i;
  static constexpr int kPixels = 4;

  // ---- Memory: one pixel of four bytes a lane
  static Ints Load(const uint8_t* pixels) { return sse2::Load(pixels); }
  static void Store(uint8_t* pixels, Ints lanes) { sse2::Store(pixels, lanes); }

  // ---- Floats
  static Floats Splat(float value) { return _mm_set1_ps(value); }
  static Floats Zero() { return _mm_setzero_ps(); }
  /// NaN in either gives `b`.
  static Floats Min(Floats a, Floats b) { return _mm_min_ps(a, b); }
  static Floats Max(Floats a, Floats b) { return _mm_max_ps(a, b); }
  static Floats And(Floats a, Floats b) { return _mm_and_ps(a, b); }
  // Ordered compares: NaN gives a clear lane.
  static Floats Less(Floats a, Floats b) { return _mm_cmplt_ps(a, b); }
  static Floats LessOrEqual(Floats a, Floats b) { return _mm_cmple_ps(a, b); }
  static Floats Greater(Floats a, Floats b) { return _mm_cmpgt_ps(a, b); }
  static Floats GreaterOrEqual(Floats a, Floats b) { return _mm_cmpge_ps(a, b); }
  static Floats Select(Floats mask, Floats if_set, Floats if_clear) { return sse2::Select(mask, if_set, if_clear); }
  static Floats ToFloats(Ints values) { return _mm_cvtepi32_ps(values); }
  /// Ties to even; NaN and what does not fit give INT32_MIN.
  static Ints RoundToInts(Floats values) { return _mm_cvtps_epi32(values); }
  /// Towards zero; NaN and what does not fit give INT32_MIN.
  static Ints TruncateToInts(Floats values) { return _mm_cvttps_epi32(values); }
  static Ints BitsOf(Floats mask) { return _mm_castps_si128(mask); }

  // ---- 32-bit integers
  static Ints SplatInts(int32_t value) { return _mm_set1_epi32(value); }
  static Ints ZeroInts() { return _mm_setzero_si128(); }
  static Ints Add(Ints a, Ints b) { return _mm_add_epi32(a, b); }
  static Ints Subtract(Ints a, Ints b) { return _mm_sub_epi32(a, b); }
  static Ints And(Ints a, Ints b) { return _mm_and_si128(a, b); }
  /// ~mask & value.
  static Ints AndNot(Ints mask, Ints value) { return _mm_andnot_si128(mask, value); }
  static Ints Or(Ints a, Ints b) { return _mm_or_si128(a, b); }
  static Ints Greater(Ints a, Ints b) { return _mm_cmpgt_epi32(a, b); }
  static Ints Select(Ints mask, Ints if_set, Ints if_clear) { return sse2::Select(mask, if_set, if_clear); }
  /// SSE2 has no signed 32-bit min or max, so these pick by a compare; the AVX2 lanes have them as instructions.
  static Ints MinInts(Ints a, Ints b) { return sse2::Select(_mm_cmplt_epi32(a, b), a, b); }
  static Ints MaxInts(Ints a, Ints b) { return sse2::Select(_mm_cmpgt_epi32(a, b), a, b); }
  template <int kBits>
  static Ints ShiftLeft(Ints values) {
    return _mm_slli_epi32(values, kBits);
  }
  template <int kBits>
  static Ints ShiftRight(Ints values) {
    return _mm_srli_epi32(values, kBits);
  }
  template <int kBits>
  static Ints ShiftRightSigned(Ints values) {
    return _mm_srai_epi32(values, kBits);
  }

  // ---- Words: 16-bit lanes, which pair within each block of four pixels
  /// The lanes of `a`, then those of `b`, saturated to words.
  static Ints PackWords(Ints a, Ints b) { return _mm_packs_epi32(a, b); }
  static Ints MultiplyWordsLow(Ints a, Ints b) { return _mm_mullo_epi16(a, b); }
  static Ints MultiplyWordsHigh(Ints a, Ints b) { return _mm_mulhi_epi16(a, b); }
  /// The low four words of `a` and of `b`, interleaved.
  static Ints InterleaveLowWords(Ints a, Ints b) { return _mm_unpacklo_epi16(a, b); }
  /// The sums of the products of each pair of words.
  static Ints MultiplyAddWords(Ints a, Ints b) { return _mm_madd_epi16(a, b); }
};

/// TruncSaturate<uint8_t>(value + 0.5) in each lane, the half added in double, within [0, 255]. In single precision the
/// sum is exact from 0.5 up to where the result saturates anyway, and below 0.5 the result is 0 however the sum rounds.
/// NaN gives 0.
template <class L>
inline typename L::Ints ToBytes(typename L::Floats value) {
  const typename L::Floats half = L::Splat(0.5f);
  const typename L::Floats rounded = L::Min(value + half, L::Splat(255));
  return L::And(L::BitsOf(L::GreaterOrEqual(value, half)), L::TruncateToInts(rounded));
}

}  // namespace kojx::key
