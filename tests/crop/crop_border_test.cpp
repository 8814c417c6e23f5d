/*
 * Exercises the crop and border effect through its public setters, from verification to the pixels
 * written. ConnectAllChannels prepares an effect for most tests, which then change single settings
 * and either execute it or read the error that verification gives. Expected pixels are
 * premultiplied, although the inputs are straight.
 */
#include "jx/crop/crop_border.h"

#include <functional>

#include "support/effect_contract.h"
#include "support/frame.h"
#include "support/runs.h"
#include "support/status.h"

namespace jxtest {
namespace {

// The channel mode has to be set as well, since the effect refuses koJXModeColor with
// oxelErrInvalidMaskChannel.
void ConnectAllChannels(koJXCropBorderImg& effect, const Frame& in, const Frame& out) {
  Connect(effect, in, out);
  effect.SetProcessingMode(koJXModeAllChannels);
}

TEST(CropBorder, KeepsTheContract) {
  const auto set_up = [](koJXCropBorderImg& effect, const Scene& scene) {
    effect.SetProcessingMode(koJXModeAllChannels);
    effect.SetBorderColor({1, 0.5, 0, 0.8});
    effect.SetCropping(0.25, 0.5, 0.5, 0);
    // A border that does not fit the image is refused, so small scenes go without.
    if (scene.size.x > 8) effect.SetBorderSize(3, 2, 0, 0);
  };
  EXPECT_TRUE(KeepsContract<koJXCropBorderImg>(set_up, {.formats = {OXELUID_RGBA_RAW_32, OXELUID_RGBA_S2_14}}));
  // In 4:2:2 one more pair than the ROI is written.
  EXPECT_TRUE(KeepsContract<koJXCropBorderImg>(set_up, {.roi = false}));
  EXPECT_EQ(SupportedFormats<koJXCropBorderImg>().size(), 10u);
}

TEST(CropBorder, PremultipliesWhatItKeepsAndPaintsTheRest) {
  const Frame in = Frame::Solid(OXELUID_RGBA_FLOAT, 4, 2, {1, 0.5, 0, 0.5});
  const Frame out = in.Blank();
  koJXCropBorderImg effect;
  ConnectAllChannels(effect, in, out);
  effect.SetDefaultColor({0, 0, 1, 1});
  effect.SetCropping(1.25, 1, 1, 0);
  ASSERT_TRUE(VerifiesAndExecutes(effect));

  Frame expected = Frame::Solid(in.Format(), 4, 2, {0, 0, 1, 1});
  // The left edge at 1.25 keeps 0.75 of this pixel. Premultiplied it is (0.5, 0.25, 0, 0.5); times
  // 0.75, plus a quarter of the opaque blue default, that makes (0.375, 0.1875, 0.25, 0.625).
  expected.SetPixel(1, 1, {0.375, 0.1875, 0.25, 0.625});
  expected.SetPixel(2, 1, {0.5, 0.25, 0, 0.5});
  EXPECT_EQ(out, expected);

  // Crops of 3 and 1 use up the whole width of 4, which is still valid and leaves only the default
  // colour.
  effect.SetCropping(3, 1, 0, 0);
  ASSERT_TRUE(VerifiesAndExecutes(effect));
  EXPECT_EQ(out, Frame::Solid(in.Format(), 4, 2, {0, 0, 1, 1}));
}

TEST(CropBorder, NegativeCropsStayInsideASmallerInput) {
  const Frame in = Frame::Solid(OXELUID_RGBA_RAW_32, 2, 1, {9, 9, 9, 255});
  // Noise makes a pixel that the effect fails to write stand out from the transparent black
  // expected.
  const Frame out = Frame::Noise(in.Format(), 3, 1);
  koJXCropBorderImg effect;
  ConnectAllChannels(effect, in, out);
  effect.SetROI({0, 0, 2, 1});
  effect.SetOutputOffset({1, 0});
  effect.SetCropping(-5, -5, -5, -5);
  ASSERT_EQ(effect.Execute(), oxelSuccess);
  EXPECT_EQ(out.Crop({1, 0, 2, 1}).Row(), Samples(9, 9, 9, 255, 0, 0, 0, 0));
}

TEST(CropBorder, ReportsWhatIsWrong) {
  using Effect = koJXCropBorderImg;
  const Frame in(OXELUID_RGBA_RAW_32, 19, 10), out = in, mask(OXELUID_MONO_RAW_8, 19, 10);
  // The limits are on sums: on 19 x 10, borders of 10 and 9 just fit, 10 and 10 do not. The huge
  // values guard those sums against overflow: ~0u + 2 would wrap to 1 in 32 bits and seem to fit.
  // A softness of 1 fails because its border is 0.
  const std::pair<std::function<void(Effect&)>, int> cases[] = {
      {[](Effect& e) { e.SetBorderSize(10, 9, 5, 5); }, oxelErrNone},
      {[](Effect& e) {
         e.SetDefaultColor({0.5, 0, 0, 0});
       },
       oxelErrTransparentColorNotBlack},
      {[](Effect& e) { e.SetOpacity(1.5); }, oxelErrOpacityOutOfRange},
      {[](Effect& e) { e.SetBorderSoftness(0, 0, 0, 1); }, oxelErrInvalidBorder},
      {[](Effect& e) { e.SetCropping(10, 10, 0, 0); }, oxelErrCropTooLarge},
      {[](Effect& e) { e.SetCropping(0, 0, 2e9, 2e9); }, oxelErrCropTooLarge},
      {[](Effect& e) { e.SetBorderSize(10, 10, 0, 0); }, oxelErrInvalidBorder},
      {[](Effect& e) { e.SetBorderSize(~0u, 2, 0, 0); }, oxelErrInvalidBorder},
      {[](Effect& e) { e.SetOpacityFalloff(0, 0, 5, 6); }, oxelErrFalloffTooLarge},
      {[](Effect& e) { e.SetProcessingMode(koJXModeColor); }, oxelErrInvalidMaskChannel},
      {[&](Effect& e) { e.SetMask(mask.Bounds(), mask, koJXImageChannelMono); }, oxelErrInvalidMaskChannel},
      {[](Effect& e) {
         e.SetMask({0, 0, 18, 10}, nullptr, koJXImageChannelMono);
       },
       oxelErrInvalidMaskChannel},
  };
  for (const auto& [set_up, error] : cases) {
    Effect effect;
    ConnectAllChannels(effect, in, out);
    set_up(effect);
    EXPECT_EQ(VerifyError(effect), error);
  }
}

}  // namespace
}  // namespace jxtest
