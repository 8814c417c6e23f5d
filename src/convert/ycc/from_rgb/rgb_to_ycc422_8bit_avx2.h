// The AVX2 twin of the 8-bit RGB to 4:2:2 blocks: eight pixels at a time, each 128-bit half as the SSE2 code does a
// block, and the rest of a row in SSE2.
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
        _mm256_add_epi16(_mm256_mullo_epi16(evens, _mm256_set1_epi16(6)), _mm256_add_epi16(inner, inner));
    return _mm256_srai_epi16(_mm256_add_epi16(positive, _mm256_sub_epi16(_mm256_set1_epi16(4), outer)), 3);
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
    const __m256i bytes_02 = _mm256_and_si256(pixels, _mm256_set1_epi16(0xFF));
    const __m256i bytes_13 = _mm256_srli_epi16(pixels, 8);
    return Total(_mm256_madd_epi16(bytes_02, luma_02_), _mm256_madd_epi16(bytes_13, luma_13_), luma_offset_);
  }

  JX_AVX2 __m256i CbCr(__m256i pixels) const {
    const __m256i words_01 = _mm256_shuffle_epi32(pixels, _MM_SHUFFLE(2, 2, 0, 0));
    const __m256i words_23 = _mm256_shuffle_epi32(pixels, _MM_SHUFFLE(3, 3, 1, 1));
    return Total(_mm256_madd_epi16(words_01, chroma_01_), _mm256_madd_epi16(words_23, chroma_23_), chroma_offset_);
  }

 private:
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

/// StoreInterleaved for two blocks, one in each half.
JX_AVX2 inline void StoreInterleavedWide(uint8_t* out, __m256i first, __m256i second) {
  const __m256i words = _mm256_packs_epi32(first, second);
  const __m256i interleaved = _mm256_unpacklo_epi16(words, _mm256_srli_si256(words, 8));
  const __m256i bytes = _mm256_packus_epi16(interleaved, interleaved);
  sse2::Store(out, avx2::Low(_mm256_permute4x64_epi64(bytes, _MM_SHUFFLE(2, 0, 2, 0))));
}

/// The blocks of a row from column 0 on, as far as pairs of them go, and the column that they end at.
template <bool kFilter, bool kChromaFirst, bool kAlpha>
JX_AVX2 int ConvertWideBlocks(const Row& row, const WideBlockMatrix& matrix, WideBlockFilter& filter) {
  const uint8_t* const in = row.in;
  uint8_t* const out = row.out;
  uint8_t* const out_alpha = row.out_alpha;
  const int end = row.width - 2 * kBlockWidth;
  int x = 0;
  for (; x <= end; x += 2 * kBlockWidth) {
    const __m256i pixels = avx2::Load(in + 4 * ptrdiff_t{x});
    const __m256i sorted = _mm256_shuffle_epi32(pixels, _MM_SHUFFLE(3, 1, 2, 0));
    const __m256i evens = _mm256_unpacklo_epi8(sorted, _mm256_setzero_si256());
    const __m256i shared =
        kFilter ? filter.Next(x, evens, _mm256_unpackhi_epi8(sorted, _mm256_setzero_si256())) : evens;
    const __m256i luma = matrix.Luma(pixels);
    const __m256i chroma = matrix.CbCr(shared);
    StoreInterleavedWide(out + 2 * ptrdiff_t{x}, kChromaFirst ? chroma : luma, kChromaFirst ? luma : chroma);
    if constexpr (kAlpha) {
      const __m256i alpha = _mm256_packs_epi32(_mm256_srli_epi32(pixels, 24), _mm256_setzero_si256());
      const __m256i bytes = _mm256_packus_epi16(alpha, alpha);
      sse2::Store<4>(out_alpha + x, avx2::Low(bytes));
      sse2::Store<4>(out_alpha + x + kBlockWidth, avx2::High(bytes));
    }
  }
  return x;
}

/// ConvertBlocks from column 0, eight pixels at a time, and the rest by the SSE2 code.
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
