#include "jx/point/solarize.h"

#include "jx/point/invert.h"
#include "support/accepted_formats.h"
#include "support/effect_contract.h"
#include "support/frame.h"
#include "support/refusal_codes.h"
#include "support/runs.h"
#include "support/status.h"

namespace jxtest {
namespace {

Samples Solarize(const Frame& in, double alpha, unsigned mode = koJXModeAllChannels, unsigned channels = 0xF,
                 unsigned hls = koJXSolarizeImg::kComponents) {
  OneInputRun<koJXSolarizeImg> solarize(in, mode);
  solarize.SetAlpha(alpha);
  solarize.SetProcessedChannels(channels);
  solarize.SetMode(hls);
  return solarize.VerifyAndRun().Row();
}

TEST(Solarize, KeepsTheContractOnFourFormats) {
  EXPECT_EQ(AcceptedFormats<koJXSolarizeImg>().size(), 4u);
  EXPECT_TRUE(KeepsContract<koJXSolarizeImg>({.in_place = true}));
  EXPECT_TRUE(
      KeepsContract<koJXSolarizeImg>([](auto& solarize) { solarize.SetMode(koJXSolarizeImg::kHueLightnessSaturation); },
                                     {.formats = {OXELUID_RGBA_RAW_32, OXELUID_RGBA_RAW_64}, .in_place = true}));
}

TEST(Solarize, PushesEachComponentTowardItsComplement) {
  const Frame bytes = Frame::FromRow(OXELUID_MONO_RAW_8, {0, 128, 255, 100});
  EXPECT_EQ(Solarize(bytes, 0.75, 0), Samples(191, 127, 63, 141));
  EXPECT_EQ(Solarize(bytes, 0.5), Samples(127, 127, 127, 127));
  EXPECT_EQ(Solarize(Frame::FromRow(OXELUID_MONO_RAW_8, {100}), 0.25), Samples(113));
  EXPECT_EQ(Solarize(Frame::FromRow(OXELUID_MONO_RAW_16, {0, 65535}), 0.75), Samples(49151, 16383));
  // A component changes where both the mode and the processed channels have its bit.
  const Frame rgba = Frame::FromRow(OXELUID_RGBA_RAW_32, {0, 0, 0, 0});
  EXPECT_EQ(Solarize(rgba, 0.75, koJXModeAllChannels, 0x7), Samples(191, 191, 191, 0));
  EXPECT_EQ(Solarize(rgba, 0.75, koJXModeChannel0 | koJXModeAlpha, 0xC), Samples(0, 0, 0, 191));
  EXPECT_EQ(Solarize(rgba, 0.75, koJXModeAllChannels, 0), Samples(0, 0, 0, 0));
}

TEST(Solarize, AMaskMixesByTable) {
  OneInputRun<koJXSolarizeImg> solarize(Frame::FromRow(OXELUID_MONO_RAW_8, {0, 0, 0}));
  solarize.SetAlpha(200.0 / 255);
  // The curve gives 200 for 0; under 128 the mix is N(128, 200) + N(127, 0).
  EXPECT_EQ(solarize.Through(Frame::FromRow(OXELUID_MONO_RAW_8, {128, 0, 255})).Row(), Samples(100, 0, 200));
}

TEST(Solarize, TheEndsAreACopyAndAnInvert) {
  const Frame noise = Frame::Noise(OXELUID_RGBA_RAW_32, 9, 2);
  EXPECT_EQ(Solarize(noise, 0), noise.Row());
  OneInputRun<koJXInvertImg> invert(noise, koJXModeChannel1);
  EXPECT_EQ(Solarize(noise, 1, koJXModeColor, 0xA), invert.Run().Row());
}

TEST(Solarize, TurnsTheHueAndComplementsLightnessAndSaturation) {
  const unsigned hls = koJXSolarizeImg::kHueLightnessSaturation;
  // Full strength turns red's hue half a turn, to 128 of 255: just past cyan.
  EXPECT_EQ(Solarize(Frame::FromRow(OXELUID_RGBA_RAW_32, {255, 0, 0, 40}), 1, koJXModeColor, 0x1, hls),
            Samples(1, 252, 255, 40));
  // Hue 0.6 turns to (0.6 + 0.5) - 1, a little above 0.1, whose 25.5 codes round to 26 (0.6 - 0.5 would give 25).
  EXPECT_EQ(Solarize(Frame::FromRow(OXELUID_RGBA_RAW_32, {0, 40, 100, 40}), 1, koJXModeColor, 0x1, hls),
            Samples(100, 61, 0, 40));
  // A grey keeps hue and saturation; only its lightness moves.
  EXPECT_EQ(Solarize(Frame::FromRow(OXELUID_RGBA_RAW_32, {200, 200, 200, 40}), 1, koJXModeAllChannels, 0xF, hls),
            Samples(55, 55, 55, 215));
  EXPECT_EQ(
      Solarize(Frame::FromRow(OXELUID_RGBA_RAW_64, {40000, 40000, 40000, 1000}), 1, koJXModeAllChannels, 0xF, hls),
      Samples(25535, 25535, 25535, 64535));
}

TEST(Solarize, ReportsWhatIsWrong) {
  const Frame rgba(OXELUID_RGBA_RAW_32, 2, 1), mono(OXELUID_MONO_RAW_8, 2, 1);
  koJXSolarizeImg solarize;
  Connect(solarize, rgba, rgba);
  solarize.SetProcessedChannels(0x10);
  EXPECT_EQ(VerifyError(solarize), oxelWarnPartialChannelMask);
  solarize.SetProcessedChannels(0);
  EXPECT_EQ(VerifyError(solarize), oxelErrNone);
  solarize.SetAlpha(1.5);
  EXPECT_EQ(VerifyError(solarize), oxelErrMixOutOfRange);
  solarize.SetAlpha(0.5);
  solarize.SetMode(2);
  EXPECT_EQ(VerifyError(solarize), oxelErrSettingOutOfRange);
  EXPECT_EQ(ExecuteError(solarize), oxelErrSettingOutOfRange);
  Connect(solarize, mono, mono);
  solarize.SetMode(koJXSolarizeImg::kHueLightnessSaturation);
  EXPECT_EQ(VerifyError(solarize), oxelErrSettingOutOfRange);
}

// The copy and the invert that stand for the ends refuse with the codes of their own Verify, which finds other causes
// than the solarisation's or finds them in another order.
TEST(Solarize, TheEndsRefuseWithTheCodeOfVerify) {
  using Cases = RefusalCases<koJXSolarizeImg>;
  const auto at = [](double strength) {
    return [=] {
      auto solarize = std::make_unique<koJXSolarizeImg>();
      solarize->SetAlpha(strength);
      return solarize;
    };
  };
  const Cases cases = {
      .formats = {OXELUID_RGBA_RAW_32, OXELUID_MONO_RAW_8, OXELUID_CbYCrYA_24},
      .makes = {at(0), at(1)},
      .set_ups = Cases::EverySetUp(),
      // An input of another layout.
      .connect = [](koJXSolarizeImg& e, const RefusalFrames& f,
                    IHMWUnknown* output) { Connect(e, f.other_depth, output); },
      .every_call_refused = true,
  };
  EXPECT_GE(ExpectExecuteRefusesWithTheCodeOfVerify(cases).before_the_format, 10);
}

}  // namespace
}  // namespace jxtest
