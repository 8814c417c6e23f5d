/*
 * Checks the Sobel edge filter against exact sample values on tiny frames. A frame with a few lit
 * dots goes into a wrapper that sets type, sensitivity and bias; the filter is then verified and
 * run, and single pixels are read back. The expected magnitudes follow from weights of 1, 0.5 and
 * 1 on each side of the centre.
 */
#include <vector>

#include "filter/filter_run.h"
#include "jx/filter/edge_detectors.h"
#include "support/accepted_formats.h"
#include "support/effect_contract.h"
#include "support/formats.h"
#include "support/status.h"

namespace jxtest {
namespace {

/// A frame of `ground` whose pixels `dots` have the value that goes with them, in every sample.
Frame Dots(const _hmwUID& format, std::vector<std::pair<koJXVector2l, double>> dots, int width = 3) {
  Frame frame(format, width, 3);
  const int samples = frame.SamplesPerPixel();
  for (const auto& [at, value] : dots) frame.SetPixel(at.x, at.y, Samples::Repeated(value, samples));
  return frame;
}

struct Sobel : FilterRun<koJXSobelImg> {
  explicit Sobel(const Frame& source, koJXEdgeDetectType type = koJXEdgeDetectMagnitude, double sensitivity = 1,
                 double bias = 0)
      : FilterRun(source) {
    SetType(type);
    SetEdgeSensitivity(sensitivity);
    SetBias(bias);
  }
};

TEST(Sobel, KeepsTheContractOnFourFormats) {
  // Pins the count, so a format gained or lost fails here even if each remaining one keeps the
  // contract.
  EXPECT_EQ(AcceptedFormats<koJXSobelImg>().size(), 4u);
  for (const koJXEdgeDetectType type : {koJXEdgeDetectMagnitude, koJXEdgeDetectAngle}) {
    EXPECT_TRUE(KeepsContract<koJXSobelImg>([&](koJXSobelImg& sobel) { sobel.SetType(type); }, {.in_place = true}));
  }
  EXPECT_TRUE(KeepsContract<koJXSobelImg>([](koJXSobelImg& sobel) { sobel.SetEdgeSensitivity(0); }));
}

TEST(Sobel, HalvesTheMiddleSamples) {
  Sobel dot(Dots(OXELUID_MONO_RAW_8, {{{1, 1}, 255}}));
  const Frame& out = dot.VerifyAndRun();
  // The centre has no weight in its own gradient. A direct neighbour weighs one half, so 255 * 0.5
  // = 127.5 is cut to 127, while a corner weighs 1 in both directions and reaches full scale.
  EXPECT_EQ(out.Sample(1, 1), 0);
  EXPECT_EQ(out.Sample(0, 1), 127);
  EXPECT_EQ(out.Sample(1, 2), 127);
  EXPECT_EQ(out.Sample(2, 0), 255);

  // The largest 8-bit magnitude, 764, saturates; so a bias cannot lift a weak edge past full scale.
  Sobel words(Dots(OXELUID_MONO_RAW_16, {{{1, 1}, 1000}}), koJXEdgeDetectMagnitude, 1, 0.5);
  EXPECT_EQ(words.VerifyAndRun().Sample(0, 1), 500 + 32768);
  // The bias is added only where there is a gradient: the flat centre stays at 0, not 32768.
  EXPECT_EQ(words.output.Sample(1, 1), 0);
}

TEST(Sobel, AStepGivesItsFullWeightOnBothSides) {
  Frame step(OXELUID_MONO_RAW_16, 4, 3);
  step.Paint([](int x, int) { return Samples(x < 2 ? 0 : 255); });
  Sobel sobel(step);
  // Repeated borders hide the step from the outer columns. Next to it the three rows add up to 255
  // * (1 + 0.5 + 1) = 637.5, cut to 637.
  sobel.SetEdgeMode(koJXEdgeModeRepeat);
  EXPECT_EQ(sobel.VerifyAndRun().Row(1), Samples(0, 637, 637, 0));
}

TEST(Sobel, TheAngleCountsFromTheRightAndUp) {
  // A full turn spans the sample range: a dot at the right gives 0, at y = 2 a quarter, at the
  // left a half, at y = 0 three quarters.
  const struct {
    koJXVector2l at;
    double bytes, words;
  } cases[] = {{{2, 1}, 0, 0}, {{1, 2}, 64, 16384}, {{0, 1}, 127, 32767}, {{1, 0}, 191, 49151}};
  for (const auto& c : cases) {
    Sobel bytes(Dots(OXELUID_RGBA_RAW_32, {{c.at, 2}}), koJXEdgeDetectAngle);
    EXPECT_EQ(bytes.VerifyAndRun().Sample(1, 1), c.bytes);
    // The angle ignores sensitivity and bias, so a negative sensitivity and a bias above 1, both
    // refused for the magnitude, pass here.
    Sobel words(Dots(OXELUID_MONO_RAW_16, {{c.at, 2}}), koJXEdgeDetectAngle, -3, 9);
    EXPECT_EQ(words.VerifyAndRun().Sample(1, 1), c.words);
  }
}

TEST(Sobel, AMaskMixesByTableAndChannelsChoose) {
  Sobel sobel(Dots(OXELUID_RGBA_RAW_32, {{{0, 0}, 200}, {{1, 1}, 100}}));
  sobel.SetProcessingMode(koJXModeChannel0);
  // Centre 100; gx = -200, gy = -200, so the result saturates at 255. N(128, 255) + N(127, 100) = 128 + 50.
  const Frame& out = sobel.Through(Frame::Solid(OXELUID_MONO_RAW_8, 3, 3, {128}));
  EXPECT_EQ(out.Pixel(1, 1), Samples(178, 100, 100, 100));
}

TEST(Sobel, SensitivityZeroClears) {
  Sobel sobel(Dots(OXELUID_MONO_RAW_8, {{{1, 1}, 255}, {{0, 0}, 9}}), koJXEdgeDetectMagnitude, 0);
  EXPECT_EQ(sobel.VerifyAndRun().Row(0), Samples(0, 0, 0));
}

TEST(Sobel, ReportsWhatIsWrong) {
  const Frame s2_14(OXELUID_MONO_S2_14, 3, 3), bytes(OXELUID_RGBA_RAW_32, 3, 3);
  Sobel sobel(s2_14);
  EXPECT_EQ(VerifyError(sobel), oxelErrFormatNotSupported);
  EXPECT_EQ(ExecuteError(sobel), oxelErrFormatNotSupported);
  Sobel other(bytes, koJXEdgeDetectType(3));
  EXPECT_EQ(VerifyError(other), oxelErrInvalidEdgeDetectorType);
  // Each fault is put right before the next is set, so every code has a single cause.
  other.SetType(koJXEdgeDetectMagnitude);
  other.SetBias(1.5);
  EXPECT_EQ(VerifyError(other), oxelErrBiasOutOfRange);
  other.SetBias(0);
  other.SetEdgeSensitivity(-1);
  EXPECT_EQ(VerifyError(other), oxelErrEdgeSensitivityOutOfRange);
  // A routine of the other depth refuses the format.
  other.SetEdgeSensitivity(1);
  // Calling a depth routine directly skips the normal run, so the data must be prepared first and
  // cleaned up afterwards.
  ASSERT_EQ(other.PrepareData(), oxelSuccess);
  EXPECT_EQ(ErrorOf(other, other.Sobel16()), oxelErrFormatNotSupported);
  EXPECT_EQ(ErrorOf(other, other.Sobel8()), oxelErrNone);
  other.CleanData();
  // The radius is 1 whatever is set.
  other.SetRadius(4.0f);
  EXPECT_TRUE(VerifiesAndExecutes(other));
}

}  // namespace
}  // namespace jxtest
