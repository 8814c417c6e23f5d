// The AVX2 twin of the RGB clip of 8-bit 4:2:2 pairs: eight pairs a step, each 128-bit half doing what one block of
// four pairs does in ClipRowSse2, with the same 32-bit sums; the pairs that are left go to the SSE2 kernel.
#pragma once

#include <array>
#include <cstdint>

#include "grade/legal/band_walk.h"
#include "jx/pixel/avx2.h"

namespace kojx::grade::legal {

namespace clip_avx2 {

/// Multiplier of the SSE2 kernel in every 32-bit lane: the low seven bits of `c` and the rest, as two words.
JX_AVX2 inline __m256i Multiplier(int32_t c) { return _mm256_set1_epi32((c & 127) | (c >> 7) << 16); }

/// The sample v of each 32-bit lane, at most 255, as the words v and 128 v.
JX_AVX2 inline __m256i WordsOf(__m256i v) { return _mm256_or_si256(v, _mm256_slli_epi32(v, 23)); }

/// Each 32-bit lane of `a` and of `b` limited to the words of `low` and `high`, half by half as eight words, a's first.
JX_AVX2 inline __m256i LimitWords(__m256i a, __m256i b, __m256i low, __m256i high) {
  return _mm256_min_epi16(_mm256_max_epi16(_mm256_packs_epi32(a, b), low), high);
}

JX_AVX2 inline __m256i Sample(__m256i pairs, int place) {
  return _mm256_and_si256(_mm256_srli_epi32(pairs, 8 * place), _mm256_set1_epi32(0xFF));
}

/// The weights of a 16.16 table as multipliers, and its constant row.
struct Rows {
  __m256i weight[12];
  __m256i offset[3];
};

template <class Table>
JX_AVX2 inline Rows RowsOf(const Table& table) {
  Rows rows;
  for (int entry = 0; entry < 12; ++entry) rows.weight[entry] = Multiplier(table[entry]);
  for (int j = 0; j < 3; ++j) rows.offset[j] = _mm256_set1_epi32(table[12 + j]);
  return rows;
}

JX_AVX2 inline __m256i Times(__m256i words, __m256i multiplier) { return _mm256_madd_epi16(words, multiplier); }

struct Rgb {
  __m256i red, green, blue;
};

/// Luma and chroma through M, limited to [0, unity], as the words of R, G and B.
template <int kShift>
JX_AVX2 inline Rgb ClipRgb(const Rows& m, __m256i luma, __m256i cb, __m256i cr, __m256i unity) {
  const __m256i y = WordsOf(luma), u = WordsOf(cb), v = WordsOf(cr), zero = _mm256_setzero_si256();
  const __m256i* w = m.weight;
  const __m256i red =
      _mm256_srai_epi32(_mm256_add_epi32(_mm256_add_epi32(Times(y, w[0]), Times(v, w[8])), m.offset[0]), kShift);
  const __m256i green = _mm256_srai_epi32(
      _mm256_add_epi32(_mm256_add_epi32(_mm256_add_epi32(Times(y, w[1]), Times(u, w[5])), Times(v, w[9])), m.offset[1]),
      kShift);
  const __m256i blue =
      _mm256_srai_epi32(_mm256_add_epi32(_mm256_add_epi32(Times(y, w[2]), Times(u, w[6])), m.offset[2]), kShift);
  const __m256i red_green = LimitWords(red, green, zero, unity);
  const __m256i blue_blue = LimitWords(blue, blue, zero, unity);
  return {WordsOf(_mm256_unpacklo_epi16(red_green, zero)), WordsOf(_mm256_unpackhi_epi16(red_green, zero)),
          WordsOf(_mm256_unpacklo_epi16(blue_blue, zero))};
}

/// Row j of N.
template <int kShift>
JX_AVX2 inline __m256i FromRgb(const Rows& n, const Rgb& c, int j) {
  const __m256i* w = n.weight;
  const __m256i sum =
      _mm256_add_epi32(_mm256_add_epi32(Times(c.red, w[j]), Times(c.green, w[4 + j])), Times(c.blue, w[8 + j]));
  return _mm256_srai_epi32(_mm256_add_epi32(sum, n.offset[j]), kShift);
}

/// The words of each 32-bit lane moved to byte `place` of it.
JX_AVX2 inline __m256i Placed(__m256i words, int place) { return _mm256_slli_epi32(words, 8 * place); }

}  // namespace clip_avx2

/// ClipRowSse2 at twice the width, while a pair follows the eight. `P` gives the 8-bit pairs' shift and limits. Gives
/// the first pair that it left.
template <class P, class Table>
JX_AVX2 inline int ClipRowAvx2(const uint8_t* in, uint8_t* out, int pairs, const PairPlaces& at, const Table& m,
                               const Table& n) {
  using namespace clip_avx2;
  const Rows to_rgb = RowsOf(m), to_ycc = RowsOf(n);
  const __m256i zero = _mm256_setzero_si256(), unity = _mm256_set1_epi16(int16_t(P::kUnity));
  const __m256i low = _mm256_set1_epi16(int16_t(P::kLumaLow));  // kChromaLow too
  const __m256i luma_chroma_high =
      _mm256_setr_epi16(P::kLumaHigh, P::kLumaHigh, P::kLumaHigh, P::kLumaHigh, P::kChromaHigh, P::kChromaHigh,
                        P::kChromaHigh, P::kChromaHigh, P::kLumaHigh, P::kLumaHigh, P::kLumaHigh, P::kLumaHigh,
                        P::kChromaHigh, P::kChromaHigh, P::kChromaHigh, P::kChromaHigh);
  const __m256i chroma_luma_high = _mm256_shuffle_epi32(luma_chroma_high, _MM_SHUFFLE(1, 0, 3, 2));
  static_assert(P::kLumaLow == P::kChromaLow);

  int k = 0;
  for (; k + 8 < pairs; k += 8) {
    const __m256i pairs8 = avx2::Load(in + 4 * k), next = avx2::Load(in + 4 * k + 4);
    const __m256i cb = Sample(pairs8, at.cb), cr = Sample(pairs8, at.cr);
    const __m256i cb1 = _mm256_avg_epu16(cb, Sample(next, at.cb)), cr1 = _mm256_avg_epu16(cr, Sample(next, at.cr));
    const Rgb first = ClipRgb<P::kShift>(to_rgb, Sample(pairs8, at.luma0), cb, cr, unity);
    const Rgb second = ClipRgb<P::kShift>(to_rgb, Sample(pairs8, at.luma1), cb1, cr1, unity);
    const __m256i luma0_cb =
        LimitWords(FromRgb<P::kShift>(to_ycc, first, 0), FromRgb<P::kShift>(to_ycc, first, 1), low, luma_chroma_high);
    const __m256i cr_luma1 =
        LimitWords(FromRgb<P::kShift>(to_ycc, first, 2), FromRgb<P::kShift>(to_ycc, second, 0), low, chroma_luma_high);
    const __m256i result = _mm256_or_si256(_mm256_or_si256(Placed(_mm256_unpacklo_epi16(luma0_cb, zero), at.luma0),
                                                           Placed(_mm256_unpackhi_epi16(luma0_cb, zero), at.cb)),
                                           _mm256_or_si256(Placed(_mm256_unpacklo_epi16(cr_luma1, zero), at.cr),
                                                           Placed(_mm256_unpackhi_epi16(cr_luma1, zero), at.luma1)));
    avx2::Store(out + 4 * k, result);
  }
  avx2::LeaveAvx();
  return k;
}

}  // namespace kojx::grade::legal
