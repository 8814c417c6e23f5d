// The AVX2 twin of the 8-bit RGB to 4:2:2 blocks: sixteen pixels at a time, each 128-bit half of a vector as the SSE2
// code does a block, and the rest of a row in SSE2.
#pragma once

#include "convert/ycc/from_rgb/rgb_to_ycc422_8bit_sse2.h"
#include "jx/pixel/avx2.h"

namespace kojx::convert::rgb8_to_ycc422 {

/// The 64-bit lanes 3 of `previous` and 0 to 2 of `current`: in each half, what Straddle gives for its block.
JX_AVX2 inline __m256i StraddleWide(__m256i previous, __m256i current) {
  return _mm256_alignr_epi8(current, _mm256_permute2x128_si256(previous, current, 0x21), 8);
}

/// The 64-bit lanes 1 to 3 of `current` and 0 of `next`.
JX_AVX2 inline __m256i StraddleNext(__m256i current, __m256i next) {
  return _mm256_alignr_epi8(_mm256_permute2x128_si256(current, next, 0x21), current, 8);
}

class WideBlockFilter {
 public:
  JX_AVX2 explicit WideBlockFilter(const BlockFilter& narrow)
      : narrow_(narrow),
        evens_(_mm256_broadcastq_epi64(narrow.InLowHalf(-2))),
        odds_(_mm256_broadcastq_epi64(narrow.InLowHalf(-1))) {}

  /// BlockFilter::Next for the blocks at `x` and `x` + 4, one in each half.
  JX_AVX2 __m256i Next(int x, __m256i evens, __m256i odds) {
    const __m256i beyond = _mm256_castsi128_si256(narrow_.InLowHalf(x + 2 * kBlockWidth));
    const __m256i inner = _mm256_add_epi16(StraddleWide(odds_, odds), odds);
    const __m256i outer = _mm256_add_epi16(StraddleWide(evens_, evens), StraddleNext(evens, beyond));
    evens_ = evens;
    odds_ = odds;
    const __m256i positive =
        _mm256_add_epi16(_mm256_mullo_epi16(evens, avx2::SplatWords(6)), _mm256_add_epi16(inner, inner));
    return _mm256_srai_epi16(_mm256_add_epi16(positive, _mm256_sub_epi16(avx2::SplatWords(4), outer)), 3);
  }

 private:
  const BlockFilter& narrow_;
  __m256i evens_;
  __m256i odds_;
};

class WideBlockMatrix {
 public:
  JX_AVX2 explicit WideBlockMatrix(const BlockMatrix& narrow)
      : luma_02_(_mm256_broadcastsi128_si256(narrow.luma_02())),
        luma_13_(_mm256_broadcastsi128_si256(narrow.luma_13())),
        luma_offset_(_mm256_broadcastsi128_si256(narrow.luma_offset())),
        chroma_01_(_mm256_broadcastsi128_si256(narrow.chroma_01())),
        chroma_23_(_mm256_broadcastsi128_si256(narrow.chroma_23())),
        chroma_offset_(_mm256_broadcastsi128_si256(narrow.chroma_offset())) {}

  JX_AVX2 __m256i Luma(__m256i pixels) const {
    return Total(_mm256_madd_epi16(avx2::EvenBytes(pixels), luma_02_),
                 _mm256_madd_epi16(avx2::OddBytes(pixels), luma_13_), luma_offset_);
  }

  JX_AVX2 __m256i CbCr(__m256i pixels) const {
    const __m256i words_01 = _mm256_shuffle_epi32(pixels, _MM_SHUFFLE(2, 2, 0, 0));
    const __m256i words_23 = _mm256_shuffle_epi32(pixels, _MM_SHUFFLE(3, 3, 1, 1));
    return CbCr(words_01, words_23);
  }

  /// CbCr of the even pixels of four pixels of bytes in each half, as they are.
  JX_AVX2 __m256i CbCrOfEvenPixels(__m256i pixels) const {
    // Byte indices within each half, one to a 16-bit lane; the index -1 clears the high byte.
    const __m256i bytes_01 = _mm256_setr_epi8(0, -1, 1, -1, 0, -1, 1, -1, 8, -1, 9, -1, 8, -1, 9, -1,  //
                                              0, -1, 1, -1, 0, -1, 1, -1, 8, -1, 9, -1, 8, -1, 9, -1);
    const __m256i bytes_23 = _mm256_setr_epi8(2, -1, 3, -1, 2, -1, 3, -1, 10, -1, 11, -1, 10, -1, 11, -1,  //
                                              2, -1, 3, -1, 2, -1, 3, -1, 10, -1, 11, -1, 10, -1, 11, -1);
    return CbCr(_mm256_shuffle_epi8(pixels, bytes_01), _mm256_shuffle_epi8(pixels, bytes_23));
  }

 private:
  /// From the words of places 0 and 1 of the even pixels, and of places 2 and 3, each twice.
  JX_AVX2 __m256i CbCr(__m256i words_01, __m256i words_23) const {
    return Total(_mm256_madd_epi16(words_01, chroma_01_), _mm256_madd_epi16(words_23, chroma_23_), chroma_offset_);
  }

  JX_AVX2 static __m256i Total(__m256i a, __m256i b, __m256i offset) {
    return _mm256_srai_epi32(_mm256_add_epi32(_mm256_add_epi32(a, b), offset), PackedYccWeights::kFractionBits);
  }

