#include "jx/motion_blur/shape_motion_blur.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/accepted_formats.h"
#include "support/effect_contract.h"
#include "support/frame.h"
#include "support/runs.h"
#include "support/status.h"

namespace jxtest {
namespace {

using Point = CXNVector2<float>;

const std::vector<Point> kBar = {{10, 0}, {20, 0}, {20, 100}, {10, 100}};

void Bar(koJXShapeMotionBlur& blur) {
  blur.m_nBlurType = 1;
  blur.SetExternalBorder(kBar.size(), kBar.data());
  blur.SetSamplesNumber(4);
  blur.SetTranslation({8, 0});
}

TEST(ShapeMotionBlur, KeepsTheContract) {
  // Every pixel of the output is the matte's, whatever the region and the mode. The triangle covers most rows of the
  // frame on which threads are watched, and the steps make a trail of it, which is what goes in bands.
  EXPECT_TRUE(KeepsContract<koJXShapeMotionBlur>(
      [](koJXShapeMotionBlur& blur) {
        const Point triangle[] = {{0.5f, 0.5f}, {100, 8}, {12, 90}};
        blur.m_nBlurType = 1;
        blur.SetExternalBorder(3, triangle);
        blur.SetSamplesNumber(4);
        blur.SetTranslation({3, 1});
      },
      {.roi = false, .fields = false, .mask = false}));
}

TEST(ShapeMotionBlur, TheTrailOfATranslatedBar) {
  // The bar is drawn where the motion ends, 14 to 24, and each pixel's path runs from 4 before it to 4 after.
  OneInputRun<koJXShapeMotionBlur> blur(Frame(OXELUID_MONO_FLOAT, 32, 101));
  Bar(blur);
  const Frame& out = blur.VerifyAndRun();
  const struct {
    int x;
    double value;
  } cases[] = {{18, 1}, {22, 0.6875}, {14, 0.5625}, {10, 0.0625}, {27, 0.0625}, {5, 0}};
  for (const auto& test : cases) EXPECT_FLOAT_EQ(out.Sample(test.x, 50), test.value) << test.x;
  EXPECT_FALSE(blur.m_pShapeStepMatrices);

  OneInputRun<koJXShapeMotionBlur> bytes(Frame(OXELUID_MONO_RAW_8, 32, 101));
  Bar(bytes);
  EXPECT_EQ(bytes.VerifyAndRun().Sample(14, 50), 143);
  EXPECT_EQ(bytes.output.Sample(22, 50), 175);

  // On RGBA the trail fills the colour and leaves alpha 0; the still shape fills all four.
  OneInputRun<koJXShapeMotionBlur> rgba(Frame(OXELUID_RGBA_RAW_32, 32, 101));
  Bar(rgba);
  EXPECT_EQ(rgba.VerifyAndRun().Pixel(22, 50), Samples(175, 175, 175, 0));
  rgba.SetShowOriginalShape(1);
  EXPECT_EQ(rgba.Run().Pixel(12, 50), Samples(255, 255, 255, 255));
  EXPECT_EQ(rgba.output.Pixel(22, 50), Samples(0, 0, 0, 0));
}

TEST(ShapeMotionBlur, HolesAreCutOnceAndFourAreTooMany) {
  const Point outer[] = {{0, 0}, {8, 0}, {8, 4}, {0, 4}};
  const Point hole_a[] = {{1, 1}, {4, 1}, {4, 3}, {1, 3}};
  const Point hole_b[] = {{3, 1}, {10, 1}, {10, 3}, {3, 3}};  // Overlaps the first and leaves the outline.
  OneInputRun<koJXShapeMotionBlur> blur(Frame(OXELUID_MONO_FLOAT, 12, 5));
  blur.m_nBlurType = 1;
  blur.SetExternalBorder(-4, outer);  // A negative count is no outline.
  EXPECT_EQ(blur.m_nExternalBorderPoints, 0);
  blur.SetExternalBorder(4, outer);
  blur.SetInternalBorder(4, hole_a);
  blur.SetInternalBorder(4, hole_b);
  EXPECT_EQ(blur.m_nInternalBorderPoints, 8);
  const Frame& out = blur.VerifyAndRun();
  EXPECT_EQ(out.Row(1), Samples(1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));  // Beyond the outline -1, written as 0.
  EXPECT_EQ(out.Row(0), Samples(1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0));

  std::vector<float> coverage(12 * 5);
  const int sizes[] = {4, 4};
  Point holes[8];
  std::copy_n(hole_a, 4, holes);
  std::copy_n(hole_b, 4, holes + 4);
  blur.DrawShape(4, sizes, const_cast<Point*>(outer), holes, coverage.data());
  EXPECT_EQ(coverage[1 * 12 + 3], 0);
  EXPECT_EQ(coverage[1 * 12 + 9], -1);

  blur.SetInternalBorder(4, hole_a);
  blur.SetInternalBorder(4, hole_a);
  EXPECT_EQ(blur.m_nInternalBorders, 4);
  EXPECT_EQ(blur.m_nInternalBorderPoints, 12);
  EXPECT_EQ(VerifyError(blur), kNoCode);
  EXPECT_EQ(ExecuteError(blur), kNoCode);
  EXPECT_EQ(AcceptedFormats<koJXShapeMotionBlur>().size(), 6u);
}

TEST(ShapeMotionBlur, StepsAreSymmetricAboutTheRest) {
  koJXShapeMotionBlur blur;
  for (const auto& [samples, steps] : {std::pair{0, 8}, {3, 8}, {4, 8}, {5, 10}, {-7, 8}}) {
    blur.SetSamplesNumber(samples);
    EXPECT_EQ(blur.m_nSteps, steps);
  }
  blur.SetSamplesNumber(4);
  EXPECT_EQ(blur.SetTransformData(), 0);
  EXPECT_FALSE(blur.m_pShapeStepMatrices);
  blur.SetTranslation({8, 0});
  ASSERT_EQ(blur.SetTransformData(), 1);
  const float expected[] = {-4, -3, -2, -1, 1, 2, 3, 4};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(blur.m_pShapeStepTranslations[k], Point(expected[k], 0));
  float path[18];
  blur.CalculateTrajectory(10, 10, 4, path);
  for (int k = 0; k <= 8; ++k) EXPECT_EQ(path[2 * k], 6 + k);

  // With a turn as well, each translation is the turn's plus the sequence above.
  blur.SetRotation(90, {0, 0});
  ASSERT_EQ(blur.SetTransformData(), 1);
  CXNMatrix2<float> turned[8];
  Point turned_moves[8];
  blur.InterpolateRotationSteps(4, 1.0f / 8, turned, turned_moves);
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(blur.m_pShapeStepMatrices[k], turned[k]);
    EXPECT_EQ(blur.m_pShapeStepTranslations[k], turned_moves[k] + Point(expected[k], 0));
  }

