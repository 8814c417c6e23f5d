/*
 * Checks how a rectangle in space is restored from the four points it projects to, from the
 * objective function up to the drawn output. The tests share one scene builder, which fills the
 * public fields of the object and runs define, move and project in that order. A test then either
 * restores directly and compares corners, or sets an output image and goes through Verify and
 * Execute. Since the fields are public, several tests overwrite projections or corners after the
 * scene is built, and rebuilding the scene would undo that.
 */
#include "jx/analysis/rectangle_restoration.h"

#include <cmath>
#include <map>

#include "jx/image/processing_mode.h"
#include "support/frame.h"
#include "support/refusal_codes.h"
#include "support/runs.h"
#include "support/status.h"

namespace jxtest {
namespace {

using V3 = CXNVector3<float>;

// Packs the corners in the layout that the objective functions take: x, y and z of corner k at 3k,
// 3k + 1 and 3k + 2, so the y of corner 2 is element 7.
CXNVectorN<float> Corners(const V3 (&corners)[4]) {
  CXNVectorN<float> x(12);
  for (int k = 0; k < 4; ++k) {
    for (int i = 0; i < 3; ++i) x[3 * k + i] = corners[k][i];
  }
  return x;
}

/// A 200 x 100 rectangle moved by `angles` and `translation`, seen with f = 1000, exactly.
void Scene(koJXRectangleRestoration& restoration, V3 angles, V3 translation, float width = 200, float height = 100) {
  restoration.m_fRectWidth = width;
  restoration.m_fRectHeight = height;
  restoration.m_fFocalDistance = 1000;
  // Needs the width and height set first: a width of 200 gives corners at x = -100 and 100.
  restoration.SetInitialCorners();
  restoration.m_vRotationAngles = angles;
  restoration.m_vTranslation = translation;
  // Reads the angles and translation just stored, and the projection after it needs the moved
  // corners, so neither call can go earlier.
  restoration.TransformInitRectangle();
  restoration.ProjectRectangle();
}

TEST(RectangleRestoration, TheObjectiveAndItsGradientVanishOnAnExactRectangleAndMatchItsSlopes) {
  koJXRectangleRestorationParameters record;
  record.fWidth = 4, record.fHeight = 3, record.fFocalDistance = 10, record.fWeight = 1;
  const V3 rectangle[4] = {V3(0, 0, 0), V3(4, 0, 0), V3(4, 3, 0), V3(0, 3, 0)};
  // The rectangle lies at z = 0, where the perspective factor f / (f + z) is 1, so each projection
  // is simply the corner's own x and y. That is what makes both parts exactly 0 below.
  for (int k = 0; k < 4; ++k)
    record.fProjections[2 * k] = rectangle[k][0], record.fProjections[2 * k + 1] = rectangle[k][1];
  CXNVectorN<float> x = Corners(rectangle), gradient(12);
  EXPECT_EQ(CalculateFunctionalMainPart(x, &record), 0);
  EXPECT_EQ(CalculateFunctionalProjectionCloseness(x, &record), 0);
  // The 7s would survive if the first gradient call added to its argument instead of overwriting
  // it. The second call must add, or the slopes checked further down would lack the main part. The
  // two therefore have to be called in this order.
  for (int i = 0; i < 12; ++i) gradient[i] = 7;
  CalculateGradientMainPart(x, gradient, &record);
  CalculateGradientProjectionCloseness(x, gradient, &record);
  EXPECT_EQ(gradient, CXNVectorN<float>(12));

  // Elsewhere the gradient is the slope of the parts; the projection part doubles with the weight.
  const V3 skewed[4] = {V3(0.3f, -0.2f, 1), V3(4.5f, 0.1f, 2), V3(3.8f, 3.4f, 0.5f), V3(-0.1f, 2.7f, -1)};
  x = Corners(skewed);
  const float projection = CalculateFunctionalProjectionCloseness(x, &record);
  CalculateGradientMainPart(x, gradient, &record);
  CalculateGradientProjectionCloseness(x, gradient, &record);
  for (int i = 0; i < 12; ++i) {
    CXNVectorN<float> up = x, down = x;
    // A central difference: each coordinate moves by 0.01 both ways, hence the division by 0.02.
    // The parts are added in double so that the sum brings no further rounding into a small
    // difference.
    up[i] += 1e-2f, down[i] -= 1e-2f;
    const double slope =
        ((double(CalculateFunctionalMainPart(up, &record)) + CalculateFunctionalProjectionCloseness(up, &record)) -
         (double(CalculateFunctionalMainPart(down, &record)) + CalculateFunctionalProjectionCloseness(down, &record))) /
        2e-2;
    // The 2 percent covers the step and float rounding on steep slopes; the fixed 0.05 takes over
    // where the slope is near zero.
    EXPECT_NEAR(gradient[i], slope, 0.02 * std::fabs(slope) + 0.05) << i;
  }
  const float main = CalculateFunctionalMainPart(x, &record);
  record.fWeight = 2;
  // Exact equality is fair here, since doubling a float changes only its exponent.
  EXPECT_EQ(CalculateFunctionalProjectionCloseness(x, &record), 2 * projection);
  EXPECT_EQ(CalculateFunctionalMainPart(x, &record), main);
}

TEST(RectangleRestoration, TheTestSceneDefinesMovesAndProjectsTheRectangle) {
  koJXRectangleRestoration restoration;
  // Half-unit angles and a shift of 0.9 are small enough to be dropped: the x values read back
  // below equal the initial ones exactly.
  Scene(restoration, V3(0.5f, 0.5f, 0.5f), V3(0.9f, 0, 0));
  float x[4], y[4], z[4];
  restoration.GetInitialCorners(x, y, z);
  // With the y values this fixes the corner order: (-100, -50), (100, -50), (100, 50), (-100, 50),
  // going round the outline, so neighbouring indices share a side.
  EXPECT_EQ(std::vector<float>(x, x + 4), (std::vector<float>{-100, 100, 100, -100}));
  EXPECT_EQ(std::vector<float>(y, y + 4), (std::vector<float>{-50, -50, 50, 50}));
  restoration.GetTransformed3DCorners(x, y, z);  // neither moved nor turned
  EXPECT_EQ(std::vector<float>(x, x + 4), (std::vector<float>{-100, 100, 100, -100}));

  Scene(restoration, V3(), V3(0, 0, 500));
  restoration.GetProjections(x, y);
  // Depth is f + z = 1500, so corner 1 at (100, -50) projects to about (66.67, -33.33).
  EXPECT_FLOAT_EQ(x[1], 100.0f * 1000 / 1500);
  EXPECT_FLOAT_EQ(y[1], -50.0f * 1000 / 1500);
  restoration.m_fNoiseLevel = 0;
  for (const int kind : {0, 1}) {
    restoration.m_nNoiseKind = kind;
    restoration.AddNoise();
    float noisy_x[4], noisy_y[4];
    restoration.GetProjections(noisy_x, noisy_y);
    EXPECT_EQ(std::vector<float>(noisy_x, noisy_x + 4), std::vector<float>(x, x + 4));
  }
  EXPECT_EQ(restoration.IsTransformCorrect(), 1);
  // One unit towards the viewer puts the corners behind the image plane at z = 0, and a shift of 1
  // is no longer dropped as 0.9 was.
  Scene(restoration, V3(), V3(0, 0, -1));
  EXPECT_EQ(restoration.IsTransformCorrect(), 0);

  // Sizes within 2 x 0.01 of the rectangle's, and right angles within the tolerance.
  using V2 = CXNVector2<float>;
  // Both a width and a height that are 0.015 off pass; the 0.03 on the next line is beyond the
  // 0.02 allowed.
  EXPECT_EQ(restoration.IsRectangleKeepsSizes(V2(200.015f, 0), V2(0, 100), V2(-200, 0), V2(0, -99.985f)), 1);
  EXPECT_EQ(restoration.IsRectangleKeepsSizes(V2(200.03f, 0), V2(0, 100), V2(-200, 0), V2(0, -100)), 0);
  // The first four arguments are the sides in order round the outline, the fifth the diagonal from
  // the fourth corner to the second, here (200, 0) - (0, 100). The next two calls spoil the
  // diagonal by one unit, then tilt a side by about 2.9 degrees.
  EXPECT_EQ(restoration.IsCloseToRectangle(V2(200, 0), V2(0, 100), V2(-200, 0), V2(0, -100), V2(200, -100)), 1);
  EXPECT_EQ(restoration.IsCloseToRectangle(V2(200, 0), V2(0, 100), V2(-200, 0), V2(0, -100), V2(200, -99)), 0);
  EXPECT_EQ(restoration.IsCloseToRectangle(V2(200, 0), V2(5, 100), V2(-200, 0), V2(0, -100), V2(200, -100)), 0);
}

TEST(RectangleRestoration, ExactProjectionsGiveTheRectangleBackInItsOwnFrame) {
  // Near and large enough that the two corners of each diagonal are seen at angles 0.01 or more apart.
  const struct {
    V3 angles, translation;
  } scenes[] = {
      {V3(0, 60, 0), V3(0, 0, 300)},  // both diagonals in the general case
      {V3(30, 40, 0), V3(-50, 20, 200)},
      {V3(0, 0, 40), V3(600, 0, 0)},  // parallel to the image plane, off the axis: both diagonals flat
  };
  for (const auto& [angles, translation] : scenes) {
    koJXRectangleRestoration restoration;
    Scene(restoration, angles, translation, 400, 300);
    restoration.m_nDrawingWidth = restoration.m_nDrawingHeight = 1;
    XN_OPTIMIZATION_INFO info;
    ASSERT_EQ(restoration.Restore3DRectangleByProjections(info), 1);
    EXPECT_EQ(restoration.m_fTolerance, 0);
    float x[4], y[4], z[4], tx[4], ty[4], tz[4];
    restoration.GetRestoredPoints(x, y, z);
    restoration.GetTransformed3DCorners(tx, ty, tz);
    for (int k = 0; k < 4; ++k) {
      EXPECT_NEAR(x[k], tx[k], 0.05f) << angles[0] << " " << k;
      EXPECT_NEAR(y[k], ty[k], 0.05f) << angles[0] << " " << k;
      // Depth is held more loosely because projections say less about it: at x = 200 and z = 300,
      // one unit more depth moves the projection by only about 0.12.
      EXPECT_NEAR(z[k], tz[k], 0.2f) << angles[0] << " " << k;
    }
    restoration.GetRestoredCorners(x, y);
    for (int k = 0; k < 4; ++k) {
      // Half of 400, and below it half of 300. The absolute value leaves open which quadrant each
      // corner falls in.
      EXPECT_NEAR(std::fabs(x[k]), 200, 0.05f) << k;
      EXPECT_NEAR(std::fabs(y[k]), 150, 0.05f) << k;
    }
  }
}

TEST(RectangleRestoration, NoisyProjectionsAreRefinedTowardsARectangle) {
  koJXRectangleRestoration restoration;
  Scene(restoration, V3(25, 10, 5), V3(-20, 10, 500));
  const float nudges[8] = {0.4f, -0.3f, -0.2f, 0.5f, 0.3f, 0.3f, -0.5f, -0.1f};
  for (int k = 0; k < 4; ++k) {
    // Applied after the scene is built, because building it writes the projections. Corner 1, for
    // example, moves by (-0.2, 0.5).
    restoration.m_aProjections[k][0] += nudges[2 * k];
    restoration.m_aProjections[k][1] += nudges[2 * k + 1];
  }
  restoration.m_fNoiseLevel = 0.5f;
  restoration.m_fWeight = 0.25f;
  CXNVectorN<float> first(12);
  // The starting point is computed by hand so that its score can be compared with the refined one.
  // This comes after the projections, noise level and weight are in place.
  restoration.SetParameters();
  restoration.FindInitialApproximation(first);
  // Does not disturb the comparison, as the main part ignores the weight.
  restoration.m_oParameters.fWeight = 1;
  const float before = CalculateFunctionalMainPart(first, &restoration.m_oParameters);

  XN_OPTIMIZATION_INFO info;
  restoration.Restore3DRectangleByProjections(info);
  const CXNVectorN<float> refined = Corners(restoration.m_aRestoredPoints);
  const float after = CalculateFunctionalMainPart(refined, &restoration.m_oParameters);
  EXPECT_LT(after, before);
  // The noise level of 0.5 leads to a tolerance of 1, where the exact scenes, which set no level,
  // end at 0.
  EXPECT_EQ(restoration.m_fTolerance, 1.0f);
  float x[4], y[4];
  restoration.GetRestoredCorners(x, y);
  for (int k = 0; k < 4; ++k) {
    // At depth 1500 with f = 1000, a projection that is 0.5 off corresponds to 0.75 in space, so a
    // whole unit is allowed here instead of 0.05.
    EXPECT_NEAR(std::fabs(x[k]), 100, 1) << k;
    EXPECT_NEAR(std::fabs(y[k]), 50, 1) << k;
  }
}

TEST(RectangleRestoration, DrawsBothRectanglesOverTheWholeOutput) {
  koJXRectangleRestoration restoration;
  Scene(restoration, V3(), V3(0, 0, 500), 30, 12);
  const struct {
    // What full intensity and opaque alpha read as in each format; in S2.14, 1.0 is 2^14 = 16384.
    _hmwUID format;
    double full, alpha;
  } cases[] = {{OXELUID_RGBA_RAW_32, 255, 255}, {OXELUID_RGBA_S2_14, 16384, 16384}, {OXELUID_RGBA_FLOAT, 1, 1}};
  for (const auto& [format, full, alpha] : cases) {
    Frame output = Frame::Noise(format, 40, 20);
    restoration.SetOutputImg(output);
    restoration.SetROI({0, 0, 1, 1});  // the drawing ignores it
    EXPECT_TRUE(VerifiesAndExecutes(restoration));
    // The restored corners, in the rectangle's own frame, cover the rectangle as defined: 30 x 12 about the middle.
    std::map<double, int> counts;
    for (int y = 0; y < 20; ++y) {
      for (int x = 0; x < 40; ++x) {
        const Samples pixel = output.Pixel(x, y);
        ++counts[pixel[0]];
        // Alpha is opaque on the black background too, not just inside the rectangle.
        EXPECT_EQ(pixel[3], alpha);
        EXPECT_EQ(pixel[2], pixel[0]);
      }
    }
    // Centred on (20, 10), the rectangle covers columns 5 to 34 and rows 4 to 15. The first two
    // samples lie inside, the third is one column too far left and the fourth one row too low.
    EXPECT_EQ(output.Sample(6, 5), full);
    EXPECT_EQ(output.Sample(33, 14), full);
    EXPECT_EQ(output.Sample(4, 4), 0);
    EXPECT_EQ(output.Sample(5, 16), 0);
    if (full == 255) {
      // 30 x 12 = 360 pixels out of 800, with no value in between. Only the 8-bit format is
      // counted, since its rounding absorbs tiny errors in the restored edges that a finer format
      // could show.
      EXPECT_EQ(counts, (std::map<double, int>{{0, 440}, {255, 360}}));
    }
  }

  // Field bits do not thin the drawing: every row is written.
  Frame output = Frame::Noise(OXELUID_RGBA_RAW_32, 40, 20);
  restoration.SetOutputImg(output);
  restoration.SetProcessingMode(koJXModeAllChannels | koJXModeSkipOddLines);
  EXPECT_TRUE(VerifiesAndExecutes(restoration));
  // Column 0 is outside the rectangle, so this alpha comes from writing the background; a skipped
  // row would still hold noise.
  for (int y = 0; y < 20; ++y) EXPECT_EQ(output.Sample(0, y, 3), 255) << y;

  // Drawn apart, the two rectangles show at half and full intensity.
  restoration.m_nDrawingWidth = 40, restoration.m_nDrawingHeight = 20;
  // The restored rectangle shrinks to 15 x 6 about the middle while the defined one stays 30 x 12.
  // The centre pixel then gets 0.5 from each, and the pixel at (5, 4) only the defined one's half.
  for (V3& corner : restoration.m_aRestoredCorners) corner = corner * 0.5f;
  std::vector<float> buffer(800), one(800);
  restoration.DrawRectangles(buffer.data());
  EXPECT_EQ(buffer[size_t(10 * 40 + 20)], 1.0f);
  EXPECT_EQ(buffer[size_t(4 * 40 + 5)], 0.5f);
  EXPECT_EQ(buffer[0], 0.0f);
  restoration.DrawRectangle(one.data(), 1);
  EXPECT_EQ(one[size_t(4 * 40 + 5)], 1.0f);
  // 1 selects the defined rectangle and 0 the restored one. The pixel drops from 1 to 0 in the
  // same buffer, so a call replaces the old contents instead of adding to them.
  restoration.DrawRectangle(one.data(), 0);
  EXPECT_EQ(one[size_t(4 * 40 + 5)], 0.0f);
}

TEST(RectangleRestoration, DrawsTheSameOnOneThreadAsOnMany) {
  koJXRectangleRestoration restoration;
  Scene(restoration, V3(0.3f, -0.2f, 0.1f), V3(4, -3, 300), 40, 25);
  for (const _hmwUID& format : {OXELUID_RGBA_RAW_32, OXELUID_RGBA_S2_14, OXELUID_RGBA_FLOAT}) {
    // Both images start from the same noise, so pixels left unwritten in both would still compare
    // equal. The check against fresh noise below rules out a drawing that did nothing.
    Frame one = Frame::Noise(format, 61, 203), many = one;
    restoration.SetOutputImg(one);
    restoration.SetProcessingConcurrency(1);
    EXPECT_EQ(MostThreads([&] { EXPECT_TRUE(VerifiesAndExecutes(restoration)); }), 1);
    restoration.SetOutputImg(many);
    restoration.SetProcessingConcurrency(4);
    const int most = MostThreads([&] { EXPECT_TRUE(VerifiesAndExecutes(restoration)); });
    // With a single thread available there is no parallel run to observe.
    if (s_oGlobalTBBManager.GetMaxArenaConcurrency() >= 2) {
      EXPECT_GT(most, 1);
    }
    EXPECT_EQ(one, many);
    EXPECT_NE(one, Frame::Noise(format, 61, 203));
    // Its line says "in parallel unless its order could show".
    restoration.SetInterruptFct([] { return 0; });
    // Merely having an interrupt function brings the run down to one thread, although four are
    // still asked for.
    EXPECT_EQ(MostThreads([&] { EXPECT_TRUE(VerifiesAndExecutes(restoration)); }), 1);
    EXPECT_EQ(many, one);
    // Cleared so that the next format can run in parallel again.
    restoration.SetInterruptFct(nullptr);
  }
}

TEST(RectangleRestoration, RoundsADrawnValueJustBelowAHalfDown) {
  // A 2 x 2 rectangle seen where it lies, and a sliver of the defined one far from it, whose coverage of a pixel makes
  // 255 v one float step below a half: a sum in float would round that up to 1.
  koJXRectangleRestoration restoration;
  Scene(restoration, V3(), V3(), 2, 2);
  // In float, 0.25 + width lands 131586 x 2^-25 past 0.25, just under 1/255. Half intensity over
  // that coverage, times 255, is 0.5 - 2^-25, the float just below a half.
  const float width = 0x1.0100cp-8f;
  // Only the defined corners change; the projections still describe the 2 x 2 rectangle, so the
  // restored one stays in the middle. Counted from the centre (2, 4) of the output, the sliver
  // falls in column 2, row 6.
  restoration.m_aInitialCorners[0] = V3(0.25f, 2, 0), restoration.m_aInitialCorners[1] = V3(0.25f + width, 2, 0);
  restoration.m_aInitialCorners[2] = V3(0.25f + width, 3, 0), restoration.m_aInitialCorners[3] = V3(0.25f, 3, 0);
  Frame output = Frame::Noise(OXELUID_RGBA_RAW_32, 4, 8);
  restoration.SetOutputImg(output);
  EXPECT_TRUE(VerifiesAndExecutes(restoration));
  std::vector<float> drawing(32);
  restoration.DrawRectangles(drawing.data());
  // An assertion that stops the test, because without exactly this value the loop below would say
  // nothing about rounding.
  ASSERT_EQ(drawing[6 * 4 + 2] * 255.0f, std::nextafter(0.5f, 0.0f));
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 4; ++x) EXPECT_NE(output.Sample(x, y), 1) << x << " " << y;
  }

