// The mappings of points, regions and polygons.
#include <algorithm>

#include "transform/mappings.h"

namespace jxtest {
namespace {

// Checks how the transforms move coordinates, with no pixel compared. The mapping tests give an
// effect its coefficients, mostly through SetUpTransform, then call a mapping method directly and
// compare the resulting points, boxes or polygons with values worked out by hand. Since nothing is
// executed, the region tests call SetUpCoefficients themselves before they ask for a region.
TEST(TransformEffects, KnowTheirNamesThroughBothBases) {
  koJXDyaPerspectiveTransform effect;
  EXPECT_STREQ(static_cast<koJXProcessor&>(effect).GetActualClassName(), "koJXDyaPerspectiveTransform");
  EXPECT_STREQ(static_cast<koJXTransformBase&>(effect).GetActualClassName(), "koJXDyaPerspectiveTransform");
  // Through this base GetJxClassName gives the name of the base, not that of the object.
  EXPECT_STREQ(static_cast<koJXTransformBase&>(effect).GetJxClassName(), "koJXTransformBase");
}

TEST(AffineMapping, MapsPointsBothWaysOrLeavesThem) {
  koJXAffineTransform effect;
  koJXVector2f untouched(3, 4);
  // Without coefficients the call fails and must leave the point as it was.
  EXPECT_EQ(effect.InvertTransform(untouched), oxelFailure);
  EXPECT_EQ(untouched, koJXVector2f(3, 4));

  SetUpTransform(effect, {2, 1, 10, 4, 3, -20}, koJXInterpolationBilinear);
  // x becomes 2 * 3 + 4 + 10 = 20 and y becomes 4 * 3 + 3 * 4 - 20 = 4. The determinant 2 * 3 - 1
  // * 4 = 2 is not zero, so there is a way back.
  koJXVector2d point(3, 4);
  ASSERT_EQ(effect.Transform(point), oxelSuccess);
  EXPECT_EQ(point, koJXVector2d(20, 4));
  ASSERT_EQ(effect.InvertTransform(point), oxelSuccess);
  EXPECT_EQ(point, koJXVector2d(3, 4));
}

TEST(PerspectiveMapping, DividesByTheThirdCoordinate) {
  koJXPerspectiveTransform effect;
  SetUpTransform(effect, {2, 1, 10, 4, 3, -20, 1, 1}, koJXInterpolationBilinear);
  // The affine part gives (20, 4), and the divisor is 3 + 4 + 1 = 8.
  koJXVector2d point(3, 4);
  ASSERT_EQ(effect.Transform(point), oxelSuccess);
  EXPECT_EQ(point, koJXVector2d(2.5, 0.5));
  effect.InvertTransformPoint(point);
  EXPECT_DOUBLE_EQ(point.x, 3);
  EXPECT_DOUBLE_EQ(point.y, 4);

  // Here the divisor -1 + 0 + 1 is 0. The numerator 8 comes back multiplied by the largest float,
  // which a double still holds as a finite number.
  point = {-1, 0};
  effect.TransformPoint(point);
  EXPECT_EQ(point.x, 8.0 * std::numeric_limits<float>::max());
}

TEST(BilinearMapping, ChoosesTheRootThatBringsTheCornersBack) {
  const Frame in(OXELUID_MONO_RAW_8, 11, 11);
  koJXBilinearTransform effect;
  EXPECT_EQ(effect.SetUpCoefficients(), oxelFailure) << "without an input";
  effect.SetInputImg(in);

  for (const double mirror : {1, -1}) {
    // Each axis lists the factors of x * y, x, y and 1. The mirror flips the orientation, and the
    // inverse, which has to solve a quadratic, must pick the right root under both signs.
    const double coefficients[] = {0.05 * mirror, mirror, 0, 3, 0.02, 0, 1, 5};
    effect.SetCoefficients(coefficients);
    koJXVector2d point(10, 4);
    ASSERT_EQ(effect.Transform(point), oxelSuccess);
    EXPECT_NEAR(point.x, 3 + 12 * mirror, 1e-12);
    EXPECT_NEAR(point.y, 9.8, 1e-12);
    effect.InvertTransformPoint(point);
    EXPECT_NEAR(point.x, 10, 1e-9);
    EXPECT_NEAR(point.y, 4, 1e-9);

    // Going back leads to 0.05 * y * y + 2 * y + 40 = 0, whose discriminant 4 - 8 is negative, so
    // no input point exists. The result then lies outside the 11 x 11 input.
    koJXVector2d unreachable(3 - 50 * mirror, -35);
    effect.InvertTransformPoint(unreachable);
    EXPECT_EQ(unreachable, koJXVector2d(-10, -10));
  }
}

TEST(TransformedRegion, GrowsByTheReachOfTheFilter) {
  const koJXBbox2l square(10, 10, 20, 20);
  const struct {
    Mapping mapping;
    koJXInterpolationType type;
    _hmwUID format;
    // Boxes are a position and a size: {7, 7, 25, 25} reaches 3 pixels before the square and 2
    // past it. The needed box is also cut to the 100 x 50 input.
    koJXBbox2l output, covered, needed;
  } cases[] = {
      {{}, koJXInterpolationNearestNeighbor, OXELUID_RGBA_RAW_32, square, square, {9, 9, 22, 22}},
      {{}, koJXInterpolationBicubic, OXELUID_RGBA_RAW_32, square, square, {7, 7, 26, 26}},
      {{}, koJXInterpolationTwoPassLinear, OXELUID_CbYCrY_16, square, square, {7, 7, 25, 25}},
      {Mapping::Scale(0.5, 4),
       koJXInterpolationBilinear,
       OXELUID_RGBA_RAW_32,
       {0, 0, 99, 99},
       {3, 3, 52, 27},
       {0, 0, 100, 50}},
      {Mapping::Shift(200, 0), koJXInterpolationBicubic, OXELUID_RGBA_RAW_32, square, {}, {}},
      {Mapping::Shift(29.95, 0), koJXInterpolationNearestNeighbor, OXELUID_RGBA_RAW_32, square, {}, {}},
      {Mapping::Scale(1e12), koJXInterpolationBilinear, OXELUID_RGBA_RAW_32, square, square, {0, 0, 3, 3}},
  };
  for (const auto& c : cases) {
    koJXAffineTransform effect;
    SetUpTransform(effect, c.mapping, c.type);
    effect.SetUpCoefficients();
    koJXBbox2l covered, needed;
    effect.GetTransformedRegion({0, 0, 100, 50}, c.output, c.format, covered, needed);
    EXPECT_EQ(covered, c.covered) << &c - cases;
    EXPECT_EQ(needed, c.needed) << &c - cases;
  }
}

TEST(TransformedRegion, ARectangleAcrossTheHorizonComesBackAsTwoPolygons) {
  koJXPerspectiveTransform effect;
  SetUpTransform(effect, Mapping().Tilted(0.1, 0), koJXInterpolationBilinear);  // The horizon is at x = 10.
  effect.SetUpCoefficients();
  unsigned first = 0, second = 0;
  double xs[16], ys[16];
  // The inverse is x / (1 - 0.1 * x). From 0 up to the horizon it runs from 0 to infinity, cut at
  // 50; from the horizon to 20 it runs from minus infinity, cut at -50, to 20 / -1 = -20.
  effect.InverseTransformAndClipRegion(0, 20, -1, 1, -50, 50, -50, 50, first, second, xs, ys);
  ASSERT_EQ(first, 4u);
  ASSERT_EQ(second, 4u);
  // The second polygon's vertices directly follow the first's, so it starts at index 4.
  const auto range = [&](int from) {
    return Samples(*std::min_element(xs + from, xs + from + 4), *std::max_element(xs + from, xs + from + 4));
  };
  EXPECT_TRUE(Near(range(0), {0, 50}, 1e-9));
  EXPECT_TRUE(Near(range(4), {-50, -20}, 1e-9));
}

/// The count and the bounds of what comes of the square from 0 to 10, with one vertex given twice.
Samples ClippedSquare(const Mapping& mapping, koJXClipMode mode, koJXInterpolationType type, int forward, double low,
                      double high) {
  koJXPerspectiveTransform effect;
  SetUpTransform(effect, mapping, type);
  effect.SetClipMode(mode);
  const double square_xs[] = {0, 10, 10, 10, 0}, square_ys[] = {0, 0, 0, 10, 10};
  // Starts at a value no case expects, so a count left unwritten shows.
  unsigned count = 99;
  double xs[13], ys[13];
  EXPECT_EQ(effect.TransformAndClipPolygon(forward, 5, square_xs, square_ys, low, high, low, high, &count, xs, ys), 1);
  // With no vertices the arrays are unset, and the bounds below would read them.
  if (count == 0) return {0};
  const auto [left, right] = std::minmax_element(xs, xs + count);
  const auto [top, bottom] = std::minmax_element(ys, ys + count);
  return {count, *left, *right, *top, *bottom};
}

TEST(TransformAndClipPolygon, AllowsForTheFilterOnBothSides) {
  // Maps the square onto itself but reverses the order of its vertices, while the divisor stays 1.
  const Mapping mirror = {.xx = -1, .x_shift = 10};
  EXPECT_EQ(ClippedSquare({}, koJXClipModePositiveSide, kNearest, 0, 2, 5), Samples(4, 1, 6, 1, 6));
  EXPECT_EQ(ClippedSquare({}, koJXClipModeNegativeSide, kNearest, 0, 2, 5), Samples(0));
  EXPECT_EQ(ClippedSquare({}, koJXClipModeBothSides, kNearest, 0, 2, 5), Samples(4, 1, 6, 1, 6));
  EXPECT_EQ(ClippedSquare(mirror, koJXClipModeBothSides, kNearest, 0, 2, 5), Samples(4, 1, 6, 1, 6));
  EXPECT_EQ(ClippedSquare({}, koJXClipModeBothSides, kNearest, 0, 20, 30), Samples(0));
  // 1.5 input pixels, doubled, and 2 output pixels.
  EXPECT_EQ(ClippedSquare(Mapping::Scale(2), koJXClipModeBothSides, koJXInterpolationBilinearPrefiltered, 1, -99, 99),
            Samples(5, -5, 25, -5, 25));
}

// Within each band the weight is 3 * t * t - 2 * t * t * t. On the left t is (10 - x) / 5, so x =
// 6 gives t = 0.8 and 1.92 - 1.024 = 0.896; on the right t is (x - 89) / 5. Positions outside 0 to
// 99 weigh 0.
TEST(ComputeFalloff, IsASmoothStepAtTheInnerEdgeOfEachBand) {
  const std::pair<int, double> cases[] = {{-1, 0}, {5, 1},      {6, 0.896},  {9, 0.104}, {10, 0},
                                          {89, 0}, {90, 0.104}, {93, 0.896}, {94, 1},    {100, 0}};
  for (const auto& [x, weight] : cases)
    EXPECT_NEAR(koJXTransformBase::ComputeFalloff(x, 0, 99, 10, 4, 10, 4), weight, 1e-12) << x;
}

}  // namespace
}  // namespace jxtest
