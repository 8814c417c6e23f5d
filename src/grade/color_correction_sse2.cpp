// The vector kernels of the simple colour correction. The 4:2:2 and alpha kernels take eight pixels at a time in
// 16-bit lanes, and agree with the scalar formulas while the multipliers and every intermediate value fit in 16 bits.
// The RGBA kernel takes four pixels at a time in 32-bit sums, and agrees while its multipliers fit in 16 bits and its
// sums in 32.
#include <emmintrin.h>

#include <cstdint>

#include "grade/color_correction_avx2.h"
#include "grade/color_correction_kernels.h"
#include "jx/base/globals.h"
#include "jx/pixel/sse2.h"

namespace kojx::grade {
namespace {

/// (words * multiplier + offset) >> 8 in 32-bit lanes, packed back to 16 bits with saturation. `multipliers` are
/// 16-bit lanes, `offsets` the 32-bit constants of the low and the high four words.
inline __m128i MultiplyAdd8(__m128i words, __m128i multipliers, __m128i offsets) {
  const __m128i low = _mm_mullo_epi16(words, multipliers);
  const __m128i high = _mm_mulhi_epi16(words, multipliers);
  const __m128i first = _mm_srai_epi32(_mm_add_epi32(_mm_unpacklo_epi16(low, high), offsets), 8);
  const __m128i second = _mm_srai_epi32(_mm_add_epi32(_mm_unpackhi_epi16(low, high), offsets), 8);
  return _mm_packs_epi32(first, second);
}

/// The corrected chroma of four pairs given as (Cb, Cr) words: (Cb * m0 + Cr * m1 + o0) >> 8 and
/// (Cb * m2 + Cr * m3 + o1) >> 8, again as (Cb, Cr) words.
inline __m128i ChromaProduct(__m128i chroma, const FixedMatrix& t) {
  const __m128i cb =
      _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(chroma, sse2::AlternateWords(t[5], t[9])), _mm_set1_epi32(t[13])), 8);
  const __m128i cr = _mm_srai_epi32(
      _mm_add_epi32(_mm_madd_epi16(chroma, sse2::AlternateWords(t[6], t[10])), _mm_set1_epi32(t[14])), 8);
  const __m128i packed = _mm_packs_epi32(cb, cr);  // Cb of the four pairs, then their Cr
  return _mm_unpacklo_epi16(packed, _mm_srli_si128(packed, 8));
}

/// The luma words as bytes, which limits them to [0, 255]: the indices of the offset table.
inline void LumaIndices(__m128i luma, uint8_t (&indices)[16]) { sse2::Store(indices, _mm_packus_epi16(luma, luma)); }

using Offsets = int16_t[4];  // Y, Cb, Cr, alpha

/// The multipliers of an RGBA pixel's four results, which multiply-add its (R, G) words and its (B, A) words.
struct RgbaWeights {
  __m128i red_green, blue_alpha, offsets;
};

RgbaWeights RgbaWeightsOf(const FixedMatrix& t) {
  return {.red_green = _mm_set_epi16(0, 0, int16_t(t[6]), int16_t(t[2]), int16_t(t[5]), int16_t(t[1]), int16_t(t[4]),
                                     int16_t(t[0])),
          .blue_alpha = _mm_set_epi16(int16_t(t[3]), 0, 0, int16_t(t[10]), 0, int16_t(t[9]), 0, int16_t(t[8])),
          .offsets = _mm_set_epi32(t[15], t[14], t[13], t[12])};
}

/// The four results of the pixel whose words are lanes 2 * kPixel and 2 * kPixel + 1 of `pixels`, shifted right by 8.
template <int kPixel>
inline __m128i RgbaProduct(__m128i pixels, const RgbaWeights& w) {
  const __m128i red_green = _mm_shuffle_epi32(pixels, _MM_SHUFFLE(2 * kPixel, 2 * kPixel, 2 * kPixel, 2 * kPixel));
  const __m128i blue_alpha =
      _mm_shuffle_epi32(pixels, _MM_SHUFFLE(2 * kPixel + 1, 2 * kPixel + 1, 2 * kPixel + 1, 2 * kPixel + 1));
  const __m128i sum = _mm_add_epi32(_mm_madd_epi16(red_green, w.red_green), _mm_madd_epi16(blue_alpha, w.blue_alpha));
  return _mm_srai_epi32(_mm_add_epi32(sum, w.offsets), 8);
}

}  // namespace

void CorrectRgba32RowSse2(const Row& row, const SimpleCorrection& c) {
  const RgbaWeights weights = RgbaWeightsOf(c.correction);
  const __m128i channels = sse2::ChannelMask<uint8_t>(c.channels);
  int x = 0;
  if (UseAvx2()) {
    x = color_avx2::CorrectRgba32Pixels(row, weights.red_green, weights.blue_alpha, weights.offsets, channels);
  }
  for (; x + 4 <= row.width; x += 4) {
    const __m128i bytes = sse2::Load(row.in + 4 * x);
    const __m128i first = sse2::WidenLow<uint8_t>(bytes), second = sse2::WidenHigh<uint8_t>(bytes);
    const __m128i low = _mm_packs_epi32(RgbaProduct<0>(first, weights), RgbaProduct<1>(first, weights));
    const __m128i high = _mm_packs_epi32(RgbaProduct<0>(second, weights), RgbaProduct<1>(second, weights));
    sse2::Stream(row.out + 4 * x, sse2::Select(channels, _mm_packus_epi16(low, high), bytes));
  }
  if (x < row.width) CorrectRgba32RowNoMask(row.From<uint8_t, 4>(x), c);
}