  // Half intensity is 127.5, which rounds up: a defined rectangle over the whole output shows 128 where the restored
  // one leaves it.
  const V3 whole[4] = {V3(-2, -4, 0), V3(2, -4, 0), V3(2, 4, 0), V3(-2, 4, 0)};
  for (int k = 0; k < 4; ++k) restoration.m_aInitialCorners[k] = whole[k];
  EXPECT_TRUE(VerifiesAndExecutes(restoration));
  EXPECT_EQ(output.Sample(0, 0), 128);
  EXPECT_EQ(output.Sample(3, 7), 128);
}

TEST(RectangleRestoration, RefusesCloseProjectionsOtherFormatsAndCornersBehindTheImagePlane) {
  koJXRectangleRestoration restoration;
  Scene(restoration, V3(), V3(0, 0, 500));
  Frame mono(OXELUID_MONO_RAW_8, 8, 8), rgba(OXELUID_RGBA_RAW_32, 8, 8);
  restoration.SetOutputImg(mono);
  EXPECT_EQ(VerifyError(restoration), oxelErrFormatNotSupported);
  EXPECT_EQ(ExecuteError(restoration), oxelErrFormatNotSupported);
  restoration.SetOutputImg(rgba);
  EXPECT_EQ(VerifyError(restoration), oxelErrNone);
  // Puts the projection of corner 2 only 0.5 and 0.9 away from that of corner 1, too close for
  // Verify to accept.
  restoration.m_aProjections[2] = restoration.m_aProjections[1] + V3(0.5f, -0.9f, 0);
  // The format is refused ahead of the close projections, which leaves a known code behind. The
  // next failure can then be seen to set none of its own.
  restoration.SetOutputImg(mono);
  EXPECT_EQ(VerifyError(restoration), oxelErrFormatNotSupported);
  restoration.SetOutputImg(rgba);
  EXPECT_EQ(restoration.Verify(), oxelFailure);
  EXPECT_EQ(restoration.GetLastError().GetErrorCode(), unsigned(oxelErrFormatNotSupported));  // unchanged
  // Rebuilding the scene also restores the spacing of the projections, so what fails now is the
  // depth: every corner is at z = -10.
  Scene(restoration, V3(), V3(0, 0, -10));
  EXPECT_EQ(restoration.Execute(), oxelFailure);
}

