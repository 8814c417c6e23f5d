#include "jx/processor/over_color.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/accepted_formats.h"
#include "support/effect_contract.h"
#include "support/over_input.h"
#include "support/paths.h"
#include "support/runs.h"
#include "support/status.h"

namespace jxtest {
namespace {

struct Settings {
  koJXColor background = {0, 0, 0, 0};
  double opacity = 1;
  bool premultiplied = false;
  bool clamp = true;
  bool filter = false;
  unsigned mode = koJXModeAllChannels;
  const Frame* mask = nullptr;
};

void Apply(const Settings& settings, koJXImgOverColor& effect) {
  effect.SetBackgroundColor(settings.background);
  effect.SetForegroundOpacity(settings.opacity);
  effect.SetInputImgPremultiplied(settings.premultiplied);
  effect.SetClampAlphaWhenUsedAsOpacity(settings.clamp);
  effect.SetDoFiltering(settings.filter);
  effect.SetProcessingMode(settings.mode);
  if (settings.mask) effect.SetMask(settings.mask->Bounds(), *settings.mask, koJXImageChannelMono);
}

/// Runs in place on a copy of the input.
Frame OverColor(Frame frame, const Settings& settings) {
  koJXImgOverColor effect;
  Connect(effect, frame, frame);
  Apply(settings, effect);
  EXPECT_EQ(effect.Execute(), oxelSuccess);
  return frame;
}

Frame ScalarOverColor(const Frame& frame, const Settings& settings) {
  const ScalarPathGuard guard;
  return OverColor(frame, settings);
}

TEST(OverColor, KeepsTheContract) {
  const auto with = [](const Settings& settings) { return [=](koJXImgOverColor& effect) { Apply(settings, effect); }; };
  const koJXColor color(0.2, 0.4, 0.6, 0.8);
  EXPECT_TRUE(KeepsContract<koJXImgOverColor>(with({.background = color, .opacity = 0.7}), {.in_place = true}));
  EXPECT_TRUE(KeepsContract<koJXImgOverColor>(with({.background = color, .clamp = false}), {.in_place = true}));
  EXPECT_TRUE(KeepsContract<koJXImgOverColor>(with({.background = color, .premultiplied = true, .filter = true}),
                                              {.noise = NoiseRange::kWide}));
}

TEST(OverColor, StraightOverTransparentBlackPremultipliesExactly) {
  Frame input(OXELUID_RGBA_RAW_32, 256, 256);
  Frame expected = input;
  input.Paint([](int color, int alpha) { return Samples(color, 0, 255, alpha); });
  expected.Paint([](int color, int alpha) { return Samples((color * alpha + 127) / 255, 0, alpha, alpha); });
  EXPECT_TRUE(SamePixels(OverColor(input, {}), expected));
}

TEST(OverColor, Rgba8) {
  const Frame input = Frame::Solid(OXELUID_RGBA_RAW_32, 3, 1, {250, 100, 0, 102});
  const Frame mask = Frame::FromRow(OXELUID_MONO_RAW_8, {255, 51, 0});
  const koJXColor white(1, 1, 1);

  // The background shows through by 0.6, or by 0.12 under a mask of 0.2.
  EXPECT_EQ(OverColor(input, {.background = white, .mask = &mask}).Row(),
            Samples(253, 193, 153, 255, 251, 119, 31, 133, 250, 100, 0, 102));
  EXPECT_EQ(OverColor(input, {.background = white, .premultiplied = true, .mask = &mask}).Row(),
            Samples(255, 253, 153, 255, 255, 131, 31, 133, 250, 100, 0, 102));
  EXPECT_EQ(
      OverColor(input, {.background = white, .opacity = 0.2, .premultiplied = true, .mode = koJXModeChannel1}).Pixel(0),
      Samples(250, 20 + 235, 0, 102));
}

TEST(OverColor, Rgba8IsTheSameOnBothPaths) {
  const Frame input = Frame::Noise(OXELUID_RGBA_RAW_32, 203, 50);
  for (const bool premultiplied : {false, true}) {
    for (const unsigned mode :
         {unsigned{koJXModeAllChannels}, koJXModeChannel0 | koJXModeChannel2, koJXModeChannel1 | koJXModeAlpha}) {
      const Settings settings{.background = {1, 0.3, 0.6, 0.9},
                              .opacity = mode == koJXModeAllChannels ? 0.7 : 1,
                              .premultiplied = premultiplied,
                              .mode = mode};
      EXPECT_TRUE(SamePixels(OverColor(input, settings), ScalarOverColor(input, settings)));
    }
  }
}

TEST(OverColor, RgbaFloatAndS2_14) {
  const koJXColor blue(0, 0, 1, 0.5);
  const struct {
    Samples input;
    Settings settings;
    double mask;
    Samples expected;
  } cases[] = {
      {{1, 0.5, 0, 0.5}, {blue, 0.5}, 1, {0.25, 0.125, 0.375, 0.625}},
      {{1, 0.5, 0, 0.5}, {blue, 0.5}, 0.5, {0.625, 0.3125, 0.1875, 0.5625}},
      {{1, 0.5, 0, 0.5}, {blue, 0.5, true}, 1.5, {0.5, 0.25, 0.375, 0.625}},
      {{1, 0.5, 0, 0.5}, {.background = blue, .opacity = 0.5, .clamp = false}, 0.5, {0.625, 0.3125, 0.1875, 0.5625}},
      {{1, 0.5, 0, 0.5}, {.background = blue, .mode = koJXModeChannel2}, 1, {1, 0.5, 0.25, 0.5}},
      {{1, 0.5, 0, 0.5}, {blue}, -0.5, {1, 0.5, 0, 0.5}},
      // Alphas out of range: clamped, rescaling a premultiplied colour, or used as they are.
      {{0.75, 0, 0, 1.5}, {blue}, 1, {0.75, 0, 0, 1}},
      {{0.75, 0, 0, 1.5}, {blue, 1, true}, 1, {0.5, 0, 0, 1}},
      {{0.75, 0, 0, -0.5}, {blue, 1, true}, 1, {0.5, 0, 0.5, 0.5}},
      {{0.75, 0, 0, 1.5}, {blue, 1, true, false}, 1, {0.75, 0, -0.25, 1.25}},
  };
  const auto in_codes = [](const Samples& pixel) {
    return Samples(pixel[0] * 16384, pixel[1] * 16384, pixel[2] * 16384, pixel[3] * 16384);
  };
  for (const auto& test : cases) {
    for (const Path path : kBothPaths) {
      SCOPED_TRACE(testing::Message() << "case " << &test - cases);
      const Frame float_mask = Frame::Solid(OXELUID_RGBA_FLOAT, 5, 1, {test.mask, 0, 0, 0});
      Settings settings = test.settings;
      settings.mask = &float_mask;
      EXPECT_EQ(OverColor(Frame::Solid(OXELUID_RGBA_FLOAT, 5, 1, test.input), settings),
                Frame::Solid(OXELUID_RGBA_FLOAT, 5, 1, test.expected));

      const Frame fixed_mask = Frame::Solid(OXELUID_RGBA_S2_14, 5, 1, {test.mask * 16384, 0, 0, 0});
      settings.mask = &fixed_mask;
      EXPECT_EQ(OverColor(Frame::Solid(OXELUID_RGBA_S2_14, 5, 1, in_codes(test.input)), settings),
                Frame::Solid(OXELUID_RGBA_S2_14, 5, 1, in_codes(test.expected)));
    }
  }
}

TEST(OverColor, VectorBlocksRoundTiesToEvenAndTailsAwayFromZero) {
  const Frame rgba = Frame::Solid(OXELUID_RGBA_S2_14, 7, 1, {1, 1, 1, 1});
  const Frame clamped = OverColor(rgba, {.opacity = 0.5, .premultiplied = true});
  EXPECT_EQ(clamped.AlphaRow(), Samples(0, 0, 0, 0, 0, 0, 1));
  const Frame unclamped = OverColor(rgba, {.opacity = 0.5, .premultiplied = true, .clamp = false});
  EXPECT_EQ(unclamped.AlphaRow(), Samples(0, 0, 0, 0, 1, 1, 1));
  EXPECT_EQ(OverColor(Frame::Solid(OXELUID_CbYCrY_S2_14, 6, 1, {1, 1, -1, 1}), {.opacity = 0.5}).Row(),
            Samples(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, -1, 1));
}

TEST(OverColor, Ycc8BitInBothOrders) {
  // Red is Y 81, Cb 90, Cr 240 in Rec. 601, and 63, 102, 240 in Rec. 709.
  const Settings settings{.background = {1, 0, 0}, .opacity = 0.2};
  for (const Path path : kBothPaths) {
    EXPECT_EQ(OverColor(Frame::Solid(OXELUID_CbYCrY_16, 10, 1, {100, 200, 50, 0}), settings),
              Frame::Solid(OXELUID_CbYCrY_16, 10, 1, {92, 105, 202, 65}));
    EXPECT_EQ(OverColor(Frame::Solid(OXELUID_YCC709_422_16, 10, 1, {200, 100, 0, 50}), settings),
              Frame::Solid(OXELUID_YCC709_422_16, 10, 1, {90, 102, 50, 202}));
  }
}

TEST(OverColor, AlphaPlaneWeightsChromaByTheFirstPixelOrByTheFilter) {
  const Frame input = Frame::FromRow(OXELUID_CbYCrYA_24, {228, 116, 28, 116, 228, 116, 28, 116}, {0, 255, 255, 51});
  const Frame plain = OverColor(input, {.background = {0, 0, 0, 0.2}});
  EXPECT_EQ(plain.Row(), Samples(128, 16, 128, 116, 228, 116, 28, 36));
  EXPECT_EQ(plain.AlphaRow(), Samples(51, 255, 255, 92));

  // The filter gives 255 / 8 = 32 for the first pair, and (6 * 255 + 2 * 306 - 51) / 8, limited to 255, for the second.
  const Frame filtered = OverColor(input, {.filter = true, .mode = koJXModeColor});
  EXPECT_EQ(filtered.Row(), Samples(141, 16, 115, 116, 228, 116, 28, 36));
  EXPECT_EQ(filtered.AlphaRow(), input.AlphaRow());
}

// Its chroma takes the alpha filtered from two columns either side: run in place shifted from its region, it reads
// those beside the region as they were, from the copy of the input that the run writes, as a run onto another image
// does. It read none of them beyond the copy's edge, which held only the region.
TEST(OverColor, AShiftedRunInPlaceReadsTheColumnsBesideItsRegionAsTheyWere) {
  for (const _hmwUID& format : {OXELUID_CbYCrYA_24, OXELUID_CbYCrYA_FLOAT}) {
    for ([[maybe_unused]] const Path path : kBothPaths) {
      SCOPED_TRACE(FormatName(format));
      ExpectShiftedRunsInPlaceToReadTheirInputsAsTheyWere(
          {Frame::Noise(format, 12, 40, 1)}, [&](const std::vector<const Frame*>& read, const Frame& output,
                                                 const koJXBbox2l& roi, koJXVector2l offset, unsigned threads) {
            koJXImgOverColor effect;
            Connect(effect, *read[0], output);
            Apply({.background = {0.3, 0.6, 0.2, 0.5}, .filter = true}, effect);
            effect.SetROI(roi);
            effect.SetOutputOffset(offset);
            effect.SetProcessingConcurrency(threads);
            EXPECT_EQ(effect.Execute(), oxelSuccess);
          });
    }
  }
}

TEST(OverColor, AlphaPlaneInFloat) {
  const Frame input = Frame::FromRow(OXELUID_CbYCrYA_FLOAT, {0.5, 1, -0.5, 0.5, 0.25, 1}, {0.5, 2, 0.25});
  const koJXColor black(0, 0, 0, 0.5);

  // By pairs, the odd last pixel repeats its neighbour.
  const Frame pairs = OverColor(input, {.background = black, .opacity = 0.5});
  EXPECT_TRUE(Near(pairs.Row(), {0.125, 0.25, -0.125, 0.25, 0.125, 0.25}, 1e-7));
  EXPECT_EQ(pairs.AlphaRow(), Samples(0.625, 0.75, 0.75));

  const Frame pixels = OverColor(input, {.background = black, .opacity = 0.5, .clamp = false});
  EXPECT_TRUE(Near(pixels.Row(), {0.125, 0.25, -0.125, 0.5, 0.03125, 0.125}, 1e-7));
  EXPECT_EQ(pixels.AlphaRow(), Samples(0.625, 1, 0.5625));
}

TEST(OverColor, AnOddPixelRightAfterTheVectorBlocksRepeatsItsNeighbor) {
  for (const auto& [format, unity] : {std::pair{OXELUID_CbYCrYA_S2_14, 16384.0}, {OXELUID_CbYCrYA_FLOAT, 1.0}}) {
    const Frame opaque = Frame::Solid(format, 5, 1, {unity / 4, unity / 2, -unity / 4, unity / 2, unity});
    EXPECT_EQ(OverColor(opaque, {}), opaque);
  }
}

TEST(OverColor, AlphaPlane8BitVectorBlocksHaveTheirOwnRounding) {
  // One block and a scalar pair. White with an alpha of 0.2 is Y 60.
  const auto row_of = [](const Samples& block, const Samples& tail) {
    Frame frame(OXELUID_CbYCrYA_24, 10, 1);
    frame.Paint([&](int x, int) {
      const Samples& pair = x < 8 ? block : tail;
      return Samples(pair[x % 2 * 2], pair[x % 2 * 2 + 1], pair[4 + x % 2]);
    });
    return frame;
  };
  const Samples pair = {137, 168, 200, 115, 218, 202};  // Cb, Y0, Cr, Y1, A0, A1
  const koJXColor white(1, 1, 1, 0.2);
  EXPECT_EQ(OverColor(row_of(pair, pair), {white, 0.7}),
            row_of({133, 125, 171, 91, 173, 164}, {134, 125, 172, 90, 173, 165}));
  EXPECT_EQ(OverColor(row_of(pair, pair), {white, 0.7, true}),
            row_of({134, 140, 178, 105, 173, 164}, {134, 141, 179, 104, 173, 165}));
}

TEST(OverColor, VectorAndScalarAlphaPlaneKernelsAgreeClosely) {
  for (const auto& [format, tolerance] : {std::pair{OXELUID_CbYCrYA_24, 2.0}, std::pair{OXELUID_CbYCrY709A_S2_14, 4.0},
                                          std::pair{OXELUID_CbYCrYA_FLOAT, 1e-5}}) {
    const Frame input = Frame::Noise(format, 38, 8, 1, NoiseRange::kWide);
    for (int switches = 0; switches < 8; ++switches) {
      const Settings settings{.background = {0.9, 0.3, 0.1, 0.8},
                              .opacity = switches & 1 ? 0.6 : 1,
                              .premultiplied = (switches & 2) != 0,
                              .filter = (switches & 4) != 0};
      EXPECT_TRUE(SamePixels(OverColor(input, settings), ScalarOverColor(input, settings), tolerance))
          << FormatName(format) << ", switches " << switches;
    }
  }
}

TEST(OverColor, RefusesOtherFormatsBadOpacitiesAndMasksOnYcc8) {
  EXPECT_EQ(
      CountFormatsThatRun(koJXImgOverColor(), [](auto& effect, const Frame& frame) { Connect(effect, frame, frame); }),
      25);

  const Frame frame(OXELUID_CbYCrYA_24, 2, 2), mask(OXELUID_MONO_RAW_8, 2, 2);
  koJXImgOverColor effect;
  Connect(effect, frame, frame);
  effect.SetForegroundOpacity(1.0000001);
  EXPECT_EQ(VerifyError(effect), oxelErrOpacityOutOfRange);
  effect.SetMask(mask.Bounds(), mask, koJXImageChannelMono);
  EXPECT_EQ(ExecuteError(effect), oxelWarnMaskNotSupported);
}

}  // namespace
}  // namespace jxtest