  __m256i luma_02_;
  __m256i luma_13_;
  __m256i luma_offset_;
  __m256i chroma_01_;
  __m256i chroma_23_;
  __m256i chroma_offset_;
};

/// The samples of two blocks, one in each half, in 32-bit lanes: the first and the second of each pair.
struct WideSamples {
  __m256i first;
  __m256i second;
};

template <bool kFilter, bool kChromaFirst>
JX_AVX2 inline WideSamples ConvertWide(__m256i pixels, int x, const WideBlockMatrix& matrix, WideBlockFilter& filter) {
  const __m256i luma = matrix.Luma(pixels);
  __m256i chroma;
  if constexpr (kFilter) {
    const __m256i sorted = _mm256_shuffle_epi32(pixels, _MM_SHUFFLE(3, 1, 2, 0));
    const __m256i evens = _mm256_unpacklo_epi8(sorted, _mm256_setzero_si256());
    chroma = matrix.CbCr(filter.Next(x, evens, _mm256_unpackhi_epi8(sorted, _mm256_setzero_si256())));
  } else {
    chroma = matrix.CbCrOfEvenPixels(pixels);
  }
  return kChromaFirst ? WideSamples{chroma, luma} : WideSamples{luma, chroma};
}

/// StoreInterleaved for four blocks: two at `x` and two at `x` + 8. The bytes are saturated as there, then put in
/// order.
JX_AVX2 inline void StoreInterleavedWide(uint8_t* out, const WideSamples& near, const WideSamples& far) {
  const __m256i bytes =
      _mm256_packus_epi16(_mm256_packs_epi32(near.first, near.second), _mm256_packs_epi32(far.first, far.second));
  const __m256i interleave = _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15,  //
                                              0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
  avx2::Store(out, _mm256_permute4x64_epi64(_mm256_shuffle_epi8(bytes, interleave), _MM_SHUFFLE(3, 1, 2, 0)));
}

/// The alpha bytes of sixteen pixels, saturated from 16 bits as the SSE2 code does them.
JX_AVX2 inline void StoreAlphaWide(uint8_t* out, __m256i near, __m256i far) {
  const __m256i words = _mm256_packs_epi32(_mm256_srli_epi32(near, 24), _mm256_srli_epi32(far, 24));
  const __m256i bytes = _mm256_packus_epi16(words, words);
  sse2::Store(out, _mm_unpacklo_epi32(avx2::Low(bytes), avx2::High(bytes)));
}

/// The blocks of a row from column 0 on, as far as groups of four of them go, and the column that they end at.
template <bool kFilter, bool kChromaFirst, bool kAlpha>
JX_AVX2 int ConvertWideBlocks(const Row& row, const WideBlockMatrix& matrix, WideBlockFilter& filter) {
  constexpr int kPixels = 4 * kBlockWidth;
  const uint8_t* const in = row.in;
  uint8_t* const out = row.out;
  uint8_t* const out_alpha = row.out_alpha;
  const int end = row.width - kPixels;
  int x = 0;
  for (; x <= end; x += kPixels) {
    const __m256i near = avx2::Load(in + 4 * ptrdiff_t{x});
    const __m256i far = avx2::Load(in + 4 * ptrdiff_t{x + kPixels / 2});
    const WideSamples near_samples = ConvertWide<kFilter, kChromaFirst>(near, x, matrix, filter);
    const WideSamples far_samples = ConvertWide<kFilter, kChromaFirst>(far, x + kPixels / 2, matrix, filter);
    StoreInterleavedWide(out + 2 * ptrdiff_t{x}, near_samples, far_samples);
    if constexpr (kAlpha) StoreAlphaWide(out_alpha + x, near, far);
  }
  return x;
}

/// ConvertBlocks from column 0, sixteen pixels at a time, and the rest by the SSE2 code.
JX_AVX2 inline int ConvertBlocksAvx2(const Row& row, const BlockSettings& settings, const BlockMatrix& narrow) {
  // The filter takes the neighbours inside the row from the blocks themselves, where the SSE2 code may read them as the
  // nearest columns of the image; the two agree where the image holds the row.
  if (settings.filter && settings.columns.last < row.width - 1) return ConvertBlocks(row, 0, settings, narrow);
  const WideBlockMatrix matrix(narrow);
  const BlockFilter narrow_filter(row.in, settings.filter ? settings.columns : ColumnLimits{0, 0}, 0);
  WideBlockFilter filter(narrow_filter);
  using Blocks = int (*)(const Row&, const WideBlockMatrix&, WideBlockFilter&);
  static constexpr Blocks kBlocks[2][2][2] = {
      {{ConvertWideBlocks<false, false, false>, ConvertWideBlocks<false, false, true>},
       {ConvertWideBlocks<false, true, false>, ConvertWideBlocks<false, true, true>}},
      {{ConvertWideBlocks<true, false, false>, ConvertWideBlocks<true, false, true>},
       {ConvertWideBlocks<true, true, false>, ConvertWideBlocks<true, true, true>}}};
  const int x = kBlocks[settings.filter][settings.chroma_first][row.out_alpha != nullptr](row, matrix, filter);
  avx2::LeaveAvx();
  return ConvertBlocks(row, x, settings, narrow);
}

}  // namespace kojx::convert::rgb8_to_ycc422
