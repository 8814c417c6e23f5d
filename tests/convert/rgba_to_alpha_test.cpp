#include "jx/convert/rgba_to_alpha.h"

#include <gtest/gtest.h>

#include "convert/converter_runs.h"
#include "support/effect_contract.h"
#include "support/frame.h"
#include "support/runs.h"
#include "support/status.h"

namespace jxtest {
namespace {

using LumaToAlpha = Connected<koJXRGBA2Alpha>;

TEST(RgbaToAlpha, KeepsTheContract) { EXPECT_TRUE(KeepsContract<koJXRGBA2Alpha>()); }

TEST(RgbaToAlpha, WritesLumaIntoAlphaAndNothingElse) {
  const Frame in = Frame::FromRow(OXELUID_RGBA_RAW_32, {255, 0, 0, 1, 0, 255, 0, 1, 0, 0, 255, 1});
  const Frame out = Frame::Solid(OXELUID_RGBA_RAW_32, 3, 1, {7, 8, 9, 0});
  ASSERT_EQ(LumaToAlpha(in, out).Execute(), oxelSuccess);
  EXPECT_EQ(out.Row(), Samples(7, 8, 9, 76, 7, 8, 9, 150, 7, 8, 9, 29));

  const Frame deep = Frame::FromRow(OXELUID_RGBA_RAW_64, {65535, 65535, 65535, 0, 65535, 0, 0, 0});
  ASSERT_EQ(LumaToAlpha(deep, deep).Execute(), oxelSuccess);
  EXPECT_EQ(deep.Row(), Samples(65535, 65535, 65535, 65535, 65535, 0, 0, 19595));
}

TEST(RgbaToAlpha, VerifyRefusesAMaskThatExecuteApplies) {
  const Frame in = Frame::Solid(OXELUID_RGBA_RAW_32, 3, 1, {200, 200, 200, 100}), out = in.Blank();
  const Frame mask = Frame::FromRow(OXELUID_MONO_RAW_8, {0, 51, 255});
  LumaToAlpha effect(in, out);
  effect.SetMask(in.Bounds(), mask, koJXImageChannelMono);
  EXPECT_EQ(VerifyError(effect), oxelWarnMaskNotSupported);
  ASSERT_EQ(effect.Execute(), oxelSuccess);
  EXPECT_EQ(out.Row(), Samples(200, 200, 200, 100, 0, 0, 0, 120, 0, 0, 0, 200));

  const Frame deep(OXELUID_RGBA_RAW_64, 3, 1);
  LumaToAlpha mismatched(deep, deep);
  mismatched.SetMask(deep.Bounds(), mask, koJXImageChannelMono);
  EXPECT_EQ(mismatched.Execute(), oxelFailure);
}

TEST(RgbaToAlpha, RefusesOtherFormats) {
  const Frame frame(OXELUID_BGRA_RAW_32, 2, 2);
  LumaToAlpha effect(frame, frame);
  EXPECT_EQ(ExecuteError(effect), oxelErrFormatNotRGB);
  EXPECT_EQ(VerifyError(effect), oxelErrFormatNotRGB);
  ExpectExecuteToRefuseOnlyWhatVerifyRefuses<koJXRGBA2Alpha>(/*same_format=*/true);
}

TEST(RgbaToAlpha, RefusesV210MovedOverItselfAtAnOddWidthForItsFormat) {
  // Such a region is read from a copy, which V210 cannot hold at that width: the run ran out of memory where it is
  // refused before any copy, as the same region in place is, with Verify's code for the pair that its odd width leaves
  // half written.
  for (const _hmwUID& format : {OXELUID_CbYCrY_V210, OXELUID_CbYCrYA_V210, OXELUID_CbYCrY709A_V210}) {
    for (const koJXVector2l& offset : {koJXVector2l{6, 0}, {0, 0}}) {
      SCOPED_TRACE(FormatName(format) + " at " + std::to_string(offset.x));
      const Frame before = Frame::Noise(format, 14, 4);
      const Frame frame = before;
      EXPECT_EQ(ConversionError<koJXRGBA2Alpha>(frame, frame, {.roi = {0, 0, 7, 4}, .offset = offset}),
                oxelErrInvalidYCCRegion);
      EXPECT_EQ(frame, before);
    }
  }
}

}  // namespace
}  // namespace jxtest
