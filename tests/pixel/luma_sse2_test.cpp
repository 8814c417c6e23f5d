#include "jx/pixel/luma_sse2.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace jxtest {
namespace {

TEST(LumaSse2, GivesTheLumaOfEachPixel) {
  // Every grey, each channel alone at full scale, and random pixels on rows either side of a block of 16.
  std::vector<uint8_t> pixels;
  for (int v = 0; v < 256; ++v) pixels.insert(pixels.end(), {uint8_t(v), uint8_t(v), uint8_t(v), uint8_t(255 - v)});
  for (const int channel : {0, 1, 2}) {
    std::vector<uint8_t> pixel = {0, 0, 0, 0};
    pixel[size_t(channel)] = 255;
    pixels.insert(pixels.end(), pixel.begin(), pixel.end());
  }
  std::mt19937 random(7);
  for (int i = 0; i < 4 * 997; ++i) pixels.push_back(uint8_t(random()));
  for (const size_t count : {size_t{1}, size_t{15}, size_t{16}, size_t{17}, pixels.size() / 4}) {
    std::vector<uint8_t> luma(count + 1, 0xA5);
    kojx::sse2::Luma601OfRow(pixels.data(), count, luma.data());
    for (size_t i = 0; i < count; ++i) {
      EXPECT_EQ(luma[i], kojx::Luma601(pixels[4 * i], pixels[4 * i + 1], pixels[4 * i + 2])) << i;
    }
    EXPECT_EQ(luma[count], 0xA5);  // nothing written past the end
  }
}

}  // namespace
}  // namespace jxtest
