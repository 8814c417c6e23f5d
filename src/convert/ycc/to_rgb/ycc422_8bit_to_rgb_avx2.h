// The AVX2 twin of the 8-bit 4:2:2 to RGB blocks: sixteen pixels at a time, each 128-bit half as the SSE2 code does
// eight, and the rest of a row in SSE2.
#pragma once

#include "convert/ycc/to_rgb/ycc422_8bit_to_rgb_sse2.h"
#include "jx/pixel/avx2.h"

namespace kojx::convert::ycc422_to_rgb8 {

template <class Destination, bool kChromaIsFirst>
class WideBlockConverter {
 public:
  using Narrow = BlockConverter<Destination, kChromaIsFirst>;
  static constexpr int kPixels = 4 * kBlockWidth;

  JX_AVX2 explicit WideBlockConverter(const Narrow& narrow)
      : red_(narrow.red()),
        green_(narrow.green()),
        blue_(narrow.blue()),
        bytes_to_partner_(narrow.bytes_to_partner()) {}

  /// Converts sixteen pixels from column `x` on. Without the filter an odd pixel takes its pair's chroma as it is,
  /// which is what the mean of the pair with itself gives.
  template <bool kFilter>
  JX_AVX2 void Convert(const Row& row, int x) const {
    const uint8_t* in = row.in + 2 * ptrdiff_t{x};
    const __m256i pairs = avx2::Load(in);
    const __m256i luma = BytesAt<Narrow::kLumaPlace>(pairs);
    const __m256i even = BytesAt<Narrow::kChromaPlace>(pairs);
    const __m256i odd =
        kFilter ? BytesAt<Narrow::kChromaPlace>(_mm256_avg_epu8(pairs, avx2::Load(in + bytes_to_partner_))) : even;
    const __m256i factor = avx2::SplatWords(PackedRgbGains::kOffsetFactor);
    // Each half holds pixels 0 to 3 and 4 to 7 of its eight, as in the SSE2 code.
    const Operands first = {_mm256_unpacklo_epi16(luma, factor), _mm256_unpacklo_epi32(even, odd)};
    const Operands second = {_mm256_unpackhi_epi16(luma, factor), _mm256_unpackhi_epi32(even, odd)};

    __m256i planes[4];
    planes[Destination::kOrder.red] = red_.Apply(first, second);
    planes[Destination::kOrder.green] = green_.Apply(first, second);
    planes[Destination::kOrder.blue] = blue_.Apply(first, second);
    planes[Destination::kOrder.alpha] =
        row.in_alpha ? avx2::LoadBytesAsWords(row.in_alpha + x) : avx2::SplatWords(Destination::kOpaque);
    StorePlanes(PixelAt<Destination>(row.out, x), planes);
  }

 private:
  struct Operands {
    __m256i luma;
    __m256i chroma;
  };

  template <int kFractionBits>
  class Channel {
   public:
    JX_AVX2 explicit Channel(const BlockChannel<kFractionBits>& narrow)
        : luma_gains_(_mm256_broadcastsi128_si256(narrow.luma_gains())),
          chroma_gains_(_mm256_broadcastsi128_si256(narrow.chroma_gains())) {}

    JX_AVX2 __m256i Apply(const Operands& first, const Operands& second) const {
      return _mm256_packs_epi32(Apply(first), Apply(second));
    }

   private:
    JX_AVX2 __m256i Apply(const Operands& block) const {
      const __m256i luma = _mm256_madd_epi16(block.luma, luma_gains_);
      return _mm256_srai_epi32(_mm256_add_epi32(luma, _mm256_madd_epi16(block.chroma, chroma_gains_)), kFractionBits);
    }

    __m256i luma_gains_;
    __m256i chroma_gains_;
  };

  template <int kPlace>
  JX_AVX2 static __m256i BytesAt(__m256i words) {
    return kPlace == 0 ? avx2::EvenBytes(words) : avx2::OddBytes(words);
  }

  /// StorePlanes for sixteen pixels. The unpacks work within each 128-bit half, which leaves pixels 0 to 3 and 8 to 11
  /// in one vector and 4 to 7 and 12 to 15 in the other; the halves are put back in order as they are stored.
  JX_AVX2 static void StorePlanes(uint8_t* out, const __m256i (&planes)[4]) {
    const __m256i planes_02 = _mm256_packus_epi16(planes[0], planes[2]);
    const __m256i planes_13 = _mm256_packus_epi16(planes[1], planes[3]);
    const __m256i bytes_01 = _mm256_unpacklo_epi8(planes_02, planes_13);
    const __m256i bytes_23 = _mm256_unpackhi_epi8(planes_02, planes_13);
    const __m256i pixels_0_8 = _mm256_unpacklo_epi16(bytes_01, bytes_23);
    const __m256i pixels_4_12 = _mm256_unpackhi_epi16(bytes_01, bytes_23);
    avx2::Store(out, _mm256_permute2x128_si256(pixels_0_8, pixels_4_12, 0x20));
    avx2::Store(out + 32, _mm256_permute2x128_si256(pixels_0_8, pixels_4_12, 0x31));
  }

  Channel<PackedRgbGains::kFractionBits> red_;
  Channel<PackedRgbGains::kFractionBits> green_;
  Channel<PackedRgbGains::kBlueFractionBits> blue_;
  int bytes_to_partner_;
};

/// ConvertBlocks from column 0, sixteen pixels at a time, and the rest by the SSE2 code.
template <class Destination, bool kChromaIsFirst>
JX_AVX2 void ConvertBlocksAvx2(const Row& row, int count, const BlockConverter<Destination, kChromaIsFirst>& narrow) {
  using Converter = WideBlockConverter<Destination, kChromaIsFirst>;
  const Converter converter(narrow);
  int x = 0;
  if (narrow.bytes_to_partner() != 0) {
    for (; x + Converter::kPixels <= count; x += Converter::kPixels) converter.template Convert<true>(row, x);
  } else {
    for (; x + Converter::kPixels <= count; x += Converter::kPixels) converter.template Convert<false>(row, x);
  }
  avx2::LeaveAvx();
  ConvertBlocks(row, x, count, narrow);
}

}  // namespace kojx::convert::ycc422_to_rgb8
