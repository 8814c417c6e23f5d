/*
 * Builds the constant table of codecs and looks formats up in it. MakeCodec derives an entry from
 * the traits of a format type and points it at instances of DecodeRow and EncodeRow. These share
 * one plan: AVX2 takes whole eights where a twin exists, SSE2 blocks follow, and a scalar loop
 * ends the run, with `x` handing the position from one stage to the next. The float side has four
 * values for each pixel, whatever the format holds.
 */
#include "convert/rgb/rows/row_codec.h"

#include <cstddef>
#include <type_traits>

#include "convert/rgb/rows/pixel_codec.h"
#include "convert/rgb/rows/pixel_codec_avx2.h"
#include "convert/rgb/rows/pixel_codec_sse2.h"
#include "jx/pixel/format_traits.h"
#include "jx/processor/kernel_table.h"

namespace kojx::convert {
namespace {

using Normalized = SpecFormatRGBA_FLOAT;

template <class Format>
constexpr ptrdiff_t kPixelBytes = sizeof(typename Format::pixel_type);

/// The AVX2 twins of the loops below over whole blocks of eight. They return the number of pixels done.
template <class Format, bool kStream>
JX_AVX2 int DecodeEights(const uint8_t* pixels, float* rgba, int count) {
  // Rounds down to whole eights, so 21 pixels give 16 and the caller goes on from pixel 16.
  const int done = count / 8 * 8;
  for (ptrdiff_t x = 0; x < done; x += 8) DecodeEight<Format, kStream>(pixels + x * kPixelBytes<Format>, rgba + 4 * x);
  return done;
}

// Takes no rounding parameter, unlike EncodeRow, which therefore calls it for ties to even alone.
template <class Format>
JX_AVX2 int EncodeEights(const float* rgba, uint8_t* pixels, int count) {
  const int done = count / 8 * 8;
  for (ptrdiff_t x = 0; x < done; x += 8) EncodeEight<Format>(rgba + 4 * x, pixels + x * kPixelBytes<Format>);
  return done;
}

template <class Format, bool kStream>
void DecodeRow(Vectors vectors, const uint8_t* pixels, float* rgba, int count) {
  ptrdiff_t x = 0;
  if constexpr (kHasAvx2Twin<Format>) {
    // The count done becomes the starting position of the loops below, so no pixel is decoded
    // twice or skipped.
    if (vectors == Vectors::kAvx2) x = DecodeEights<Format, kStream>(pixels, rgba, count);
  }
  // Float formats have no SSE2 stage: what an AVX2 twin leaves over goes straight to the scalar
  // loop.
  if constexpr (!kIsFloatFormat<Format>) {
    // Runs for kAvx2 as well as kSse2, to pick up blocks too short for the twin. The bound keeps a
    // block from reading or writing past `count`.
    for (; vectors != Vectors::kNone && x + kBlockPixels <= count; x += kBlockPixels) {
      const PixelBlock block = koJXConvertFormatToRGBASIMD<Format>(pixels + x * kPixelBytes<Format>);
      // Streamed stores are weakly ordered, so another thread may see them late until the caller
      // fences.
      if constexpr (kStream) {
        sse2::StreamOrStoreRounded(rgba + 4 * x, block);
      } else {
        sse2::StoreRounded(rgba + 4 * x, block);
      }
    }
  }
  // Takes the pixels short of a block, or the whole run when `vectors` is kNone.
  for (; x < count; ++x) {
    Normalized::Store(rgba + 4 * x, koJXConvertFormatToRGBAFloat<Format>(pixels + x * kPixelBytes<Format>));
  }
}

template <class Format, Rounding kRounding>
void EncodeRow(Vectors vectors, const float* rgba, uint8_t* pixels, int count) {
  ptrdiff_t x = 0;
  if constexpr (kHasAvx2Twin<Format> && kRounding == Rounding::kTiesToEven) {
    if (vectors == Vectors::kAvx2) x = EncodeEights<Format>(rgba, pixels, count);
  }
  // Packed formats have vector code for ties to even only. With kHalfAway, SpecFormatRGB_10LE has
  // both vector stages compiled out and each pixel takes the scalar loop; an unpacked integer
  // format still gets its SSE2 blocks.
  if constexpr (!kIsFloatFormat<Format> && (!Format::kPacked || kRounding == Rounding::kTiesToEven)) {
    for (; vectors != Vectors::kNone && x + kBlockPixels <= count; x += kBlockPixels) {
      const PixelBlock block = sse2::LoadAsFloats<4 * kBlockPixels>(rgba + 4 * x);
      koJXConvertFormatFromRGBASIMD<Format, kRounding>(block, pixels + x * kPixelBytes<Format>);
    }
  }
  for (; x < count; ++x) {
    koJXConvertFormatFromRGBAFloat<Format, kRounding>(Normalized::Load(rgba + 4 * x), pixels + x * kPixelBytes<Format>);
  }
}

template <class Format, class... Formats>
constexpr bool kIsOneOf = (std::is_same_v<Format, Formats> || ...);

/// `format` is for a second name of the same pixel layout.
template <class Format>
constexpr RowCodec MakeCodec(const _hmwUID* format = Format::kUid) {
  constexpr bool kIs24Bit = kPixelBytes<Format> == 3;
  // 24-bit formats and SpecFormatRGB_FLOAT rule out ties to even on either side.
  // SpecFormatRGB_10_6 and SpecFormatARGB_16BE do so only as the destination: their
  // `even_ties_from` is true and `even_ties_to` false.
  constexpr bool kEvenTies = !kIs24Bit && !std::is_same_v<Format, SpecFormatRGB_FLOAT>;
  bool blue_first = false;
  // `kOrder` is read for unpacked formats only, so a packed format need not have it and reports
  // false. Blue must be at place 0, which a format that begins with alpha does not meet.
  if constexpr (!Format::kPacked) blue_first = Format::kOrder.blue == 0;

  return {.format = format,
          .pixel_bytes = kPixelBytes<Format>,
          .packed = Format::kPacked,
          .big_endian = Format::kBigEndian,
          .blue_first = blue_first,
          .video_levels = Format::kVideoLevels,
          .has_alpha = Format::kHasAlpha,
          .is_normalized = std::is_same_v<Format, Normalized>,
          .even_ties_from = kEvenTies,
          .even_ties_to = kEvenTies && !kIsOneOf<Format, SpecFormatRGB_10_6, SpecFormatARGB_16BE>,
          .decode = DecodeRow<Format, false>,
          .decode_streamed = DecodeRow<Format, true>,
          .encode_ties_to_even = EncodeRow<Format, Rounding::kTiesToEven>,
          .encode_half_away = EncodeRow<Format, Rounding::kHalfAway>};
}

// A format without an entry here cannot be converted, as FindCodec returns null for it. Entries
// with an explicit id differ from their neighbour in that id alone: OXELUID_RGBA_10LE shares the
// functions and flags of SpecFormatRGB_10LE, `has_alpha` included.
constexpr RowCodec kCodecs[] = {
    MakeCodec<SpecFormatRGBA_FLOAT>(),
    MakeCodec<SpecFormatRGB_FLOAT>(),

    MakeCodec<SpecFormatRGBA_RAW_32>(),
    MakeCodec<SpecFormatRGBA_RAW_32_VIDEO>(),
    MakeCodec<SpecFormatBGRA_RAW_32>(),
    MakeCodec<SpecFormatBGRA_RAW_32>(&OXELUID_DIB_RAW_32),
    MakeCodec<SpecFormatBGRA_RAW_32_VIDEO>(),
    MakeCodec<SpecFormatRGB_RAW_24>(),
    MakeCodec<SpecFormatRGB_RAW_24_VIDEO>(),
    MakeCodec<SpecFormatBGR_RAW_24>(),
    MakeCodec<SpecFormatBGR_RAW_24>(&OXELUID_DIB_RAW_24),
    MakeCodec<SpecFormatBGR_RAW_24_VIDEO>(),

    MakeCodec<SpecFormatRGBA_S2_14>(),
    MakeCodec<SpecFormatBGRA_S2_14>(),
    MakeCodec<SpecFormatRGB_S2_14>(),
    MakeCodec<SpecFormatRGBA_10_6>(),
    MakeCodec<SpecFormatBGRA_10_6>(),
    MakeCodec<SpecFormatRGB_10_6>(),

    MakeCodec<SpecFormatRGBA_16>(),
    MakeCodec<SpecFormatRGBA_16>(&OXELUID_RGBA_RAW_64),
    MakeCodec<SpecFormatBGRA_16>(),
    MakeCodec<SpecFormatRGB_16>(),
    MakeCodec<SpecFormatRGBA_16BE>(),
    MakeCodec<SpecFormatARGB_16BE>(),
    MakeCodec<SpecFormatRGBA_16_QTVIDEO>(),
    MakeCodec<SpecFormatBGRA_16_QTVIDEO>(),
    MakeCodec<SpecFormatARGB_16BE_QTVIDEO>(),
    MakeCodec<SpecFormatRGB_16BE_QTVIDEO>(),

    MakeCodec<SpecFormatRGB_10LE>(),
    MakeCodec<SpecFormatRGB_10LE>(&OXELUID_RGBA_10LE),
    MakeCodec<SpecFormatRGB_10BE>(),
    MakeCodec<SpecFormatRGB_10BE>(&OXELUID_RGBA_10BE),
    MakeCodec<SpecFormatRGB_10LE_VIDEO>(),
    MakeCodec<SpecFormatRGB_10LE_VIDEO>(&OXELUID_RGBA_10LE_VIDEO),
    MakeCodec<SpecFormatRGB_10BE_VIDEO>(),
    MakeCodec<SpecFormatRGB_10BE_VIDEO>(&OXELUID_RGBA_10BE_VIDEO),
};

}  // namespace

const RowCodec* FindCodec(const _hmwUID& format) { return FindKernel(kCodecs, format); }

}  // namespace kojx::convert