void CorrectYcc422RowSse2(const Row& row, const SimpleCorrection& c, const PairLayout& layout) {
  const FixedMatrix& t = c.correction;
  const FixedMatrix& u = c.post_offset;
  const auto* table = static_cast<const Offsets*>(c.offsets);
  const bool chroma_first = layout == kChromaFirst;
  const __m128i luma_gain = sse2::SplatWords(t[0]), luma_offset = _mm_set1_epi32(t[12]);
  const __m128i back_luma_gain = sse2::SplatWords(u[0]), back_luma_offset = _mm_set1_epi32(u[12]);
  const __m128i back_chroma_gain = sse2::AlternateWords(u[5], u[10]);
  const __m128i back_chroma_offset = _mm_set_epi32(u[14], u[13], u[14], u[13]);
  const __m128i low = sse2::SplatWords(c.low);
  const __m128i high_luma = sse2::SplatWords(c.high_luma), high_chroma = sse2::SplatWords(c.high_chroma);

  int x = 0;
  for (; x + 8 <= row.width; x += 8) {
    __m128i bytes = sse2::Load(row.in + 2 * x);
    if (chroma_first) bytes = sse2::SwapBytes(bytes);  // now Y0, Cb, Y1, Cr
    __m128i luma = MultiplyAdd8(sse2::EvenBytes(bytes), luma_gain, luma_offset);
    __m128i chroma = ChromaProduct(sse2::OddBytes(bytes), t);
    if (table) {
      uint8_t indices[16];
      LumaIndices(luma, indices);
      alignas(16) int16_t luma_offsets[8], chroma_offsets[8];
      for (int p = 0; p < 8; ++p) luma_offsets[p] = table[indices[p]][0];
      for (int pair = 0; pair < 4; ++pair) {
        chroma_offsets[2 * pair] = table[indices[2 * pair]][1];
        chroma_offsets[2 * pair + 1] = table[indices[2 * pair]][2];
      }
      luma = _mm_adds_epi16(luma, _mm_load_si128(reinterpret_cast<const __m128i*>(luma_offsets)));
      chroma = _mm_adds_epi16(chroma, _mm_load_si128(reinterpret_cast<const __m128i*>(chroma_offsets)));
      luma = MultiplyAdd8(luma, back_luma_gain, back_luma_offset);
      chroma = MultiplyAdd8(chroma, back_chroma_gain, back_chroma_offset);
    }
    luma = _mm_min_epi16(_mm_max_epi16(luma, low), high_luma);
    chroma = _mm_min_epi16(_mm_max_epi16(chroma, low), high_chroma);
    __m128i result = _mm_unpacklo_epi8(_mm_packus_epi16(luma, luma), _mm_packus_epi16(chroma, chroma));
    if (chroma_first) result = sse2::SwapBytes(result);
    sse2::Stream(row.out + 2 * x, result);
  }
  CorrectPairs<PairOffsets::kEvenPixel>(row.in + 2 * x, row.out + 2 * x, (row.width - x) / 2, c, layout);
}

void CorrectAlpha8RowSse2(const Row& row, const SimpleCorrection& c) {
  const FixedMatrix& t = c.correction;
  const auto* table = static_cast<const Offsets*>(c.offsets);
  const __m128i alpha_gain = sse2::SplatWords(t[3]), alpha_offset = _mm_set1_epi32(t[15]);
  const __m128i luma_gain = sse2::SplatWords(t[0]), luma_offset = _mm_set1_epi32(t[12]);
  int x = 0;
  for (; x + 8 <= row.width; x += 8) {
    __m128i alpha = MultiplyAdd8(sse2::LoadBytesAsWords(row.in_alpha + x), alpha_gain, alpha_offset);
    if (table) {
      const __m128i luma = MultiplyAdd8(sse2::OddBytes(sse2::Load(row.in + 2 * x)), luma_gain, luma_offset);
      uint8_t indices[16];
      LumaIndices(luma, indices);
      alignas(16) int16_t offsets[8];
      for (int p = 0; p < 8; ++p) offsets[p] = table[indices[p]][3];
      alpha = _mm_adds_epi16(alpha, _mm_load_si128(reinterpret_cast<const __m128i*>(offsets)));
    }
    sse2::StoreWordsAsBytes(row.out_alpha + x, alpha);
  }
  CorrectAlphaPairs(row.in + 2 * x, row.in_alpha + x, row.out_alpha + x, (row.width - x) / 2, c);
}

}  // namespace kojx::grade