  blur.SetScaling({0.1f, 7});
  EXPECT_EQ(blur.m_vShapeScaling, Point(0.2f, 5));
  EXPECT_EQ(blur.m_vShapeScalingCenter, Point(0, 0));
  blur.SetRotation(0.5f, {0, 0});
  blur.SetTranslation({0, 0});
  blur.SetScaling({1.0005f, 1});
  EXPECT_EQ(blur.SetTransformData(), 0);
}

TEST(ShapeMotionBlur, SegmentsOfConstantColor) {
  koJXShapeMotionBlur blur;
  blur.m_nWidth = 4;
  blur.m_nHeight = 2;
  blur.SetTransparency(0.5f);
  std::vector<float> buffer(8);
  blur.OutputSegmentConstantColor(1, 9, 1, 0.8f, 1, buffer.data());
  blur.OutputSegmentConstantColor(3, 2, 0, 1, 1, buffer.data());
  EXPECT_EQ(buffer, (std::vector<float>{0, 0, 0, 0, 0, 0.4f, 0.4f, 0.4f}));
}

TEST(ShapeMotionBlur, ABezierOutlineIsDrawnFlattened) {
  // A cubic bulging out of a square's top edge: coverage above the straight edge.
  const Point outline[] = {{2, 2}, {2, 8}, {10, 8}, {10, 2}};
  OneInputRun<koJXShapeMotionBlur> blur(Frame(OXELUID_MONO_FLOAT, 12, 10));
  blur.m_nBlurType = 1;
  blur.SetExternalBorder(4, outline);
  blur.SetTypeOfBorder(1);
  const Frame& out = blur.VerifyAndRun();
  EXPECT_FLOAT_EQ(out.Sample(6, 4), 1);  // Under the bulge, which peaks at y = 6.5.
  EXPECT_FLOAT_EQ(out.Sample(6, 7), 0);
  EXPECT_FLOAT_EQ(out.Sample(1, 4), 0);
}

}  // namespace
}  // namespace jxtest
