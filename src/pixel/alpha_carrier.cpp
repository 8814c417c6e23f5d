/*
 * Stores alpha samples in the pixels of an ordinary video or RGB format and reads them back
 * without loss. The 8-bit pair of functions works on single bytes, with a vector path for
 * decoding. The 10-bit functions share ForEachWord, which walks a region in alpha words of three
 * samples and hands byte offsets to a carrier type. That type supplies the pitches of both images
 * and converts one word each way, so its Encode and Decode have to stay exact inverses.
 */
#include "jx/pixel/alpha_carrier.h"

#include <algorithm>
#include <cstddef>

#include "jx/base/error_codes.h"
#include "jx/base/globals.h"
#include "jx/base/memory.h"
#include "jx/base/rounding.h"
#include "jx/pixel/format_traits.h"
#include "jx/pixel/sse2.h"

namespace kojx {
namespace {

constexpr int kWordBytes = 4;
constexpr int kAlphasPerWord = 3;

// The index counts words, not bytes. The access is unaligned, so the buffers need no particular
// alignment.
uint32_t LoadWord(const uint8_t* words, int index) { return LoadUnaligned<uint32_t>(words + index * kWordBytes); }

void StoreWord(uint8_t* words, int index, uint32_t word) { StoreUnaligned(words + index * kWordBytes, word); }

// The argument is 64 bits wide because V210Carrier passes groups of 60 bits.
constexpr uint32_t Field(uint64_t bits, int shift) { return bits >> shift & 0x3FF; }

// A 10-bit carrier converts the first `count` alphas of one alpha word to its own words, and back.

/// An alpha becomes a chroma and a luma sample, so an alpha word fills two carrier words.
struct V210Carrier {
  static constexpr int kGroupBytes = 2 * kWordBytes;
  static constexpr int kBlockPixels = 48;  // Rows are padded to whole blocks.
  // 48 / 3 * 4 = 64 bytes. A width of 50 takes two blocks, so its alpha row is 128 bytes and its
  // carrier row 256.
  static constexpr int kAlphaBlockBytes = kBlockPixels / kAlphasPerWord * kWordBytes;
  static ptrdiff_t AlphaPitch(int width) { return CeilDiv<ptrdiff_t>(width, kBlockPixels) * kAlphaBlockBytes; }
  static ptrdiff_t Pitch(int width) { return 2 * AlphaPitch(width); }

  static constexpr uint32_t kUpperSevenBits = 0x3F8;
  static constexpr uint32_t kLowestLegalCode = 4;  // Set where it keeps a sample off the codes that video reserves.
  static constexpr uint32_t kSampleBitsOfWord = 0x3FFFFFFF;
  // The low three bits go to the top of the chroma sample. Alpha 0x155 gives chroma 5 << 7 | 4 =
  // 0x284 and luma 0x150 | 4 = 0x154; AlphaOf joins 0x150 and 5 to 0x155 again. The result is 64
  // bits wide because Encode shifts it by up to 40.
  static uint64_t ChromaOf(uint32_t alpha) { return (alpha & ~kUpperSevenBits) << 7 | kLowestLegalCode; }
  // The extra bit is needed only in the lower half, where the upper bits can all be 0. In the
  // upper half the largest value is 0x3F8, which is legal as it stands.
  static uint64_t LumaOf(uint32_t alpha) { return (alpha & kUpperSevenBits) | (alpha < 0x200 ? kLowestLegalCode : 0); }
  static uint32_t AlphaOf(uint32_t chroma, uint32_t luma) { return (luma & kUpperSevenBits) | chroma >> 7; }

  static void Encode(uint32_t alphas, int count, uint8_t* carrier) {
    uint64_t samples = 0;
    for (int i = 0; i < count; ++i) {
      const uint32_t alpha = Field(alphas, 10 * i);
      // Each alpha takes 20 bits, chroma below luma. Three make 60 bits, which split into two
      // words of 30, so the second alpha has its chroma in the first word and its luma in the
      // second.
      samples |= (ChromaOf(alpha) | LumaOf(alpha) << 10) << (20 * i);
    }
    StoreWord(carrier, 0, samples & kSampleBitsOfWord);
    // One alpha fits in the first word, so the second word is then left untouched.
    if (count > 1) StoreWord(carrier, 1, uint32_t(samples >> 30));
  }

