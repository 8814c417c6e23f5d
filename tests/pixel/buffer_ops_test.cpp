/*
 * Checks byte-level buffer operations on small buffers with exact expected bytes. The carrier
 * tests encode alpha into a colour-shaped buffer, decode it again and compare, and also pin single
 * codes so that a matching error in both directions would show. The other tests cover shuffles, a
 * mask union and paint blends, with sizes that leave a remainder after whole blocks.
 */
#include "jx/pixel/buffer_ops.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "jx/base/error_codes.h"
#include "jx/pixel/alpha_carrier.h"
#include "support/samples.h"

namespace jxtest {
namespace {

using Words = std::vector<uint32_t>;

uint8_t* BytesOf(Words& words) { return reinterpret_cast<uint8_t*>(words.data()); }

TEST(AlphaCarrier, EveryByteSurvivesAndNoCodeIsReserved) {
  Bytes alpha(259), carrier(2 * alpha.size()), decoded(alpha.size());
  // The values wrap after 255, so the 37 x 7 samples include every byte value.
  std::iota(alpha.begin(), alpha.end(), 0);
  koJXEncodeAlpha(alpha.data(), carrier.data(), 37, 7, nullptr);
  koJXDecodeAlpha(carrier.data(), decoded.data(), 259);
  EXPECT_EQ(decoded, alpha);
  EXPECT_EQ(Bytes(&carrier[2 * 0x7F], &carrier[2 * 0x81]), (Bytes{0x81, 0x7F, 0x01, 0x80}));
  for (uint8_t code : carrier) ASSERT_TRUE(code != 0 && code != 0xFF);
}

TEST(AlphaCarrier, EveryTenBitCodeSurvives) {
  // 1056 samples exceed the 1024 codes, so each code occurs. A multiple of 48 also ends each line
  // on a whole word, 176 words of alpha and 352 of carrier.
  constexpr int kWidth = 48 * 11, kLines = 2;
  Words v210(kWidth / 3 * kLines), packed(v210.size());
  for (uint32_t i = 0; i < kWidth * kLines; ++i) {
    // The first layout fills a word from its low bits up, the second from the top down, leaving
    // the lowest two bits 0.
    v210[i / 3] |= (i % 1024) << (10 * (i % 3));
    packed[i / 3] |= (i % 1024) << (22 - 10 * (i % 3));
  }
  Words carrier(kWidth * kLines), decoded(v210.size());

  koJXEncodeAlphaV210ToYCC422V210(BytesOf(v210), BytesOf(carrier), kWidth, kLines, nullptr);
  koJXDecodeAlphaV210FromYCC422V210(BytesOf(carrier), BytesOf(decoded), kWidth, kLines, nullptr);
  EXPECT_EQ(decoded, v210);
  // Code 1023 becomes carrier samples 2046 and 2047, the two low fields of word 682.
  EXPECT_EQ(carrier[1023 / 3 * 2] & 0xFFFFF, 0x384u | 0x3F8 << 10);

  koJXEncodeAlpha10ToRGB10(BytesOf(packed), BytesOf(carrier), kWidth, kLines, nullptr);
  koJXDecodeAlpha10FromRGB10(BytesOf(carrier), BytesOf(decoded), kWidth, kLines, nullptr);
  EXPECT_EQ(decoded, packed);
  EXPECT_EQ(carrier[1023], 0xF03C0C00);
}

TEST(AlphaCarrier, RegionsStartOnAWordAndStayInside) {
  Words alpha(3 * 2, 0xFFFFFFFC), carrier(8 * 2, 7);
  // Three alphas share a word, so x = 4 falls inside the word of 3 to 5, while x = 3 opens it.
  const koJXBbox2l mid_word(4, 1, 4, 1), region(3, 1, 4, 1);
  EXPECT_EQ(koJXEncodeAlpha10ToRGB10(BytesOf(alpha), BytesOf(carrier), 8, 2, &mid_word), oxelResultInvalidArgument);
  EXPECT_EQ(koJXEncodeAlpha10ToRGB10(BytesOf(alpha), BytesOf(carrier), 8, 2, &region), oxelResultOk);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(carrier[i], region.Contains(i % 8, i / 8) ? 0xF03C0C00 : 7) << i;
}

TEST(BufferOps, ShufflesInPlaceAcrossBlockAndTail) {
  Bytes bytes = RepeatedBytes({1, 2, 3, 4}, 4 * 9);
  koJXShuffleYuv16Pixels(bytes.data(), bytes.data(), 6, 3);
  EXPECT_EQ(bytes, RepeatedBytes({2, 1, 4, 3}, 4 * 9));
  koJXShuffleBytesRGBA2ABGR(bytes.data(), bytes.data(), 3, 3);
  EXPECT_EQ(bytes, RepeatedBytes({3, 4, 1, 2}, 4 * 9));
}

TEST(BufferOps, MaskUnionIsOneLowerInBlocksAndSkipsTheGap) {
  // The union is 152 + 26 - 152 * 26 / 255, about 162.5: blocks give 162 and the 17th pixel 163.
  // The second buffer has one spare byte between its rows, which must stay 26.
  Bytes first(2 * 17, 152), second(2 * 17 + 1, 26);
  second[18] = 255;
  koJXUpdateMask8Bit(2, 17, first.data(), second.data(), 1);
  EXPECT_EQ(Bytes(&first[15], &first[19]), (Bytes{162, 163, 255, 162}));
  EXPECT_EQ(Bytes(&second[15], &second[20]), (Bytes{162, 163, 26, 255, 162}));
}

TEST(BufferOps, PaintAtAHorizontalFraction) {
  // Half the way to the next entry, the luma bases are 16, 20, 24 and 28.
  const Bytes paint = {14, 100, 128, 90, 18, 100, 128, 90, 22, 100, 128, 90, 26, 100, 128, 90, 30, 100, 128, 90};
  Bytes row = RepeatedBytes({128, 235, 128, 235}, 4 * 3);
  koJXPaintBlendHF_SSE2(row.data(), row.data(), paint.data(), 64, 1, 4, 1, 0, 0, true);
  // Only pixels 1 to 4 are painted, each luma being its base plus 110, half of 235 - 16 rounded
  // up. Pixel 1 leaves the chroma alone, as it belongs to pixel 0.
  EXPECT_EQ(row, (Bytes{128, 235, 128, 126, 100, 130, 90, 134, 100, 138, 90, 235}));
}

TEST(BufferOps, PaintBetweenRowsCopiesBlocksOfFullGain) {
  const Bytes source = RepeatedBytes({235, 128, 16, 138}, 4 * 3);
  const Bytes full_gain = RepeatedBytes({255, 255, 255, 255, 20, 60, 40, 80}, 8 * 3), no_gain(3 * 8, 0);
  Bytes row(source.size());
  koJXPaintBlendF_SSE2(source.data(), full_gain.data(), full_gain.data(), row.data(), 64, 3, 1, 0, 0, 0, false);
  // The first two pixels are copied as a block without their bases. The third is blended: 20 +
  // (235 - 16) = 239 and 80 + (138 - 128) = 90.
  EXPECT_EQ(row, (Bytes{235, 128, 16, 138, 235, 128, 16, 138, 239, 60, 40, 90}));
  koJXPaintBlendF_SSE2(source.data(), no_gain.data(), full_gain.data(), row.data(), 32, 3, 1, 0, 0, 0, false);
  // A quarter of the second row's paint arrives: (20 + 219) / 4 is 59.75, stored as 59, and 60 / 4
  // is 15.
  EXPECT_EQ(row, RepeatedBytes({59, 15, 10, 22}, 4 * 3));
}

}  // namespace
}  // namespace jxtest
