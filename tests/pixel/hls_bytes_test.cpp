/*
 * Pins the byte conversion from red, green and blue to hue, lightness and saturation. The scalar
 * form is first held to hand-worked colours and to a floating-point calculation over a grid. It
 * then serves as the reference for the SSE2 and AVX2 forms, which must give identical bytes for
 * all 2^24 colours. An error in the scalar form therefore shows up in the first two tests, and a
 * difference between the forms in the last two.
 */
#include "jx/pixel/hls_bytes.h"

#include <gtest/gtest.h>

#include <cmath>

#include "jx/base/globals.h"
#include "jx/pixel/hls_bytes_avx2.h"
#include "jx/pixel/hls_bytes_sse2.h"

namespace jxtest {
namespace {

using kojx::Hls;
using kojx::HlsBytes;

TEST(HlsBytes, KnownColours) {
  EXPECT_EQ(HlsBytes(0, 0, 0), (Hls{0, 0, 0}));
  EXPECT_EQ(HlsBytes(128, 128, 128), (Hls{0, 128, 0}));
  EXPECT_EQ(HlsBytes(255, 0, 0), (Hls{0, 128, 255}));
  EXPECT_EQ(HlsBytes(0, 0, 255), (Hls{170, 128, 255}));
  // Lightness is (200 + 50 + 1) / 2 = 125 and saturation 255 * 150 / 250 = 153. Hue is a third of
  // a sixth of the circle, 255 / 18 = 14.2, so 14.
  EXPECT_EQ(HlsBytes(200, 100, 50), (Hls{14, 125, 153}));
  // Equal largest components: red counts before green, green before blue.
  EXPECT_EQ(HlsBytes(255, 255, 0), (Hls{43, 128, 255}));
  EXPECT_EQ(HlsBytes(0, 255, 255), (Hls{128, 128, 255}));
  // Red counts as the largest, so hue is -42.5 before it wraps modulo 256 to 213.5; the expected
  // byte is 213.
  EXPECT_EQ(HlsBytes(255, 0, 255), (Hls{213, 128, 255}));
}

TEST(HlsBytes, StaysWithinACodeOfTheExactValues) {
  for (int red = 0; red < 256; red += 5) {
    for (int green = 0; green < 256; green += 3) {
      for (int blue = 0; blue < 256; blue += 7) {
        const Hls hls = HlsBytes(uint8_t(red), uint8_t(green), uint8_t(blue));
        const double max = std::max({red, green, blue}), min = std::min({red, green, blue});
        // The cast comes before the division, so this is an integer halving that rounds up: a sum
        // of 255 gives 128.
        ASSERT_EQ(hls.lightness, int(max + min + 1) / 2);
        if (max == min) {
          ASSERT_EQ(hls.hue, 0);
          ASSERT_EQ(hls.saturation, 0);
          continue;
        }
        // The two spreads agree at a sum of 255, so the change of branch between lightness 127 and
        // 128 makes no jump in saturation.
        const double spread = hls.lightness <= 127 ? max + min : 510 - max - min;
        ASSERT_NEAR(hls.saturation, 255 * (max - min) / spread, 0.5 + 1e-9);
        double sixths = max == red     ? (green - blue) / (max - min)
                        : max == green ? 2 + (blue - red) / (max - min)
                                       : 4 + (red - green) / (max - min);
        // Sixths go down to -1 when red is largest, and adding 256 keeps the argument of fmod
        // positive.
        const double hue = std::fmod(sixths * 255 / 6 + 256, 256);
        const double error = std::abs(hls.hue - hue);
        // Hue is circular: codes 255 and 0 are one apart, so the shorter way round is measured.
        // Unlike saturation, hue may miss the exact value by about a whole code.
        ASSERT_LE(std::min(error, 256 - error), 1.01) << red << ' ' << green << ' ' << blue;
      }
    }
  }
}

TEST(HlsBytes, TheVectorFormGivesTheScalarBytesForEveryColour) {
  alignas(16) uint16_t hue[8], lightness[8], saturation[8];
  for (int red = 0; red < 256; ++red) {
    for (int green = 0; green < 256; ++green) {
      for (int blue = 0; blue < 256; blue += 8) {
        // Eight neighbouring blues fill the lanes, which is why the blue loop steps by 8.
        const auto words = [](int first) {
          return _mm_setr_epi16(int16_t(first), int16_t(first + 1), int16_t(first + 2), int16_t(first + 3),
                                int16_t(first + 4), int16_t(first + 5), int16_t(first + 6), int16_t(first + 7));
        };
        const kojx::sse2::HlsWords hls =
            kojx::sse2::HlsBytes(_mm_set1_epi16(int16_t(red)), _mm_set1_epi16(int16_t(green)), words(blue));
        _mm_store_si128(reinterpret_cast<__m128i*>(hue), hls.hue);
        _mm_store_si128(reinterpret_cast<__m128i*>(lightness), hls.lightness);
        _mm_store_si128(reinterpret_cast<__m128i*>(saturation), hls.saturation);
        for (int i = 0; i < 8; ++i) {
          const Hls expected = HlsBytes(uint8_t(red), uint8_t(green), uint8_t(blue + i));
          ASSERT_EQ((Hls{uint8_t(hue[i]), uint8_t(lightness[i]), uint8_t(saturation[i])}), expected)
              << red << ' ' << green << ' ' << blue + i;
          // The casts to bytes above would hide a stray high byte, so the whole words are checked
          // too.
          ASSERT_LT(hue[i] | lightness[i] | saturation[i], 256);
        }
      }
    }
  }
}

/// The AVX2 form's hue, lightness and saturation of (red, green, blue + i) for the sixteen i.
JX_AVX2 void TwinHls(int red, int green, int blue, uint16_t (&hue)[16], uint16_t (&lightness)[16],
                     uint16_t (&saturation)[16]) {
  const __m256i blues = _mm256_add_epi16(_mm256_set1_epi16(int16_t(blue)),
                                         _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
  const kojx::avx2::HlsWords hls =
      kojx::avx2::HlsBytes(_mm256_set1_epi16(int16_t(red)), _mm256_set1_epi16(int16_t(green)), blues);
  kojx::avx2::Store(hue, hls.hue);
  kojx::avx2::Store(lightness, hls.lightness);
  kojx::avx2::Store(saturation, hls.saturation);
}

TEST(HlsBytes, TheAvx2FormGivesTheScalarBytesForEveryColour) {
  // This has to come before the first call of TwinHls, whose AVX2 instructions would fault on a
  // processor without them.
  if (!kojx::UseAvx2()) GTEST_SKIP() << "no AVX2";
  uint16_t hue[16], lightness[16], saturation[16];
  for (int red = 0; red < 256; ++red) {
    for (int green = 0; green < 256; ++green) {
      for (int blue = 0; blue < 256; blue += 16) {
        TwinHls(red, green, blue, hue, lightness, saturation);
        for (int i = 0; i < 16; ++i) {
          const Hls expected = HlsBytes(uint8_t(red), uint8_t(green), uint8_t(blue + i));
          ASSERT_EQ((Hls{uint8_t(hue[i]), uint8_t(lightness[i]), uint8_t(saturation[i])}), expected)
              << red << ' ' << green << ' ' << blue + i;
          ASSERT_LT(hue[i] | lightness[i] | saturation[i], 256);
        }
      }
    }
  }
}

}  // namespace
}  // namespace jxtest
