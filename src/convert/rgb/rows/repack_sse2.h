// A short cut between 8-bit RGBA and packed 10-bit RGB. Both have a 32-bit word for each pixel, so a channel of four
// pixels goes from one to the other by shifts, and nothing is transposed. The codes are those of the row codecs.
#pragma once

#include <cstdint>

#include "convert/rgb/rows/row_codec.h"
#include "jx/convert/packed10_sse2.h"
#include "jx/pixel/format_traits.h"
#include "jx/pixel/sse2.h"

namespace kojx::convert {

/// Converts the whole blocks of four among `count` pixels, ties to even, and returns the number of pixels done: 0 for
/// any other pair of formats. Alpha is dropped, or made opaque.
int RepackBlocks(Vectors vectors, const RowCodec& from, const RowCodec& to, const uint8_t* in, uint8_t* out, int count);

// ---- Bytes to packed words in integers

/// A byte c becomes the 10-bit code offset + (mulhi(x, factor) >> shift) in 16-bit lanes, at most 1023 if `limited`,
/// where x holds b = max(c - floor, 0) in its high byte, and in its low byte (b + low + 1) / 2 if `low`, else 0. For
/// every byte that is the code that the row codecs give by way of floats, whose results lie at least 1/170 from a
/// half. The constants were found by search; kBytesToCodes proves them.
struct BytesToCodes {
  uint8_t floor;
  uint8_t low;
  uint16_t factor;
  int shift;
  bool limited;
  uint16_t offset;  ///< Added to the packed word.

  constexpr int Code(int byte) const {
    const uint32_t high = byte > floor ? byte - floor : 0;
    const uint32_t x = high << 8 | (low != 0 ? (high + low + 1) / 2 : 0);
    const uint32_t code = x * factor >> 16 >> shift;
    return offset + (limited && code > packed10::Word::kMask ? packed10::Word::kMask : static_cast<int>(code));
  }
};

/// The codes of the row codecs: decoded to floats, encoded, limited and rounded ties to even.
template <Levels kBytes, Levels kPacked>
constexpr int CodecCode(int byte) {
  float value = static_cast<float>(byte) * kBytes.DecodeScale();
  if (kBytes.zero != 0) value = value + kBytes.DecodeOffset();
  value = value * kPacked.EncodeScale();
  if (kPacked.zero != 0) value = value + kPacked.EncodeOffset();
  value = value < 0 ? 0 : value > packed10::Word::kMask ? packed10::Word::kMask : value;
  const int whole = static_cast<int>(value);
  const float rest = value - static_cast<float>(whole);
  return rest > 0.5f || (rest == 0.5f && whole % 2 != 0) ? whole + 1 : whole;
}

template <Levels kBytes, Levels kPacked>
constexpr BytesToCodes kBytesToCodesFor = [] {
  if constexpr (kBytes.zero == 0 && kPacked.zero == 0) return BytesToCodes{0, 64, 1025, 0, false, 0};
  if constexpr (kBytes.zero == 0 && kPacked.zero != 0) return BytesToCodes{0, 73, 56175, 6, false, 64};
  if constexpr (kBytes.zero != 0 && kPacked.zero == 0) return BytesToCodes{16, 53, 38193, 5, true, 0};
  return BytesToCodes{0, 0, 1024, 0, false, 0};
}();

template <Levels kBytes, Levels kPacked>
constexpr bool MatchesCodecs() {
  for (int byte = 0; byte < 256; ++byte) {
    if (kBytesToCodesFor<kBytes, kPacked>.Code(byte) != CodecCode<kBytes, kPacked>(byte)) return false;
  }
  return true;
}

template <Levels kBytes, Levels kPacked>
constexpr BytesToCodes kBytesToCodes = [] {
  static_assert(MatchesCodecs<kBytes, kPacked>());
  return kBytesToCodesFor<kBytes, kPacked>;
}();

/// The orders of the bytes and of the packed words.
struct PackOrder {
  bool blue_first;
  bool big_endian;
};

/// Where the channels of a byte pixel go. Its pairs of codes are summed with these weights into two 32-bit lanes, red
/// and green then blue, or blue and green then red, which are shifted into place and joined.
template <PackOrder kOrder>
struct PackPlaces {
  static constexpr int kRed = packed10::Word::Shift(0), kGreen = packed10::Word::Shift(1);
  static constexpr int kBlue = packed10::Word::Shift(2);
  static constexpr int16_t kWeights[4] = {kOrder.blue_first ? 1 << kBlue : 1 << (kRed - kGreen),
                                          kOrder.blue_first ? 1 << kGreen : 1, kOrder.blue_first ? 1 : 1 << kBlue, 0};
  static constexpr int kFirstShift = kOrder.blue_first ? 0 : kGreen;
  static constexpr int kSecondShift = kOrder.blue_first ? kRed : 0;

  /// A code's offset in each field of a word.
  template <BytesToCodes kCodes>
  static constexpr int32_t kOffsets = kCodes.offset << kRed | kCodes.offset << kGreen | kCodes.offset << kBlue;

  static __m128i Weights() {
    return _mm_setr_epi16(kWeights[0], kWeights[1], kWeights[2], kWeights[3], kWeights[0], kWeights[1], kWeights[2],
                          kWeights[3]);
  }
};

/// The low bytes of x from its high bytes, as above.
template <BytesToCodes kCodes>
inline __m128i LowBytes(__m128i high) {
  return kCodes.low != 0 ? _mm_avg_epu8(high, _mm_set1_epi8(static_cast<char>(kCodes.low))) : _mm_setzero_si128();
}

/// Codes in the 16-bit lanes of x, as above, without their offset.
template <BytesToCodes kCodes>
inline __m128i CodesOf(__m128i x) {
  const __m128i codes =
      _mm_srli_epi16(_mm_mulhi_epu16(x, _mm_set1_epi16(static_cast<int16_t>(kCodes.factor))), kCodes.shift);
  return kCodes.limited ? _mm_min_epi16(codes, _mm_set1_epi16(packed10::Word::kMask)) : codes;
}

/// Four pixels of bytes as four packed words.
template <BytesToCodes kCodes, PackOrder kOrder>
inline __m128i PackFour(__m128i pixels) {
  using Places = PackPlaces<kOrder>;
  if constexpr (kCodes.floor != 0) pixels = _mm_subs_epu8(pixels, _mm_set1_epi8(static_cast<char>(kCodes.floor)));
  const __m128i low = LowBytes<kCodes>(pixels);
  // Pixels 0 and 1, then 2 and 3.
  const __m128 first =
      _mm_castsi128_ps(_mm_madd_epi16(CodesOf<kCodes>(_mm_unpacklo_epi8(low, pixels)), Places::Weights()));
  const __m128 second =
      _mm_castsi128_ps(_mm_madd_epi16(CodesOf<kCodes>(_mm_unpackhi_epi8(low, pixels)), Places::Weights()));
  __m128i words = _mm_or_si128(_mm_slli_epi32(_mm_castps_si128(sse2::EvenLanes(first, second)), Places::kFirstShift),
                               _mm_slli_epi32(_mm_castps_si128(sse2::OddLanes(first, second)), Places::kSecondShift));
  if constexpr (kCodes.offset != 0) words = _mm_add_epi32(words, _mm_set1_epi32(Places::template kOffsets<kCodes>));
  return packed10::InByteOrder(words, kOrder.big_endian);
}

}  // namespace kojx::convert
