/*
 * Checks the perspective entry point in two steps: the nine coefficients worked out from a
 * description of scale, rotation, shift and viewing distance, then the images that the transform
 * makes with them. The coefficient tests map single points through the matrix and compare them
 * with geometry done by hand. The image tests compare the call with the transform classes driven
 * directly, using coefficients from the same function, and then look up known pixels in the
 * output. The last test covers the arguments that are refused.
 */
#include "jx/toolbox/perspective_entry.h"

#include <array>
#include <cmath>

#include "jx/transform/perspective/perspective_transform.h"
#include "support/counted_object.h"
#include "support/frame.h"
#include "support/runs.h"

namespace jxtest {
namespace {

using Coefficients = std::array<double, 9>;

koJXPerspectiveTransformInfo Flat(double distance, double focal_length) {
  // Zeroing the structure first matters, as the rotations and shifts are not set below and have to
  // be 0 for a picture that faces the viewer.
  koJXPerspectiveTransformInfo info = {};
  info.scaleX = info.scaleY = 1;
  info.centerX = 100;
  info.centerY = 50;
  info.pivotDepth = 30;
  info.distance = distance;
  info.focalLength = focal_length;
  return info;
}

Coefficients Of(const koJXPerspectiveTransformInfo& info) {
  Coefficients coefficients;
  kojx::PerspectiveCoefficients(info, coefficients.data());
  return coefficients;
}

/// Where the mapping takes input pixel (u, v).
koJXVector2d Map(const Coefficients& m, double u, double v) {
  // The third row gives the divisor of the projection, so the coefficients may share any common
  // factor. The point must not make it 0.
  const double w = m[6] * u + m[7] * v + m[8];
  return {(m[0] * u + m[1] * v + m[2]) / w, (m[3] * u + m[4] * v + m[5]) / w};
}

TEST(PerspectiveCoefficients, AreTheMatrixOfTheProjection) {
  // At a distance equal to the focal length the mapping is the identity, but the matrix is not
  // normalised: its diagonal is 500, which the division in Map cancels.
  EXPECT_EQ(Of(Flat(500, 500)), (Coefficients{500, 0, 0, 0, 500, 0, 0, 0, 500}));
  // Twice as far: half the size about the centre.
  EXPECT_EQ(Of(Flat(1000, 500)), (Coefficients{500, 0, 50000, 0, 500, 25000, 0, 0, 1000}));
  // For (120, 30) the divisor is 1000, so x = (500 * 120 + 50000) / 1000 = 110 and y = (500 * 30 +
  // 25000) / 1000 = 40, half as far from the centre (100, 50) as before.
  const koJXVector2d halved = Map(Of(Flat(1000, 500)), 120, 30);
  EXPECT_DOUBLE_EQ(halved.x, 110);
  EXPECT_DOUBLE_EQ(halved.y, 40);

  koJXPerspectiveTransformInfo turned = Flat(500, 500);
  turned.rotationZ = 90;
  // A point 10 to the right of the centre moves to 10 further along y, which fixes the direction
  // of a positive turn. The tolerance is there because the cosine of 90 degrees is not exactly 0
  // in floating point.
  const koJXVector2d quarter = Map(Of(turned), 110, 50);
  EXPECT_NEAR(quarter.x, 100, 1e-9);
  EXPECT_NEAR(quarter.y, 60, 1e-9);

  // A point is seen along the line from the viewer: moved sideways by translateX at depth distance + ...
  koJXPerspectiveTransformInfo moved = Flat(500, 500);
  moved.translateX = 10;
  moved.rotationY = 30;
  const Coefficients m = Of(moved);
  const double b = 30 * 0.017453292519943295;
  // The centre itself: Q = Ry * (0, 0, -30) + (10, 0, 530).
  const double qx = std::sin(b) * -30 + 10;
  // The depth 530 is the distance 500 plus the pivot depth 30. At 30 degrees qx is -15 + 10 = -5
  // and qz about 504.02, so the centre appears near x = 95.04.
  const double qz = std::cos(b) * -30 + 530;
  EXPECT_NEAR(Map(m, 100, 50).x, 100 + 500 * qx / qz, 1e-9);
  EXPECT_NEAR(Map(m, 100, 50).y, 50, 1e-9);

  // The first column carries scaleX, the second scaleY.
  koJXPerspectiveTransformInfo stretched = Flat(700, 500);
  // Turning about two axes keeps the compared entries from being trivially 0, so the check on the
  // columns means something.
  stretched.rotationX = 20;
  stretched.rotationZ = 35;
  const Coefficients narrow = Of(stretched);
  stretched.scaleX = 2;
  const Coefficients wide = Of(stretched);
  for (const int row : {0, 1, 2}) {
    EXPECT_DOUBLE_EQ(wide[3 * row], 2 * narrow[3 * row]);
    EXPECT_DOUBLE_EQ(wide[3 * row + 1], narrow[3 * row + 1]);
  }
}

TEST(PerspectiveTransformImage, RunsTheOneOrTheTwoInputTransform) {
  const Frame front = Frame::Noise(OXELUID_RGBA_RAW_32, 24, 16, 1);
  const Frame back = Frame::Noise(OXELUID_RGBA_RAW_32, 24, 16, 2);
  koJXPerspectiveTransformInfo info = Flat(900, 600);
  info.centerX = 12;
  info.centerY = 8;
  info.rotationY = 25;
  const Coefficients coefficients = Of(info);
  for (const bool two_inputs : {false, true}) {
    SCOPED_TRACE(two_inputs);
    Frame out = back.Blank();
    // The front picture is input B and must be given, while a null input A selects the transform
    // with one input.
    ASSERT_EQ(koJXPerspectiveTransformImage(front, two_inputs ? back.Image() : nullptr, out, info,
                                            koJXInterpolationNearestNeighbor, koJXClipModeBothSides, nullptr,
                                            koJXImageChannelAlpha, nullptr, nullptr, 0xF),
              oxelResultOk);
    Frame by_hand = back.Blank();
    // The two transform classes share these setters, so a generic lambda configures either one
    // after its inputs are connected.
    const auto set_up = [&](auto& transform) {
      transform.SetOutputImg(by_hand);
      transform.SetProcessingMode(0xF);
      transform.SetInterpolationType(koJXInterpolationNearestNeighbor);
      // The call above passes no premultiplied flags, so these two settings spell out what the
      // entry point has to choose for itself.
      transform.SetImgBPremultiplied(1);
      transform.SetCreatePremultipliedOutput(1);
      transform.SetCoefficients(coefficients.data());
      EXPECT_EQ(transform.Execute(), oxelSuccess);
    };
    if (two_inputs) {
      koJXDyaPerspectiveTransform transform;
      transform.SetInputImgA(back);
      transform.SetInputImgB(front);
      set_up(transform);
    } else {
      koJXPerspectiveTransform transform;
      transform.SetInputImg(front);
      set_up(transform);
    }
    EXPECT_EQ(out, by_hand);
  }
}

TEST(PerspectiveTransformImage, ShowsTheInputWhereTheMappingTakesIt) {
  // Each pixel says where it lies.
  Frame in(OXELUID_RGBA_RAW_32, 24, 16);
  // Samples of ten times the position stay within 8 bits on this frame: at most 230 across and 150
  // down.
  in.Paint([](int x, int y) { return Samples(10 * x, 10 * y, 0, 255); });
  // Twice as far as the focal length: half the size about the centre (12, 8). Turned a quarter about it: input
  // (12 + d, 8) is seen at (12, 8 + d).
  for (const bool turned : {false, true}) {
    SCOPED_TRACE(turned);
    // With the turn, the distance equals the focal length, so the size is kept and only the
    // rotation shows.
    koJXPerspectiveTransformInfo info = Flat(turned ? 600 : 1200, 600);
    info.centerX = 12;
    info.centerY = 8;
    info.rotationZ = turned ? 90 : 0;
    Frame out = in.Blank();
    ASSERT_EQ(
        koJXPerspectiveTransformImage(in, nullptr, out, info, koJXInterpolationNearestNeighbor, koJXClipModeBothSides,
                                      nullptr, koJXImageChannelAlpha, nullptr, nullptr, 0xF),
        oxelResultOk);
    for (const int d : {-4, -2, 2, 4}) {
      // The values of d are even, so d / 2 is a whole pixel. For d = -4, the halved picture shows
      // input column 8 at output (10, 8), and the turned one shows it at (12, 4).
      const Samples seen = turned ? out.Pixel(12, 8 + d) : out.Pixel(12 + d / 2, 8);
      EXPECT_EQ(seen, Samples(10 * (12 + d), 80, 0, 255)) << d;
    }
  }
}

TEST(PerspectiveTransformImage, RequiresImageBAndTheOutput) {
  const Frame image = Frame::Noise(OXELUID_RGBA_RAW_32, 4, 4);
  Frame out = image.Blank();
  koJXPerspectiveTransformInfo info = Flat(500, 500);
  const auto run = [&](IHMWUnknown* b, IHMWUnknown* a, IHMWUnknown* o) {
    return koJXPerspectiveTransformImage(b, a, o, info, koJXInterpolationBilinear, koJXClipModeBothSides, nullptr,
                                         koJXImageChannelAlpha, nullptr, nullptr, 0xF);
  };
  // A valid input A does not make up for a missing B.
  EXPECT_EQ(run(nullptr, image, out), oxelResultNullPointer);
  EXPECT_EQ(run(image, image, nullptr), oxelResultNullPointer);
  CountedObject<IHMWUnknown> stranger;
  // A null input A is allowed, so the failure here comes from the output, which is not an image.
  EXPECT_EQ(run(image, nullptr, &stranger), oxelResultFailed);
  // This region would cover columns and rows 2 to 9 of a 4 by 4 output.
  const koJXBbox2l outside(2, 2, 8, 8);
  EXPECT_EQ(koJXPerspectiveTransformImage(image, nullptr, out, info, koJXInterpolationBilinear, koJXClipModeBothSides,
                                          nullptr, koJXImageChannelAlpha, &outside, nullptr, 0xF),
            oxelResultFailed);
  EXPECT_EQ(out, image.Blank());
}

}  // namespace
}  // namespace jxtest
