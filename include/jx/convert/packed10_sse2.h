// Four pixels of packed 10-bit RGB to and from four vectors, each of which holds one pixel as R, G, B, A.
//
// `kVideo` puts black at code 64 and white at 940; otherwise they are 0 and 1023. Alpha is full range in both. An alpha
// word holds the alphas of the first three pixels, and its pointer may be null. Words may lie at any address.
#pragma once

#include <cstdint>
#include <type_traits>

#include "jx/pixel/format_traits.h"
#include "jx/pixel/sse2.h"

namespace kojx::packed10 {

using Word = Packed10Word<std::endian::little>;

template <bool kVideo>
using CodingOf = std::conditional_t<kVideo, coding::Video10, coding::Full10>;

inline __m128i InByteOrder(__m128i words, bool big_endian) {
  return big_endian ? sse2::ShuffleWords<1, 0, 3, 2>(sse2::SwapBytes(words)) : words;
}

/// The codes in one slot of four words, as floats.
template <int kSlot>
inline __m128 SlotCodes(__m128i words) {
  return _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(words, Word::Shift(kSlot)), _mm_set1_epi32(Word::kMask)));
}

/// Unlike all other formats, these take black off before they scale. The other order differs on many codes.
template <Levels kLevels>
inline __m128 Decode(__m128 codes) {
  if constexpr (kLevels.zero != 0) codes = codes - sse2::Splat(kLevels.EncodeOffset());
  return codes * sse2::Splat(kLevels.DecodeScale());
}

template <Levels kLevels>
inline __m128i Encode(__m128 values) {
  values = values * sse2::Splat(kLevels.EncodeScale());
  if constexpr (kLevels.zero != 0) values = values + sse2::Splat(kLevels.EncodeOffset());
  return _mm_cvtps_epi32(sse2::Clamp(values, _mm_setzero_ps(), sse2::Splat(Word::kMask)));
}

/// Lane by lane, the word that holds three normalised values.
template <Levels kLevels>
inline __m128i Pack(__m128 first, __m128 second, __m128 third) {
  const auto field = [](__m128 values, int slot) { return _mm_slli_epi32(Encode<kLevels>(values), Word::Shift(slot)); };
  return _mm_or_si128(_mm_or_si128(field(first, 0), field(second, 1)), field(third, 2));
}

}  // namespace kojx::packed10

/// Packs normalised pixels. Halves round to even, codes are limited to [0, 1023], and NaN gives 0.
template <bool kVideo>
inline void koJXConvertRGB10FromRGBASIMD(unsigned* words, unsigned* alpha_word, const __m128& pixel0,
                                         const __m128& pixel1, const __m128& pixel2, const __m128& pixel3,
                                         bool big_endian) {
  using namespace kojx::packed10;
  using Coding = CodingOf<kVideo>;
  __m128 red = pixel0, green = pixel1, blue = pixel2, alpha = pixel3;
  _MM_TRANSPOSE4_PS(red, green, blue, alpha);
  kojx::sse2::Store(words, InByteOrder(Pack<Coding::kColor>(red, green, blue), big_endian));
  if (!alpha_word) return;

  const __m128i in_first_lane =
      Pack<Coding::kAlpha>(alpha, kojx::sse2::SplatLane<1>(alpha), kojx::sse2::SplatLane<2>(alpha));
  kojx::sse2::Store<4>(alpha_word, InByteOrder(in_first_lane, big_endian));
}

/// Unpacks to normalised values or, without `normalize`, to the codes as floats. The fourth pixel is always opaque, and
/// so are the others without an alpha word.
template <bool kVideo>
inline void koJXConvertRGB10ToRGBASIMD(const unsigned* words, const unsigned* alpha_word, __m128& pixel0,
                                       __m128& pixel1, __m128& pixel2, __m128& pixel3, bool big_endian,
                                       bool normalize) {
  using namespace kojx::packed10;
  using Coding = CodingOf<kVideo>;
  const __m128i colors = InByteOrder(kojx::sse2::Load(words), big_endian);
  const auto color = [normalize](__m128 codes) { return normalize ? Decode<Coding::kColor>(codes) : codes; };

  __m128 alphas = kojx::sse2::Splat(Coding::kOpaque);
  if (alpha_word) {
    const __m128i word = InByteOrder(kojx::sse2::Load<4>(alpha_word), big_endian);
    alphas = _mm_setr_ps(SlotCodes<0>(word)[0], SlotCodes<1>(word)[0], SlotCodes<2>(word)[0], Coding::kOpaque);
  }

  pixel0 = color(SlotCodes<0>(colors));
  pixel1 = color(SlotCodes<1>(colors));
  pixel2 = color(SlotCodes<2>(colors));
  pixel3 = normalize ? Decode<Coding::kAlpha>(alphas) : alphas;
  _MM_TRANSPOSE4_PS(pixel0, pixel1, pixel2, pixel3);
}
