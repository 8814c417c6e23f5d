// The pixels of the line transforms.
#include <xmmintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <random>
#include <tuple>
#include <type_traits>

#include "support/processor_time.h"
#include "support/runs.h"
#include "transform/geometry/polygon_coverage.h"
#include "transform/mappings.h"

namespace jxtest {
namespace {

Frame Channel(const Frame& frame, int channel, const _hmwUID& mono_format) {
  Frame mono(mono_format, frame.Width(), frame.Height());
  mono.Paint([&](int x, int y) { return frame.Sample(x, y, channel); });
  return mono;
}

/// Every row is `row`.
Frame Stripes(const _hmwUID& format, const Samples& row, int height = 1) {
  return Frame::FromRows(format, std::vector<Samples>(height, row));
}

template <class Effect>
class OnePass : public testing::Test {};
using Effects = testing::Types<koJXAffineTransform, koJXPerspectiveTransform, koJXBilinearTransform>;
TYPED_TEST_SUITE(OnePass, Effects);

TYPED_TEST(OnePass, EdgesFadeIntoTheDefaultColorAndCropsHideTheRest) {
  const Frame in = Stripes(OXELUID_MONO_RAW_8, {9, 200, 200, 200, 200, 9});
  const auto shifted = [&](koJXInterpolationType type) {
    TypeParam effect;
    SetUpTransform(effect, Mapping::Shift(0.5, 0), type);
    effect.SetCropping(1, 1, 0, 0);
    effect.SetDefaultColor({40 / 255.0, 0, 0, 1});
    return RunTransform(effect, in, {8, 1}).Row();
  };
  EXPECT_EQ(shifted(kBilinear), Samples(40, 120, 200, 200, 200, 120, 40, 40));
  EXPECT_EQ(shifted(kBicubic), Samples(30, 120, 210, 200, 210, 120, 30, 40));
  EXPECT_EQ(shifted(kSumming), Samples(40, 120, 200, 200, 200, 120, 40, 40));
}

TYPED_TEST(OnePass, FourChannelsGetWhatEachWouldAlone) {
  const Mapping mapping = Mapping::Turn(0.4, 0.8, {23, 19}).Tilted(0.004, 0.01);
  for (const auto& [format, mono] :
       {std::pair(OXELUID_RGBA_RAW_32, OXELUID_MONO_RAW_8), std::pair(OXELUID_RGBA_RAW_64, OXELUID_MONO_RAW_16)}) {
    const Frame in = Frame::Noise(format, 23, 19);
    for (const koJXInterpolationType type : Types(kBilinear, kSumming)) {
      const Frame out = Transformed<TypeParam>(in, mapping, type);
      for (int c = 0; c < 4; ++c) {
        EXPECT_TRUE(SamePixels(Channel(out, c, mono), Transformed<TypeParam>(Channel(in, c, mono), mapping, type)))
            << type;
      }
    }
  }
}

TYPED_TEST(OnePass, HalvingAveragesEachSquareOfFour) {
  const Frame in = Frame::Noise(OXELUID_RGBA_RAW_32, 22, 14);
  Frame expected(in.Format(), 11, 7);
  expected.Paint([&](int x, int y) {
    std::vector<int> mean(4);
    for (int c = 0; c < 4; ++c) {
      const auto at = [&](int dx, int dy) { return static_cast<int>(in.Sample(2 * x + dx, 2 * y + dy, c)); };
      mean[c] = (at(0, 0) + at(1, 0) + at(0, 1) + at(1, 1) + 2) >> 2;
    }
    return mean;
  });
  for (const koJXInterpolationType type : Types(kPrefiltered, kSumming)) {
    EXPECT_TRUE(SamePixels(Transformed<TypeParam>(in, Mapping::Scale(0.5, -0.25), type, {11, 7}), expected)) << type;
  }
}

TYPED_TEST(OnePass, AReductionByThreeMixesTwoLevels) {
  // Output pixel 1 lies on input 4.5: at 2 on the level of 0, 0, 200, 0, and at 0.75 on that of 0, 100.
  const Frame in = Stripes(OXELUID_MONO_RAW_8, {0, 0, 0, 0, 200, 200, 0, 0, 0, 0, 0, 0}, 12);
  const Frame out = Transformed<TypeParam>(in, Mapping::Scale(1 / 3.0, -0.5), kPrefiltered, {4, 4});
  EXPECT_EQ(out.Sample(1, 1), (200 + 75 + 1) / 2);
}

TYPED_TEST(OnePass, TheFilteringLevelWidensTheFootprint) {
  Frame in(OXELUID_MONO_RAW_8, 4, 4);
  in.SetPixel(1, 1, {160});
  TypeParam effect;
  SetUpTransform(effect, {}, kSumming);
  effect.SetFilteringLevel(2);
  EXPECT_EQ(RunTransform(effect, in),
            Frame::FromRows(in.Format(), {{10, 20, 10, 0}, {20, 40, 20, 0}, {10, 20, 10, 0}, {0, 0, 0, 0}}));

  // The first mipmap alone, whose pixel 0 is 40 and lies at 0.5.
  effect.SetInterpolationType(kPrefiltered);
  effect.SetFilteringLevel(0.5);
  EXPECT_EQ(RunTransform(effect, in).Row(1), Samples(23, 23, 8, 0));
}

TYPED_TEST(OnePass, ASmallFootprintMixesItsSumWithAPointSample) {
  // Output pixel 3 lies on input 2.25. Its footprint has the area 0.75, and a sixth of that is in input pixel 3.
  const Frame in = Stripes(OXELUID_MONO_RAW_16, {0, 0, 0, 1200, 0, 0});
  const auto pixel_3 = [&](koJXInterpolationType type) {
    return Transformed<TypeParam>(in, {.xx = 4 / 3.0}, type).Sample(3, 0);
  };
  EXPECT_EQ(pixel_3(kSumming), 200);
  EXPECT_EQ(pixel_3(koJXInterpolationPixelSummingBilinear), (300 + 200) / 2);
  EXPECT_EQ(pixel_3(koJXInterpolationPixelSummingBicubic), (272 + 200) / 2);
}

TYPED_TEST(OnePass, AnInterruptStopsAfterARowAndSucceeds) {
  const Frame in = Frame::Solid(OXELUID_MONO_RAW_8, 2, 3, {5});
  Frame out = in.Blank();
  volatile int flag = 0;
  TypeParam effect;
  SetUpTransform(effect, {}, kBilinear);
  Connect(effect, in, out);
  effect.SetROI(out.Bounds());
  InterruptOnceStarted(effect, &flag);
  EXPECT_EQ(effect.Execute(), oxelSuccess);
  EXPECT_EQ(out, Frame::FromRows(in.Format(), {{5, 5}, {0, 0}, {0, 0}}));
}

TYPED_TEST(OnePass, ALineOutsideARunWritesNothing) {
  for (const koJXInterpolationType type : Types()) {
    TypeParam effect;
    SetUpTransform(effect, Mapping::Scale(0.5), type);
    effect.SetUpCoefficients();
    const Frame out = Frame::FromRow(OXELUID_RGBA_FLOAT, {1, 2, 3, 4});
    effect.TransformLine({0, 0}, 1, out.At<float>());
    EXPECT_EQ(out.Row(), Samples(1, 2, 3, 4)) << type;
  }
}

TEST(OnePassLines, AllTransformsAgreeOnADoubling) {
  for (const _hmwUID& format : kBilinearTransformFormats) {
    // Wide enough for a whole batch of positions that meets no edge.
    const Frame in = Frame::Noise(format, 70, 7);
    for (const koJXInterpolationType type : {kBilinear, kBicubic}) {
      const Frame expected = Transformed<koJXBilinearTransform>(in, Mapping::Scale(2, 0.5), type, {141, 15});
      for (const Path path : kBothPaths) {
        EXPECT_EQ(Transformed<koJXAffineTransform>(in, Mapping::Scale(2, 0.5), type, {141, 15}), expected);
        EXPECT_EQ(Transformed<koJXPerspectiveTransform>(in, Mapping::Scale(2, 0.5), type, {141, 15}), expected);
      }
    }
  }
}

TEST(OnePassLines, InterpolationKeepsARampUnderAPerspective) {
  const Mapping mapping = Mapping::Turn(0.3, 1.6, {40, 40}).Tilted(0.004, -0.003);
  const auto ramp = [](double x, double y) { return 2 * x + 3 * y; };
  for (const _hmwUID& format : FormatsFor(kBilinear)) {
    Frame in(format, 40, 40);
    in.Paint([&](int x, int y) { return Samples::Repeated(ramp(x, y), in.SamplesPerPixel()); });
    for (const koJXInterpolationType type : Types(kBilinear, koJXInterpolationPixelSummingBicubic)) {
      for (const Path path : kBothPaths) {
        koJXPerspectiveTransform effect;
        SetUpTransform(effect, mapping, type);
        const Frame out = RunTransform(effect, in);
        for (int x = 0; x < 40; ++x) {
          koJXVector2d source(x, 17);
          effect.InvertTransformPoint(source);
          ASSERT_NEAR(out.Sample(x, 17), ramp(source.x, source.y), 1) << FormatName(format) << ", type " << type;
        }
      }
    }
  }
}

TEST(OnePassLines, EachWalkBreaksTiesInItsOwnWay) {
  for (const _hmwUID& format : {OXELUID_MONO_RAW_8, OXELUID_MONO_FLOAT}) {
    const Frame in = Stripes(format, {10, 11, 12, 13});
    const Mapping doubling = {.xx = 2, .x_shift = 1};  // The input positions are -0.5, 0, 0.5, ...
    EXPECT_EQ(Transformed<koJXAffineTransform>(in, doubling, kNearest, {7, 1}).Row(),
              Samples(10, 10, 11, 11, 12, 12, 13));
    EXPECT_EQ(Transformed<koJXPerspectiveTransform>(in, doubling, kNearest, {7, 1}).Row(),
              Samples(10, 10, 10, 11, 12, 12, 12));
    const ScalarPathGuard guard;
    EXPECT_EQ(Transformed<koJXPerspectiveTransform>(in, doubling, kNearest, {7, 1}).Row(),
              Samples(0, 10, 11, 11, 12, 12, 13));
  }
}

TEST(AffineLines, TheFixedPointStepDriftsAlongARow) {
  // A third is held as 5461 / 16384, so 3000 steps fall short of pixel 1000 by 1000 / 16384.
  Frame in(OXELUID_MONO_RAW_8, 1002, 1);
  in.SetPixel(1000, 0, {255});
  EXPECT_EQ(Transformed<koJXAffineTransform>(in, {.xx = 3}, kBilinear, {3001, 1}).Sample(3000, 0), 239);
  EXPECT_EQ(Transformed<koJXAffineTransform>(in, {.xx = 3}, kBicubic, {3001, 1}).Sample(3000, 0), 255);
}

TEST(AffineLines, LongRowsEnterAndLeaveTheInput) {
  // These steps are exact in fixed point, so the transform that maps every pixel must agree.
  const Frame in = Frame::Noise(OXELUID_RGBA_RAW_32, 150, 30);
  for (const Mapping& mapping : {Mapping{2, 0, 7, 0.25, 1, -9}, Mapping{-2, 0, 305.5, -0.25, 1, 12}}) {
    EXPECT_EQ(Transformed<koJXAffineTransform>(in, mapping, kBilinear, {330, 40}),
              Transformed<koJXBilinearTransform>(in, mapping, kBilinear, {330, 40}));
  }
}

TEST(PerspectiveLines, Sse2RoundsFloatsDownAndRestoresTheMode) {
  // Three quarters of the way from one float to the next.
  const float next = std::nextafter(1.0f, 2.0f);
  const Frame in = Stripes(OXELUID_MONO_FLOAT, {1, 1, next, next});
  const unsigned mode = _MM_GET_ROUNDING_MODE();
  for (const koJXInterpolationType type : {kBilinear, kBicubic}) {
    EXPECT_EQ(Transformed<koJXPerspectiveTransform>(in, Mapping::Shift(0.25, 0), type).Sample(2, 0), 1);
    EXPECT_EQ(_MM_GET_ROUNDING_MODE(), mode);
    const ScalarPathGuard guard;
    EXPECT_EQ(Transformed<koJXPerspectiveTransform>(in, Mapping::Shift(0.25, 0), type).Sample(2, 0), next);
  }
}

TEST(PerspectiveLines, TheClipModeChoosesTheSideOfTheHorizon) {
  // Output column x shows input column 20 + 16 / (x - 5), with a divisor of the sign of 5 - x.
  const double matrix[] = {5, 0, -84, 0, 1, -20, 1, 0, -20};
  const Frame in = Frame::Solid(OXELUID_MONO_RAW_16, 41, 41, {900});
  const std::pair<koJXClipMode, Samples> cases[] = {{koJXClipModeBothSides, {900, 900, 0, 900, 900}},
                                                    {koJXClipModeNegativeSide, {0, 0, 0, 900, 900}},
                                                    {koJXClipModePositiveSide, {900, 900, 0, 0, 0}},
                                                    {koJXClipMode(3), {0, 0, 0, 0, 0}}};
  for (const auto& [mode, expected] : cases) {
    for (const koJXInterpolationType type : Types(kNearest, kBicubic)) {
      for (const Path path : kBothPaths) {
        koJXPerspectiveTransform effect;
        effect.SetCoefficients(matrix);
        effect.SetInterpolationType(type);
        effect.SetClipMode(mode);
        EXPECT_EQ(RunTransform(effect, in, {8, 1}).Crop({3, 0, 5, 1}).Row(), expected) << mode << ", type " << type;
      }
    }
  }
}

TEST(PixelSumming, AgreesWithDenseSamplingOfTurnedAndMirroredFootprints) {
  constexpr int kGrid = 200;
  const Frame in = Frame::Noise(OXELUID_MONO_FLOAT, 17, 15);
  for (const Mapping& mapping : {Mapping{0.3, -0.2, 3, 0.15, 0.35, -1}, Mapping{-0.4, 0.1, 6, 0.5, 1.2, -7}}) {
    koJXAffineTransform effect;
    SetUpTransform(effect, mapping, kSumming);
    Frame expected(in.Format(), 8, 6);
    const Frame out = RunTransform(effect, in, expected.Bounds().size);
    expected.Paint([&](int x, int y) {
      double sum = 0;
      for (int i = 0; i < kGrid * kGrid; ++i) {
        koJXVector2d point(x - 0.5 + (i % kGrid + 0.5) / kGrid, y - 0.5 + (i / kGrid + 0.5) / kGrid);
        effect.InvertTransformPoint(point);
        const koJXVector2l pixel(oxelRnd(point.x), oxelRnd(point.y));
        if (in.Bounds().Contains(pixel.x, pixel.y)) sum += *in.At<float>(pixel.x, pixel.y);
      }
      return sum / (kGrid * kGrid);
    });
    EXPECT_TRUE(SamePixels(out, expected, 0.003));
  }
}

// Where a float footprint meets two NaNs, its sum keeps the one that it met first, but for the pixels that a large
// footprint's cut crosses, whose own NaN it takes, the first two channels of four of a small footprint's pixels and the
// last two of the default colour, which a footprint that reaches past the frame adds last. Here A comes before B, and
// the default colour is C, which the large footprints, within the frame, do not meet.
TEST(PixelSumming, WhichOfTwoNaNsAFloatFootprintKeeps) {
  const float a = std::bit_cast<float>(0x7fc0a000u), b = std::bit_cast<float>(0xffc0b000u);
  const float c = std::bit_cast<float>(0x7fc0c000u);
  const koJXColor colour{c, c, c, c};
  struct Case {
    const char* what;
    koJXVector2l size;
    Mapping mapping;
    std::vector<std::pair<koJXVector2l, float>> nans;
    std::vector<float> mono, rgba;  ///< What pixel 0 keeps.
  };
  // The square of output pixel 0 covers input pixels 0 and 1 and half a pixel on either side, or, at 1 / 20, input
  // columns and rows from 9.75 to 29.75, whose cut crosses columns 10 and 30 of row 15 and covers 11 to 29 wholly.
  const Mapping small = Mapping::Scale(0.5), large = Mapping::Scale(0.05, -0.9875);
  const Case cases[] = {
      {"small", {2, 1}, small, {{{0, 0}, a}, {{1, 0}, b}}, {a}, {b, b, c, c}},
      {"crossed last", {40, 40}, large, {{{15, 15}, a}, {{30, 15}, b}}, {b}, {b, b, b, b}},
      {"crossed first", {40, 40}, large, {{{10, 15}, a}, {{15, 15}, b}}, {a}, {a, a, a, a}},
  };
  for (const Case& test : cases) {
    for (const bool rgba : {false, true}) {
      Frame in(rgba ? OXELUID_RGBA_FLOAT : OXELUID_MONO_FLOAT, test.size.x, test.size.y);
      for (const auto& [at, nan] : test.nans) {
        for (int i = 0; i < (rgba ? 4 : 1); ++i) in.At<float>(at.x, at.y)[i] = nan;
      }
      koJXAffineTransform effect;
      SetUpTransform(effect, test.mapping, kSumming);
      effect.SetDefaultColor(colour);
      const Frame out = RunTransform(effect, in, {1, 1});
      const std::vector<float>& expected = rgba ? test.rgba : test.mono;
      for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(std::bit_cast<uint32_t>(out.At<float>()[i]), std::bit_cast<uint32_t>(expected[i]))
            << test.what << (rgba ? " RGBA" : " mono") << " channel " << i;
      }
    }
  }
}

// A footprint within the frame leaves of its area, beside its pixels, only what the rounding of its cut leaves, 0 or a
// few units of the last place either way, at which it used to add the default colour: a NaN or an infinity there made
// every pixel of a float frame NaN or infinite. Such a footprint now gives with a default colour that is not finite the
// pixel that it gives with one of 0, and one that reaches past the frame still takes the default colour's NaN or
// infinity. The frame is turned and shrunk about its middle, so that the footprints of the middle lie within it.
TEST(PixelSumming, ADefaultColourThatIsNotFiniteWeighsOnlyInFootprintsThatReachPastTheFrame) {
  const koJXVector2l size = {24, 20};
  const Mapping turn = Mapping::Turn(0.3, 0.7, size);
  // By how much the corners of the footprint of output pixel (x, y) stay inside the frame's pixels, mapped back.
  const auto room = [&](int x, int y, double reach) {
    const double determinant = turn.xx * turn.yy - turn.xy * turn.yx;
    double least = INFINITY;
    for (const double dx : {-reach, reach}) {
      for (const double dy : {-reach, reach}) {
        const double u = x + dx - turn.x_shift, v = y + dy - turn.y_shift;
        const double in_x = (turn.yy * u - turn.xy * v) / determinant, in_y = (turn.xx * v - turn.yx * u) / determinant;
        least = std::min({least, in_x + 0.5, size.x - 0.5 - in_x, in_y + 0.5, size.y - 0.5 - in_y});
      }
    }
    return least;
  };
  const float nan = std::bit_cast<float>(0x7fc0c000u);
  int within = 0, past = 0;
  for (const bool rgba : {false, true}) {
    const Frame in = Frame::Noise(rgba ? OXELUID_RGBA_FLOAT : OXELUID_MONO_FLOAT, size.x, size.y, 3, NoiseRange::kWide);
    const int channels = rgba ? 4 : 1;
    for (const auto type : Types(koJXInterpolationPixelSummingBilinear, koJXInterpolationPixelSumming)) {
      for (const double level : {0.0, 2.0}) {
        const auto run = [&]<class Effect>(std::type_identity<Effect>, float fill) {
          Effect effect;
          SetUpTransform(effect, turn, type);
          effect.SetFilteringLevel(level);
          effect.SetDefaultColor({fill, fill, fill, fill});
          return RunTransform(effect, in);
        };
        const auto check = [&](auto effect, const char* name) {
          const Frame zero = run(effect, 0);
          for (const float fill : {nan, INFINITY}) {
            const Frame out = run(effect, fill);
            for (int y = 0; y < size.y; ++y) {
              for (int x = 0; x < size.x; ++x) {
                const double inside = room(x, y, 0.5 + 0.25 * level);
                for (int c = 0; c < channels; ++c) {
                  const float got = out.At<float>(x, y)[c];
                  if (inside > 1e-3) {
                    EXPECT_EQ(std::bit_cast<uint32_t>(got), std::bit_cast<uint32_t>(zero.At<float>(x, y)[c]))
                        << name << " type " << type << " level " << level << " fill " << fill << " at " << x << ", "
                        << y << " channel " << c;
                    within += c == 0;
                  } else if (inside < -1e-3) {
                    EXPECT_TRUE(std::isnan(fill) ? std::isnan(got) : std::isinf(got))
                        << name << " type " << type << " level " << level << " fill " << fill << " at " << x << ", "
                        << y << " channel " << c << ": " << got;
                    past += c == 0;
                  }
                }
              }
            }
          }
        };
        check(std::type_identity<koJXAffineTransform>(), "affine");
        check(std::type_identity<koJXPerspectiveTransform>(), "perspective");
      }
    }
  }
  EXPECT_GT(within, 1000);
  EXPECT_GT(past, 1000);
}

// A frame scaled onto the whole of another has footprints whose outer edges fall on the frame's edges, where the
// rounding of the mapping can put them a few units of the last place past, and leave the default colour as much of
// them, which a NaN or an infinity made the whole pixel: with such a colour, every pixel is the one that a default
// colour of 0 gives, while the same mapping moved a 64th of an input pixel out still gives the colour's NaN or
// infinity in the first column.
TEST(PixelSumming, ADefaultColourThatIsNotFiniteTakesNoPartInTheRoundingOfAnEdge) {
  const Frame in = Frame::Noise(OXELUID_RGBA_FLOAT, 37, 24, 5, NoiseRange::kWide);
  const float nan = std::bit_cast<float>(0x7fc0c000u);
  struct Case {
    koJXVector2l size;
    std::vector<koJXInterpolationType> types;
  };
  const Case cases[] = {{{11, 18}, Types(koJXInterpolationPixelSummingBilinear, kSumming)}, {{55, 41}, {kSumming}}};
  for (const Case& test : cases) {
    const double x_scale = test.size.x / 37.0, y_scale = test.size.y / 24.0;
    const Mapping onto = {x_scale, 0, 0.5 * x_scale - 0.5, 0, y_scale, 0.5 * y_scale - 0.5};
    Mapping moved = onto;
    moved.x_shift += x_scale / 64;
    for (const koJXInterpolationType type : test.types) {
      const auto check = [&]<class Effect>(std::type_identity<Effect>, const char* name) {
        const auto run = [&](const Mapping& mapping, float fill) {
          Effect effect;
          SetUpTransform(effect, mapping, type);
          effect.SetDefaultColor({fill, fill, fill, fill});
          return RunTransform(effect, in, test.size);
        };
        const Frame zero = run(onto, 0);
        for (const float fill : {nan, INFINITY}) {
          const Frame out = run(onto, fill), past = run(moved, fill);
          int differ = 0, taken = 0;
          for (int y = 0; y < test.size.y; ++y) {
            for (int x = 0; x < test.size.x; ++x) {
              differ += std::memcmp(out.At<float>(x, y), zero.At<float>(x, y), 4 * sizeof(float)) != 0;
            }
            const float got = past.At<float>(0, y)[0];
            taken += std::isnan(fill) ? std::isnan(got) : std::isinf(got);
          }
          EXPECT_EQ(differ, 0) << name << " " << test.size.x << " type " << type << " fill " << fill;
          EXPECT_EQ(taken, test.size.y) << name << " " << test.size.x << " type " << type << " fill " << fill;
        }
      };
      check(std::type_identity<koJXAffineTransform>(), "affine");
      check(std::type_identity<koJXPerspectiveTransform>(), "perspective");
      check(std::type_identity<koJXPanZoomTransform>(), "pan-and-zoom");
    }
  }
}

// A bilinear or bicubic square that reaches past the frame gives the default colour's pixels only the weights that
// their distance leaves them, which is 0 at the centre of an edge pixel, where a NaN or an infinity there used to make
// the pixel NaN: a shift by a whole pixel gave a NaN column and row along the frame's edge, and types 5 and 6, which
// mix such a sample into the sums of small squares, NaN at the centres of the edge pixels of a frame scaled by 4. Every
// pixel that maps onto the centre of an input pixel now gives with a default colour that is not finite what it gives
// with one of 0, and one that maps onto the centre of a pixel outside is still NaN or infinite.
TEST(OnePassLines, ADefaultColourThatIsNotFiniteTakesNoPartWhereItsWeightIs0) {
  const koJXVector2l size = {7, 5};
  const float nan = std::bit_cast<float>(0x7fc0c000u);
  struct Case {
    Mapping mapping;
    double scale;
    std::vector<koJXInterpolationType> types;
  };
  const std::vector<koJXInterpolationType> sampled = {kBilinear, kBicubic};
  const std::vector<koJXInterpolationType> mixed = {koJXInterpolationPixelSummingBilinear,
                                                    koJXInterpolationPixelSummingBicubic};
  const Case cases[] = {{Mapping::Shift(1, 0), 1, sampled},
                        {Mapping::Shift(-1, 1), 1, sampled},
                        {Mapping::Shift(0, -2), 1, sampled},
                        {Mapping::Scale(4), 4, mixed},
                        {Mapping::Scale(4, 4), 4, mixed}};
  int within = 0, past = 0;
  for (const bool rgba : {false, true}) {
    const Frame in = Frame::Noise(rgba ? OXELUID_RGBA_FLOAT : OXELUID_MONO_FLOAT, size.x, size.y, 7, NoiseRange::kWide);
    for (const Case& test : cases) {
      const koJXVector2l out_size = {int(size.x * test.scale), int(size.y * test.scale)};
      for (const koJXInterpolationType type : test.types) {
        const auto check = [&]<class Effect>(std::type_identity<Effect>, const char* name) {
          const auto run = [&](float fill) {
            Effect effect;
            SetUpTransform(effect, test.mapping, type);
            effect.SetDefaultColor({fill, fill, fill, fill});
            return RunTransform(effect, in, out_size);
          };
          const Frame zero = run(0);
          for (const float fill : {nan, -INFINITY}) {
            const Frame out = run(fill);
            for (int y = 0; y < out_size.y; ++y) {
              for (int x = 0; x < out_size.x; ++x) {
                const double in_x = (x - test.mapping.x_shift) / test.scale;
                const double in_y = (y - test.mapping.y_shift) / test.scale;
                if (in_x != std::floor(in_x) || in_y != std::floor(in_y)) continue;
                const bool inside = in_x >= 0 && in_x < size.x && in_y >= 0 && in_y < size.y;
                for (int c = 0; c < in.SamplesPerPixel(); ++c) {
                  const float got = out.At<float>(x, y)[c];
                  if (inside) {
                    EXPECT_EQ(std::bit_cast<uint32_t>(got), std::bit_cast<uint32_t>(zero.At<float>(x, y)[c]))
                        << name << " type " << type << " fill " << fill << " at " << x << ", " << y << " channel " << c
                        << ": " << got;
                  } else {
                    EXPECT_FALSE(std::isfinite(got)) << name << " type " << type << " fill " << fill << " at " << x
                                                     << ", " << y << " channel " << c << ": " << got;
                  }
                  (inside ? within : past) += c == 0;
                }
              }
            }
          }
        };
        for (const Path path : kBothPaths) {
          check(std::type_identity<koJXAffineTransform>(), "affine");
          check(std::type_identity<koJXPerspectiveTransform>(), "perspective");
          check(std::type_identity<koJXPanZoomTransform>(), "pan-and-zoom");
        }
      }
    }
  }
  EXPECT_GT(within, 1000);
  EXPECT_GT(past, 100);
}

// Beyond the frame the samplers read the default colour as pixels of that colour wherever their kernels weigh them:
// a frame shifted by fractions, whose edge pixels hold NaNs of many payloads, keeps with default colours of NaNs of
// another payload, infinities and finite samples the bits, the payload of whichever NaN a pixel keeps among them, that
// the same frame gives within a border of pixels of the colour.
TEST(OnePassLines, ADefaultColourIsReadAsPixelsOfThatColourWhereItIsWeighed) {
  const int width = 9, height = 7, border = 4;
  Frame in = Frame::Noise(OXELUID_RGBA_FLOAT, width, height, 11, NoiseRange::kWide);
  std::mt19937 random(5);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (x >= 2 && x < width - 2 && y >= 2 && y < height - 2) continue;
      for (int c = 0; c < 4; ++c) {
        if (random() % 3 != 0)
          in.At<float>(x, y)[c] = std::bit_cast<float>(0x7fc00000u | uint32_t(random() & 0x3fffffu));
      }
    }
  }
  const double nan = std::bit_cast<double>(0x7ff8'2468'0000'0000ull);
  const koJXColor colours[] = {{nan, nan, nan, nan}, {nan, 0.25, -INFINITY, nan}, {INFINITY, -0.5, nan, 0.75}};
  const Mapping shifts[] = {Mapping::Shift(0.375, 0.625), Mapping::Shift(-2.25, 1.5), Mapping::Shift(3.75, -0.125)};
  int compared = 0;
  for (const koJXColor& colour : colours) {
    for (const Mapping& shift : shifts) {
      for (const koJXInterpolationType type : {kBilinear, kBicubic}) {
        const auto check = [&]<class Effect>(std::type_identity<Effect>, const char* name) {
          const auto run = [&](const Frame& frame, const Mapping& mapping, koJXVector2l size, const koJXColor& fill) {
            Effect effect;
            SetUpTransform(effect, mapping, type);
            effect.SetDefaultColor(fill);
            return RunTransform(effect, frame, size);
          };
          // The colour as a pixel of the format: what a run gives far from its input.
          const Frame far = run(in, Mapping::Shift(1000, 1000), {1, 1}, colour);
          Frame bordered(in.Format(), width + 2 * border, height + 2 * border);
          for (int y = 0; y < bordered.Height(); ++y) {
            for (int x = 0; x < bordered.Width(); ++x) std::memcpy(bordered.At<float>(x, y), far.At<float>(), 16);
          }
          bordered.Paste(in, border, border);
          Mapping moved = shift;
          moved.x_shift -= border, moved.y_shift -= border;
          const Frame out = run(in, shift, {width, height}, colour);
          const Frame expected = run(bordered, moved, {width, height}, {0, 0, 0, 0});
          // A pixel whose square lies wholly outside is the colour itself, which a line writes without its kernel.
          for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
              const double in_x = x - shift.x_shift, in_y = y - shift.y_shift;
              if (!(in_x > -1 && in_x < width && in_y > -1 && in_y < height)) continue;
              EXPECT_EQ(std::memcmp(out.At<float>(x, y), expected.At<float>(x, y), 16), 0)
                  << name << " type " << type << " shift " << shift.x_shift << ", " << shift.y_shift << " at " << x
                  << ", " << y << ": " << testing::PrintToString(out.Pixel(x, y)) << " against "
                  << testing::PrintToString(expected.Pixel(x, y));
              ++compared;
            }
          }
        };
        for (const Path path : kBothPaths) {
          check(std::type_identity<koJXAffineTransform>(), "affine");
          check(std::type_identity<koJXPerspectiveTransform>(), "perspective");
          check(std::type_identity<koJXPanZoomTransform>(), "pan-and-zoom");
        }
      }
    }
  }
  EXPECT_GT(compared, 3000);
}

