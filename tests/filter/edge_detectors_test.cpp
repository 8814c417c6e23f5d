/*
 * Runs the Roberts, Sobel, Laplace, gradient and emboss effects on small frames and compares the
 * output with values that can be worked out by hand. Detection and Compass connect a source and
 * set the parameters, and then VerifyAndRun, Run or Through, which takes a mask, gives the output.
 * Some tests call the steps of an effect themselves, in the order PrepareData, the output
 * routines, CleanData. The expected values rest on shared rules: a response counts only above the
 * threshold, the bias is added only then, sums saturate, and disabled channels keep the source.
 * The last tests hold all five effects to the same behaviour on interruption, after CleanData and
 * on refusal.
 */
#include "jx/filter/edge_detectors.h"

#include <cmath>
#include <tuple>
#include <vector>

#include "filter/filter_run.h"
#include "support/accepted_formats.h"
#include "support/effect_contract.h"
#include "support/formats.h"
#include "support/paths.h"
#include "support/refusal_codes.h"
#include "support/status.h"

namespace jxtest {
namespace {

/// A 3x3 frame of `ground` whose pixels `dots` have the value that goes with them, in every sample.
Frame Dots(const _hmwUID& format, std::vector<std::pair<koJXVector2l, double>> dots, double ground = 0) {
  Frame frame(format, 3, 3);
  // The value goes into every sample, alpha included, so in an RGBA frame the dot also has an
  // alpha of its own. Tests that leave alpha out of the processing mode rely on this to see it
  // copied. With two dots at one place the later one wins.
  const int samples = frame.SamplesPerPixel();
  frame.Fill(Samples::Repeated(ground, samples));
  for (const auto& [at, value] : dots) frame.SetPixel(at.x, at.y, Samples::Repeated(value, samples));
  return frame;
}

// Serves the detectors that have a type, a sensitivity and a bias. The defaults keep any response
// above 0: sensitivity 0.5 puts the threshold at half of full scale, so 1 puts it at 0, and a bias
// of 0 adds nothing.
template <class Detector>
struct Detection : FilterRun<Detector> {
  explicit Detection(const Frame& source, int type = 1, double sensitivity = 1, double bias = 0)
      : FilterRun<Detector>(source) {
    // Each detector has its own enumeration for the type, and decltype of the getter finds it, so
    // one template fits them all. Taking an int also lets a test pass a type that does not exist,
    // such as 3, for Verify to refuse.
    this->SetType(decltype(this->GetType())(type));
    this->SetEdgeSensitivity(sensitivity);
    this->SetBias(bias);
  }
};

// ---- Roberts

TEST(Roberts, KeepsTheContract) {
  for (const koJXEdgeDetectType type : {koJXEdgeDetectMagnitude, koJXEdgeDetectAngle}) {
    EXPECT_TRUE(
        KeepsContract<koJXRobertsImg>([&](koJXRobertsImg& effect) { effect.SetType(type); }, {.in_place = true}));
  }
  // Sensitivity 0 clears pixels instead of looking for edges, so the contract is checked for that
  // case as well.
  EXPECT_TRUE(KeepsContract<koJXRobertsImg>([](koJXRobertsImg& effect) { effect.SetEdgeSensitivity(0); }));
  // These are the six formats that the bright dot cases run: RGBA with 8 and 16 bits, and mono
  // with 8 bits, 16 bits, S2.14 and float.
  EXPECT_EQ(AcceptedFormats<koJXRobertsImg>().size(), 6u);
}

// The magnitude is the sum of the absolute gx and gy. A dot beside a pixel is in one of the two, a
// dot at its corner is in both. For 16 bits, 40000 at a corner gives 80000, which saturates at
// 65535. In S2.14, 20000 counts as 16384, and twice that, 32768, saturates at 32767. The float 7
// counts as 1, but the sum of 2 is not cut.
TEST(Roberts, ABrightDotLightsItsNeighboursAndNotItself) {
  // Sides see it once, corners twice, and the centre sample is in no sum. S2.14 and float count it as 1.
  const struct {
    _hmwUID format;
    double dot, side, corner;
  } cases[] = {
      {OXELUID_RGBA_RAW_32, 100, 100, 200},  {OXELUID_RGBA_RAW_32, 255, 255, 255},
      {OXELUID_MONO_RAW_8, 100, 100, 200},   {OXELUID_RGBA_RAW_64, 40000, 40000, 65535},
      {OXELUID_MONO_RAW_16, 300, 300, 600},  {OXELUID_MONO_S2_14, 20000, 16384, 32767},
      {OXELUID_MONO_FLOAT, 0.25, 0.25, 0.5}, {OXELUID_MONO_FLOAT, 7, 1, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(FormatName(c.format));
    Detection<koJXRobertsImg> roberts(Dots(c.format, {{{1, 1}, c.dot}}));
    // Alpha is not processed in this mode and comes from the source: the value of the dot at the
    // centre and 0 elsewhere. The pixel helper below builds the expected value to match, and
    // leaves alpha out for mono.
    roberts.SetProcessingMode(koJXModeColor);
    const Frame& out = roberts.VerifyAndRun();
    const auto pixel = [&](double value, double alpha) {
      return out.SamplesPerPixel() == 4 ? Samples(value, value, value, alpha) : Samples(value);
    };
    EXPECT_EQ(out.Pixel(1, 1), pixel(0, c.dot));
    EXPECT_EQ(out.Pixel(1, 0), pixel(c.side, 0));
    EXPECT_EQ(out.Pixel(2, 2), pixel(c.corner, 0));
  }
}

TEST(Roberts, BothPathsAgreeForAnyThresholdAndBias) {
  const Frame in = Frame::Noise(OXELUID_RGBA_RAW_32, 37, 5, 3);
  // The list goes far beyond what Verify allows, a NaN bias for one, so the effect is started with
  // Run, without Verify before it.
  for (const auto& [sensitivity, bias] : std::vector<std::pair<double, double>>{
           {1, 0}, {0.3, 0.2}, {0.99, 1}, {-200, 0}, {1, -300}, {5, 1e12}, {0.5, std::nan("")}}) {
    std::vector<Frame> results;
    for (const Path path : kBothPaths) {
      Detection<koJXRobertsImg> roberts(in, 1, sensitivity, bias);
      roberts.SetProcessingMode(koJXModeChannel0 | koJXModeChannel2);
      results.push_back(roberts.Run());
    }
    EXPECT_EQ(results[0], results[1]) << sensitivity << " " << bias;
  }
}

// The output at (1, 0) has the dot beside it, so its magnitude is the dot itself. 128 is not above
// t and gives 0, 129 gives 129 + 26 = 155, and 250 + 26 = 276 saturates at 255.
TEST(Roberts, KeepsMagnitudesAboveTheThresholdAndAddsTheBias) {
  // Sensitivity 0.5 gives t = 128 (127.5 rounded away), and bias 0.1 adds 26 (25.5).
  for (const auto& [dot, expected] : std::vector<std::pair<double, double>>{{128, 0}, {129, 155}, {250, 255}}) {
    Detection<koJXRobertsImg> roberts(Dots(OXELUID_MONO_RAW_8, {{{1, 1}, dot}}), 1, 0.5, 0.1);
    EXPECT_EQ(roberts.VerifyAndRun().Sample(1, 0), expected) << dot;
    // A flat area stays 0, whatever the bias.
    EXPECT_EQ(roberts.output.Sample(1, 1), 0);
  }
}

// A dot at y = 0 makes gy positive and one at y = 2 makes it negative, so the angle grows from a
// dot on the right, by way of y = 0, to one on the left and on to y = 2.
TEST(Roberts, ScalesTheAngleOfTheGradientToFullScale) {
  // gx is the right column minus the left, gy the lower line minus the upper.
  const struct {
    std::vector<std::pair<koJXVector2l, double>> dots;
    // turn is the angle as a part of a full turn. The others are turn times 255, 65535 and 16384,
    // rounded to the nearest. For 0.49999884 that is 127.4997, 32767.42 and 8191.98, so 127, 32767
    // and 8192. An exact half would give 127.5 and 32767.5, which is why falling short shows in
    // the first two.
    double bytes, words, s2_14, turn;
  } cases[] = {
      {{}, 0, 0, 0, 0},
      {{{{2, 1}, 1}}, 0, 0, 0, 0},                              // 0 degrees
      {{{{2, 0}, 1}}, 32, 8192, 2048, 0.12499971},              // gx = gy
      {{{{1, 0}, 1}}, 64, 16384, 4096, 0.25},                   // straight up: exactly 90 degrees
      {{{{0, 1}, 1}}, 127, 32767, 8192, 0.49999884},            // a half turn falls short
      {{{{1, 2}, 1}}, 191, 49151, 12288, 0.75},                 // exactly 270 degrees
      {{{{2, 2}, 1}}, 223, 57343, 14336, 0.87500029},           // gx = 1, gy = -1
      {{{{0, 0}, 1}}, 96, 24576, 6144, 0.37499913},             // gx = -1, gy = 1
      {{{{2, 0}, 1}, {{2, 1}, 2}}, 13, 3356, 839, 0.05120807},  // gx = 3, gy = 1
  };
  for (const auto& c : cases) {
    for (const auto& [format, expected] : std::vector<std::pair<_hmwUID, double>>{
             {OXELUID_RGBA_RAW_32, c.bytes}, {OXELUID_MONO_RAW_16, c.words}, {OXELUID_MONO_S2_14, c.s2_14}}) {
      Detection<koJXRobertsImg> roberts(Dots(format, c.dots), 2, 5, -1);  // unchecked for angles
      EXPECT_EQ(roberts.VerifyAndRun().Sample(1, 1), expected) << FormatName(format) << " " << c.bytes;
    }
    // The float dots are small, so that the samples lie within [0, 1].
    std::vector<std::pair<koJXVector2l, double>> small = c.dots;
    // Dividing all dots by the same number leaves the ratio of gy to gx, and so the angle, as it
    // was. Undivided, the dot of 2 in the last case would count as 1, which gives gx = 2 instead
    // of 3 and another angle.
    for (auto& dot : small) dot.second /= 4;
    Detection<koJXRobertsImg> roberts(Dots(OXELUID_MONO_FLOAT, small), 2);
    EXPECT_NEAR(roberts.VerifyAndRun().Sample(1, 1), c.turn, 1e-7) << c.bytes;
  }
}

TEST(Roberts, TheAngleJustShortOfATurnIsFullScale) {
  // gy = -1, and gx = 256 or 65536.
  Detection<koJXRobertsImg> bytes(Dots(OXELUID_MONO_RAW_8, {{{2, 2}, 1}, {{2, 1}, 255}}), 2);
  // The angle is about 0.00062 of a turn short of full, and 255 * 0.99938 = 254.84 rounds to 255.
  // It must not wrap round to 0, though the direction is almost that of 0 degrees.
  EXPECT_EQ(bytes.VerifyAndRun().Sample(1, 1), 255);
  // The 16-bit gx of 65536 is one more than a sample can hold, so the sum needs a wider type. The
  // angle comes to 65534.84, which rounds to 65535.
  Detection<koJXRobertsImg> words(Dots(OXELUID_MONO_RAW_16, {{{2, 2}, 1}, {{2, 1}, 65535}}), 2);
  EXPECT_EQ(words.VerifyAndRun().Sample(1, 1), 65535);
}

TEST(Roberts, AMaskMixesWithTheCentrePixel) {
  // Right column 200, left 100, so gx = 300 and the magnitude saturates: v = 255 over s = 100 (8 bits).
  const Frame in = Frame::FromRows(OXELUID_RGBA_RAW_32, {{100, 100, 100, 9, 100, 100, 100, 9, 200, 200, 200, 9},
                                                         {100, 100, 100, 9, 100, 100, 100, 9, 200, 200, 200, 9},
                                                         {100, 100, 100, 9, 100, 100, 100, 9, 200, 200, 200, 9}});
  for (const auto& [mask, expected] : std::vector<std::pair<double, double>>{{0, 100}, {255, 255}, {128, 178}}) {
    Detection<koJXRobertsImg> roberts(in);
    // Channel 1 and alpha are not enabled, so they stay at 100 and 9 whatever the mask holds.
    roberts.SetProcessingMode(koJXModeChannel0 | koJXModeChannel2);
    const Frame& out = roberts.Through(Frame::Solid(OXELUID_MONO_RAW_8, 3, 3, {mask}));
    // 128 mixes with the table: round(128 * 255 / 255) + round(127 * 100 / 255) = 128 + 50.
    EXPECT_EQ(out.Pixel(1, 1), Samples(expected, 100, expected, 9)) << mask;
  }
}

// In S2.14 a mask of 16384 is 1, and the result is s + ((mask * (v - s) + 8192) >> 14) with v - s
// = 20479. 8192 gives 12288 + 10240 = 22528. 32767 is nearly 2 and gives over 53000, which
// saturates at 32767. A negative mask moves the pixel away from the response.
TEST(Roberts, MixesS2_14AndFloatMasksBeyondTheirRange) {
  // Left column 0, the rest 0.75: gx = 2.25 units, so v = 32767 (or 2.25) over s = 12288 (0.75).
  for (const auto& [mask, expected] : std::vector<std::pair<double, double>>{
           {0, 12288}, {16384, 32767}, {8192, 22528}, {-8192, 2049}, {32767, 32767}}) {
    Frame in = Frame::Solid(OXELUID_MONO_S2_14, 3, 3, {12288});
    for (int y = 0; y < 3; ++y) in.SetPixel(0, y, {0});
    Detection<koJXRobertsImg> roberts(in);
    const Frame& out = roberts.Through(Frame::Solid(OXELUID_MONO_S2_14, 3, 3, {mask}));
    // -8192: 12288 + ((-8192 * 20479 + 8192) >> 14) = 12288 - 10239.
    EXPECT_EQ(out.Sample(1, 1), expected) << mask;
  }
  Frame in = Frame::Solid(OXELUID_MONO_FLOAT, 3, 3, {0.75});
  for (int y = 0; y < 3; ++y) in.SetPixel(0, y, {0});
  Detection<koJXRobertsImg> roberts(in);
  // The float response of 2.25 is not cut to 1 before it is mixed, so v - s is 1.5. The result is
  // 0.75 - 0.75 = 0, which floats hold exactly, so the test can ask for equality.
  EXPECT_EQ(roberts.Through(Frame::Solid(OXELUID_MONO_FLOAT, 3, 3, {-0.5})).Sample(1, 1), 0.75f - 0.5f * 1.5f);
}

TEST(Roberts, SensitivityZeroClearsTheEnabledChannels) {
  Frame in = Frame::Noise(OXELUID_RGBA_RAW_64, 5, 4);
  // 30000 is less than half of full scale, yet the enabled channels are expected to be exactly 0
  // and not a mix. For clearing, the mask only tells pixels to clear from pixels to copy, and just
  // its 0 at (2, 1) keeps the source.
  Frame mask = Frame::Solid(OXELUID_MONO_RAW_16, 5, 4, {30000});
  mask.SetPixel(2, 1, {0});
  Detection<koJXRobertsImg> roberts(in, 1, 0);
  roberts.SetProcessingMode(koJXModeChannel0 | koJXModeAlpha);
  const Frame& out = roberts.Through(mask);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 5; ++x) {
      const Samples source = in.Pixel(x, y);
      const bool copied = x == 2 && y == 1;
      EXPECT_EQ(out.Pixel(x, y), copied ? source : Samples(0, source[1], source[2], 0)) << x << " " << y;
    }
  }
}

// Type 2, the angle, uses neither threshold nor bias, so Verify passes 5 and 1.5 there and refuses
// the same values for type 1.
TEST(Roberts, VerifiesItsParametersOnlyForTheMagnitude) {
  const Frame in(OXELUID_MONO_RAW_8, 4, 4);
  const struct {
    int type;
    double sensitivity, bias;
    int error;
  } cases[] = {
      {1, 1, 0, oxelErrNone},
      {3, 1, 0, oxelErrInvalidEdgeDetectorType},
      {1, 5, 0, oxelErrEdgeSensitivityOutOfRange},
      {1, 1, 1.5, oxelErrBiasOutOfRange},
      {1, 1, std::nan(""), oxelErrBiasOutOfRange},
      {2, 5, 1.5, oxelErrNone},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(VerifyError(Detection<koJXRobertsImg>(in, c.type, c.sensitivity, c.bias)), c.error) << c.type;
  }
  EXPECT_EQ(VerifyError(Detection<koJXRobertsImg>(Frame(OXELUID_RGBA_S2_14, 4, 4))), oxelErrFormatNotSupported);
}

TEST(Roberts, ResetsItsRadiusToOne) {
  const Frame in = Frame::Noise(OXELUID_RGBA_RAW_32, 9, 7);
  Detection<koJXRobertsImg> expected(in);
  Detection<koJXRobertsImg> widened(in);
  // The run sets the radius back to 1 and so ignores the 4, as the neighbourhood of this detector
  // is always 3x3. Run is used for both, so that the outputs alone are compared.
  widened.SetRadius(4);
  EXPECT_EQ(widened.Run(), expected.Run());
}

TEST(Roberts, RoutinesRefuseFormatsNotTheirOwn) {
  Detection<koJXRobertsImg> roberts(Frame::Noise(OXELUID_MONO_RAW_16, 4, 3));
  // The routines read what PrepareData sets up, so it comes first, and CleanData ends the
  // sequence. The routine must match the depth of the samples, not the type: the type here is
  // magnitude, and the angle routine still runs.
  ASSERT_EQ(roberts.PrepareData(), oxelSuccess);
  EXPECT_EQ(ErrorOf(roberts, roberts.Roberts8()), oxelErrFormatNotSupported);
  EXPECT_EQ(ErrorOf(roberts, roberts.RobertsAngle16()), oxelErrNone);
  EXPECT_EQ(ErrorOf(roberts, roberts.ClearOutput16()), oxelErrNone);
  roberts.CleanData();
}

// ---- Laplace

TEST(Laplace, KeepsTheContract) {
  for (const koJXLaplaceType type : {koJXLaplaceFourNeighbours, koJXLaplaceEightNeighbours}) {
    EXPECT_TRUE(
        KeepsContract<koJXLaplaceImg>([&](koJXLaplaceImg& effect) { effect.SetType(type); }, {.in_place = true}));
  }
  EXPECT_TRUE(KeepsContract<koJXLaplaceImg>([](koJXLaplaceImg& effect) { effect.SetEdgeSensitivity(0); }));
  EXPECT_EQ(AcceptedFormats<koJXLaplaceImg>().size(), 4u);
}

// The response is 4 times the pixel less its four neighbours, or 8 times less its eight, and a
// negative one gives 0. With a dot of 0 on a ground of 255, type 1 gives a side 4 * 255 - 3 * 255
// = 255 and a corner 0, as the dot is no direct neighbour of it. Type 2 counts the diagonal, so
// the corner gives 255 too.
TEST(Laplace, LightsAPixelThatStandsAboveItsNeighbours) {
  const struct {
    _hmwUID format;
    int type;
    double dot, ground;
    double centre, side, corner;
  } cases[] = {
      {OXELUID_MONO_RAW_8, 1, 50, 0, 200, 0, 0},     {OXELUID_MONO_RAW_8, 2, 50, 0, 255, 0, 0},
      {OXELUID_MONO_RAW_8, 2, 20, 0, 160, 0, 0},     {OXELUID_MONO_RAW_16, 1, 255, 0, 1020, 0, 0},
      {OXELUID_MONO_RAW_8, 1, 0, 255, 0, 255, 0},    {OXELUID_MONO_RAW_8, 2, 0, 255, 0, 255, 255},
      {OXELUID_RGBA_RAW_64, 1, 0, 1000, 0, 1000, 0}, {OXELUID_RGBA_RAW_32, 2, 10, 0, 80, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(FormatName(c.format));
    Detection<koJXLaplaceImg> laplace(Dots(c.format, {{{1, 1}, c.dot}}, c.ground), c.type);
    laplace.SetProcessingMode(koJXModeColor);
    const Frame& out = laplace.VerifyAndRun();
    EXPECT_EQ(out.Sample(1, 1), c.centre) << c.type;
    EXPECT_EQ(out.Sample(0, 1), c.side) << c.type;
    EXPECT_EQ(out.Sample(2, 2), c.corner) << c.type;
    if (out.SamplesPerPixel() == 4) {
      EXPECT_EQ(out.Pixel(1, 1)[3], c.dot);
    }
  }
}

// At (1, 1) the pixel is 30, and its four neighbours 20, 40, 20 and 40 add up to 4 * 30. The
// diagonals 10, 30, 30 and 50 add another 120, which makes 8 * 30. The bias of 1 would turn any
// response that passed the threshold white, so the 0 also shows that a response of 0 does not
// pass.
TEST(Laplace, ARampGivesNothing) {
  const Frame ramp = Frame::FromRows(OXELUID_MONO_RAW_8, {{10, 20, 30, 40}, {20, 30, 40, 50}, {30, 40, 50, 60}});
  for (const int type : {1, 2}) {
    Detection<koJXLaplaceImg> laplace(ramp, type, 1, 1);
    // The repeated edges are no ramp, so only the inside counts.
    EXPECT_EQ(laplace.VerifyAndRun().Sample(1, 1), 0);
    EXPECT_EQ(laplace.output.Sample(2, 1), 0);
  }
}

TEST(Laplace, SensitivityZeroClearsForEitherType) {
  for (const int type : {1, 2}) {
    Detection<koJXLaplaceImg> laplace(Frame::Noise(OXELUID_MONO_RAW_8, 6, 3), type, 0);
    EXPECT_EQ(laplace.VerifyAndRun(), Frame(OXELUID_MONO_RAW_8, 6, 3));
  }
}

// Both types are magnitudes, so sensitivity and bias are checked for type 2 as well, unlike the
// angle of Roberts.
TEST(Laplace, VerifiesItsParametersForBothTypes) {
  const Frame in(OXELUID_RGBA_RAW_32, 4, 4);
  EXPECT_EQ(VerifyError(Detection<koJXLaplaceImg>(in, 3)), oxelErrInvalidLaplaceType);
  EXPECT_EQ(VerifyError(Detection<koJXLaplaceImg>(in, 2, 1, 1.5)), oxelErrBiasOutOfRange);
  EXPECT_EQ(VerifyError(Detection<koJXLaplaceImg>(in, 2, -0.1)), oxelErrEdgeSensitivityOutOfRange);
  EXPECT_EQ(VerifyError(Detection<koJXLaplaceImg>(Frame(OXELUID_MONO_FLOAT, 4, 4))), oxelErrFormatNotSupported);
}

}  // namespace
}  // namespace jxtest

