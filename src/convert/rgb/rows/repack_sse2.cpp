/*
 * Converts blocks of four pixels between 8-bit RGBA words and packed 10-bit RGB words.
 * RepackBlocks accepts a pair with one packed side and equal pixel sizes, then uses the
 * video-level flags of the two codecs to pick a kernel from a table. Packing is integer work, done
 * by AVX2 in eights and finished by SSE2 in fours, while unpacking goes through normalised floats
 * in SSE2 alone. Nothing is kept between calls, and up to three pixels at the end of a row are
 * left to the caller, who learns of them from the returned count.
 */
#include "convert/rgb/rows/repack_sse2.h"

#include <cstddef>

#include "convert/rgb/rows/byte_pixels_sse2.h"
#include "convert/rgb/rows/repack_avx2.h"
#include "jx/convert/packed10_sse2.h"
#include "jx/pixel/format_traits.h"
#include "jx/pixel/sse2.h"

namespace kojx::convert {
namespace {

/// One channel of four RGBA pixels, normalised.
template <Levels kLevels>
__m128 DecodeBytes(__m128i pixels, int channel) {
  const __m128i codes = _mm_and_si128(_mm_srli_epi32(pixels, 8 * channel), _mm_set1_epi32(0xFF));
  const __m128 scaled = _mm_cvtepi32_ps(codes) * sse2::Splat(kLevels.DecodeScale());
  return kLevels.zero == 0 ? scaled : scaled + sse2::Splat(kLevels.DecodeOffset());
}

/// The reverse, as lanes that the saturating packs turn into bytes.
template <Levels kLevels>
__m128i EncodeBytes(__m128 values) {
  const __m128 scaled = values * sse2::Splat(kLevels.EncodeScale());
  // The conversion rounds by the current SSE mode, which by default is to nearest with ties to
  // even. Values outside a byte are not clamped here, since the later packs saturate them.
  return _mm_cvtps_epi32(kLevels.zero == 0 ? scaled : scaled + sse2::Splat(kLevels.EncodeOffset()));
}

/// Four opaque RGBA pixels from their channels.
inline __m128i Interleave(__m128i red, __m128i green, __m128i blue) {
  // Blue and green swap places so that two unpacks suffice. The planes RRRR BBBB GGGG AAAA first
  // become RGRGRGRG BABABABA, then RGBA for each pixel.
  const __m128i planes = PackBytes({red, blue, green, _mm_set1_epi32(coding::Full8::kOpaque)});
  const __m128i red_green_blue_alpha = _mm_unpacklo_epi8(planes, _mm_srli_si128(planes, 8));
  return _mm_unpacklo_epi16(red_green_blue_alpha, _mm_srli_si128(red_green_blue_alpha, 8));
}

struct Orders {
  bool blue_first;  ///< Of the bytes.
  bool big_endian;  ///< Of the packed words.
};

template <Levels kBytes, Levels kPacked, PackOrder kOrder>
void PackBlocks(Vectors vectors, const uint8_t* in, uint8_t* out, int count) {
  constexpr BytesToCodes kCodes = kBytesToCodes<kBytes, kPacked>;
  // `count` must be a multiple of four, because the loop stores whole blocks. For 12 pixels
  // PackEights does 8 and the loop makes one pass at x = 8; without AVX2 it makes three.
  ptrdiff_t x = vectors == Vectors::kAvx2 ? PackEights<kCodes, kOrder>(in, out, count) : 0;
  for (; x < count; x += 4) sse2::Store(out + 4 * x, PackFour<kCodes, kOrder>(sse2::Load(in + 4 * x)));
}

// The first argument is ignored, so a run with AVX2 takes this same SSE2 loop. Both orders are
// tested at run time here, whereas PackBlocks has them as template arguments.
template <Levels kBytes, Levels kPacked>
void UnpackBlocks(Vectors, Orders orders, const uint8_t* in, uint8_t* out, int count) {
  using packed10::SlotCodes;
  const auto to_bytes = [](__m128 codes) { return EncodeBytes<kBytes>(packed10::Decode<kPacked>(codes)); };
  for (ptrdiff_t x = 0; x < count; x += 4) {
    const __m128i words = packed10::InByteOrder(sse2::Load(in + 4 * x), orders.big_endian);
    const __m128i red = to_bytes(SlotCodes<0>(words));
    const __m128i green = to_bytes(SlotCodes<1>(words));
    const __m128i blue = to_bytes(SlotCodes<2>(words));
    sse2::Store(out + 4 * x, orders.blue_first ? Interleave(blue, green, red) : Interleave(red, green, blue));
  }
}

using Packer = void(Vectors, const uint8_t* in, uint8_t* out, int count);
using Unpacker = void(Vectors, Orders, const uint8_t* in, uint8_t* out, int count);

// The orders become template arguments so that the weights and shifts of PackPlaces are constants
// within the loop.
template <class Bytes, class Packed>
Packer* PackerFor(bool blue_first, bool big_endian) {
  constexpr Levels kBytes = Bytes::kColor, kPacked = Packed::kColor;
  constexpr Packer* kByOrders[2][2] = {
      {PackBlocks<kBytes, kPacked, PackOrder{false, false}>, PackBlocks<kBytes, kPacked, PackOrder{false, true}>},
      {PackBlocks<kBytes, kPacked, PackOrder{true, false}>, PackBlocks<kBytes, kPacked, PackOrder{true, true}>},
  };
  return kByOrders[blue_first][big_endian];
}

/// By whether the bytes, and then the packed words, have video levels.
constexpr decltype(&PackerFor<coding::Full8, coding::Full10>) kPackers[2][2] = {
    {PackerFor<coding::Full8, coding::Full10>, PackerFor<coding::Full8, coding::Video10>},
    {PackerFor<coding::Video8, coding::Full10>, PackerFor<coding::Video8, coding::Video10>},
};

constexpr Unpacker* kUnpackers[2][2] = {
    {UnpackBlocks<coding::Full8::kColor, coding::Full10::kColor>,
     UnpackBlocks<coding::Full8::kColor, coding::Video10::kColor>},
    {UnpackBlocks<coding::Video8::kColor, coding::Full10::kColor>,
     UnpackBlocks<coding::Video8::kColor, coding::Video10::kColor>},
};

}  // namespace

int RepackBlocks(Vectors vectors, const RowCodec& from, const RowCodec& to, const uint8_t* in, uint8_t* out,
                 int count) {
  // Equal `packed` flags mean no change of layout between bytes and words. The size test then
  // turns away pairs such as 24-bit RGB with a packed format, 3 bytes against 4.
  if (from.packed == to.packed || from.pixel_bytes != to.pixel_bytes) return 0;
  const RowCodec& bytes = from.packed ? to : from;
  const RowCodec& packed = from.packed ? from : to;
  const int done = count / 4 * 4;
  if (from.packed) {
    kUnpackers[bytes.video_levels][packed.video_levels](
        vectors, {.blue_first = bytes.blue_first, .big_endian = packed.big_endian}, in, out, done);
  } else {
    kPackers[bytes.video_levels][packed.video_levels](bytes.blue_first, packed.big_endian)(vectors, in, out, done);
  }
  return done;
}

}  // namespace kojx::convert
