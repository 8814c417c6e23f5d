#include "jx/convert/rgba_to_hlsa.h"

#include <gtest/gtest.h>

#include "support/effect_contract.h"
#include "support/frame.h"

namespace jxtest {
namespace {

struct ToHlsa : koJXRGBA2HLSA {
  ToHlsa(const Frame& in, const Frame& out) {
    SetInputImg(in);
    SetOutputImg(out);
  }
};

TEST(RgbaToHlsa, KeepsTheContract) {
  EXPECT_TRUE(KeepsContract<koJXRGBA2HLSA>({.formats = {OXELUID_RGBA_RAW_32, OXELUID_RGBA_RAW_64}}));
}

TEST(RgbaToHlsa, KnownColours) {
  const Frame in = Frame::FromRow(OXELUID_RGBA_RAW_32, {200, 100, 50, 10, 255, 0, 255, 255, 128, 128, 128, 0});
  const Frame out(OXELUID_HLSA_RAW_32, 3, 1);
  ASSERT_EQ(ToHlsa(in, out).Execute(), 1);
  EXPECT_EQ(out.Row(), Samples(14, 125, 153, 10, 213, 128, 255, 255, 0, 128, 0, 0));

  const Frame green = Frame::FromRow(OXELUID_RGBA_RAW_64, {0, 65535, 0, 65535}), deep(OXELUID_HLSA_RAW_64, 1, 1);
  ASSERT_EQ(ToHlsa(green, deep).Execute(), 1);
  EXPECT_EQ(deep.Row(), Samples(21845, 32768, 65535, 65535));
}

TEST(RgbaToHlsa, RefusesOtherFormatsAlsoWithoutVerify) {
  const struct {
    _hmwUID from, to;
    int verify_code, execute_code;
  } cases[] = {{OXELUID_BGRA_RAW_32, OXELUID_HLSA_RAW_32, 0x10034, 0},
               {OXELUID_RGBA_RAW_64, OXELUID_HLSA_RAW_32, 0x1000D, 0x1000D},
               {OXELUID_RGBA_RAW_32, OXELUID_RGBA_10LE, 0x1000D, 0x1000D},
               {OXELUID_RGBA_RAW_32, OXELUID_MONO_10LE, 0x1000D, 0x1000D}};
  for (const auto& [from, to, verify_code, execute_code] : cases) {
    const Frame in(from, 4, 2), out(to, 4, 2);
    ToHlsa effect(in, out);
    EXPECT_EQ(effect.Execute(), -1);
    EXPECT_EQ(effect.GetLastError().GetErrorCode(), execute_code);
    EXPECT_EQ(effect.Verify(), -1);
    EXPECT_EQ(effect.GetLastError().GetErrorCode(), verify_code);
  }
}

}  // namespace
}  // namespace jxtest
