/*
 * Checks koJXGeneralBlendImage, which adds two images, each multiplied by its own weight. Blend
 * connects the inputs and sets both weights, and the tests then look at rounding, limits, masks,
 * channel selection and refused settings. Several expected values depend on whether a pixel falls
 * into a block or into the tail of its row.
 */
#include "jx/composite/general_blend.h"

#include "support/effect_contract.h"
#include "support/runs.h"
#include "support/status.h"

namespace jxtest {
namespace {

struct Blend : TwoInputRun<koJXGeneralBlendImage> {
  Blend(const Frame& a, double alpha_a, const Frame& b, double alpha_b, unsigned mode = koJXModeAllChannels)
      : TwoInputRun(a, b, mode) {
    SetAlphas(alpha_a, alpha_b);
  }
};

TEST(GeneralBlend, KeepsTheContract) {
  for (const double alpha_a : {0.4, 1.0}) {
    EXPECT_TRUE(
        KeepsContract<koJXGeneralBlendImage>([&](auto& blend) { blend.SetAlphas(alpha_a, 0.7); }, {.in_place = true}));
  }
}

TEST(GeneralBlend, SumsAreTruncatedAndLimited) {
  const Frame a = Frame::FromRow(OXELUID_RGBA_RAW_32, {200, 100, 0, 255});
  const Frame b = Frame::FromRow(OXELUID_RGBA_RAW_32, {100, 50, 255, 255});
  // Blue is 255 * 0.5 = 127.5, which truncates to 127; rounding would give 128.
  EXPECT_EQ(Blend(a, 0.5, b, 0.5).Run().Row(), Samples(150, 75, 127, 255));
  EXPECT_EQ(Blend(a, 1, b, 1).Run().Row(), Samples(255, 150, 255, 255));
  // Without a call to SetAlphas the inputs contribute nothing, so even the output's alpha is 0.
  EXPECT_EQ(TwoInputRun<koJXGeneralBlendImage>(a, b).Run(), a.Blank());

  const Frame deep = Frame::FromRow(OXELUID_MONO_RAW_16, {65535, 20000});
  EXPECT_EQ(Blend(deep, 1, deep, 1, koJXModeChannel1).Run().Row(), Samples(65535, 40000));
}

TEST(GeneralBlend, BlocksFallShortOfFullWeight) {
  const Frame a = Frame::Solid(OXELUID_RGBA_RAW_32, 5, 1, {0, 200, 7, 0});
  const Frame b = Frame::Solid(OXELUID_RGBA_RAW_32, 5, 1, {255, 100, 9, 255});
  Blend blend(a, 1, b, 1, koJXModeAllChannels & ~koJXModeChannel2);
  blend.SetDominantInput(blend.b);
  blend.Run();
  // Pixels 0 to 3 form a block, where a weight of 1 falls slightly short and 255 becomes 254.
  // Pixel 4 is the tail and is exact. Channel 2 is switched off and comes from the dominant input
  // b.
  EXPECT_EQ(blend.output.Pixel(3), Samples(254, 255, 9, 254));
  EXPECT_EQ(blend.output.Pixel(4), Samples(255, 255, 9, 255));
}

TEST(GeneralBlend, TheMaskMixesWithTheDominantInput) {
  const Frame a = Frame::FromRow(OXELUID_MONO_RAW_8, {9, 1, 0}), b = Frame::FromRow(OXELUID_MONO_RAW_8, {50, 0, 200});
  const Frame mask = Frame::FromRow(OXELUID_MONO_RAW_8, {0, 128, 128});
  // With weights 0 and 1 the blend equals b, and a is the dominant input. Mask 0 keeps the 9 of a,
  // while mask 128 turns 200 into 200 * 128/255, about 100.
  EXPECT_EQ(Blend(a, 0, b, 1).Through(mask).Row(), Samples(9, 0, 100));
}

TEST(GeneralBlend, ReportsWhatIsWrong) {
  const Frame bytes(OXELUID_RGBA_RAW_32, 1, 1), fixed(OXELUID_RGBA_S2_14, 1, 1);
  EXPECT_EQ(VerifyError(Blend(bytes, -0.1, bytes, 0.5)), oxelErrParameterOutOfRange);
  EXPECT_EQ(VerifyError(Blend(bytes, 0.5, bytes, 1.1)), oxelErrParameterOutOfRange);
  EXPECT_EQ(VerifyError(Blend(fixed, 1, fixed, 1)), oxelErrFormatNotSupported);
  EXPECT_EQ(ExecuteError(Blend(fixed, 1, fixed, 1)), oxelErrFormatNotSupported);
}

}  // namespace
}  // namespace jxtest
