/*
 * Checks the maps between video luma codes and full-range codes, for single values and for rows.
 */
#include "jx/pixel/level_maps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace jxtest {
namespace {

TEST(LevelMaps, GiveTheNearestCode) {
  for (int code = 0; code < 256; ++code) {
    EXPECT_EQ(koJXConvertY2A(code), std::clamp(std::lround((code - 16) * 255.0 / 219), 0L, 255L)) << code;
    EXPECT_EQ(koJXConvertA2Y(code), std::lround(code * 219.0 / 255) + 16) << code;
  }
}

TEST(LevelMaps, LumaRowsTakeEverySecondSample) {
  using Bytes = std::array<uint8_t, 4>;
  // The fourth sample is the last element, so a row may end without its partner. Code 17 becomes
  // 1.16, thus 1, and 254 is clamped to 255.
  const uint8_t luma[] = {1, 99, 17, 99, 126, 99, 254};
  Bytes mono;
  koJXConvertYxYxToMono(luma, mono.data(), 4);
  EXPECT_EQ(mono, (Bytes{0, 1, 128, 255}));
  koJXConvertYxYxToMono(luma, mono.data(), 4, true);
  EXPECT_EQ(mono, (Bytes{255, 254, 127, 0}));
  koJXConvertYxYxDV_1_254ToMono(luma, mono.data(), 4);
  EXPECT_EQ(mono, (Bytes{0, 17, 126, 255}));

  const int16_t deep_luma[] = {4096, 99, -32768};
  std::array<int16_t, 2> deep_mono;
  koJXConvertYxYxToMono(deep_luma, deep_mono.data(), 2, true);
  // Inversion gives 16384 - 4096 = 12288; 16384 + 32768 is clamped to 32767.
  EXPECT_EQ(deep_mono, (std::array<int16_t, 2>{12288, 32767}));
}

}  // namespace
}  // namespace jxtest