// At level 14 each footprint is the 8 x 8 square around its pixel, which holds the whole 4 x 3 frame: every pixel is
// the frame's sum, 1000, and 64 - 12 pixels of the default colour, 40, over 64, which is 48.125. Types 5 and 6 share
// one sum of the frame; type 7, whose footprints are clipped to the frame's own pixels, sums it for each pixel.
TYPED_TEST(OnePass, FootprintsThatHoldTheWholeFrameAllTakeItsMean) {
  const Frame in = Frame::FromRows(OXELUID_MONO_RAW_8, {{100, 50, 120, 30}, {90, 80, 70, 60}, {200, 10, 150, 40}});
  for (const auto type : Types(koJXInterpolationPixelSummingBilinear, koJXInterpolationPixelSumming)) {
    TypeParam effect;
    SetUpTransform(effect, {}, type);
    effect.SetFilteringLevel(14);
    effect.SetDefaultColor({40 / 255.0, 0, 0, 1});
    EXPECT_EQ(RunTransform(effect, in), Frame::Solid(in.Format(), 4, 3, {48})) << type;
  }
}

// A footprint that holds the whole frame with room to spare covers each of its pixels wholly, so a run sums the frame
// once for all of them. Each pixel used to sum the frame: seconds for these, which now cost about what level 1 does.
// Processor time, the levels in turn in each round, where the wall clock of one run of each was held to its bound on a
// machine that other work shares; rounds are taken again while the bound fails, up to a budget that a fault's first
// round spends. The sanitizers slow every run.
TYPED_TEST(OnePass, AFilteringLevelFarPastTheFrameCostsWhatASmallOneDoes) {
#if defined(__SANITIZE_ADDRESS__)
  constexpr double kSlackSeconds = 10;
#else
  constexpr double kSlackSeconds = 0.5;
#endif
  constexpr double kBudgetSeconds = 10;
  const Frame in = Frame::Noise(OXELUID_RGBA_RAW_32, 400, 120);
  for (const auto type : {koJXInterpolationPixelSummingBilinear, koJXInterpolationPixelSummingBicubic}) {
    const auto run = [&](double level) {
      return [&, level] {
        TypeParam effect;
        SetUpTransform(effect, Mapping::Turn(0.1, 1.5, {400, 120}), type);
        effect.SetFilteringLevel(level);
        RunTransform(effect, in, {600, 80});
      };
    };
    const auto holds = [](const auto& seconds) {
      return std::max(seconds[1], seconds[2]) < 10 * seconds[0] + kSlackSeconds;
    };
    const auto seconds = BestProcessorSecondsInTurnWithin(kBudgetSeconds, 3, holds, run(1), run(1e4), run(1e5));
    EXPECT_TRUE(holds(seconds)) << type << ": " << seconds[1] << " and " << seconds[2] << " s against " << seconds[0]
                                << " s";
  }
}

