#include "jx/filter/optic_glow.h"

#include <functional>
#include <limits>

#include "filter/filter_run.h"
#include "support/accepted_formats.h"
#include "support/effect_contract.h"
#include "support/processor_time.h"
#include "support/refusal_codes.h"
#include "support/status.h"

namespace jxtest {
namespace {

TEST(OpticGlow, KeepsTheContract) {
  EXPECT_TRUE(KeepsContract<koJXOpticGlowImg>({.in_place = true}));
  EXPECT_EQ(AcceptedFormats<koJXOpticGlowImg>(), std::vector<_hmwUID>{OXELUID_RGBA_RAW_32});
}

/// The glow of `blurred` over `source`, without the blur.
Samples GlowOver(const Samples& blurred, const Samples& source, double presence = 0.8, double low = 0.1,
                 double high = 0.9) {
  FilterRun<koJXOpticGlowImg> glow(Frame::Solid(OXELUID_RGBA_RAW_32, 3, 2, source));
  glow.output.Fill(blurred);
  glow.SetDiffusionPresence(presence);
  glow.SetThresholds(low, high);
  EXPECT_EQ(glow.PrepareData(), oxelSuccess);
  EXPECT_EQ(glow.OpticGlow8(), oxelSuccess);
  glow.CleanData();
  return glow.output.Pixel(1, 1);
}

TEST(OpticGlow, ScreensTheBrightPartOfTheBlur) {
  // Luma 128: w = (81920 * 102 + 32768) >> 16 = 128, and with presence 204, g = 102.
  EXPECT_EQ(GlowOver({128, 128, 128, 5}, {100, 50, 0, 77}), Samples(131, 91, 51, 77));
  EXPECT_EQ(GlowOver({255, 255, 255, 255}, {0, 0, 0, 9}, 1), Samples(255, 255, 255, 9));
  EXPECT_EQ(GlowOver({255, 255, 255, 255}, {10, 20, 30, 9}, 0), Samples(10, 20, 30, 9));
  // Luma 25 is below the low threshold, 26.
  EXPECT_EQ(GlowOver({25, 25, 25, 25}, {10, 20, 30, 9}), Samples(10, 20, 30, 9));
  // Equal thresholds are a step: nothing up to 128, everything above.
  EXPECT_EQ(GlowOver({128, 128, 128, 0}, {0, 0, 0, 0}, 1, 0.5, 0.5), Samples(0, 0, 0, 0));
  EXPECT_EQ(GlowOver({129, 129, 129, 0}, {0, 0, 0, 0}, 1, 0.5, 0.5), Samples(129, 129, 129, 0));
}

// The glow pass reads the source where the blur leaves it: the recursive blur reads its input where it lies, with no
// bordered copy, and the glow over it failed with oxelErrInputHasNoPixels after the blur had written.
TEST(OpticGlow, GlowsOverTheBlurOfEachTypeInPlaceOrNot) {
  const Frame in = Frame::Noise(OXELUID_RGBA_RAW_32, 19, 13);
  for (int type = koJXBlurTypeDisc; type <= koJXBlurTypeRecursive; ++type) {
    SCOPED_TRACE(testing::Message() << "type " << type);
    const auto set_up = [&](koJXBlurImg& blur) {
      blur.SetType(koJXBlurType(type));
      blur.SetRadius(3, 2);
    };
    FilterRun<koJXBlurImg> blur(in);
    set_up(blur);
    blur.SetProcessingMode(koJXModeColor);
    FilterRun<koJXOpticGlowImg> pass(in);
    pass.output.Paste(blur.VerifyAndRun(), 0, 0);
    ASSERT_EQ(pass.PrepareData(), oxelSuccess);
    EXPECT_EQ(pass.OpticGlow8(), oxelSuccess);
    pass.CleanData();

    FilterRun<koJXOpticGlowImg> glow(in);
    set_up(glow);
    EXPECT_TRUE(SameBytes(glow.VerifyAndRun(), pass.output));
    FilterRun<koJXOpticGlowImg> in_place(in);
    in_place.SetOutputImg(in_place.input);
    set_up(in_place);
    in_place.VerifyAndRun();
    EXPECT_TRUE(SameBytes(in_place.input, pass.output));
  }
}

TEST(OpticGlow, AWhiteAreaGlowsFully) {
  FilterRun<koJXOpticGlowImg> glow(Frame::Solid(OXELUID_RGBA_RAW_32, 9, 9, {255, 255, 255, 40}));
  glow.SetDiffusionPresence(1);
  glow.SetProcessingMode(koJXModeColor);
  EXPECT_EQ(glow.VerifyAndRun().Pixel(4, 4), Samples(255, 255, 255, 40));
}

TEST(OpticGlow, ASmallDiffusionCopies) {
  const Frame in = Frame::Noise(OXELUID_RGBA_RAW_32, 5, 4);
  FilterRun<koJXOpticGlowImg> glow(in);
  glow.SetDiffusionLevel(0.5);
  EXPECT_EQ(glow.VerifyAndRun(), in);
  EXPECT_EQ(glow.GetDiffusionLevel(), 0.5);
}

// The glow copies its input at a small diffusion, and the copy knows nothing of the blur's degree, which Verify
// refuses first: the call got the copy's code for a region outside the output.
TEST(OpticGlow, ACopyOfASmallDiffusionGivesTheCodeOfVerify) {
  const Frame in = Frame::Noise(OXELUID_RGBA_RAW_32, 5, 4);
  FilterRun<koJXOpticGlowImg> glow(in);
  glow.SetDiffusionLevel(0.5);
  glow.SetDegree(std::numeric_limits<float>::quiet_NaN());
  glow.SetOutputOffset({0, 1});
  EXPECT_EQ(VerifyError(glow), oxelErrDegreeOutOfRange);
  EXPECT_EQ(ExecuteError(glow), oxelErrDegreeOutOfRange);
  EXPECT_EQ(glow.output, in.Blank());
}

TEST(OpticGlow, VerifiesItsParameters) {
  const Frame in(OXELUID_RGBA_RAW_32, 4, 4);
  FilterRun<koJXOpticGlowImg> glow(in);
  glow.SetDiffusionPresence(1.1);
  EXPECT_EQ(VerifyError(glow), oxelErrDegreeOutOfRange);
  glow.SetDiffusionPresence(1);
  glow.SetThresholds(0.2, 1.2);
  EXPECT_EQ(VerifyError(glow), oxelErrThresholdOutOfRange);
  FilterRun<koJXOpticGlowImg> wide(Frame(OXELUID_RGBA_RAW_64, 4, 4));
  EXPECT_EQ(VerifyError(wide), oxelErrFormatNotSupported);
  EXPECT_EQ(ExecuteError(wide), oxelErrFormatNotSupported);
  EXPECT_EQ(wide.output, Frame(OXELUID_RGBA_RAW_64, 4, 4));
}

// Where the output region passes the input and the output's format takes no colour, the run is refused before the blur
// or the glow writes.
TEST(OpticGlow, RefusesAnOutputThatTakesNoColourBeforeItWrites) {
  const Frame in = Frame::Noise(OXELUID_RGBA_RAW_32, 8, 4);
  Frame out(OXELUID_RGB_JPEG_32_R5N_WG, 8, 6);
  out.FillNoise(2);
  const Frame before = out;
  koJXOpticGlowImg glow;
  Connect(glow, in, out).SetROI({0, 0, 8, 6});
  // Verify finds the formats differ first.
  EXPECT_EQ(ExecuteError(glow), oxelErrFormatsDiffer);
  EXPECT_TRUE(SameBytes(out, before));
}

// The blur's refusal of a neighbourhood that does not fit the frame came before the glow's own checks.
TEST(OpticGlow, RefusesANeighbourhoodThatDoesNotFitOnlyWhereNothingElseIsWrong) {
  OneInputRun<koJXOpticGlowImg> glow(Frame::Noise(OXELUID_RGBA_RAW_32, 15, 27));
  glow.SetDiffusionLevel(8192);
  EXPECT_EQ(VerifyError(glow), oxelErrOutOfMemory);
  glow.SetDiffusionPresence(2);
  EXPECT_EQ(VerifyError(glow), oxelErrDegreeOutOfRange);
  OneInputRun<koJXOpticGlowImg> mono(Frame::Noise(OXELUID_MONO_RAW_8, 15, 27));
  mono.SetDiffusionLevel(8192);
  EXPECT_EQ(VerifyError(mono), oxelErrFormatNotSupported);
}

// Its box sums each column of a thin frame once however often a line far past it holds it: at this radius it took 2
// seconds and 1.2 GB.
TEST(OpticGlow, CostsWhatAThinFrameDoesAtAnyRadius) {
  for (const bool across : {true, false}) {
    OneInputRun<koJXOpticGlowImg> thin(Frame::Noise(OXELUID_RGBA_RAW_32, 1, 2));
    thin.SetRadius(across ? 0x1p24f : 0.5f, across ? 0.5f : 0x1p24f);
    thin.SetEdgeMode(koJXEdgeModeMirror);
    const double start = ProcessorSeconds();
    EXPECT_EQ(ExecuteError(thin), oxelErrNone);
    EXPECT_LT(ProcessorSeconds() - start, 0.1) << (across ? "across" : "down");
  }
}

// The glow kept the bordered copy of the square of the radius for its source, and its box summed every column of
// it: two thirds of a second and half a gigabyte at a level of 5700 on this frame. Unless its blur writes over its
// input, it reads the source where it lies, and the box copies each column of it that the edges repeat once.
TEST(OpticGlow, CostsNoMoreThanItsLevelAcrossTheFrame) {
  const Frame in = Frame::Noise(OXELUID_RGBA_RAW_32, 15, 27);
  // On one thread, whose time no other thread's wait for work adds to.
  const auto seconds = [&](double level) {
    OneInputRun<koJXOpticGlowImg> glow(in);
    glow.SetDiffusionLevel(level);
    glow.SetEdgeMode(koJXEdgeModeWrap);
    glow.SetProcessingConcurrency(1);
    return BestProcessorSeconds([&] { EXPECT_EQ(ExecuteError(glow), oxelErrNone); });
  };
  // Six times the level costs six times as much, where the square of it cost thirty-six.
  const double near = seconds(450);
  EXPECT_LT(seconds(2800), 12 * near + 0.005);
}

// In place, the glow kept the bordered copy of the square of the radius for its source, and the two passes of a
// Gaussian far past the frame then summed every tap of its columns: 1.2 s on 91 x 72 at a vertical radius of 65,536,
// and 17 s on 304 x 239, where the glow onto another image took a twentieth of a second. It keeps a copy of its
// source of its own there, and the passes copy what they reach, as onto another image, with the same bytes.
TEST(OpticGlow, InPlaceAGaussianFarPastTheFrameCostsWhatItDoesOntoAnotherImage) {
  const Frame in = Frame::Noise(OXELUID_RGBA_RAW_32, 91, 72);
  for (const koJXVector2f radius : {koJXVector2f(3, 65536), koJXVector2f(20000, 2)}) {
    const auto set_up = [&](FilterRun<koJXOpticGlowImg>& glow, bool in_place) {
      if (in_place) glow.SetOutputImg(glow.input);
      glow.SetType(koJXBlurTypeGaussian);
      glow.SetRadius(radius);
      glow.SetDegree(0.5);
      glow.SetProcessingConcurrency(1);
    };
    FilterRun<koJXOpticGlowImg> onto_another(in), in_place(in);
    set_up(onto_another, false);
    set_up(in_place, true);
    const auto holds = [](const auto& best) { return best[1] <= 3 * best[0] + 0.02; };
    const auto best = BestProcessorSecondsInTurnWithin(
        3.0, 5, holds, [&] { EXPECT_EQ(ExecuteError(onto_another), oxelErrNone); },
        [&] {
          in_place.input.Paste(in, 0, 0);
          EXPECT_EQ(ExecuteError(in_place), oxelErrNone);
        });
    EXPECT_TRUE(holds(best)) << radius.x << " x " << radius.y << ": " << best[1] << " s against " << best[0] << " s";
    EXPECT_TRUE(SameBytes(in_place.input, onto_another.output)) << radius.x << " x " << radius.y;
  }
}

TEST(OpticGlow, AnInterruptedRunLeavesTheSameRowsOnManyThreads) {
  EXPECT_TRUE(LeavesTheSameRowsWhenInterrupted<koJXOpticGlowImg>(Frame::Noise(OXELUID_RGBA_RAW_32, 20, 16),
                                                                 [](auto& glow) {
                                                                   glow.SetDiffusionLevel(3);
                                                                   return glow.VerifyAndRun();
                                                                 },
                                                                 {2, 5, 9, 30, 40}));
}

// A host that runs PrepareData itself on a glow in place, whose blur makes a bordered copy, and then changes the level
// gets from the box the bytes of a run at the new level: the box copies what it reaches of the input itself, at the
// present radius, and reads nothing of the copy made for the old one.
TEST(OpticGlow, TheBoxOfAHostsOwnRunTakesALevelChangedAfterPrepareData) {
  const Frame in = Frame::Noise(OXELUID_RGBA_RAW_32, 12, 10);
  const auto box = [&](double prepared_at, double run_at) {
    FilterRun<koJXOpticGlowImg> glow(in);
    glow.SetOutputImg(glow.input);
    glow.SetDiffusionLevel(prepared_at);
    EXPECT_EQ(glow.PrepareData(), oxelSuccess);
    glow.SetDiffusionLevel(run_at);
    EXPECT_EQ(ErrorOf(glow, glow.UConvolve_SSE2()), oxelErrNone);
    glow.CleanData();
    return glow.input;
  };
  EXPECT_EQ(box(3, 9), box(9, 9));
  EXPECT_EQ(box(9, 3), box(3, 3));
}

// The glow's own checks, of its format, presence and thresholds, come after the blur's and before the neighbourhood.
TEST(OpticGlow, RefusesWithTheCodeOfVerify) {
  const std::function<void(koJXOpticGlowImg&)> set_ups[] = {
      [](koJXOpticGlowImg& glow) { glow.SetType(koJXBlurTypeGaussian); },
      [](koJXOpticGlowImg& glow) { glow.SetDiffusionPresence(2); },
      [](koJXOpticGlowImg& glow) { glow.SetThresholds(0.5, -1); },
  };
  for (const auto& set_up : set_ups) {
    SCOPED_TRACE(&set_up - set_ups);
    ExpectAFilterRefusesWithTheCodeOfVerify<koJXOpticGlowImg>({OXELUID_RGBA_RAW_32, OXELUID_MONO_RAW_16}, set_up, 2);
  }
}

}  // namespace
}  // namespace jxtest
