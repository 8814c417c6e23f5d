#include "jx/convert/rgba_to_hlsa.h"

#include <gtest/gtest.h>

#include "convert/converter_runs.h"
#include "support/effect_contract.h"
#include "support/frame.h"
#include "support/runs.h"
#include "support/status.h"

namespace jxtest {
namespace {

using ToHlsa = Connected<koJXRGBA2HLSA>;

TEST(RgbaToHlsa, KeepsTheContract) {
  EXPECT_TRUE(KeepsContract<koJXRGBA2HLSA>({.formats = {OXELUID_RGBA_RAW_32, OXELUID_RGBA_RAW_64}}));
}

TEST(RgbaToHlsa, KnownColors) {
  const Frame in = Frame::FromRow(OXELUID_RGBA_RAW_32, {200, 100, 50, 10, 255, 0, 255, 255, 128, 128, 128, 0});
  const Frame out(OXELUID_HLSA_RAW_32, 3, 1);
  ASSERT_EQ(ToHlsa(in, out).Execute(), oxelSuccess);
  EXPECT_EQ(out.Row(), Samples(14, 125, 153, 10, 213, 128, 255, 255, 0, 128, 0, 0));

  const Frame green = Frame::FromRow(OXELUID_RGBA_RAW_64, {0, 65535, 0, 65535}), deep(OXELUID_HLSA_RAW_64, 1, 1);
  ASSERT_EQ(ToHlsa(green, deep).Execute(), oxelSuccess);
  EXPECT_EQ(deep.Row(), Samples(21845, 32768, 65535, 65535));
}

TEST(RgbaToHlsa, RefusesOtherFormatsAlsoWithoutVerify) {
  const struct {
    _hmwUID from, to;
    int verify_code, execute_code;
  } cases[] = {{OXELUID_BGRA_RAW_32, OXELUID_HLSA_RAW_32, oxelErrFormatNotRGB, oxelErrFormatNotRGB},
               {OXELUID_RGBA_RAW_64, OXELUID_HLSA_RAW_32, oxelErrFormatNotSupported, oxelErrFormatNotSupported},
               {OXELUID_RGBA_RAW_32, OXELUID_RGBA_10LE, oxelErrFormatNotSupported, oxelErrFormatNotSupported},
               {OXELUID_RGBA_RAW_32, OXELUID_MONO_10LE, oxelErrFormatNotSupported, oxelErrFormatNotSupported}};
  for (const auto& [from, to, verify_code, execute_code] : cases) {
    const Frame in(from, 4, 2), out(to, 4, 2);
    ToHlsa effect(in, out);
    EXPECT_EQ(ExecuteError(effect), execute_code);
    EXPECT_EQ(VerifyError(effect), verify_code);
  }
  ExpectExecuteToRefuseOnlyWhatVerifyRefuses<koJXRGBA2HLSA>();
}

}  // namespace
}  // namespace jxtest