// A cut that hands over runs of pixels that a polygon covers alike visits the pixels that the plain cut does, in its
// order and with its areas to the bit: over upright rectangles on and off the pixel edges, rectangles turned by a hair
// and by more, ones with cut corners, both orientations, and boxes that clip them.
TEST(PixelSumming, RunsOfACutGiveWhatItsPixelsGive) {
  using kojx::transform::Point;
  using kojx::transform::Polygon;
  std::mt19937 random(11);
  const auto uniform = [&](double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(random);
  };
  int runs = 0;
  for (int i = 0; i < 3000; ++i) {
    const double width = uniform(0.2, 60), height = uniform(0.2, 40);
    Point center = {uniform(-5, 45), uniform(-5, 30)};
    if (i % 3 == 0) center = {std::round(center.x) + (i % 2 ? 0.5 : 0), std::round(center.y) + 0.5};
    const double angle = i % 4 == 0 ? 0 : i % 4 == 1 ? uniform(-1e-9, 1e-9) : uniform(-0.7, 0.7);
    const double cut = i % 5 == 0 ? uniform(0, 0.3) * std::min(width, height) : 0;
    std::vector<Point> corners;
    for (const auto& [sx, sy] : {std::pair{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}) {
      const Point corner = {sx * width / 2, sy * height / 2};
      if (cut == 0) {
        corners.push_back(corner);
      } else {
        corners.push_back({corner.x - sx * (sx == sy ? cut : 0), corner.y - sy * (sx == sy ? 0 : cut)});
        corners.push_back({corner.x - sx * (sx == sy ? 0 : cut), corner.y - sy * (sx == sy ? cut : 0)});
      }
    }
    if (i % 2) std::reverse(corners.begin(), corners.end());
    Polygon polygon;
    const double c = std::cos(angle), s = std::sin(angle);
    for (const Point& p : corners) polygon.Add({center.x + c * p.x - s * p.y, center.y + s * p.x + c * p.y});
    const bool positive = kojx::transform::SignedArea({polygon.begin(), polygon.end()}) >= 0;
    const koJXBbox2l box(int(uniform(-3, 20)), int(uniform(-3, 15)), int(uniform(1, 60)), int(uniform(1, 40)));

    std::vector<std::tuple<int64_t, int64_t, uint64_t>> plain, by_runs;
    kojx::transform::ForEachCoveredPixel(polygon, positive, box, [&](int64_t x, int64_t y, double area) {
      plain.emplace_back(x, y, std::bit_cast<uint64_t>(area));
    });
    const auto visit = [&](int64_t x, int64_t y, double area) {
      by_runs.emplace_back(x, y, std::bit_cast<uint64_t>(area));
    };
    kojx::transform::ForEachCoveredRun(polygon, positive, box, visit,
                                       [&](int64_t x, int64_t count, int64_t y, double area) {
                                         ++runs;
                                         for (int64_t k = 0; k < count; ++k) visit(x + k, y, area);
                                       });
    ASSERT_EQ(by_runs, plain) << i;
  }
  EXPECT_GT(runs, 10000);
}

// Where the frame cuts a footprint, each row that it covers wholly is a run of whole pixels, which a run adds by the
// running sums of the row: a footprint of type 7, always cut to the frame's own pixels, at level 10^4, and one of type
// 5 at level 300, which covers much of the frame, used to cut and add every pixel under it, for 2 to 6 s of processor
// time here, 570 to 1,700 times a footprint of level 1, where they now take 61 to 92 times it, with the sanitizers or
// without. In S2.14, a frame of samples of both signs, whose rows the sums did not serve, took up to 4 to 7 times what
// one of one sign takes, and now takes 1.0 to 1.4 times that. Each round times a run in turn with the one that it is
// held against, and the median of five rounds' ratios (three under the sanitizers, which slow every run) is held, so
// that other work on the machine weighs on both alike and a round that a change of spell parts is passed over: the
// least of three of each, which could set a slow spell of one against a quick one of the other, failed once on a
// loaded machine.
TYPED_TEST(OnePass, AFootprintThatTheFrameCutsCostsWhatItsEdgesDo) {
#if defined(__SANITIZE_ADDRESS__)
  constexpr int kRounds = 3;
#else
  constexpr int kRounds = 5;
#endif
  const auto run = [](const Frame& in, koJXInterpolationType type, double level) {
    return [&in, type, level] {
      TypeParam effect;
      SetUpTransform(effect, Mapping::Turn(0.1, 1.5, {200, 80}), type);
      effect.SetFilteringLevel(level);
      RunTransform(effect, in, {300, 53});
    };
  };
  const Frame in = Frame::Noise(OXELUID_RGBA_RAW_32, 200, 80);
  const bool takes_s2_14 = !std::is_same_v<TypeParam, koJXBilinearTransform>;
  const Frame one_sign = Frame::Noise(OXELUID_RGBA_S2_14, 200, 80);
  const Frame both_signs = Frame::Noise(OXELUID_RGBA_S2_14, 200, 80, 1, NoiseRange::kWide);
  const auto ratio = [](const auto& run, const auto& reference) {
    return MedianProcessorSecondsRatio(
        kRounds, [&](int) { run(); }, [&](int) { reference(); });
  };
  for (const auto& [type, level] : {std::pair{kSumming, 1e4}, {koJXInterpolationPixelSummingBilinear, 300.0}}) {
    const double cut = ratio(run(in, type, level), run(in, type, 1));
    EXPECT_LT(cut, 200) << type << " " << level;
    if (takes_s2_14) {
      const double both = ratio(run(both_signs, type, level), run(one_sign, type, level));
      EXPECT_LT(both, 2) << type << " " << level;
    }
  }
}

TEST(Mipmaps, TheLargestCornerFootprintSetsTheDepth) {
  const auto reach = [](const Mapping& mapping, double filtering_level, koJXClipMode mode = koJXClipModeBothSides) {
    koJXPerspectiveTransform effect;
    SetUpTransform(effect, mapping, kPrefiltered);
    effect.SetFilteringLevel(filtering_level);
    effect.SetClipMode(mode);
    effect.SetUpCoefficients();
    effect.SetMipMappingMaxLevels({0, 0, 1920, 1080}, {0, 0, 100, 100});
    return effect.GetInputFilteringExpansion();  // One and a half pixels of the coarsest level.
  };
  EXPECT_EQ(reach({}, 0), 1.5);
  EXPECT_EQ(reach(Mapping::Scale(0.25), 0), 1.5 * 4);
  EXPECT_EQ(reach(Mapping::Scale(0.25), 0.5), 1.5 * 8);
  EXPECT_EQ(reach({}, 0, koJXClipModeNegativeSide), 1.5 * 2048);
}

TEST(Mipmaps, DownScaleRoundsHalvesUpWithinItsBox) {
  const Frame source = Frame::FromRows(OXELUID_MONO_S2_14, {{9, 9, -1, -1, 0, 0, 0, 0}, {9, 9, -1, -2, -1, -1, 1, 1}});
  Frame destination = Frame::FromRow(OXELUID_MONO_S2_14, {7, 7, 7, 7});
  koJXTransformBase::DownScale(koJXImageHelper(source), koJXImageHelper(destination), {1, 0, 3, 1});
  EXPECT_EQ(destination.Row(), Samples(7, -1, 0, 1));
}

TEST(BilinearTransform, ShowsThePictureThoughACornerOfTheOutputLiesBeyondItsFold) {
  const double pinched[] = {-0.008, 1, 0.4, 0, -0.008, 0.4, 1, 0};
  const Frame in = Frame::Solid(OXELUID_RGBA_RAW_32, 64, 64, {255, 0, 0, 255});
  for (const koJXInterpolationType type : Types(kNearest, kSumming)) {
    koJXBilinearTransform effect;
    effect.SetCoefficients(pinched);
    effect.SetInterpolationType(type);
    effect.SetCreatePremultipliedOutput(1);
    const Frame out = RunTransform(effect, in, {80, 80});
    EXPECT_TRUE(SamePixelsInside({25, 25, 25, 25}, out, Frame::Solid(in.Format(), 80, 80, in.Pixel(0, 0)))) << type;
    EXPECT_EQ(out.Pixel(79, 79), Samples(0, 0, 0, 0));
  }
}

}  // namespace
}  // namespace jxtest
