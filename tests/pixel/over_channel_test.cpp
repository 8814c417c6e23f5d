
/*
 * Checks the compositing of one front sample over a back sample, with the front already multiplied
 * by its alpha.
 */
#include <gtest/gtest.h>

#include "jx/pixel/sample_math.h"

namespace jxtest {
namespace {

using Bytes = koJXImageMath<koJXFormat<unsigned char>>;
using Shorts = koJXImageMath<koJXFormat<short>>;
using Floats = koJXImageMath<koJXFormat<float>>;

TEST(OverChannel, TheBackCountsFromTheZeroOfItsChannel) {
  EXPECT_EQ(Bytes::OverChannelFPBP(128, 128, 200), 228);
  // Luma counts from 16: 128 + (235 - 16) * 127 / 255 = 237.
  EXPECT_EQ(Bytes::OverChannelY_FPBP(128, 128, 235), 237);
  EXPECT_EQ(Bytes::OverChannelUV_FPBP(128, 0, 16), 16);
  EXPECT_EQ(Bytes::OverChannelFPBP_BlackLevel(60, 128, 235, 16), 169);
  EXPECT_EQ(Shorts::OverChannelUV_FPBP(8192, 8192, -4096), 6144);
  EXPECT_EQ(Floats::OverChannelY_FPBP(0.25f, 0.5f, 1), 0.75f);
}

TEST(OverChannel, AStraightBackIsScaledByItsAlphaFirst) {
  EXPECT_EQ(Bytes::OverChannelY_FPBN(16, 0, 235, 128), 126);
  EXPECT_EQ(Bytes::OverChannelUV_FPBN(128, 0, 0, 255), 0);
  // The back is scaled twice: 219 * 128 / 255 gives 110, 110 * 127 / 255 gives 55, and 60 + 55 =
  // 115.
  EXPECT_EQ(Bytes::OverChannelFPBN_BlackLevel(60, 128, 235, 128, 16), 115);
  EXPECT_EQ(Shorts::OverChannelFPBN_BlackLevel(8192, 8192, 16384, 8192, 0), 12288);
}

TEST(OverChannel, IntegerResultsSaturate) {
  // The back lies below black, so the sum is 0 + (10 - 16) = -6 before clamping.
  EXPECT_EQ(Bytes::OverChannelY_FPBP(0, 0, 10), 0);
  EXPECT_EQ(Bytes::OverChannelFPBP(200, 0, 200), 255);
  EXPECT_EQ(Shorts::OverChannelFPBP_BlackLevel(30000, 0, 16384, -8192), 32767);
  EXPECT_EQ(Shorts::OverChannelFPBN_BlackLevel(0, -32768, -32768, 32767, 32767), -32768);
}

}  // namespace
}  // namespace jxtest
