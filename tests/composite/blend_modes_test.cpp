// The arithmetic of each mode.
#include <algorithm>
#include <cmath>

#include "composite/composite_runs.h"

namespace jxtest {
namespace {

/// A per-channel mode and its formula on real numbers.
struct ChannelMode {
  // Serves both as the factory the blend helpers take and, called on its own, as the source of the
  // class name in failure messages.
  MakeComposite* make;
  double (*formula)(double front, double back);
  // Counts whole byte codes, and only the sweep of all byte pairs uses it; the formula test has
  // tolerances of its own for each format.
  int byte_tolerance;  ///< Between the two paths.
};

// Only the dodge and burn formulas limit themselves to 0..1: 0.95 / (1 - 0.8) is 4.75 and becomes
// 1. The others stay open, because the signed and float formats can hold results outside that
// range.
double Unit(double value) { return std::clamp(value, 0.0, 1.0); }
double Smooth(double t) { return t * t * (3 - 2 * t); }
// The branches meet at f = 0.5, where both give b. The overlay row reuses this with the arguments
// swapped, so there the back picks the branch.
double HardLight(double f, double b) { return f < 0.5 ? 2 * f * b : 1 - 2 * (1 - f) * (1 - b); }
// Runs from b * b at f = 0 to the square root of b at f = 1, and both branches give b at f = 0.5.
double SoftLight(double f, double b) { return f < 0.5 ? b * b + 2 * f * b * (1 - b) : std::pow(b, 1.5 - f); }
// Both branches give 1/2 where f + b is 1. For inputs within 0..1 the test also keeps the first
// divisor above zero, since it is reached only with f below 1.
double DodgedInvBurn(double f, double b) { return f + b < 1 ? b / (2 * (1 - f)) : 1 - (1 - f) / (2 * b); }

// Formulas take the front first and work on fractions of unity. They hold for alpha too, because
// the tests that use this table put the same value in all four channels.
const ChannelMode kChannelModes[] = {
    {New<koJXAddImage>, [](double f, double b) { return f + b; }, 0},
    {New<koJXAddNoClipImage>, [](double f, double b) { return f + b - f * b; }, 1},
    {New<koJXCompExclusionImage>, [](double f, double b) { return f + b - 2 * f * b; }, 1},
    {New<koJXCompDarkAddImage>, [](double f, double b) { return f + b - 1; }, 0},
    {New<koJXCompNegativeSumImage>, [](double f, double b) { return 1 - std::abs(1 - f - b); }, 0},
    {New<koJXDiffImage>, [](double f, double b) { return std::abs(f - b); }, 0},
    {New<koJXCompSubtractImage>, [](double f, double b) { return f - b; }, 0},
    {New<koJXCompInvSubtractImage>, [](double f, double b) { return b - f; }, 0},
    {New<koJXMultImage>, [](double f, double b) { return f * b; }, 0},
    {New<koJXCompDivImage>, [](double f, double b) { return f / b; }, 1},
    {New<koJXCompUnsharpImage>, [](double f, double b) { return 2 * b - f; }, 0},
    {New<koJXLighterImage>, [](double f, double b) { return std::max(f, b); }, 0},
    {New<koJXDarkerImage>, [](double f, double b) { return std::min(f, b); }, 0},
    {New<koJXCompLinearInterpImage>, [](double f, double b) { return (f + b) / 2; }, 1},
    {New<koJXCompSmoothInterpImage>, [](double f, double b) { return (Smooth(f) + Smooth(b)) / 2; }, 1},
    {New<koJXCompSteepInterpImage>, [](double f, double b) { return 2 * f + b - 1; }, 0},
    {New<koJXCompHardlight>, HardLight, 1},
    {New<koJXCompOverlay>, [](double f, double b) { return HardLight(b, f); }, 1},
    {New<koJXCompSoftlightImage>, SoftLight, 0},
    {New<koJXCompColorDodgeImage>, [](double f, double b) { return Unit(b / (1 - f)); }, 1},
    {New<koJXCompColorBurnImage>, [](double f, double b) { return Unit(1 - (1 - b) / f); }, 1},
    {New<koJXCompDarkDodgeImage>, [](double f, double b) { return Unit(b * b / (1 - f)); }, 1},
    {New<koJXCompBrightBurnImage>, [](double f, double b) { return Unit(1 - (1 - b) * (1 - b) / f); }, 1},
    {New<koJXCompDodgedInvBurnImage>, DodgedInvBurn, 1},
    {New<koJXCompBurnInvDodgedImage>, [](double f, double b) { return DodgedInvBurn(b, f); }, 1},
};

Samples Gray(double value) { return Samples::Repeated(value, 4); }

Samples Scaled(const Samples& pixel, double factor) {
  return {pixel[0] * factor, pixel[1] * factor, pixel[2] * factor, pixel[3] * factor};
}

/// Between them, two frames of 256 by 256 that hold every pair of bytes.
Frame ByteRamp(bool horizontal) {
  // A horizontal ramp holds x and the other holds y, so pixel (x, y) of one blend tests front x
  // against back y, and a single run covers all 65536 pairs.
  Frame ramp(kRgba8, 256, 256);
  ramp.Paint([&](int x, int y) { return Gray(horizontal ? x : y); });
  return ramp;
}

TEST(BlendModes, FollowTheirFormulas) {
  // Here unity is the code that stands for 1.0, and lowest and highest are the limits of the
  // stored result. No formula here reaches the float limits of 99: the largest result is 0.8 /
  // 0.15, about 5.3.
  const struct {
    const _hmwUID& format;
    double unity, lowest, highest, rounding;
  } kTypes[] = {{kRgba8, 255, 0, 255, 1}, {kRgbaS2_14, 16384, -32768, 32767, 1}, {kRgbaFloat, 1, -99, 99, 1e-6}};
  // Extra slack for the vector path only, as a share of unity or of the result if that is larger.
  // At unity 16384 it adds about 6.6 codes, at 255 about a tenth of one.
  constexpr double kEstimateError = 4e-4;

  for (const ChannelMode& mode : kChannelModes) {
    SCOPED_TRACE(mode.make()->GetActualClassName());
    for (const auto& type : kTypes) {
      // Integer formats get whole codes, and the formula is then fed those codes rather than the
      // fractions. 0.45 becomes 115 of 255, so the rounding of the input does not count as an
      // error of the blend.
      const auto code = [&](double value) { return type.unity == 1 ? value : std::round(value * type.unity); };
      // The fronts and backs lie on both sides of 0.5 and their sums on both sides of 1, so both
      // branches of the split formulas run. No value is 0 or 1, which keeps every divisor away
      // from zero; those edges have a test of their own below.
      for (const double front : {code(0.1), code(0.45), code(0.55), code(0.8)}) {
        for (const double back : {code(0.15), code(0.4), code(0.6), code(0.95)}) {
          const double exact = mode.formula(front / type.unity, back / type.unity) * type.unity;
          // An add of 0.8 and 0.95 is 204 + 242 in bytes and stops at 255, while the signed format
          // stores 13107 + 15565 = 28672 unchanged.
          const Samples expected = Gray(std::clamp(exact, type.lowest, type.highest));
          const BothPaths result = BlendPixel(mode.make, type.format, Gray(front), Gray(back));
          EXPECT_TRUE(Near(result.scalar, expected, type.rounding));
          EXPECT_TRUE(Near(result.vector, expected, type.rounding + kEstimateError * std::max(exact, type.unity)));
        }
      }
    }
  }
}

TEST(BlendModes, PathsAgreeOnEveryPairOfBytes) {
  const Frame front = ByteRamp(true);
  const Frame back = ByteRamp(false);
  for (const ChannelMode& mode : kChannelModes) {
    const Frame vector = Blend(mode.make, front, back);
    // Must come after the vector blend. It lasts to the end of the loop body, so the blend below
    // takes the scalar path and the next mode starts on the vector path again.
    const ScalarPathGuard guard;
    EXPECT_TRUE(SamePixels(vector, Blend(mode.make, front, back), mode.byte_tolerance))
        << mode.make()->GetActualClassName();
  }
}

TEST(BlendModes, RoundAndGuardEachPathItsOwnWay) {
  // Values are codes of the format, and each path has its own exact expectation. Exclusion of 128
  // with 128 is 256 - 32768 / 255 = 127.498, which the vector path gives as 127 and the scalar
  // path as 128. The division rows pin the zero divisor: 255 / 0 gives 255, 0 / 0 gives 0, and a
  // negative front goes to the low end.
  const struct {
    MakeComposite* make;
    const _hmwUID& format;
    double front, back, vector, scalar;
  } cases[] = {
      {New<koJXCompExclusionImage>, kRgba8, 128, 128, 127, 128},
      {New<koJXCompLinearInterpImage>, kRgba8, 0, 1, 0, 1},
      {New<koJXCompLinearInterpImage>, kRgbaS2_14, 0, -1, 0, -1},
      {New<koJXCompSmoothInterpImage>, kRgba8, 2, 253, 127, 128},
      {New<koJXCompSmoothInterpImage>, kRgbaFloat, 2, -1, 0.5, 0.5},
      {New<koJXMultImage>, kRgbaS2_14, 1, 8192, 0, 1},
      {New<koJXCompDarkAddImage>, kRgbaFloat, 0x1p-24, 1, 0, 0x1p-24},
      {New<koJXCompNegativeSumImage>, kRgbaFloat, 0x1p-24, 1, 1, 1 - 0x1p-24},
      {New<koJXLighterImage>, kRgbaFloat, NAN, 0.5, 0.5, 0.5},
      {New<koJXCompDivImage>, kRgba8, 255, 0, 255, 255},
      {New<koJXCompDivImage>, kRgba8, 0, 0, 0, 0},
      {New<koJXCompDivImage>, kRgbaS2_14, 5000, 0, 32767, 32767},
      {New<koJXCompDivImage>, kRgbaS2_14, -5000, 0, -32768, -32768},
      {New<koJXCompDivImage>, kRgbaS2_14, 2, -12000, -3, -3},
      {New<koJXCompDivImage>, kRgbaFloat, -0.5, 0, -5e6, -1e6},
      {New<koJXCompDivImage>, kRgbaFloat, 1e-8, 1, 0, 1e-8},
      {New<koJXCompHardlight>, kRgba8, 1, 100, 1, 0},
      {New<koJXCompHardlight>, kRgba8, 128, 0, 1, 1},
      {New<koJXCompHardlight>, kRgbaS2_14, 8192, 20000, 16384, 16384},
      {New<koJXCompSoftlightImage>, kRgba8, 64, 200, 179, 179},
      {New<koJXCompSoftlightImage>, kRgbaFloat, NAN, 0.5, 0.25, 0.25},
      {New<koJXCompColorDodgeImage>, kRgbaS2_14, 20000, 1, 16384, 16384},
      {New<koJXCompColorDodgeImage>, kRgbaFloat, 1, 0, 0, 0},
      {New<koJXCompColorBurnImage>, kRgba8, 0, 255, 0, 0},
      {New<koJXCompColorBurnImage>, kRgbaFloat, 8.9e-8, 1, 1, 0},
      {New<koJXCompDarkDodgeImage>, kRgbaS2_14, 16384, 5, 0, 16384},
      {New<koJXCompBrightBurnImage>, kRgbaS2_14, 0, 16380, 16384, 0},
      {New<koJXCompBrightBurnImage>, kRgbaS2_14, 1, 16383, 16384, 16383},
      {New<koJXCompDodgedInvBurnImage>, kRgba8, 255, 0, 255, 255},
      {New<koJXCompDodgedInvBurnImage>, kRgbaFloat, 1 - 0x1p-24, 4e-8, 1, 1},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(&test - cases);
    const BothPaths result = BlendPixel(test.make, test.format, {test.front, 0, 0, 0}, {test.back, 0, 0, 0});
    // Only the first channel carries the case. Packing both results into one value compares them
    // exactly and prints both when either is off.
    EXPECT_EQ(Samples(result.vector[0], result.scalar[0]), Samples(test.vector, test.scalar));
  }
}

TEST(BlendModes, PorterDuffWeighsPremultipliedColorByCoverage) {
  // Premultiplied, the front is (0.25, 0.125, 0, 0.25) and the back (0, 0.375, 0.75, 0.75).
  const Samples front(1, 0.5, 0, 0.25);
  const Samples back(0, 0.5, 1, 0.75);
  // Results are premultiplied and counted in sixteenths to stay exact. For Xor the second channel
  // is 0.125 * (1 - 0.75) + 0.375 * (1 - 0.25) = 0.3125, which is 5 sixteenths.
  const struct {
    MakeComposite* make;
    Samples sixteenths;
  } cases[] = {
      {New<koJXInImage>, {3, 1.5, 0, 3}},
      {New<koJXOutImage>, {1, 0.5, 0, 1}},
      {New<koJXAtopImage>, {3, 6, 9, 12}},
      {New<koJXXorImage>, {1, 5, 9, 10}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.make()->GetActualClassName());
    EXPECT_TRUE(Gives(BlendPixel(test.make, kRgbaFloat, front, back), Scaled(test.sixteenths, 1.0 / 16)));
    // Unity is 16384 here, so a sixteenth is 1024 and even the 1.5 of the In row is a whole code,
    // 1536.
    EXPECT_TRUE(Gives(BlendPixel(test.make, kRgbaS2_14, Scaled(front, 16384), Scaled(back, 16384)),
                      Scaled(test.sixteenths, 1024)));
  }
}

TEST(BlendModes, AtopKeepsEveryByteOfBackAlpha) {
  // The alpha of Atop is FB + B(1 - F), which is B whatever F is. Rounding the two products apart
  // could lose a code, so every byte pair is tried.
  const Frame front = ByteRamp(true);
  const Frame back = ByteRamp(false);
  for (const Path path : kBothPaths) {
    const auto alpha_only = [](koJXCompImg& atop) { atop.SetProcessingMode(koJXModeAlpha); };
    EXPECT_TRUE(SamePixels(Blend(New<koJXAtopImage>, front, back, alpha_only), back));
  }
}

TEST(BlendModes, NonAdditiveMixesTakeAWholePixelByLuma) {
  // Pure green has a luma of 0.587 with the default weights and 0.7152 with those of Rec. 709, and
  // the gray of 0.65 lies between them. Changing the model therefore swaps the winner, whose alpha
  // comes along with its colour.
  const Samples green(0, 1, 0, 0.25);
  const Samples gray(0.65, 0.65, 0.65, 1);
  const auto rec709 = [](koJXCompImg& composite) { composite.SetLumaColorModel(oxelColorModelYCC709); };
  EXPECT_TRUE(Gives(BlendPixel(New<koJXNonAddImage>, kRgbaFloat, green, gray), gray));
  EXPECT_TRUE(Gives(BlendPixel(New<koJXNonAddImage>, kRgbaFloat, green, gray, rec709), green));
  EXPECT_TRUE(Gives(BlendPixel(New<koJXInvNonAddImage>, kRgbaFloat, green, gray), green));
  EXPECT_TRUE(Gives(BlendPixel(New<koJXInvNonAddImage>, kRgbaFloat, green, gray, rec709), gray));

  // Equal colours tie, and the alphas tell which pixel was taken: the back wins in both modes.
  for (MakeComposite* make : {New<koJXNonAddImage>, New<koJXInvNonAddImage>}) {
    EXPECT_TRUE(Gives(BlendPixel(make, kRgba8, {9, 9, 9, 1}, {9, 9, 9, 2}), {9, 9, 9, 2}));
  }
  // On the scalar path this colour has the luma 29 in front and 28 behind.
  const BothPaths blue = BlendPixel(New<koJXNonAddImage>, kRgba8, {0, 0, 250, 1}, {0, 0, 250, 2});
  // The vector path sees a tie and keeps the back, alpha 2. The scalar path finds the front
  // brighter by one code and takes alpha 1.
  EXPECT_EQ(Samples(blue.vector[3], blue.scalar[3]), Samples(2, 1));
}

TEST(BlendModes, ColorModelModesTakeTheirComponentsFromTheFront) {
  // Each result has the alpha of the front. In the first hue case the back's extremes 128 and 32
  // stay, and the middle channel is placed by the front: 32 + 96 * (30 - 10) / (200 - 10) = 42.
  // Luma and chroma shift all three channels by one amount: gray 128 over pure green moves it by
  // 128 - 150 = -22, so 255 becomes 233 and the zeros stay at zero.
  const struct {
    MakeComposite* make;
    const _hmwUID& format;
    Samples front, back, expected;
    double tolerance = 0;
  } cases[] = {
      {New<koJXCompHueImage>, kRgba8, {10, 200, 30, 7}, {128, 64, 32, 9}, {32, 128, 42, 7}},
      {New<koJXCompHueImage>, kRgba8, {90, 90, 90, 7}, {50, 200, 50, 9}, {200, 50, 50, 7}},
      {New<koJXCompSaturationImage>, kRgba8, {100, 120, 110, 7}, {64, 128, 192, 9}, {116, 128, 140, 7}},
      {New<koJXCompSaturationImage>, kRgbaS2_14, {16384, 0, 0, 7}, {20000, -3000, 8192, 9}, {16384, 0, 8192, 7}, 10},
      {New<koJXCompLightnessImage>, kRgba8, {100, 100, 100, 7}, {200, 150, 50, 9}, {160, 120, 40, 7}},
      {New<koJXColImage>, kRgba8, {77, 77, 77, 7}, {255, 0, 0, 9}, {128, 128, 128, 7}},
      {New<koJXColImage>, kRgbaFloat, {0, 0, 1, 0.5}, {0.2, 0.2, 0.2, 1}, {0, 0, 0.4, 0.5}, 5e-4},
      {New<koJXCompLumaImage>, kRgba8, {128, 128, 128, 7}, {0, 255, 0, 9}, {0, 233, 0, 7}},
      {New<koJXCompLumaImage>, kRgbaS2_14, {0, 0, 0, 7}, {0, 0, 16384, 9}, {-1868, -1868, 14516, 7}},
      {New<koJXCompChromaImage>, kRgbaFloat, {1, 0, 0, 0.25}, {1, 1, 1, 1}, {1.701, 0.701, 0.701, 0.25}},
  };
  for (const auto& test : cases) {
    EXPECT_TRUE(Gives(BlendPixel(test.make, test.format, test.front, test.back), test.expected, test.tolerance))
        << "case " << &test - cases;
  }
}

TEST(BlendModes, ColorModelPathsAgreeAllAroundTheCircle) {
  // A row of 134 pixels is no multiple of 4, 8 or 16, so it ends in a remainder for vectors of
  // those sizes.
  const Frame front = Frame::Noise(kRgba8, 134, 60, 1);
  const Frame back = Frame::Noise(kRgba8, 134, 60, 2);
  for (MakeComposite* make : {New<koJXCompHueImage>, New<koJXCompSaturationImage>, New<koJXCompLightnessImage>,
                              New<koJXColImage>, New<koJXCompLumaImage>, New<koJXCompChromaImage>}) {
    const Frame vector = Blend(make, front, back);
    const ScalarPathGuard guard;
    EXPECT_TRUE(SamePixels(vector, Blend(make, front, back), 1)) << make()->GetActualClassName();
  }
}

}  // namespace
}  // namespace jxtest