  static uint32_t Decode(const uint8_t* carrier, int count) {
    // The mask matters: stray bits 30 and 31 would otherwise mix with the second word, which is
    // placed from bit 30 on. Its own top bits land above bit 59, where nothing reads them.
    uint64_t samples = LoadWord(carrier, 0) & kSampleBitsOfWord;
    if (count > 1) samples |= uint64_t{LoadWord(carrier, 1)} << 30;
    uint32_t alphas = 0;
    for (int i = 0; i < count; ++i) {
      alphas |= AlphaOf(Field(samples, 20 * i), Field(samples, 20 * i + 10)) << (10 * i);
    }
    return alphas;
  }
};

/// An alpha becomes one RGB word.
struct Rgb10Carrier {
  using AlphaWord = Packed10Word<std::endian::native>;
  static constexpr int kGroupBytes = kAlphasPerWord * kWordBytes;
  // Rows end at a whole word without block padding: a width of 4 takes 8 bytes of alpha and 16 of
  // carrier.
  static ptrdiff_t AlphaPitch(int width) { return CeilDiv<ptrdiff_t>(width, kAlphasPerWord) * kWordBytes; }
  static ptrdiff_t Pitch(int width) { return ptrdiff_t{width} * kWordBytes; }

  /// Four bits at the top of red, four at the top of green, and two at the top of blue.
  static uint32_t Spread(uint32_t alpha) { return (alpha >> 6) << 28 | (alpha >> 2 & 0xF) << 18 | (alpha & 3) << 10; }
  // Inverse of Spread. Alpha 0x2B5 splits into 0xA, 0xD and 1 and is stored as 0xA0340400; the
  // same shifts bring the three parts back.
  static uint32_t Gather(uint32_t word) { return (word >> 28) << 6 | (word >> 18 & 0xF) << 2 | (word >> 10 & 3); }

  static void Encode(uint32_t alphas, int count, uint8_t* carrier) {
    // The position of an alpha comes from AlphaWord, not from 10 * i as in the V210 carrier.
    for (int i = 0; i < count; ++i) StoreWord(carrier, i, Spread(Field(alphas, AlphaWord::Shift(i))));
  }

  static uint32_t Decode(const uint8_t* carrier, int count) {
    uint32_t alphas = 0;
    for (int i = 0; i < count; ++i) alphas |= Gather(LoadWord(carrier, i)) << AlphaWord::Shift(i);
    return alphas;
  }
};

/// Calls `convert(alpha offset, carrier offset, alphas in the word)` for each alpha word of the region.
template <class Carrier, class Convert>
int ForEachWord(int width, int lines, const koJXBbox2l* region, Convert convert) {
  const koJXBbox2l box = region ? *region : koJXBbox2l(0, 0, width, lines);
  // A region has to start on a word boundary, since words are converted from their first alpha.
  // Nothing has been written when this fails.
  if (box.offset.x % kAlphasPerWord != 0) return oxelResultInvalidArgument;

  for (ptrdiff_t y = box.offset.y; y < box.EndY(); ++y) {
    for (ptrdiff_t x = box.offset.x; x < box.EndX(); x += kAlphasPerWord) {
      const ptrdiff_t word = x / kAlphasPerWord;
      // The last word of a row may be partial: for x from 3 to 8 the counts are 3 and 2.
      convert(y * Carrier::AlphaPitch(width) + word * kWordBytes,
              y * Carrier::Pitch(width) + word * Carrier::kGroupBytes,
              int(std::min<ptrdiff_t>(kAlphasPerWord, box.EndX() - x)));
    }
  }
  return oxelResultOk;
}

template <class Carrier>
int Encode(const uint8_t* alpha, uint8_t* carrier, int width, int lines, const koJXBbox2l* region) {
  return ForEachWord<Carrier>(width, lines, region, [=](ptrdiff_t in_alpha, ptrdiff_t in_carrier, int count) {
    Carrier::Encode(LoadWord(alpha + in_alpha, 0), count, carrier + in_carrier);
  });
}

template <class Carrier>
int Decode(const uint8_t* carrier, uint8_t* alpha, int width, int lines, const koJXBbox2l* region) {
  return ForEachWord<Carrier>(width, lines, region, [=](ptrdiff_t in_alpha, ptrdiff_t in_carrier, int count) {
    // The whole word is stored, so in a partial word the alphas past the count become 0.
    StoreWord(alpha + in_alpha, 0, Carrier::Decode(carrier + in_carrier, count));
  });
}

/// The alphas of eight 8-bit carrier pixels, in 16-bit lanes.
__m128i DecodeEight(const uint8_t* carrier) {
  // In a little-endian lane the chroma is the low byte and the luma the high one. Alpha 0x81 is
  // stored as the lane 0x8081, which gives 0x80 | 1.
  const __m128i pixels = sse2::Load(carrier);
  return _mm_or_si128(_mm_and_si128(_mm_srli_epi16(pixels, 8), _mm_set1_epi16(0xFE)),
                      _mm_and_si128(_mm_srli_epi16(pixels, 7), _mm_set1_epi16(1)));
}

}  // namespace
}  // namespace kojx

