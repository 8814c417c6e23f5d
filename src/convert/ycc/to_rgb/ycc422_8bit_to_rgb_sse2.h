// 8-bit 4:2:2 to 8-bit RGB with an alpha byte, in SSE2: blocks of four pixels, two at a time where they fit.
#pragma once

#include <cstddef>
#include <cstdint>

#include "convert/ycc/rgb_row.h"
#include "convert/ycc/to_rgb/ycc_to_rgb_coefficients.h"
#include "jx/pixel/sse2.h"
#include "jx/processor/row.h"

namespace kojx::convert::ycc422_to_rgb8 {

constexpr int kBlockWidth = 4;

/// The operands of a block. Each 32-bit lane is a pixel.
struct Operands {
  __m128i luma;    ///< Y, and the factor of the offset.
  __m128i chroma;  ///< Cb and Cr.
};

/// One of red, green and blue, arranged for multiply-adds.
template <int kFractionBits>
class BlockChannel {
 public:
  BlockChannel(int16_t luma, int16_t offset, int16_t cb, int16_t cr)
      : luma_gains_(sse2::AlternateWords(luma, offset)), chroma_gains_(sse2::AlternateWords(cb, cr)) {}

  /// The results for two blocks, in 16-bit lanes.
  __m128i Apply(const Operands& first, const Operands& second) const {
    return _mm_packs_epi32(Apply(first), Apply(second));
  }

  __m128i luma_gains() const { return luma_gains_; }
  __m128i chroma_gains() const { return chroma_gains_; }

 private:
  __m128i Apply(const Operands& block) const {
    const __m128i luma = _mm_madd_epi16(block.luma, luma_gains_);
    return _mm_srai_epi32(_mm_add_epi32(luma, _mm_madd_epi16(block.chroma, chroma_gains_)), kFractionBits);
  }

  __m128i luma_gains_;
  __m128i chroma_gains_;
};

/// Stores four or eight pixels of bytes from their four planes in 16-bit lanes, saturated.
template <int kPixels>
inline void StorePlanes(uint8_t* out, const __m128i (&planes)[4]) {
  const __m128i planes_02 = _mm_packus_epi16(planes[0], planes[2]);
  const __m128i planes_13 = _mm_packus_epi16(planes[1], planes[3]);
  const __m128i bytes_01 = _mm_unpacklo_epi8(planes_02, planes_13);
  const __m128i bytes_23 = _mm_unpackhi_epi8(planes_02, planes_13);
  sse2::Store(out, _mm_unpacklo_epi16(bytes_01, bytes_23));
  if constexpr (kPixels > kBlockWidth) sse2::Store(out + 4 * kBlockWidth, _mm_unpackhi_epi16(bytes_01, bytes_23));
}

/// The first or the second byte of each 16-bit lane.
template <int kPlace>
inline __m128i BytesAt(__m128i words) {
  return kPlace == 0 ? sse2::EvenBytes(words) : sse2::OddBytes(words);
}

template <class Destination, bool kChromaIsFirst>
class BlockConverter {
 public:
  static constexpr int kLumaPlace = kChromaIsFirst ? 1 : 0;
  static constexpr int kChromaPlace = 1 - kLumaPlace;
  using Channel = BlockChannel<PackedRgbGains::kFractionBits>;
  using BlueChannel = BlockChannel<PackedRgbGains::kBlueFractionBits>;

  BlockConverter(const PackedRgbGains& set, bool filter)
      : red_(set.luma, set.offsets.red, 0, set.chroma.cr_in_red),
        green_(set.luma, set.offsets.green, set.chroma.cb_in_green, set.chroma.cr_in_green),
        blue_(set.luma_in_blue, set.offsets.blue, set.chroma.cb_in_blue, 0),
        bytes_to_partner_(filter ? 4 : 0) {}

  /// Converts four or eight pixels from column `x` on.
  template <int kPixels>
  void Convert(const Row& row, int x) const {
    const uint8_t* in = row.in + 2 * ptrdiff_t{x};
    const __m128i pairs = sse2::Load<2 * kPixels>(in);
    const __m128i partners = sse2::Load<2 * kPixels>(in + bytes_to_partner_);
    const __m128i luma = BytesAt<kLumaPlace>(pairs);
    const __m128i even = BytesAt<kChromaPlace>(pairs);
    const __m128i odd = BytesAt<kChromaPlace>(sse2::AverageBytes(pairs, partners));
    const __m128i factor = sse2::SplatWords(PackedRgbGains::kOffsetFactor);
    const Operands first = {_mm_unpacklo_epi16(luma, factor), _mm_unpacklo_epi32(even, odd)};
    const Operands second = {_mm_unpackhi_epi16(luma, factor), _mm_unpackhi_epi32(even, odd)};

    __m128i planes[4];
    planes[Destination::kOrder.red] = red_.Apply(first, second);
    planes[Destination::kOrder.green] = green_.Apply(first, second);
    planes[Destination::kOrder.blue] = blue_.Apply(first, second);
    planes[Destination::kOrder.alpha] = row.in_alpha ? sse2::WidenLow<uint8_t>(sse2::Load<kPixels>(row.in_alpha + x))
                                                     : sse2::SplatWords(Destination::kOpaque);
    StorePlanes<kPixels>(PixelAt<Destination>(row.out, x), planes);
  }

  const Channel& red() const { return red_; }
  const Channel& green() const { return green_; }
  const BlueChannel& blue() const { return blue_; }
  int bytes_to_partner() const { return bytes_to_partner_; }

 private:
  Channel red_;
  Channel green_;
  BlueChannel blue_;
  int bytes_to_partner_;  ///< An odd pixel gets the mean of its pair and this one: the next, or the pair itself.
};

/// Converts the pixels from `x`, a multiple of four, to `count`, which is one too. With the filter, the image must have
/// the next pair beyond them.
template <class Destination, bool kChromaIsFirst>
void ConvertBlocks(const Row& row, int x, int count, const BlockConverter<Destination, kChromaIsFirst>& converter) {
  for (; x + 2 * kBlockWidth <= count; x += 2 * kBlockWidth) converter.template Convert<2 * kBlockWidth>(row, x);
  if (x < count) converter.template Convert<kBlockWidth>(row, x);
}

}  // namespace kojx::convert::ycc422_to_rgb8