TEST(RectangleRestoration, RefusesAFormatWithTheCodeOfVerify) {
  // The run finds a format that it does not draw as it sets up, where Verify finds a region or a mode first.
  using Cases = RefusalCases<koJXRectangleRestoration>;
  const RefusalTally tally = ExpectExecuteRefusesWithTheCodeOfVerify<koJXRectangleRestoration>({
      .formats = {OXELUID_MONO_RAW_8, OXELUID_RGBA_RAW_64, OXELUID_CbYCrY_16},
      .makes = {[] {
        auto restoration = std::make_unique<koJXRectangleRestoration>();
        // A scene that can be restored, so that refusals come from the format, region or mode and
        // not from the geometry.
        Scene(*restoration, V3(), V3(0, 0, 500));
        return restoration;
      }},
      .set_ups = {Cases::AsConnected, Cases::OnAlphaAlone, Cases::OverARegionOffTheFrames,
                  Cases::OverAnEmptyRegionBesideTheOutput},
      .connect = [](koJXRectangleRestoration& restoration, const RefusalFrames&,
                    IHMWUnknown* out) { restoration.SetOutputImg(out); },
      .every_call_refused = true,
  });
  // Makes sure that enough of the cases were ones where something other than the format is found
  // first; otherwise the agreement of codes would prove little.
  EXPECT_GT(tally.before_the_format, 5);
}

}  // namespace
}  // namespace jxtest
