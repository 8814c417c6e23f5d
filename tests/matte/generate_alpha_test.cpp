#include "jx/matte/generate_alpha.h"

#include <cmath>

#include "support/accepted_formats.h"
#include "support/runs.h"
#include "support/status.h"

namespace jxtest {
namespace {

struct Generate : TwoInputRun<koJXGenerateAlphaImg> {
  Generate(int mode, const Frame& a, const Frame& b, unsigned channels = koJXModeAllChannels)
      : TwoInputRun(a, b, channels) {
    SetMode(koJXGenerateAlphaMode(mode));
  }
};

constexpr int kOperators[] = {3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15};

class EachKindOfMatte : public testing::TestWithParam<koJXGenerateAlphaMode> {};

INSTANTIATE_TEST_SUITE_P(GenerateAlpha, EachKindOfMatte,
                         testing::Values(koJXGenerateAlphaModeGreen, koJXGenerateAlphaModeLuma,
                                         koJXGenerateAlphaModeMult));

TEST_P(EachKindOfMatte, KeepsTheContract) {
  for (const unsigned channels : {koJXModeAlpha, koJXModeAllChannels}) {
    const auto set_up = [&](koJXGenerateAlphaImg& effect, const Scene& scene) {
      effect.SetMode(GetParam());
      effect.SetColorModel(oxelIsFormat709(scene.format) ? oxelColorModelYCC709 : oxelColorModelYCC);
      effect.SetProcessingMode(channels);
    };
    EXPECT_TRUE(KeepsContract<koJXGenerateAlphaImg>(set_up, {.in_place = true})) << channels;
  }
}

TEST(GenerateAlpha, VerifiesFormatModeAndColorModel) {
  const auto accepted = [](int mode, oxelColorModel model) {
    return AcceptedFormats<koJXGenerateAlphaImg>([&](auto& effect) {
             effect.SetMode(koJXGenerateAlphaMode(mode));
             effect.SetColorModel(model);
           })
        .size();
  };
  EXPECT_EQ(accepted(3, oxelColorModelHLS), 17u);
  EXPECT_EQ(accepted(14, oxelColorModelNone), 4u);
  EXPECT_EQ(accepted(16, oxelColorModelNone), 0u);
  EXPECT_EQ(accepted(4, oxelColorModelNone), 12u);  // Not RGBA.
  EXPECT_EQ(accepted(4, oxelColorModelYCC), 14u);   // Not Rec. 709 with alpha.

  Generate luma(4, FlatRow(OXELUID_RGBA_RAW_32, 1, 0), FlatRow(OXELUID_RGBA_RAW_32, 1, 0));
  EXPECT_EQ(VerifyError(luma), oxelErrColorModelMismatch);
}

TEST(GenerateAlpha, ExecuteRefusesAModeOnlyIfItWritesAlpha) {
  const std::pair<_hmwUID, int> cases[] = {
      {OXELUID_CbYCrYA_24, 16}, {OXELUID_CbYCrYA_S2_14, 14}, {OXELUID_RGBA_RAW_32, 14}, {OXELUID_RGBA_FLOAT, -1}};
  for (const auto& [format, mode] : cases) {
    Generate effect(mode, Frame::Noise(format, 2, 1), Frame::Noise(format, 2, 1, 2));
    // The call records the code that Verify gives it, which on RGBA is that of the colour model, which Verify looks at
    // first: the luma of 8-bit video takes a model that suits the output.
    EXPECT_EQ(ExecuteError(effect), format == OXELUID_RGBA_RAW_32 ? oxelErrColorModelMismatch : oxelErrInvalidMode);
    EXPECT_EQ(effect.output, effect.a.Blank());
    effect.SetProcessingMode(koJXModeColor);
    EXPECT_EQ(effect.Run(), effect.a);
  }
}

TEST(GenerateAlpha, CombinesAlphas) {
  const struct {
    _hmwUID format;
    double a, b;
    Samples results;  // In the order of kOperators.
  } cases[] = {
      {OXELUID_RGBA_RAW_32, 100, 200, {200, 236, 172, 100, 64, 100, 200, 255, 222, 78, 222}},
      {OXELUID_RGBA_RAW_64, 255, 65280, {65280, 65535, 65535, 65025, 0, 255, 65280, 65535, 65281, 254, 65281}},
      {OXELUID_RGBA_S2_14, 1, 8192, {8192, 8193, 8193, 8191, 0, 1, 8192, 8193, 8193, 1, 8192}},
      {OXELUID_RGBA_S2_14, 32767, 32767, {32767, 32767, 0, 0, 32767, 32767, 32767, 32767, 2, 32767, 32767}},
      {OXELUID_RGBA_S2_14, -32768, 32767, {32767, -1, -1, 32767, 0, -32768, 32767, -1, 32767, -32768, 32767}},
      {OXELUID_RGBA_FLOAT, 2, 3, {3, 3, 1, 1, 2, 2, 3, 5, -1, 6, -1}},
      {OXELUID_RGBA_FLOAT, NAN, 0.5, {0.5, 0.5, NAN, NAN, 0.5, NAN, NAN, NAN, NAN, NAN, NAN}},
  };
  for (const auto& [format, a, b, expected] : cases) {
    std::vector<double> results;
    for (const int mode : kOperators) {
      results.push_back(Generate(mode, FlatRow(format, 1, a), FlatRow(format, 1, b)).Run().Alpha(0));
    }
    EXPECT_EQ(Samples(results), expected) << FormatName(format);
  }
}

TEST(GenerateAlpha, InvertsInEveryType) {
  const std::tuple<_hmwUID, double, double> cases[] = {{OXELUID_CbYCrYA_24, 200, 55},
                                                       {OXELUID_RGBA_RAW_64, 0, 65535},
                                                       {OXELUID_CbYCrYA_S2_14, -16384, 32767},
                                                       {OXELUID_RGBA_FLOAT, 1.5, -0.5}};
  for (const auto& [format, alpha, inverse] : cases) {
    Generate effect(3, FlatRow(format, 18, 0), FlatRow(format, 18, alpha));
    effect.SetInvert(1);
    EXPECT_EQ(effect.Run().AlphaRow(), Samples::Repeated(inverse, 18)) << FormatName(format);
  }
}

TEST(GenerateAlpha, BlocksOfAPlaneAgreeWithRgbaButForTheProducts) {
  Frame plane_a(OXELUID_CbYCrYA_24, 256, 256), plane_b = plane_a;
  Frame rgba_a(OXELUID_RGBA_RAW_32, 256, 256), rgba_b = rgba_a;
  plane_a.Paint([](int x, int) { return Samples(1, 2, x); });
  plane_b.Paint([](int, int y) { return Samples(3, 4, y); });
  rgba_a.Paint([](int x, int) { return Samples(1, 2, 3, x); });
  rgba_b.Paint([](int, int y) { return Samples(4, 5, 6, y); });

  for (const int mode : kOperators) {
    const Frame plane = Generate(mode, plane_a, plane_b).Run();
    const Frame rgba = Generate(mode, rgba_a, rgba_b).Run();
    int error = 0;
    for (int y = 0; y < 256; ++y) {
      for (int x = 0; x < 256; ++x) error += *plane.AlphaAt<uint8_t>(x, y) - rgba.At<uint8_t>(x, y)[3];
    }
    EXPECT_EQ(error, mode == 12 || mode == 13 ? -24 : (mode == 15 ? 24 : 0)) << mode;
    EXPECT_EQ(plane.Row(7), plane_a.Row(7));
  }
}

TEST(GenerateAlpha, RgbMattesGoByColor) {
  const Frame rgba = Frame::FromRow(OXELUID_RGBA_RAW_32, {200, 100, 50, 0});
  const Frame bgra = Frame::FromRow(OXELUID_BGRA_RAW_32_VIDEO, {50, 100, 200, 0});
  const std::tuple<int, oxelColorModel, int> cases[] = {{0, oxelColorModelNone, 200},
                                                        {1, oxelColorModelNone, 100},
                                                        {2, oxelColorModelNone, 50},
                                                        {4, oxelColorModelYCC, 124},
                                                        {4, oxelColorModelYCC709, 118}};
  for (const auto& [mode, model, alpha] : cases) {
    for (const Frame& b : {rgba, bgra}) {
      Generate effect(mode, FlatRow(b.Format(), 1, 9), b);
      effect.SetColorModel(model);
      EXPECT_EQ(effect.Run().Row(), Samples(9, 9, 9, alpha)) << mode;
    }
  }
}

TEST(GenerateAlpha, MaskAndChannelsFallBackOnTheDominantInput) {
  Generate effect(0, FlatRow(OXELUID_RGBA_RAW_32, 3, 200), Frame::Solid(OXELUID_RGBA_RAW_32, 3, 1, {100, 0, 0, 0}),
                  koJXModeAlpha | koJXModeChannel1);
  effect.SetDominantInput(effect.b);
  EXPECT_EQ(effect.Through(Frame::FromRow(OXELUID_MONO_RAW_8, {0, 51, 255})).Row(),
            Samples(100, 0, 0, 0, 100, 40, 0, 20, 100, 200, 0, 100));
}

TEST(GenerateAlpha, ExpandsLuma) {
  const struct {
    _hmwUID format;
    int mode;
    double luma, in_block, in_tail;
  } cases[] = {
      {OXELUID_CbYCrYA_24, 4, 80, 74, 75},
      {OXELUID_YCCA_24, 4, 80, 74, 75},
      {OXELUID_CbYCrYA_24, 4, 5, 0, 0},
      {OXELUID_CbYCrYA_24, 4, 240, 255, 255},
      {OXELUID_CbYCrYA_24, 14, 1, 0, 0},
      {OXELUID_CbYCrYA_24, 14, 254, 255, 255},
      {OXELUID_CbYCrYA_24, 14, 2, 2, 2},
      {OXELUID_CbYCrYA_S2_14, 4, -20000, -20000, -20000},
      {OXELUID_CbYCrYA_10_6, 4, 32896, 33516, 33516},
      {OXELUID_CbYCrYA_10_6, 4, 4000, 0, 0},
  };
  for (const auto& [format, mode, luma, in_block, in_tail] : cases) {
    const Samples pair =
        oxelIsFormatAlternateYUV(format) ? Samples(99, luma, 99, luma, 0) : Samples(luma, 99, luma, 99, 0);
    const Frame b = Frame::Solid(format, 40, 1, pair);
    std::vector expected(32, in_block);
    expected.resize(40, in_tail);
    EXPECT_EQ(Generate(mode, b.Blank(), b).Run().AlphaRow(), Samples(expected)) << luma;
  }
}

TEST(GenerateAlpha, YccChannelMattesInterpolateChroma) {
  const struct {
    _hmwUID format;
    int mode;
    Samples row, alphas;
  } cases[] = {
      {OXELUID_CbYCrYA_24, 0, {128, 126, 128, 126, 128, 126, 240, 126}, {128, 217, 255, 255}},
      {OXELUID_CbYCrYA_24, 0, {90, 81, 240, 81}, {254, 254}},
      {OXELUID_CbYCrYA_24, 0, {128, 126, 184, 126, 128, 126}, {217, 217, 217}},  // The Cr before it.
      {OXELUID_CbYCrYA_24, 0, {90, 126}, {128}},                                 // No Cr at all.
      {OXELUID_CbYCrYA_FLOAT, 1, {0, 0.5, 0.25, 0.5}, {0.321465, 0.321465}},
      {OXELUID_CbYCrY709A_S2_14, 2, {1000, 100, 0, 100}, {1956, 1956}},
      {OXELUID_CbYCrY709A_S2_14, 2, {-1000, 0, 0, 0}, {-1857, -1857}},  // -1855.6 less a half, rounded down.
  };
  for (const auto& [format, mode, row, alphas] : cases) {
    const Frame b = Frame::FromRow(format, row, alphas);
    EXPECT_EQ(Generate(mode, b.Blank(), b).Run().AlphaRow(), alphas);
  }
}

TEST(GenerateAlpha, AnOddRegionPairsPixelsAsInputBDoes) {
  const Frame b = Frame::FromRow(OXELUID_CbYCrYA_24, {16, 126, 128, 126, 16, 126, 240, 126}, {0, 0, 0, 0});
  Generate effect(0, FlatRow(OXELUID_CbYCrYA_24, 4, 7), b, koJXModeAlpha);
  effect.SetROI({1, 0, 3, 1});
  effect.SetOutputOffset({1, 0});
  EXPECT_EQ(VerifyError(effect), oxelErrInvalidYCCRegion);

  effect.SetOutputImg(effect.a);
  ASSERT_EQ(effect.Verify(), oxelSuccess);
  effect.Run();
  EXPECT_EQ(effect.a, Frame::FromRow(OXELUID_CbYCrYA_24, {7, 7, 7, 7, 7, 7, 7, 7}, {7, 217, 255, 255}));
  EXPECT_EQ(effect.GetProcessingMode(), koJXModeAlpha);
}

TEST(GenerateAlpha, InPlaceOnInputBTakesTheLumaThatItHad) {
  Generate effect(4, FlatRow(OXELUID_CbYCrYA_24, 2, 16), FlatRow(OXELUID_CbYCrYA_24, 2, 235));
  effect.SetOutputImg(effect.b);
  effect.Run();
  EXPECT_EQ(effect.b, Frame::FromRow(OXELUID_CbYCrYA_24, {16, 16, 16, 16}, {255, 255}));
}

TEST(GenerateAlpha, WithoutAlphaOnlyCopiesColor) {
  for (const auto& [channels, value] : {std::pair(koJXModeAlpha, 2), {koJXModeAllChannels, 1}}) {
    Generate effect(3, FlatRow(OXELUID_CbYCrY_16, 4, 1), FlatRow(OXELUID_CbYCrY_16, 4, 2), channels);
    effect.SetDominantInput(effect.b);
    effect.SetInputOffset({2, 0});
    EXPECT_EQ(effect.Run().Row(), Samples(128, 16, 128, 16, value, value, value, value));
  }
}

// Alpha alone, in place on input A, writes no pair, so Verify and Execute take a region and an input B at odd columns;
// also where B is the output moved, which the run reads from a copy of the output.
TEST(GenerateAlpha, AlphaAloneInPlaceTakesOddColumnsAlsoThroughACopyOfTheOutput) {
  for (const bool b_is_the_output : {false, true}) {
    SCOPED_TRACE(testing::Message() << "B is the output: " << b_is_the_output);
    Frame image = Frame::Noise(OXELUID_CbYCrY709A_24, 12, 2, 1);
    const Frame other = Frame::Noise(OXELUID_CbYCrY709A_24, 12, 2, 2);
    const Frame before = image;
    const Frame& source = b_is_the_output ? before : other;
    koJXGenerateAlphaImg generate;
    generate.SetInputImgA(image);
    generate.SetInputImgB(b_is_the_output ? static_cast<IHMWUnknown*>(image) : other);
    generate.SetOutputImg(image);
    generate.SetROI({1, 0, 5, 2});
    generate.SetOutputOffset({1, 0});
    generate.SetInputOffset({-4, 0});
    EXPECT_EQ(VerifyError(generate), oxelErrNone);
    EXPECT_EQ(ExecuteError(generate), oxelErrNone);
    for (int y = 0; y < 2; ++y) {
      EXPECT_EQ(image.Row(y), before.Row(y));
      for (int x = 0; x < 12; ++x) {
        EXPECT_EQ(image.Alpha(x, y), x >= 1 && x < 6 ? source.Alpha(x + 4, y) : before.Alpha(x, y)) << x << ", " << y;
      }
    }
  }
}

// The alpha plane of V210 with alpha has no kernel. Verify refuses the format, and a run that goes on without it
// refuses where it would reach the plane's rows, before the colour part writes or the output is filled around the
// input, with the output apart from the inputs or in place of either. Input B at an odd column, read from a copy of the
// whole image by a run in place of B, is refused alike, with Verify's code: where Verify refuses the placement first,
// Execute does too.
TEST(GenerateAlpha, ARefusedAlphaPlaneWritesNothing) {
  enum Placement { kApart, kOverA, kOverB };
  enum Shift { kNone, kRegionPastTheInput, kBAtAnOddColumn };
  for (const Placement placement : {kApart, kOverA, kOverB}) {
    for (const Shift shift : {kNone, kRegionPastTheInput, kBAtAnOddColumn}) {
      SCOPED_TRACE(testing::Message() << "placement " << placement << ", shift " << shift);
      Generate effect(5, Frame::Noise(OXELUID_CbYCrY709A_V210, 12, 4), Frame::Noise(OXELUID_CbYCrY709A_V210, 12, 4, 2),
                      koJXModeAlpha);
      effect.output.FillNoise(3);
      Frame& output = placement == kOverA ? effect.a : placement == kOverB ? effect.b : effect.output;
      effect.SetOutputImg(output);
      const Frame before = output;
      if (shift == kRegionPastTheInput) effect.SetROI({2, 2, 6, 4});
      if (shift == kBAtAnOddColumn) effect.SetInputOffset({-1, 0});
      const int verified = VerifyError(effect);
      EXPECT_TRUE(verified == oxelErrFormatNotSupported ||
                  (shift == kBAtAnOddColumn && verified == oxelErrInvalidYCCRegion))
          << std::hex << verified;
      EXPECT_EQ(ExecuteError(effect), verified);
      EXPECT_EQ(output, before);
    }
  }
}

// A format without a kernel for its alpha plane, refused where the run would reach the plane's rows, records the code
// that Verify gives the call, whatever Verify finds first (a mask that it does not take, whose warning the checks of
// the images leave to the run), with the output apart from the inputs (a trial into a copy of the output first), in
// place of input A with its colour kept (the parts), and in place of A under B or in place of B (a run through a copy
// of the output, whose images Verify is not asked of).
TEST(GenerateAlpha, ARefusedAlphaPlaneRecordsTheCodeOfVerify) {
  enum Placement { kApart, kOverA, kOverAUnderB, kOverB };
  const Frame float_mask = Frame::Noise(OXELUID_MONO_FLOAT, 12, 4);
  for (const Placement placement : {kApart, kOverA, kOverAUnderB, kOverB}) {
    for (const Frame* mask : {static_cast<const Frame*>(nullptr), &float_mask}) {
      SCOPED_TRACE(testing::Message() << "placement " << placement << (mask ? ", masked" : ""));
      Generate effect(5, Frame::Noise(OXELUID_CbYCrY709A_V210, 12, 4), Frame::Noise(OXELUID_CbYCrY709A_V210, 12, 4, 2),
                      koJXModeAlpha);
      effect.output.FillNoise(3);
      Frame& output = placement == kApart ? effect.output : placement == kOverB ? effect.b : effect.a;
      effect.SetOutputImg(output);
      if (placement == kOverAUnderB) effect.SetDominantInput(effect.b);
      if (mask) effect.SetMask(mask->Bounds(), *mask, koJXImageChannelMono);
      const Frame before = output;
      const int verified = VerifyError(effect);
      EXPECT_NE(verified, oxelErrNone);
      EXPECT_EQ(ExecuteError(effect), verified) << std::hex << verified;
      EXPECT_EQ(output, before);
    }
  }
}

}  // namespace
}  // namespace jxtest
