// 8-bit RGB with an alpha byte to 8-bit 4:2:2, in SSE2: blocks of four pixels.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "convert/ycc/from_rgb/rgb_to_ycc_coefficients.h"
#include "convert/ycc/rgb_routines.h"
#include "jx/pixel/sse2.h"
#include "jx/processor/row.h"

namespace kojx::convert::rgb8_to_ycc422 {

constexpr int kBlockWidth = 4;

/// Two pixels in 16-bit lanes: the high one of `left` and the low one of `right`.
inline __m128i Straddle(__m128i left, __m128i right) {
  return _mm_castpd_si128(_mm_shuffle_pd(_mm_castsi128_pd(left), _mm_castsi128_pd(right), 1));
}

/// The low-pass filter, moving along a row from block to block.
class BlockFilter {
 public:
  /// For the blocks from column `x` on.
  BlockFilter(const uint8_t* source, ColumnLimits columns, int x)
      : source_(source), columns_(columns), evens_(InBothHalves(x - 2)), odds_(InBothHalves(x - 1)) {}

  /// The filtered even pixels of the block at `x`, from its even and its odd pixels. All are in 16-bit lanes.
  __m128i Next(int x, __m128i evens, __m128i odds) {
    const __m128i inner = _mm_add_epi16(Straddle(odds_, odds), odds);
    const __m128i outer = _mm_add_epi16(Straddle(evens_, evens), Straddle(evens, InLowHalf(x + kBlockWidth)));
    evens_ = evens;
    odds_ = odds;
    const __m128i positive = _mm_add_epi16(_mm_mullo_epi16(evens, sse2::SplatWords(6)), _mm_add_epi16(inner, inner));
    return _mm_srai_epi16(_mm_add_epi16(positive, _mm_sub_epi16(sse2::SplatWords(4), outer)), 3);
  }

  /// The pixel at `column`, or the nearest of the image, in the low four 16-bit lanes.
  __m128i InLowHalf(int column) const {
    return sse2::WidenLow<uint8_t>(sse2::Load<4>(source_ + 4 * ptrdiff_t{columns_.Nearest(column)}));
  }

 private:
  __m128i InBothHalves(int column) const { return _mm_unpacklo_epi64(InLowHalf(column), InLowHalf(column)); }

  const uint8_t* source_;
  ColumnLimits columns_;
  __m128i evens_;  ///< Of the previous block.
  __m128i odds_;
};

/// The weights, arranged for multiply-adds. They are named by the place of their byte in a pixel.
class BlockMatrix {
 public:
  BlockMatrix(const PackedYccWeights& set, ComponentPlaces places) {
    const auto by_place = [places](const Rgb<int16_t>& weights) {
      std::array<int16_t, 3> placed;
      placed[places.red] = weights.red;
      placed[places.green] = weights.green;
      placed[places.blue] = weights.blue;
      return placed;
    };
    const auto luma = by_place(set.luma.weights);
    const auto cb = by_place(set.cb.weights);
    const auto cr = by_place(set.cr.weights);
    luma_02_ = Twice(luma[0], luma[2], luma[0], luma[2]);
    luma_13_ = Twice(luma[1], 0, luma[1], 0);
    chroma_01_ = Twice(cb[0], cb[1], cr[0], cr[1]);
    chroma_23_ = Twice(cb[2], 0, cr[2], 0);
    const __m128i factor = _mm_set1_epi32(PackedYccWeights::kOffsetFactor);
    luma_offset_ = _mm_madd_epi16(Twice(set.luma.offset, 0, set.luma.offset, 0), factor);
    chroma_offset_ = _mm_madd_epi16(Twice(set.cb.offset, 0, set.cr.offset, 0), factor);
  }

  /// Y of four pixels of bytes, in 32-bit lanes.
  __m128i Luma(__m128i pixels) const {
    const __m128i bytes_02 = sse2::EvenBytes(pixels);
    const __m128i bytes_13 = sse2::OddBytes(pixels);
    return Total(_mm_madd_epi16(bytes_02, luma_02_), _mm_madd_epi16(bytes_13, luma_13_), luma_offset_);
  }

  /// Cb and Cr of each of two pixels in 16-bit lanes, in 32-bit lanes.
  __m128i CbCr(__m128i pixels) const {
    const __m128i words_01 = sse2::Shuffle<0, 0, 2, 2>(pixels);
    const __m128i words_23 = sse2::Shuffle<1, 1, 3, 3>(pixels);
    return Total(_mm_madd_epi16(words_01, chroma_01_), _mm_madd_epi16(words_23, chroma_23_), chroma_offset_);
  }

  __m128i luma_02() const { return luma_02_; }
  __m128i luma_13() const { return luma_13_; }
  __m128i luma_offset() const { return luma_offset_; }
  __m128i chroma_01() const { return chroma_01_; }
  __m128i chroma_23() const { return chroma_23_; }
  __m128i chroma_offset() const { return chroma_offset_; }

 private:
  static __m128i Twice(int16_t a, int16_t b, int16_t c, int16_t d) { return _mm_setr_epi16(a, b, c, d, a, b, c, d); }
  static __m128i Total(__m128i a, __m128i b, __m128i offset) {
    return _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(a, b), offset), PackedYccWeights::kFractionBits);
  }

  __m128i luma_02_;
  __m128i luma_13_;
  __m128i luma_offset_;
  __m128i chroma_01_;
  __m128i chroma_23_;
  __m128i chroma_offset_;
};

/// Stores the four lanes of `first` and of `second` in turn, as bytes.
inline void StoreInterleaved(uint8_t* out, __m128i first, __m128i second) {
  const __m128i words = _mm_packs_epi32(first, second);
  const __m128i interleaved = _mm_unpacklo_epi16(words, _mm_srli_si128(words, 8));
  sse2::StoreWordsAsBytes(out, interleaved);
}

/// What a row's blocks need besides their pixels.
struct BlockSettings {
  ColumnLimits columns;  ///< For the filter.
  bool filter;
  bool chroma_first;
};

/// Converts the whole blocks of a row from column `x`, a multiple of four, on, and returns the number of pixels that
/// they end at.
inline int ConvertBlocks(const Row& row, int x, const BlockSettings& settings, const BlockMatrix& matrix) {
  if (row.width - x < kBlockWidth) return x;
  // Without the filter, nothing beside the row may be read.
  BlockFilter filter(row.in, settings.filter ? settings.columns : ColumnLimits{0, 0}, x);
  for (; x <= row.width - kBlockWidth; x += kBlockWidth) {
    const __m128i pixels = sse2::Load(row.in + 4 * ptrdiff_t{x});
    const __m128i sorted = sse2::Shuffle<0, 2, 1, 3>(pixels);
    const __m128i evens = sse2::WidenLow<uint8_t>(sorted);
    const __m128i shared = settings.filter ? filter.Next(x, evens, sse2::WidenHigh<uint8_t>(sorted)) : evens;
    const __m128i luma = matrix.Luma(pixels);
    const __m128i chroma = matrix.CbCr(shared);
    StoreInterleaved(row.out + 2 * ptrdiff_t{x}, settings.chroma_first ? chroma : luma,
                     settings.chroma_first ? luma : chroma);
    if (row.out_alpha) {
      const __m128i alpha = _mm_packs_epi32(_mm_srli_epi32(pixels, 24), _mm_setzero_si128());
      sse2::Store<4>(row.out_alpha + x, _mm_packus_epi16(alpha, alpha));
    }
  }
  return x;
}

}  // namespace kojx::convert::rgb8_to_ycc422
