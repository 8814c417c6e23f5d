// The AVX2 twins of pixel_codec_sse2.h for eight 8-bit pixels with alpha: each pair of pixels in a vector gets the
// arithmetic that the SSE2 form gives each pixel.
#pragma once

#include <cstdint>

#include "convert/rgb/rows/byte_pixels_avx2.h"
#include "convert/rgb/rows/pixel_codec_sse2.h"
#include "jx/pixel/avx2.h"

namespace kojx::convert {

template <class Format>
inline constexpr bool kHasAvx2Twin = !Format::kPacked && sizeof(typename Format::Sample) == 1 && Format::kHasAlpha;

/// Eight pixels decoded as koJXConvertFormatToRGBASIMD decodes four. `kStream` streams the floats where they are
/// aligned.
template <class Format, bool kStream>
JX_AVX2 inline void DecodeEight(const uint8_t* pixels, float* rgba) {
  static_assert(kHasAvx2Twin<Format>);
  const __m256 scale = avx2::Twice(ColorAndAlpha(Format::kColor.DecodeScale(), Format::kAlpha.DecodeScale()));
  const __m256 offset = avx2::Twice(ColorAndAlpha(Format::kColor.DecodeOffset(), 0));
  for (int pair = 0; pair < 4; ++pair) {
    __m256i codes = _mm256_cvtepu8_epi32(sse2::Load<8>(pixels + 8 * pair));
    if constexpr (Format::kOrder.red != 0) codes = _mm256_shuffle_epi32(codes, _MM_SHUFFLE(3, 0, 1, 2));
    __m256 values = _mm256_mul_ps(_mm256_cvtepi32_ps(codes), scale);
    if constexpr (Format::kVideoLevels) values = _mm256_add_ps(values, offset);
    if constexpr (kStream) {
      avx2::Stream(rgba + 8 * pair, values);
    } else {
      avx2::Store(rgba + 8 * pair, values);
    }
  }
}

/// Eight pixels encoded as koJXConvertFormatFromRGBASIMD encodes four, ties to even.
template <class Format>
JX_AVX2 inline void EncodeEight(const float* rgba, uint8_t* pixels) {
  static_assert(kHasAvx2Twin<Format>);
  const __m256 scale = avx2::Twice(ColorAndAlpha(Format::kColor.EncodeScale(), Format::kAlpha.EncodeScale()));
  const __m256 offset = avx2::Twice(ColorAndAlpha(Format::kColor.EncodeOffset(), 0));
  const __m256 highest = _mm256_set1_ps(255);
  __m256i codes[4];
  for (int pair = 0; pair < 4; ++pair) {
    __m256 scaled = _mm256_mul_ps(avx2::LoadFloats(rgba + 8 * pair), scale);
    if constexpr (Format::kVideoLevels) scaled = _mm256_add_ps(scaled, offset);
    // In this order of operands NaN passes, and converts to INT32_MIN.
    codes[pair] = _mm256_cvtps_epi32(_mm256_min_ps(highest, scaled));
  }
  // The packs work within halves: pixels 0, 2, 4, 6 in the low one and 1, 3, 5, 7 in the high one.
  const __m256i mixed =
      _mm256_packus_epi16(_mm256_packs_epi32(codes[0], codes[1]), _mm256_packs_epi32(codes[2], codes[3]));
  __m256i bytes = _mm256_permutevar8x32_epi32(mixed, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
  if constexpr (Format::kOrder.red != 0) bytes = SwapRedBlueBytes(bytes);
  avx2::Store(pixels, bytes);
}

}  // namespace kojx::convert
