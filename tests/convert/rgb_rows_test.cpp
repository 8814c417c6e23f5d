/*
 * Checks the RGB row functions on one to four pixels against exact codes, so that a change in
 * rounding, byte order or alpha handling shows up as a wrong number. Calls that are given a format
 * they don't handle must leave the output as it was. Packed 10-bit rows keep their alphas in words
 * of their own, three to a word, and a null alpha pointer means opaque pixels. The flags of the
 * plain row functions choose levels, channel order and which side has alpha.
 */
#include "jx/convert/rgb_rows.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "jx/base/error_codes.h"
#include "jx/convert/packed10_sse2.h"

namespace jxtest {
namespace {

using namespace kojx;

template <class T>
using Pixel = std::array<T, 4>;

TEST(RgbRows, PairRowsGoOnFromTheirPositionAndRefuseOtherFormats) {
  const Pixel<uint8_t> source[] = {{128, 0, 255, 7}};
  SpecFormatRGB_16BE_QTVIDEO::pixel_type row[1] = {};
  EXPECT_EQ(koJXConvertRowRGBAToAnyRGBA<SpecFormatRGBA_RAW_32>(1, OXELUID_RGB_RAW_24, source, row, 1),
            oxelErrConversionNotSupported);
  EXPECT_EQ(koJXConvertRowAnyRGBAToAnyRGBA(1, OXELUID_DIB_RAW_32, OXELUID_RGB_16, source, row, 1),
            oxelErrConversionNotSupported);
  EXPECT_EQ(row[0][0], 0);

  int position = 8;
  // Both pointers already stand at the pixel of position 8. The position only counts up to the
  // end, 9, and doesn't index the rows.
  koJXConvertRowRGBAToRGBA<SpecFormatRGBA_RAW_32, SpecFormatRGB_16BE_QTVIDEO>(1, source, row, 9, position);
  EXPECT_EQ(position, 9);
  // Black is 4112 and white 60395, so 128 gives 4112 + 128 / 255 * 56283 = 32363.9. The source
  // alpha of 7 is dropped.
  EXPECT_EQ(SpecFormatRGB_16BE_QTVIDEO::Load(row), (Pixel<uint16_t>{32364, 4112, 60395, 65535}));
}

TEST(RgbRows, PackedRowsTakeAlphaByThePointerAndZeroUnusedSlots) {
  const Pixel<float> source[] = {{1, 0.5, 0, 1}, {0, 0, 0, 0.5}, {0, 0, 0, 0}, {0, 0, 0, 1}};
  std::array<uint32_t, 4> words = {};
  std::array<uint32_t, 2> alphas = {~0u, ~0u};
  koJXConvertRowToRGB10<SpecFormatRGBA_FLOAT>(1, OXELUID_RGBA_16, source, nullptr, words.data(), nullptr, 4);
  koJXConvertRowToRGB10<SpecFormatRGBA_FLOAT>(1, OXELUID_RGB_10BE, source, source, words.data(), alphas.data(), 4);
  EXPECT_EQ(words[0], 0u);

  koJXConvertRowToRGB10<SpecFormatRGBA_FLOAT>(1, OXELUID_RGB_10BE, source, nullptr, words.data(), alphas.data(), 4);
  // 0.5 * 1023 = 511.5 rounds to 512. From the top bit down, 1023, 512 and 0 make 0xFFE00000,
  // stored here with its bytes reversed.
  EXPECT_EQ(words[0], 0x0000E0FFu);
  // The fourth alpha opens a second word, whose two unused slots must lose the ones they started
  // with.
  EXPECT_EQ(alphas, (std::array<uint32_t, 2>{0x0000E0FF, 0x0000C0FF}));

  Pixel<uint8_t> bytes[4];
  int position = 0;
  koJXConvertRowRGB10<SpecFormatRGB_10BE, SpecFormatBGRA_RAW_32>(words.data(), alphas.data(), bytes, nullptr, 4,
                                                                 position);
  EXPECT_EQ(position, 3);
  EXPECT_EQ(bytes[0], (Pixel<uint8_t>{0, 128, 255, 255}));
  EXPECT_EQ(bytes[1][3], 128);
  koJXConvertRowFromRGB10<SpecFormatBGRA_RAW_32>(1, OXELUID_RGBA_10BE, words.data(), nullptr, bytes, nullptr, 4);
  EXPECT_EQ(bytes[1][3], 255);

  const float mono[] = {1, 0.5, -0.3f, 100};
  alphas = {~0u, ~0u};
  koJXConvertMonoToMono10<float>(1, mono, alphas.data(), 4, 0);
  EXPECT_EQ(alphas, (std::array<uint32_t, 2>{0xFFE00000, 0xFFC00000}));
}

TEST(RgbRows, VectorPackersCarryThreeAlphas) {
  const __m128 first = _mm_setr_ps(1, 0.5, 0, 1), second = _mm_setr_ps(-1, 1.2f, 0, 0.5), rest = _mm_setzero_ps();
  uint32_t words[4];
  uint32_t alpha;
  koJXConvertRGB10FromRGBASIMD<true>(words, &alpha, first, second, rest, rest, true);
  EXPECT_EQ(alpha, 0x0000E0FFu);

  __m128 pixels[4];
  const auto lanes = [&](int i) { return Pixel<float>{pixels[i][0], pixels[i][1], pixels[i][2], pixels[i][3]}; };
  koJXConvertRGB10ToRGBASIMD<true>(words, &alpha, pixels[0], pixels[1], pixels[2], pixels[3], true, false);
  // Colours use video levels, 64 + 0.5 * 876 = 502, but alpha keeps the full range up to 1023.
  EXPECT_EQ(lanes(0), (Pixel<float>{940, 502, 64, 1023}));
  EXPECT_EQ(lanes(1), (Pixel<float>{0, 1023, 64, 512}));
  EXPECT_EQ(lanes(2)[3], 0);
  // The fourth pixel went in with alpha 0 and comes back opaque, because the alpha word holds only
  // three.
  EXPECT_EQ(lanes(3)[3], 1023);
  koJXConvertRGB10ToRGBASIMD<true>(words, &alpha, pixels[0], pixels[1], pixels[2], pixels[3], true, true);
  EXPECT_EQ(lanes(0), (Pixel<float>{0.99999994f, 0.49999997f, 0, 1}));
}

TEST(RgbRows, FlagsChooseLevelsOrderAndAlpha) {
  const float rgb[] = {1, 0.5, 0};
  Pixel<uint8_t> bytes = {};
  koJXConvertRGBAFloatToRGBA8(1, rgb, bytes.data(), 1, 1, 1, 1, 0);
  EXPECT_EQ(bytes, (Pixel<uint8_t>{16, 126, 235, 255}));

  Pixel<float> floats = {9, 9, 9, 9};
  koJXConvertRGBA8ToRGBAFloat(1, Pixel<uint8_t>{235, 16, 0, 7}.data(), floats.data(), 1, 1, 0, 1, 0);
  // Values below black aren't clamped: (0 - 16) / 219 = -0.073. The 9 shows that alpha isn't
  // written.
  EXPECT_EQ(floats, (Pixel<float>{0.99999994f, 0, -0.07305936f, 9}));

  Pixel<int16_t> fixed = {};
  koJXConvertRGBAFloatToRGBAS2_14(1, rgb, fixed.data(), 1, 1, 0);
  EXPECT_EQ(fixed, (Pixel<int16_t>{0, 8192, 16384, 16384}));
  koJXConvertRGBAS2_14ToRGBAFloat(1, fixed.data(), floats.data(), 1, 1, 0);
  EXPECT_EQ(floats, (Pixel<float>{1, 0.5, 0, 9}));

  koJXConvertRGBA8ToRGBAS2_14(1, Pixel<uint8_t>{0, 16, 255, 0}.data(), fixed.data(), 1, 1, 0, 0);
  EXPECT_EQ(fixed, (Pixel<int16_t>{-1197, 0, 17880, 16384}));
  bytes = {9, 9, 9, 9};
  koJXConvertRGBAS2_14ToRGBA8(1, fixed.data(), bytes.data(), 1, 0, 1, 0);
  EXPECT_EQ(bytes, (Pixel<uint8_t>{255, 0, 0, 9}));
}

}  // namespace
}  // namespace jxtest
