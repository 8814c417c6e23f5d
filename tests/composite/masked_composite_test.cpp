/*
 * Checks koJXCompositeImg, which mixes the front into the back by a mask scaled with one alpha
 * value, while the output's alpha follows the alpha mode. The effect refuses to run until a mask
 * is set, so the tests supply one through Through or SetMask.
 */
#include "jx/composite/masked_composite.h"

#include "support/effect_contract.h"
#include "support/runs.h"
#include "support/status.h"

namespace jxtest {
namespace {

using Composite = TwoInputRun<koJXCompositeImg>;

TEST(MaskedComposite, KeepsTheContract) {
  EXPECT_TRUE(KeepsContract<koJXCompositeImg>([](auto& composite) { composite.SetAlpha(0.7); },
                                              {.needs_mask = true, .in_place = true}));
}

TEST(MaskedComposite, MixesTheColorAndOrsTheAlphas) {
  const Frame back = Frame::Solid(OXELUID_RGBA_RAW_32, 3, 1, {0, 1, 100, 0x81});
  const Frame front = Frame::Solid(OXELUID_RGBA_RAW_32, 3, 1, {255, 0, 200, 0x03});
  const Frame mask = Frame::FromRow(OXELUID_MONO_RAW_8, {0, 128, 255});
  Composite composite(back, front, koJXModeChannel0);
  // Only channel 0 is requested, yet the other colours are mixed too. The alphas give 0x81 | 0x03
  // = 0x83 whatever the mask holds, even at mask 0, where the colour is purely the back's.
  EXPECT_EQ(composite.Through(mask).Row(), Samples(0, 1, 100, 0x83, 128, 0, 150, 0x83, 255, 0, 200, 0x83));

  composite.SetAlpha(0.5);
  composite.SetAlphaMode(koJXAlphaModeZero);
  // The mask from the previous run is still set; this pixel's 255 combines with alpha 0.5 to a
  // weight of about one half.
  EXPECT_EQ(composite.Run().Pixel(2), Samples(128, 0, 150, 0));
}

TEST(MaskedComposite, SixteenBitsTruncateTheWeight) {
  const Frame back = Frame::FromRow(OXELUID_RGBA_RAW_64, {0, 65535, 7, 0});
  const Frame front = Frame::FromRow(OXELUID_RGBA_RAW_64, {65535, 0, 7, 0});
  const Frame mask = Frame::FromRow(OXELUID_MONO_RAW_16, {3});
  Composite composite(back, front);
  composite.SetAlpha(0.5);
  composite.SetAlphaMode(koJXAlphaModeOpaque);
  // The weight is 3 * 0.5 = 1.5, truncated to 1 out of 65535. Rounding up to 2 would give 2 and
  // 65533.
  EXPECT_EQ(composite.Through(mask).Row(), Samples(1, 65534, 7, 65535));
}

TEST(MaskedComposite, VerifyChangesTheSettingsAndChecksInOrder) {
  const Frame a(OXELUID_RGBA_RAW_32, 1, 1), b = a, mask(OXELUID_MONO_RAW_8, 1, 1);
  Composite composite(a, b, koJXModeColor);
  composite.SetDominantInput(mask);
  composite.SetAlpha(1.5);
  composite.SetAlphaMode(koJXAlphaMode(4));
  // Mask, alpha and alpha mode are all wrong at first, and repairing them one by one reveals the
  // order of the checks.
  EXPECT_EQ(VerifyError(composite), oxelErrMaskRequired);
  // This must follow a Verify call, which is what replaces the colour-only mode.
  EXPECT_EQ(composite.GetProcessingMode(), koJXModeAllChannels);
  EXPECT_EQ(ExecuteError(composite), oxelErrMaskRequired);
  composite.SetMask(mask.Bounds(), mask, koJXImageChannelMono);
  EXPECT_EQ(VerifyError(composite), oxelErrParameterOutOfRange);
  composite.SetAlpha(1);
  EXPECT_EQ(VerifyError(composite), oxelErrInvalidAlphaMode);
}

TEST(MaskedComposite, OtherFormatsRunAndWriteNothing) {
  const Frame mono = Frame::FromRow(OXELUID_MONO_RAW_8, {255});
  Composite composite(mono, mono);
  // Inputs and mask hold 255, so the 0 shows that no pixel was written.
  EXPECT_EQ(composite.Through(mono).Row(), Samples(0));
  EXPECT_EQ(VerifyError(composite), oxelErrFormatNotSupported);
}

}  // namespace
}  // namespace jxtest
