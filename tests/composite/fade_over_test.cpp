/*
 * Pins down how koJXFadeOverImage moves the front image towards a colour and then composites it
 * over the back. FadeToWhite connects the two frames, back first, and sets the fade in its
 * constructor, so a test only adds the settings it varies before it runs or verifies the effect.
 * Expected samples are worked out by hand, except where koJXOverImage serves as the reference for
 * an effect with no fade.
 */
#include "jx/composite/fade_over.h"

#include "jx/composite/over.h"
#include "support/effect_contract.h"
#include "support/runs.h"
#include "support/status.h"

namespace jxtest {
namespace {

struct FadeToWhite : TwoInputRun<koJXFadeOverImage> {
  FadeToWhite(const Frame& back, const Frame& front, double amount, int channels = koJXModeAllChannels)
      : TwoInputRun(back, front) {
    // The alpha of the fade colour is 1 as well, so a full fade on all channels makes the front
    // opaque white, while amount 0 leaves the front as it is.
    SetFadeColor({1, 1, 1, 1});
    SetFadeAmount(amount);
    SetFadeChannels(channels);
  }
};

TEST(FadeOver, KeepsTheContract) {
  const auto set_up = [](koJXFadeOverImage& fade) {
    fade.SetFadeColor({0.9, 0.2, 0.4, 0.6});
    fade.SetFadeAmount(0.3);
    fade.SetMix(0.8);
  };
  EXPECT_TRUE(KeepsContract<koJXFadeOverImage>(set_up, {.noise = NoiseRange::kWide}));
  EXPECT_TRUE(KeepsContract<koJXFadeOverImage>(
      set_up, {.roi = false, .in_place = true, .paths_agree = true, .falls_back = true}));
}

TEST(FadeOver, ReportsWhatIsWrong) {
  koJXFadeOverImage bare;
  EXPECT_EQ(SupportedFormats<koJXFadeOverImage>().size(), 26u);
  // With neither images nor an amount set, the range of the amount is reported before the absent
  // output.
  EXPECT_EQ(VerifyError(bare), oxelErrParameterOutOfRange);
  bare.SetFadeAmount(1);
  bare.SetFadeChannels(5);
  // A partial channel mask only earns a warning, so the missing output takes precedence over it
  // here.
  EXPECT_EQ(VerifyError(bare), oxelErrNoOutputImage);

  const Frame ycc(OXELUID_CbYCrY_16, 2, 1), mono(OXELUID_MONO_RAW_8, 2, 1);
  EXPECT_EQ(VerifyError(FadeToWhite(ycc, ycc, 1, 5)), oxelWarnPartialChannelMask);
  EXPECT_EQ(ExecuteError(FadeToWhite(mono, mono, 1)), oxelErrFormatNotSupported);
  FadeToWhite on_back(ycc, ycc, 1, koJXModeAlpha);
  on_back.SetMixAppliesToBack(1);
  EXPECT_EQ(VerifyError(on_back), oxelErrMixOnBackNotSupported);
}

TEST(FadeOver, RgbaFadesThenCompositesAndIgnoresTheMask) {
  const Frame front = Frame::FromRow(OXELUID_RGBA_RAW_32, {200, 100, 50, 128});
  const Frame back = Frame::FromRow(OXELUID_RGBA_RAW_32, {10, 20, 30, 255});
  const Frame empty_mask(OXELUID_MONO_RAW_8, 1, 1);
  // Halfway to white the front is about (228, 178, 152.5) with alpha 192. Red is then 228 *
  // 192/255 + 10 * 63/255, about 174. A mask that counted would have let the back show instead.
  EXPECT_EQ(FadeToWhite(back, front, 0.5).Through(empty_mask).Row(), Samples(174, 139, 122, 255));
}

TEST(FadeOver, WithoutAFadeItIsTheScalarOver) {
  // The vector blocks of koJXOverImage can round differently from its scalar code, so the exact
  // comparison below holds it to the scalar path.
  const ScalarPathGuard guard;
  for (const _hmwUID& format : {OXELUID_RGBA_RAW_32, OXELUID_RGBA_RAW_64, OXELUID_RGBA_S2_14, OXELUID_RGBA_FLOAT,
                                OXELUID_CbYCrYA_24, OXELUID_CbYCrYA_S2_14, OXELUID_CbYCrYA_FLOAT}) {
    const Frame back = Frame::Noise(format, 21, 4, 1), front = Frame::Noise(format, 21, 4, 2);
    for (int bits = 0; bits < 16; ++bits) {
      SCOPED_TRACE(FormatName(format) + ", options " + std::to_string(bits));
      const auto run = [&](auto&& effect) {
        effect.SetFrontPremultiplied(bits & 1);
        effect.SetMix(bits & 1 ? 0.6 : 1);
        effect.SetOutputPremultFromBack(bits & 2);
        effect.SetDoFiltering(bits & 4);
        effect.SetProcessingMode(koJXModeColor | (bits & koJXModeAlpha));
        effect.SetAlphaMode(1 + bits % 3);
        return effect.Run();
      };
      EXPECT_TRUE(SamePixels(run(FadeToWhite(back, front, 0)), run(TwoInputRun<koJXOverImage>(back, front))));
    }
  }
}

TEST(FadeOver, FadingOnlyTheAlphaTakesTheFrontAsStraight) {
  // The alpha goes from 1/2 to 3/4, and the mix halves that.
  for (const bool ycc : {false, true}) {
    const auto flat = [&](double color, double alpha) {
      return ycc ? Frame::Solid(OXELUID_CbYCrYA_FLOAT, 2, 1, {color, color, color, color, alpha})
                 : Frame::Solid(OXELUID_RGBA_FLOAT, 2, 1, {color, color, color, alpha});
    };
    const Frame back = flat(0, 0), front = flat(0.5, 0.5);
    FadeToWhite fade(back, front, 0.5, koJXModeAlpha);
    fade.SetFrontPremultiplied(1);
    fade.SetMix(0.5);
    // Taken as straight, the colour is 0.5 * 0.75 * 0.5 = 0.1875. Honouring the premultiplied flag
    // would leave out the faded alpha and give 0.25.
    EXPECT_EQ(fade.Run(), flat(0.1875, 0.375));
  }
}

TEST(FadeOver, YccFadesInItsOwnSampleOrder) {
  const struct {
    _hmwUID format;
    Samples front, alpha, white;
  } cases[] = {
      {OXELUID_CbYCrY_16, {1, 2, 3, 4, 5, 6}, {}, {128, 235, 128, 235, 128, 235}},
      {OXELUID_YCC709_422_16, {1, 2, 3, 4, 5, 6}, {}, {235, 128, 235, 128, 235, 128}},
      {OXELUID_CbYCrYA_24, {1, 2, 3, 4, 5, 6}, {7, 8, 9}, {128, 235, 128, 235, 0, 0}},
  };
  for (const auto& [format, samples, alpha, white] : cases) {
    const Frame front = Frame::FromRow(format, samples, alpha);
    // White is 235 in luma and 128 in chroma, so a wrong sample order swaps the two. The format
    // with alpha is handled in pairs, which leaves the third pixel of its row at 0.
    EXPECT_EQ(FadeToWhite(front, front, 1).Run().Row(), white) << FormatName(format);
  }
}

TEST(FadeOver, WithoutAlphasTheFrontsWeightFades) {
  const Frame back = Frame::FromRow(OXELUID_CbYCrY_S2_14, {0, 0, 0, 800});
  const Frame front = Frame::FromRow(OXELUID_CbYCrY_S2_14, {800, 1600, -800, 0});
  TwoInputRun<koJXFadeOverImage> fade(back, front);
  fade.SetFadeAmount(0.25);
  fade.SetFadeChannels(koJXModeAlpha);
  fade.SetMix(0.5);
  // The front's weight starts at 1, fades by a quarter to 0.75 and is halved by the mix to 0.375.
  // So 800 becomes 300, and the back's 800 keeps 0.625 of itself, which is 500.
  EXPECT_EQ(fade.Run().Row(), Samples(300, 600, -300, 500));
}

TEST(FadeOver, AnInterruptIsFirstSeenAfterARow) {
  const Frame input(OXELUID_RGBA_RAW_32, 1, 2);
  FadeToWhite fade(input, input, 1);
  fade.SetInterruptFct([] { return 1; });
  // The callback asks to stop at once, yet the first row is complete and only the second is left
  // at 0. The output counts as premultiplied even after such a run.
  EXPECT_EQ(fade.Run(), Frame::FromRows(OXELUID_RGBA_RAW_32, {{255, 255, 255, 255}, {0, 0, 0, 0}}));
  EXPECT_EQ(fade.GetOutputPremultiplied(), 1);
}

}  // namespace
}  // namespace jxtest
