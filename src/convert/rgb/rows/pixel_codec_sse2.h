// The twin of pixel_codec.h for four pixels of an integer format, with the same values. Each vector holds one pixel.
// Nothing beyond the four pixels is read or written.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "convert/rgb/rows/byte_pixels_sse2.h"
#include "jx/convert/packed10_sse2.h"
#include "jx/pixel/code_rounding.h"
#include "jx/pixel/format_traits.h"
#include "jx/pixel/sse2.h"

namespace kojx::convert {

// With a fourth sample in each pixel, four 8-bit pixels fill one integer vector and four 16-bit
// pixels fill two.
inline constexpr int kBlockPixels = 4;
using PixelBlock = sse2::Floats<4 * kBlockPixels>;

inline __m128 ColorAndAlpha(float color, float alpha) { return _mm_setr_ps(color, color, color, alpha); }

// ---- Layout: between memory and lanes in the order R, G, B, A. Without alpha, the fourth lane holds anything.

/// Four 8-bit pixels.
template <class Format>
inline __m128i LoadBytePixels(const uint8_t* pixels) {
  using sse2::Load;
  __m128i bytes;
  if constexpr (Format::kHasAlpha) {
    bytes = Load(pixels);
  } else {
    // Four pixels take 12 bytes. Loading the last one at byte 9 would read byte 12, so it is
    // loaded at byte 8 and the extra byte is shifted out.
    const __m128i last = _mm_srli_epi32(Load<4>(pixels + 8), 8);
    bytes = _mm_unpacklo_epi64(_mm_unpacklo_epi32(Load<4>(pixels), Load<4>(pixels + 3)),
                               _mm_unpacklo_epi32(Load<4>(pixels + 6), last));
  }
  return Format::kOrder.red == 0 ? bytes : SwapRedBlueBytes(bytes);
}

/// Two 16-bit pixels.
template <class Format>
inline __m128i LoadWordPixels(const uint8_t* pixels) {
  using sse2::Load;
  constexpr ComponentPlaces kOrder = Format::kOrder;
  __m128i words;
  if constexpr (Format::kHasAlpha) {
    words = Load(pixels);
  } else {
    // Two pixels take 12 bytes. The second load starts at byte 4 to end exactly there, and the
    // shift drops the blue of the first pixel, which leaves the second pixel in the low lanes.
    words = _mm_unpacklo_epi64(Load<8>(pixels), _mm_srli_epi64(Load<8>(pixels + 4), 16));
  }
  if constexpr (Format::kBigEndian) words = sse2::SwapBytes(words);
  // Each argument names the place in memory from which that lane is filled, so A, R, G, B is read
  // with places 1, 2, 3, 0.
  if constexpr (kOrder.red != 0) words = sse2::ShuffleWords<kOrder.red, kOrder.green, kOrder.blue, kOrder.alpha>(words);
  return words;
}

/// Stores a vector of four-sample pixels, without the fourth samples if the format has no alpha.
template <class Format>
inline void StoreLanes(uint8_t* pixels, __m128i lanes) {
  if constexpr (Format::kHasAlpha) {
    sse2::Store(pixels, lanes);
  } else {
    constexpr size_t kSample = sizeof(typename Format::Sample);
    // A direct store would write 16 bytes where the pixels own 12, so the vector goes through a
    // buffer and three samples of each pixel are copied.
    uint8_t padded[sizeof lanes];
    sse2::Store(padded, lanes);
    for (size_t i = 0; i < sizeof lanes / (4 * kSample); ++i) {
      std::memcpy(pixels + i * 3 * kSample, padded + i * 4 * kSample, 3 * kSample);
    }
  }
}

template <class Format>
inline void StoreWordPixels(uint8_t* pixels, __m128i first, __m128i second) {
  constexpr bool kSigned = std::is_signed_v<typename Format::Sample>;
  // SSE2 can pack 32-bit lanes to 16 bits only with signed saturation, which would cut unsigned
  // codes off at 32767; those need a helper.
  __m128i words = kSigned ? _mm_packs_epi32(first, second) : sse2::PackUnsigned16(first, second);
  if constexpr (Format::kOrder == order::kBgra) words = sse2::ShuffleWords<2, 1, 0, 3>(words);
  // Unlike the exchange of red and blue, this is not its own inverse: loading uses 1, 2, 3, 0, and
  // storing must use 3, 0, 1, 2.
  if constexpr (Format::kOrder == order::kArgb) words = sse2::ShuffleWords<3, 0, 1, 2>(words);
  if constexpr (Format::kBigEndian) words = sse2::SwapBytes(words);
  StoreLanes<Format>(pixels, words);
}

template <class Format>
inline PixelBlock LoadCodes(const uint8_t* pixels) {
  using Sample = typename Format::Sample;
  using Word = std::conditional_t<sizeof(Sample) == 1, uint16_t, Sample>;
  __m128i first_two;
  __m128i last_two;
  if constexpr (sizeof(Sample) == 1) {
    const __m128i bytes = LoadBytePixels<Format>(pixels);
    first_two = sse2::WidenLow<uint8_t>(bytes);
    last_two = sse2::WidenHigh<uint8_t>(bytes);
  } else {
    first_two = LoadWordPixels<Format>(pixels);
    last_two = LoadWordPixels<Format>(pixels + 2 * sizeof(typename Format::pixel_type));
  }
  // Word keeps the signedness of 16-bit samples, so that negative codes are still negative in 32
  // bits. Bytes have already been widened to unsigned words.
  return {_mm_cvtepi32_ps(sse2::WidenLow<Word>(first_two)), _mm_cvtepi32_ps(sse2::WidenHigh<Word>(first_two)),
          _mm_cvtepi32_ps(sse2::WidenLow<Word>(last_two)), _mm_cvtepi32_ps(sse2::WidenHigh<Word>(last_two))};
}

template <class Format>
inline void StoreCodes(uint8_t* pixels, const __m128i (&codes)[kBlockPixels]) {
  // Bytes from all four pixels fit one vector, whereas 16-bit samples are stored as two pairs of
  // pixels.
  if constexpr (sizeof(typename Format::Sample) == 1) {
    const __m128i bytes = PackBytes(codes);
    StoreLanes<Format>(pixels, Format::kOrder.red == 0 ? bytes : SwapRedBlueBytes(bytes));
  } else {
    StoreWordPixels<Format>(pixels, codes[0], codes[1]);
    StoreWordPixels<Format>(pixels + 2 * sizeof(typename Format::pixel_type), codes[2], codes[3]);
  }
}

// ---- Arithmetic

template <class Format>
inline PixelBlock koJXConvertFormatToRGBASIMD(const uint8_t* pixels) {
  PixelBlock block;
  if constexpr (Format::kPacked) {
    koJXConvertRGB10ToRGBASIMD<Format::kVideoLevels>(reinterpret_cast<const uint32_t*>(pixels), nullptr, block[0],
                                                     block[1], block[2], block[3], Format::kBigEndian, true);
  } else {
    // A missing alpha is whatever its lane holds, times 0, plus 1.
    const __m128 scale =
        ColorAndAlpha(Format::kColor.DecodeScale(), Format::kHasAlpha ? Format::kAlpha.DecodeScale() : 0);
    // The lane times 0 is a true 0 because it was converted from an integer and so cannot be NaN
    // or infinite. The offset then makes alpha 1.
    const __m128 offset = ColorAndAlpha(Format::kColor.DecodeOffset(), Format::kHasAlpha ? 0 : 1);
    block = LoadCodes<Format>(pixels);
    for (__m128& pixel : block.vectors) {
      pixel = pixel * scale;
      // A format without alpha needs the addition even at full levels, since that is what supplies
      // its 1.
      if constexpr (Format::kVideoLevels || !Format::kHasAlpha) pixel = pixel + offset;
    }
  }
  return block;
}

template <class Format, Rounding kRounding>
inline void koJXConvertFormatFromRGBASIMD(const PixelBlock& block, uint8_t* pixels) {
  if constexpr (Format::kPacked) {
    // The packed encoder is given no rounding mode, so asking for another one fails to compile
    // instead of being ignored.
    static_assert(kRounding == Rounding::kTiesToEven);
    koJXConvertRGB10FromRGBASIMD<Format::kVideoLevels>(reinterpret_cast<uint32_t*>(pixels), nullptr, block[0], block[1],
                                                       block[2], block[3], Format::kBigEndian);
  } else {
    __m128i codes[kBlockPixels];
    for (int i = 0; i < kBlockPixels; ++i) {
      __m128 scaled = block[i] * ColorAndAlpha(Format::kColor.EncodeScale(), Format::kAlpha.EncodeScale());
      // The offset moves only the colours; alpha has no video levels and gets 0.
      if constexpr (Format::kVideoLevels) scaled = scaled + ColorAndAlpha(Format::kColor.EncodeOffset(), 0);
      codes[i] = RoundToCodes<kRounding, typename Format::Sample>(scaled);
    }
    // All four lanes have been encoded by now, even for a format without alpha; StoreLanes leaves
    // the fourth out.
    StoreCodes<Format>(pixels, codes);
  }
}

}  // namespace kojx::convert