namespace jxtest {
namespace {

// ---- Gradient and emboss

/// Four columns: 0, 0, 255, 255.
Frame Step(const _hmwUID& format = OXELUID_MONO_RAW_8) {
  // The three rows are equal, so nothing changes from row to row, and only directions with a part
  // to the east or west can respond.
  return Frame::FromRows(format, std::vector<Samples>(3, Samples(0, 0, 255, 255)));
}

// Serves the effects that take a set of directions, one bit for each. Sensitivity, bias and mode
// stay as the effect has them until a test sets them.
template <class Effect>
struct Compass : FilterRun<Effect> {
  Compass(const Frame& source, unsigned directions) : FilterRun<Effect>(source) { this->SetDirection(directions); }
};

TEST(Gradient, KeepsTheContract) {
  EXPECT_TRUE(KeepsContract<koJXGradientImg>([](koJXGradientImg& effect) { effect.SetDirection(koJXDirectionAll); },
                                             {.in_place = true}));
  EXPECT_TRUE(KeepsContract<koJXGradientImg>([](koJXGradientImg& effect) { effect.SetEdgeSensitivity(0); }));
  EXPECT_EQ(AcceptedFormats<koJXGradientImg>().size(), 4u);
}

// The east response is the right column less the left, 3 * 255 on both sides of the step, which
// saturates. West gives the negative of it, so 0, and does not take away what east found when both
// are chosen. The outer columns see equal values on either side.
TEST(Gradient, MarksRisesTowardsTheChosenDirections) {
  const struct {
    unsigned directions;
    Samples row;
  } cases[] = {
      {koJXDirectionE, {0, 255, 255, 0}},
      {koJXDirectionW, {0, 0, 0, 0}},
      {koJXDirectionE | koJXDirectionW, {0, 255, 255, 0}},
      {koJXDirectionNE, {0, 255, 255, 0}},  // 0 + 255 + 255 at the last dark column
      {koJXDirectionN, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    Compass<koJXGradientImg> gradient(Step(), c.directions);
    EXPECT_EQ(gradient.VerifyAndRun().Row(1), c.row) << c.directions;
  }
}

TEST(Gradient, KeepsResponsesAboveTheThreshold) {
  // A step of 43 gives an east response of 129 at the columns beside it. Sensitivity 0.5 gives t = 128.
  const Frame low = Frame::FromRows(OXELUID_MONO_RAW_8, std::vector<Samples>(3, Samples(0, 0, 42, 42)));
  // The low frame gives 3 * 42 = 126, which is not above 128. This one gives 129, and the bias of
  // 0.1 adds 26 to make 155. The flat columns get no bias.
  const Frame high = Frame::FromRows(OXELUID_MONO_RAW_8, std::vector<Samples>(3, Samples(0, 0, 43, 43)));
  Compass<koJXGradientImg> below(low, koJXDirectionE);
  below.SetEdgeSensitivity(0.5);
  EXPECT_EQ(below.VerifyAndRun().Row(1), Samples(0, 0, 0, 0));
  Compass<koJXGradientImg> above(high, koJXDirectionE);
  above.SetEdgeSensitivity(0.5);
  above.SetBias(0.1);
  EXPECT_EQ(above.VerifyAndRun().Row(1), Samples(0, 155, 155, 0));
}

TEST(Gradient, SensitivityZeroClearsTheEnabledChannels) {
  const Frame in = Frame::Noise(OXELUID_RGBA_RAW_32, 5, 3);
  Compass<koJXGradientImg> gradient(in, koJXDirectionAll);
  gradient.SetEdgeSensitivity(0);
  gradient.SetProcessingMode(koJXModeColor);
  const Frame& out = gradient.VerifyAndRun();
  EXPECT_EQ(out.Pixel(3, 1), Samples(0, 0, 0, in.Pixel(3, 1)[3]));
}

TEST(Gradient, AMaskMixesEachResponse) {
  // 255 beside the step, over a centre of 0 or 255.
  const auto run = [](double mask) {
    Compass<koJXGradientImg> gradient(Step(), koJXDirectionE);
    // The lambda returns the row by value, so it outlives the gradient made inside. For a mask of
    // 128 the last column has a response of 0 over 255, which leaves 127 * 255 / 255 = 127, and
    // the column before it has 255 on both sides of the mix.
    return gradient.Through(Frame::Solid(OXELUID_MONO_RAW_8, 4, 3, {mask})).Row(1);
  };
  EXPECT_EQ(run(128), Samples(0, 128, 255, 127));
  EXPECT_EQ(run(0), Samples(0, 0, 255, 255));
  EXPECT_EQ(run(255), Samples(0, 255, 255, 0));
}

TEST(Gradient, OneSweepEqualsAPassForEachDirection) {
  for (const _hmwUID format : {OXELUID_RGBA_RAW_32, OXELUID_MONO_RAW_16}) {
    const Frame in = Frame::Noise(format, 7, 5, 3);
    const Frame mask = Frame::Noise(format == OXELUID_RGBA_RAW_32 ? OXELUID_MONO_RAW_8 : OXELUID_MONO_RAW_16, 7, 5, 4);
    const unsigned directions = koJXDirectionNE | koJXDirectionW | koJXDirectionS;
    Compass<koJXGradientImg> swept(in, directions);
    swept.SetProcessingMode(koJXModeChannel1 | koJXModeAlpha);
    swept.SetBias(0.2);
    swept.Through(mask);

    // No direction is set, since each pass below is called by name. Verify refuses 0, so this run
    // goes through the steps and never through Verify.
    Compass<koJXGradientImg> passes(in, 0);
    passes.SetProcessingMode(koJXModeChannel1 | koJXModeAlpha);
    passes.SetBias(0.2);
    passes.UseMask(mask);
    const bool bytes = format == OXELUID_RGBA_RAW_32;
    ASSERT_EQ(passes.PrepareData(), oxelSuccess);
    // The output has to be prepared once, before the first direction, as the passes build on what
    // it holds. Mode, bias and mask must equal those of the sweep for the frames to match.
    EXPECT_EQ(bytes ? passes.PrepareOutput8() : passes.PrepareOutput16(), oxelSuccess);
    EXPECT_EQ(bytes ? passes.GradientNE8() : passes.GradientNE16(), oxelSuccess);
    EXPECT_EQ(bytes ? passes.GradientW8() : passes.GradientW16(), oxelSuccess);
    EXPECT_EQ(bytes ? passes.GradientS8() : passes.GradientS16(), oxelSuccess);
    // The routine for the other depth must refuse and leave the output alone, as the comparison
    // below comes after it.
    EXPECT_EQ(ErrorOf(passes, bytes ? passes.GradientE16() : passes.GradientE8()), oxelErrFormatNotSupported);
    passes.CleanData();
    EXPECT_EQ(passes.output, swept.output) << FormatName(format);
  }
}

// 0 chooses no direction, and 256 lies just past the eight direction bits that 255 sets. The last
// case shows that a sensitivity of 0 and a bias of 1 are still in range.
TEST(Gradient, VerifiesItsParameters) {
  const Frame in(OXELUID_MONO_RAW_16, 4, 4);
  for (const auto& [directions, sensitivity, bias, error] :
       std::vector<std::tuple<unsigned, double, double, int>>{{0, 1, 0, oxelErrInvalidDirection},
                                                              {256, 1, 0, oxelErrInvalidDirection},
                                                              {255, 1.5, 0, oxelErrEdgeSensitivityOutOfRange},
                                                              {255, 1, -0.1, oxelErrBiasOutOfRange},
                                                              {255, 0, 1, oxelErrNone}}) {
    Compass<koJXGradientImg> gradient(in, directions);
    gradient.SetEdgeSensitivity(sensitivity);
    gradient.SetBias(bias);
    EXPECT_EQ(VerifyError(gradient), error) << directions;
  }
}

TEST(Emboss, KeepsTheContract) {
  EXPECT_TRUE(
      KeepsContract<koJXEmbossImg>([](koJXEmbossImg& effect) { effect.SetDirection(0x5A); }, {.in_place = true}));
  EXPECT_EQ(AcceptedFormats<koJXEmbossImg>().size(), 4u);
}

// The response is added to the source pixel and the sum is cut to the range, so unlike in the
// gradient a negative one counts: west pulls column 2 from 255 down to 0. East and west together
// do not cancel out, and each column has the larger of the two results.
TEST(Emboss, RaisesWhatRisesTowardsTheDirection) {
  const struct {
    unsigned directions;
    Samples row;
  } cases[] = {
      {koJXDirectionE, {0, 255, 255, 255}},
      {koJXDirectionW, {0, 0, 0, 255}},
      {koJXDirectionE | koJXDirectionW, {0, 255, 255, 255}},
  };
  for (const auto& c : cases) {
    Compass<koJXEmbossImg> emboss(Step(), c.directions);
    EXPECT_EQ(emboss.VerifyAndRun().Row(1), c.row) << c.directions;
  }
  // A flat area keeps its value, and alpha passes with the default mode.
  Compass<koJXEmbossImg> flat(Frame::Solid(OXELUID_RGBA_RAW_64, 3, 3, {1000, 2000, 3000, 4000}), koJXDirectionAll);
  flat.SetProcessingMode(koJXModeColor);
  EXPECT_EQ(flat.VerifyAndRun().Pixel(1, 1), Samples(1000, 2000, 3000, 4000));
  EXPECT_EQ(VerifyError(Compass<koJXEmbossImg>(Step(), 256)), oxelErrInvalidDirection);
}

// ---- All of them

TEST(EdgeDetectors, AnInterruptedRunLeavesTheSameRowsOnManyThreads) {
  const Frame in = Frame::Noise(OXELUID_RGBA_RAW_32, 20, 16);
  // A generic lambda, so that effects of different classes share one run. The gradient wraps it to
  // choose its directions first.
  const auto run = [](auto& effect) {
    effect.SetEdgeMode(koJXEdgeModeRepeat);
    return effect.VerifyAndRun();
  };
  EXPECT_TRUE(LeavesTheSameRowsWhenInterrupted<koJXRobertsImg>(in, run));
  EXPECT_TRUE(LeavesTheSameRowsWhenInterrupted<koJXSobelImg>(in, run));
  EXPECT_TRUE(LeavesTheSameRowsWhenInterrupted<koJXLaplaceImg>(in, run));
  EXPECT_TRUE(LeavesTheSameRowsWhenInterrupted<koJXGradientImg>(in, [&](auto& effect) {
    effect.SetDirection(koJXDirectionAll);
    return run(effect);
  }));
  EXPECT_TRUE(LeavesTheSameRowsWhenInterrupted<koJXEmbossImg>(in, run));
}

TEST(EdgeDetectors, AStepAfterCleanDataRefusesAndWritesNothing) {
  // CleanData lets the bordered copy go; the processed region stays, and a step called then has nothing to read.
  const Frame in = Frame::Noise(OXELUID_RGBA_RAW_32, 6, 5);
  // The step is a pointer to a member of the effect under test. The steps passed below are those
  // for 8 bits, like the input, so the refusal comes from the missing pixels and not from the
  // format. The output is copied first to show that it stays as it was.
  const auto refuses = [&](auto& effect, auto step) {
    const Frame before = effect.output;
    EXPECT_EQ(effect.PrepareData(), oxelSuccess);
    effect.CleanData();
    EXPECT_EQ(ErrorOf(effect, (effect.*step)()), oxelErrInputHasNoPixels);
    EXPECT_EQ(effect.output, before);
  };
  Detection<koJXRobertsImg> roberts(in);
  refuses(roberts, &koJXRobertsImg::Roberts8);
  Detection<koJXSobelImg> sobel(in);
  refuses(sobel, &koJXSobelImg::SobelAngle8);
  Detection<koJXLaplaceImg> laplace(in);
  refuses(laplace, &koJXLaplaceImg::ClearOutput8);
  OneInputRun<koJXGradientImg> gradient(in);
  refuses(gradient, &koJXGradientImg::GradientNW8);
  OneInputRun<koJXEmbossImg> emboss(in);
  refuses(emboss, &koJXEmbossImg::PrepareOutput8);
}

TEST(EdgeDetectors, RefuseWithTheCodeOfVerify) {
  // Execute checks the formats and the radius before the mask and the region, which Verify checks first.
  const std::vector<_hmwUID> formats = {OXELUID_RGBA_RAW_32, OXELUID_MONO_RAW_16};
  ExpectAFilterRefusesWithTheCodeOfVerify<koJXSobelImg>(formats);
  ExpectAFilterRefusesWithTheCodeOfVerify<koJXLaplaceImg>(formats);
  ExpectAFilterRefusesWithTheCodeOfVerify<koJXRobertsImg>(formats);
  ExpectAFilterRefusesWithTheCodeOfVerify<koJXGradientImg>(formats);
  ExpectAFilterRefusesWithTheCodeOfVerify<koJXEmbossImg>(formats);
}

/// Each run sets a radius of 1 before the detector finds a format that it does not take: the refusal records the code
/// that Verify gives the radius that the host set, past 2^30 here, as Verify gives it before the call.
template <class Detector>
void RefusesAFormatWithTheCodeThatVerifyGivesTheHostsRadius() {
  const auto made = [](float radius) {
    // The inner lambda is called after the outer one has returned, so it must hold the radius by
    // value.
    return [=] {
      auto detector = std::make_unique<Detector>();
      detector->SetRadius(3, radius);
      return detector;
    };
  };
  // Neither format is among those the detectors take, so the run always ends in a refusal. The
  // radii are a finite one near the largest float, 2.5e9 against a limit of about 1.07e9, and
  // infinity.
  ExpectExecuteRefusesWithTheCodeOfVerify<Detector>({
      .formats = {OXELUID_RGBA_FLOAT, OXELUID_MONO_RAW_16_TD},
      .makes = {made(3.4e38f), made(2.5e9f), made(INFINITY)},
      .set_ups = {RefusalCases<Detector>::AsConnected},
      .connect = [](Detector& detector, const RefusalFrames& f, IHMWUnknown* out) { Connect(detector, f.a, out); },
      .every_call_refused = true,
  });
}

TEST(EdgeDetectors, RefuseAFormatWithTheCodeThatVerifyGivesTheHostsRadius) {
  RefusesAFormatWithTheCodeThatVerifyGivesTheHostsRadius<koJXSobelImg>();
  RefusesAFormatWithTheCodeThatVerifyGivesTheHostsRadius<koJXLaplaceImg>();
  RefusesAFormatWithTheCodeThatVerifyGivesTheHostsRadius<koJXRobertsImg>();
  RefusesAFormatWithTheCodeThatVerifyGivesTheHostsRadius<koJXGradientImg>();
  RefusesAFormatWithTheCodeThatVerifyGivesTheHostsRadius<koJXEmbossImg>();
}

}  // namespace
}  // namespace jxtest
