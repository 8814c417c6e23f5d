/*
 * Tests an effect that multiplies colour by a mask and lowers alpha to the mask where alpha is
 * greater. Small solid frames pin the arithmetic in three pixel formats, and further tests cover
 * the output's attributes, the errors for a missing mask or a mono source, and interrupted runs on
 * several threads. Most tests attach the mask with UseMask before they run the effect.
 */
#include "jx/filter/min_mask.h"

#include <vector>

#include "filter/filter_run.h"
#include "support/accepted_formats.h"
#include "support/effect_contract.h"
#include "support/runs.h"
#include "support/status.h"

namespace jxtest {
namespace {

TEST(MinMask, KeepsTheContract) {
  EXPECT_TRUE(KeepsContract<koJXMinMaskImg>({.needs_mask = true, .in_place = true}));
  koJXMinMaskImg effect;
  const auto own_alpha_as_mask = [](koJXMinMaskImg& e, const Frame& frame) {
    Connect(e, frame, frame);
    e.SetMask(frame.Bounds(), frame, koJXImageChannelAlpha);
  };
  // The frame's own alpha is the mask, so no second format has to be matched. A format gained or
  // lost changes this count.
  EXPECT_EQ(CountFormatsThatRun(effect, own_alpha_as_mask), 3);
}

// In 8 bits, 100 * 128 / 255 is 50.2 and gives 50, while alpha becomes min(200, 128). In S2_14,
// 16384 is 1, so a mask of 8192 halves: -1.5 gives -1 and 1.5 gives 2, halves going up. Masks
// outside 0 to 1 act as the nearer end.
TEST(MinMask, ScalesTheColourAndLimitsTheAlpha) {
  const struct {
    _hmwUID format, mask_format;
    Samples pixel;
    double mask;
    unsigned mode;
    Samples expected;
  } cases[] = {
      {OXELUID_RGBA_RAW_32, OXELUID_MONO_RAW_8, {255, 100, 1, 200}, 128, koJXModeAllChannels, {128, 50, 1, 128}},
      {OXELUID_RGBA_RAW_32, OXELUID_MONO_RAW_8, {255, 100, 1, 200}, 128, koJXModeColor, {128, 50, 1, 200}},
      {OXELUID_RGBA_RAW_32, OXELUID_MONO_RAW_8, {255, 100, 1, 200}, 0, koJXModeColor, {0, 0, 0, 200}},
      {OXELUID_RGBA_RAW_32, OXELUID_MONO_RAW_8, {255, 100, 1, 20}, 255, koJXModeChannel0, {255, 100, 1, 20}},
      {OXELUID_RGBA_S2_14, OXELUID_MONO_S2_14, {-16384, 16384, 32767, 4000}, 8192, 15, {-8192, 8192, 16384, 4000}},
      {OXELUID_RGBA_S2_14, OXELUID_MONO_S2_14, {-3, 3, 100, 9000}, 8192, 15, {-1, 2, 50, 8192}},
      {OXELUID_RGBA_S2_14, OXELUID_MONO_S2_14, {-3, 3, 100, 9000}, 20000, 15, {-3, 3, 100, 9000}},
      {OXELUID_RGBA_S2_14, OXELUID_MONO_S2_14, {-3, 3, 100, 9000}, -5, 15, {0, 0, 0, 0}},
      {OXELUID_RGBA_FLOAT, OXELUID_MONO_FLOAT, {0.5, 2, -1, 0.75}, 0.5, 15, {0.25, 1, -0.5, 0.5}},
      {OXELUID_RGBA_FLOAT, OXELUID_MONO_FLOAT, {0.5, 2, -1, 0.75}, 1.5, 15, {0.5, 2, -1, 0.75}},
      {OXELUID_RGBA_FLOAT, OXELUID_MONO_FLOAT, {0.5, 2, -1, 0.75}, -1, 15, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    OneInputRun<koJXMinMaskImg> effect(Frame::Solid(c.format, 2, 1, c.pixel), c.mode);
    effect.UseMask(Frame::Solid(c.mask_format, 2, 1, {c.mask}));
    EXPECT_EQ(effect.VerifyAndRun().Pixel(1), c.expected) << c.mask << " " << c.pixel[0];
  }
}

TEST(MinMask, ClearsTheAttributesThatItMayBreak) {
  // Scaled colour can't pass the lowered alpha, so premultiplied survives the first two modes.
  // Alpha alone breaks it: colour 200 and alpha 200 under a mask of 100 leave colour above alpha.
  for (const auto& [mode, premultiplied] : std::vector<std::pair<unsigned, int>>{
           {koJXModeAllChannels, 1}, {koJXModeColor, 1}, {koJXModeAlpha, 0}, {koJXModeAllChannels | 0x100, 0}}) {
    OneInputRun<koJXMinMaskImg> effect(Frame(OXELUID_RGBA_RAW_32, 2, 2), mode);
    effect.UseMask(Frame(OXELUID_MONO_RAW_8, 2, 2));
    effect.output.Image()->SetAllAttributes(koJXImageAttrFilledAlpha | koJXImageAttrPremultiplied);
    effect.Run();
    // Starting from -1, a filled value that was never written fails the comparison with 0.
    int filled = -1, is_premultiplied = -1;
    effect.output.Image()->GetAttributes(koJXImageAttrFilledAlpha, &filled);
    effect.output.Image()->GetAttributes(koJXImageAttrPremultiplied, &is_premultiplied);
    EXPECT_EQ(filled, 0) << mode;
    EXPECT_EQ(is_premultiplied != 0, premultiplied != 0) << mode;
  }
}

TEST(MinMask, NeedsAMask) {
  OneInputRun<koJXMinMaskImg> effect(Frame(OXELUID_RGBA_RAW_32, 2, 2));
  EXPECT_EQ(VerifyError(effect), oxelErrMaskMissing);
  EXPECT_EQ(ExecuteError(effect), oxelErrMaskMissing);
  OneInputRun<koJXMinMaskImg> mono(Frame(OXELUID_MONO_RAW_8, 2, 2));
  // With a mask attached, the error can only concern the format.
  mono.UseMask(Frame(OXELUID_MONO_RAW_8, 2, 2));
  EXPECT_EQ(VerifyError(mono), oxelErrFormatNotSupported);
}

TEST(MinMask, AnInterruptedRunLeavesTheSameRowsOnManyThreads) {
  const Frame mask = Frame::Noise(OXELUID_MONO_RAW_8, 20, 16, 2);
  EXPECT_TRUE(
      LeavesTheSameRowsWhenInterrupted<koJXMinMaskImg>(Frame::Noise(OXELUID_RGBA_RAW_32, 20, 16), [&](auto& effect) {
        // Every run shares one mask, so outputs can differ only through the order of the rows.
        effect.UseMask(mask);
        return effect.VerifyAndRun();
      }));
}

}  // namespace
}  // namespace jxtest