int koJXEncodeAlpha(const uint8_t* alpha, uint8_t* carrier, int width, int lines, const koJXBbox2l* region) {
  const koJXBbox2l box = region ? *region : koJXBbox2l(0, 0, width, lines);
  for (ptrdiff_t y = box.offset.y; y < box.EndY(); ++y) {
    // Rows are packed without padding, and the region may start at any x because each alpha has
    // its own two bytes.
    for (ptrdiff_t i = y * width + box.offset.x; i < y * width + box.EndX(); ++i) {
      const uint8_t value = alpha[i];
      // Bit 0 of the alpha becomes bit 7 of the chroma. The added low bits keep both bytes off 0
      // and 255: alpha 0 gives 1 and 1, alpha 255 gives 0x81 and 0xFE.
      carrier[2 * i] = uint8_t(value << 7 | 1);
      carrier[2 * i + 1] = uint8_t((value & 0xFE) | (value < 0x80));
    }
  }
  return oxelResultOk;
}

int koJXDecodeAlpha(const uint8_t* carrier, uint8_t* alpha, unsigned count) {
  size_t i = 0;
  if (kojx::UseSse2()) {
    for (; i + 16 <= count; i += 16) {
      const uint8_t* const pixels = carrier + 2 * i;
      // The lanes hold at most 0xFF, so packing to bytes does not saturate.
      kojx::sse2::Stream(alpha + i, _mm_packus_epi16(kojx::DecodeEight(pixels), kojx::DecodeEight(pixels + 16)));
    }
    // Streamed stores are weakly ordered; the fence completes them before any later store.
    kojx::sse2::StreamFence();
  }
  // Takes the remainder below 16, or everything without SSE2, with the same bit layout as
  // DecodeEight.
  for (; i < count; ++i) alpha[i] = uint8_t((carrier[2 * i + 1] & 0xFE) | carrier[2 * i] >> 7);
  return oxelResultOk;
}

int koJXEncodeAlphaV210ToYCC422V210(const uint8_t* alpha, uint8_t* carrier, int width, int lines,
                                    const koJXBbox2l* region) {
  return kojx::Encode<kojx::V210Carrier>(alpha, carrier, width, lines, region);
}

int koJXDecodeAlphaV210FromYCC422V210(const uint8_t* carrier, uint8_t* alpha, int width, int lines,
                                      const koJXBbox2l* region) {
  return kojx::Decode<kojx::V210Carrier>(carrier, alpha, width, lines, region);
}

int koJXEncodeAlpha10ToRGB10(const uint8_t* alpha, uint8_t* carrier, int width, int lines, const koJXBbox2l* region) {
  return kojx::Encode<kojx::Rgb10Carrier>(alpha, carrier, width, lines, region);
}

int koJXDecodeAlpha10FromRGB10(const uint8_t* carrier, uint8_t* alpha, int width, int lines, const koJXBbox2l* region) {
  return kojx::Decode<kojx::Rgb10Carrier>(carrier, alpha, width, lines, region);
}
