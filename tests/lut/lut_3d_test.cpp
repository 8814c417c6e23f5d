/*
 * Runs a three-dimensional colour lookup table on small frames and checks its pixels, its error
 * codes and the agreement of its scalar and vector code. A test builds a Cube of points and passes
 * a frame to Run, which makes a new effect, connects it to a blank output, executes it and returns
 * the result. Expected values come from arithmetic on the cube, from the input itself, or from
 * running one input once per entry of kBothPaths and comparing the two outputs. Tests of errors
 * and of the padded copy build the effect directly, since Run expects success.
 */
#include "jx/lut/lut_3d.h"

#include <cmath>
#include <stdexcept>
#include <utility>
#include <vector>

#include "jx/base/memory.h"
#include "support/effect_contract.h"
#include "support/frame.h"
#include "support/paths.h"
#include "support/runs.h"
#include "support/status.h"

namespace jxtest {
namespace {

/// A cube of n points on each axis, red slowest.
struct Cube {
  int n = 2;
  std::vector<float> points;

  // Each point holds its own position scaled to 0..1, so a lookup gives back its input: with n =
  // 3, index 1 stores 0.5. The pushes in r, g, b order put point (r, g, b) at float 3 * (r * n * n
  // + g * n + b). n must be at least 2, as the step divides by n - 1.
  static Cube Identity(int n) {
    Cube cube{n};
    for (int r = 0; r < n; ++r) {
      for (int g = 0; g < n; ++g) {
        for (int b = 0; b < n; ++b) {
          for (const int index : {r, g, b}) cube.points.push_back(float(index) / float(n - 1));
        }
      }
    }
    return cube;
  }
  static Cube Solid(float value, int n = 2) { return {n, std::vector<float>(3 * n * n * n, value)}; }

  // The effect is given a bare pointer to points, which the cube keeps alive for the whole call. A
  // failed run is recorded with EXPECT, because the fatal ASSERT forms cannot be used in a
  // function that returns a value; the caller still gets a frame to compare.
  Frame Run(const Frame& in, int interpolation = koJX3LUTTrilinear, float min = 0, float max = 1) const {
    koJX3DLUT effect(points.data(), unsigned(n), min, max, interpolation);
    Frame out = in.Blank();
    Connect(effect, in, out);
    EXPECT_TRUE(VerifiesAndExecutes(effect));
    return out;
  }
};

const std::vector<_hmwUID> kCubeFormats = {OXELUID_RGBA_RAW_32, OXELUID_RGBA_S2_14, OXELUID_RGBA_FLOAT};

TEST(Lut3D, KeepsTheContract) {
  const Cube cube = Cube::Identity(5);
  for (const int interpolation : {koJX3LUTTrilinear, koJX3LUTTetrahedral}) {
    EXPECT_TRUE(KeepsContract(Subject{.make = [&](const Scene& scene) -> std::unique_ptr<koJXProcessor> {
                                        auto effect = std::make_unique<koJX3DLUT>(cube.points.data(), 5, 0.1f, 0.9f,
                                                                                  interpolation);
                                        Stage(*effect, scene);
                                        return effect;
                                      },
                                      .takes_mask = false},
                              {.formats = kCubeFormats, .in_place = true}));
  }
}

TEST(Lut3D, AnIdentityCubeKeepsEveryByte) {
  const Cube cube = Cube::Identity(17);
  Frame in(OXELUID_RGBA_RAW_32, 256, 1);
  // The channels move in opposite directions and at different speeds, so the pixels fall in many
  // cells and at unequal fractions. Byte 100, for example, lies at 100 / 255 * 16 = 6.27, between
  // points 6 and 7, and must still come back as 100.
  in.Paint([](int x, int) { return Samples(x, 255 - x, x / 2, 255 - x / 3); });
  for (const Path path : kBothPaths) {
    EXPECT_EQ(cube.Run(in).Row(), in.Row());
    EXPECT_EQ(cube.Run(in, koJX3LUTTetrahedral).Row(), in.Row());
  }
}

TEST(Lut3D, ClampsItsInputAndCopiesAlpha) {
  const Cube cube = Cube::Identity(3);
  // Two pixels: the first has red below the range, green above it and NaN in blue and alpha. A NaN
  // colour is expected to read the top of the cube, giving 1, while alpha skips the clamp and the
  // cube, so NaN and -7 pass through.
  const Frame in = Frame::FromRow(OXELUID_RGBA_FLOAT, {-1, 2, NAN, NAN, 0.25, 0.5, 0.75, -7});
  for (const Path path : kBothPaths) {
    const Frame out = cube.Run(in);
    // The tolerance is needed because clamped inputs stop 2^-23 below max, about 1.2e-7, so the
    // top reads slightly less than 1.
    EXPECT_TRUE(Near(out.Row(), Samples(0, 1, 1, NAN, 0.25, 0.5, 0.75, -7), 1e-6));
    EXPECT_TRUE(std::isnan(out.Sample(0, 0, 3)));
  }
}

TEST(Lut3D, NeverReachesBelowMinInARangeNarrowerThanItsTopMargin) {
  // Over [0.5, 0.5 + 2^-24] the top of the inputs, max - 2^-23, lies below min: every input reads the first point.
  const Cube cube = Cube::Identity(2);
  const Frame in = Frame::Solid(OXELUID_RGBA_FLOAT, 4, 1, {1, 0.75f, 0.6f, 1});
  const float max = std::nextafter(0.5f, 1.0f);
  for (const Path path : kBothPaths) {
    for (const int interpolation : {koJX3LUTTrilinear, koJX3LUTTetrahedral}) {
      EXPECT_EQ(cube.Run(in, interpolation, 0.5f, max).Row(),
                Frame::Solid(OXELUID_RGBA_FLOAT, 4, 1, {0, 0, 0, 1}).Row())
          << interpolation;
    }
  }
}

TEST(Lut3D, InterpolatesWithinTheCellByItsType) {
  // Only the far corner is lit: trilinear weighs it by the product of the fractions, tetrahedral by the least.
  Cube corner = Cube::Solid(0);
  // Floats 21 to 23 are point 7, the corner (1, 1, 1) of a cube of two.
  for (int k = 21; k < 24; ++k) corner.points[k] = 1;
  const Frame in = Frame::FromRow(OXELUID_RGBA_FLOAT, {0.5, 0.5, 0.5, 1, 0.25, 0.5, 0.75, 1});
  for (const Path path : kBothPaths) {
    // For the second pixel the product is 0.25 * 0.5 * 0.75 = 0.09375 and the least fraction is
    // 0.25. These fractions are exact in binary, so the comparison can be exact.
    EXPECT_EQ(corner.Run(in).Row(), Samples(0.125, 0.125, 0.125, 1, 0.09375, 0.09375, 0.09375, 1));
    EXPECT_EQ(corner.Run(in, koJX3LUTTetrahedral).Row(), Samples(0.5, 0.5, 0.5, 1, 0.25, 0.25, 0.25, 1));
  }
}

TEST(Lut3D, ChoosesEachOfTheSixTetrahedra) {
  // Red's neighbour holds 1, green's 10 and blue's 100: each tetrahedron weighs a different pair of fractions.
  Cube cube = Cube::Solid(0);
  const auto set = [&](int point, float value) {
    for (int k = 0; k < 3; ++k) cube.points[3 * point + k] = value;
  };
  set(4, 1);    // (1, 0, 0)
  set(2, 10);   // (0, 1, 0)
  set(1, 100);  // (0, 0, 1)
  // The six pixels put the fractions 0.25, 0.5 and 0.75 in each possible order. The neighbour
  // along the largest fraction is weighed by the largest less the middle one, always 0.25 here.
  // The first pixel has blue largest, then red: (0.75 - 0.5) * 100 = 25. The other corners hold 0,
  // so a wrong order shows in the result.
  const Frame in =
      Frame::FromRows(OXELUID_RGBA_FLOAT, {{0.5,  0.25, 0.75, 1, 0.25, 0.5, 0.75, 1, 0.25, 0.75, 0.5,  1,
                                            0.75, 0.25, 0.5,  1, 0.75, 0.5, 0.25, 1, 0.5,  0.75, 0.25, 1}});
  const Frame out = cube.Run(in, koJX3LUTTetrahedral);
  const double expected[] = {25, 25, 2.5, 0.25, 0.25, 2.5};
  for (int x = 0; x < 6; ++x) EXPECT_EQ(out.Pixel(x), Samples(expected[x], expected[x], expected[x], 1)) << x;
}

TEST(Lut3D, TheTetrahedralVectorMethodGivesTheScalarBytes) {
  // A cube that twists the colours, on noise beyond its range, with NaN, the infinities and the ends in float.
  Cube cube = Cube::Identity(7);
  // The offset repeats every 5 floats and a point has 3, so neighbouring points get different
  // offsets in the same channel, and an exchanged channel or corner would change the result.
  for (size_t i = 0; i < cube.points.size(); ++i) cube.points[i] = cube.points[i] * 0.8f + float(i % 5) * 0.037f;
  for (const _hmwUID& format : kCubeFormats) {
    SCOPED_TRACE(FormatName(format));
    // A width of 23 leaves three pixels after five groups of four, so both the groups and the
    // remainder are exercised; padding and misalignment keep the rows off convenient addresses.
    Frame in(format, 23, 3, {.padding = 32, .misalignment = 4});
    in.FillNoise(5, NoiseRange::kWide);
    if (format == OXELUID_RGBA_FLOAT) {
      // The special pixels start row 1, within the first group of four. The alpha of -0.0f matters
      // because comparing bytes notices a lost sign, which comparing values would not.
      in.Paste(Frame::FromRow(format, {NAN, INFINITY, -INFINITY, 1, 0.1f, 0.9f, 0.5f, -0.0f, 0.9f, 0.1f, 0.1f, 7}), 0,
               1);
    }
    std::vector<Frame> results;
    for (const Path path : kBothPaths) results.push_back(cube.Run(in, koJX3LUTTetrahedral, 0.1f, 0.9f));
    EXPECT_TRUE(SameBytes(results[0], results[1]));
  }
}

TEST(Lut3D, TheTrilinearVectorMethodGivesTheScalarValues) {
  // The tetrahedral test's cube and rows: floats keep every bit, and samples differ only where the two methods round a
  // tie apart, by one code.
  Cube cube = Cube::Identity(7);
  for (size_t i = 0; i < cube.points.size(); ++i) cube.points[i] = cube.points[i] * 0.8f + float(i % 5) * 0.037f;
  // Bytes are left out here and have their own test below, with inputs that avoid ties.
  for (const _hmwUID& format : {OXELUID_RGBA_S2_14, OXELUID_RGBA_FLOAT}) {
    SCOPED_TRACE(FormatName(format));
    Frame in(format, 23, 3, {.padding = 32, .misalignment = 4});
    in.FillNoise(5, NoiseRange::kWide);
    if (format == OXELUID_RGBA_FLOAT) {
      in.Paste(Frame::FromRow(format, {NAN, INFINITY, -INFINITY, 1, 0.1f, 0.9f, 0.5f, -0.0f, 0.9f, 0.1f, 0.1f, 7}), 0,
               1);
    }
    std::vector<Frame> results;
    for (const Path path : kBothPaths) results.push_back(cube.Run(in, koJX3LUTTrilinear, 0.1f, 0.9f));
    if (format == OXELUID_RGBA_FLOAT) {
      EXPECT_TRUE(SameBytes(results[0], results[1]));
    } else {
      for (int y = 0; y < 3; ++y) EXPECT_TRUE(Near(results[0].Row(y), results[1].Row(y), 1)) << y;
    }
  }
}

TEST(Lut3D, TheTrilinearVectorMethodGivesTheScalarBytesOnEveryByte) {
  // Every code on each channel, through cubes that twist the colours, over ranges within the bytes, equal to them and
  // beyond them; no value here falls on a tie, which the two methods round apart.
  for (const int n : {9, 33}) {
    Cube cube = Cube::Identity(n);
    for (size_t i = 0; i < cube.points.size(); ++i) cube.points[i] = cube.points[i] * 0.8f + float(i % 5) * 0.037f;
    Frame in(OXELUID_RGBA_RAW_32, 256, 3, {.padding = 12, .misalignment = 4});
    // 37 is odd, so x * 37 modulo 256 passes through each code once per row, in an order unlike
    // that of the other channels.
    in.Paint([](int x, int y) { return Samples(x, (x * 37 + y * 11) % 256, (255 - x + y * 5) % 256, x); });
    for (const auto& [min, max] : {std::pair{0.0f, 1.0f}, std::pair{0.1f, 0.9f}, std::pair{-0.2f, 1.3f}}) {
      std::vector<Frame> results;
      for (const Path path : kBothPaths) results.push_back(cube.Run(in, koJX3LUTTrilinear, min, max));
      EXPECT_TRUE(SameBytes(results[0], results[1])) << n << " " << min << " " << max;
    }
  }
}

TEST(Lut3D, RoundsTiesUpInScalarAndToEvenInSse2) {
  // A row of 7 is one group of four for SSE2, then three pixels for the scalar method.
  const Frame in = Frame::Solid(OXELUID_RGBA_RAW_32, 7, 1, {10, 20, 30, 40});
  const auto bytes = [&](float value) { return Cube::Solid(value).Run(in).Row(); };
  const float tie = 128.5f / 255;
  // The rest relies on the product being exactly 128.5; if rounding moved it there would be no
  // tie, so the test stops here.
  ASSERT_EQ(tie * 255, 128.5f);
  std::vector<double> expected;
  for (int x = 0; x < 7; ++x) {
    const double byte = x < 4 ? 128 : 129;
    expected.insert(expected.end(), {byte, byte, byte, 40});
  }
  EXPECT_EQ(bytes(tie), Samples(expected));
  // v * 255 is the float just below a half: the scalar method adds the half in float.
  expected.clear();
  for (int x = 0; x < 7; ++x) {
    const double byte = x < 4 ? 0 : 1;
    expected.insert(expected.end(), {byte, byte, byte, 40});
  }
  // The product is 0.5 - 2^-25. Adding 0.5 gives 1 - 2^-25, which float rounds to 1, so the scalar
  // pixels store 1; SSE2 rounds the product directly and stores 0.
  EXPECT_EQ(bytes(0x1.0101p-9f), Samples(expected));
  {
    // Under the guard the first four pixels also round up to 129, so the split above comes from
    // the method and not from the position. The inner scope ends the guard with this check.
    const ScalarPathGuard scalar;
    EXPECT_EQ(bytes(tie), Frame::Solid(OXELUID_RGBA_RAW_32, 7, 1, {129, 129, 129, 40}).Row());
  }
}

TEST(Lut3D, StoresOutOfRangeValuesAlikeOnBothPaths) {
  const Frame bytes = Frame::Solid(OXELUID_RGBA_RAW_32, 5, 1, {1, 2, 3, 4});
  const Frame samples = Frame::Solid(OXELUID_RGBA_S2_14, 5, 1, {1, 2, 3, 4});
  struct Case {
    float value;
    double byte, sample;
  };
  for (const Path path : kBothPaths) {
    // 1e10f * 255 does not fit a 32-bit integer, and SSE2 converts such a float to the lowest
    // integer, so storing 255 requires a limit before the conversion. NaN stores 0 in both
    // formats.
    for (const Case& c : {Case{INFINITY, 255, 32767},
                          {1e10f, 255, 32767},
                          {9, 255, 32767},
                          {-INFINITY, 0, -32768},
                          {-9, 0, -32768},
                          {NAN, 0, 0}}) {
      // In a row of 5, pixel 4 is the one left over after a group of four and pixel 0 belongs to
      // the group, so the two checks cover both kinds.
      EXPECT_EQ(Cube::Solid(c.value).Run(bytes).Pixel(4), Samples(c.byte, c.byte, c.byte, 4)) << c.value;
      EXPECT_EQ(Cube::Solid(c.value).Run(bytes).Pixel(0), Samples(c.byte, c.byte, c.byte, 4)) << c.value;
      EXPECT_EQ(Cube::Solid(c.value).Run(samples).Pixel(4), Samples(c.sample, c.sample, c.sample, 4)) << c.value;
      EXPECT_EQ(Cube::Solid(c.value).Run(samples).Pixel(0), Samples(c.sample, c.sample, c.sample, 4)) << c.value;
    }
  }
}

TEST(Lut3D, ReportsWhatIsWrong) {
  const Cube cube = Cube::Identity(2);
  const Frame rgba(OXELUID_RGBA_RAW_32, 2, 1), bgra(OXELUID_BGRA_RAW_32, 2, 1), floats(OXELUID_RGBA_FLOAT, 2, 1);
  // The cube has only 8 points whatever n is passed, so verification must reject a bad n or range
  // without reading the points.
  const auto verify = [&](const Frame& in, const Frame& out, unsigned n = 2, float min = 0, float max = 1) {
    koJX3DLUT effect(cube.points.data(), n, min, max, koJX3LUTTrilinear);
    Connect(effect, in, out);
    return VerifyError(effect);
  };
  EXPECT_EQ(verify(rgba, floats), oxelErrFormatsDiffer);
  EXPECT_EQ(verify(bgra, bgra), oxelErrFormatRefused);
  for (const unsigned n : {0u, 1u, 646u}) EXPECT_EQ(verify(rgba, rgba, n), oxelErrParameterOutOfRange) << n;
  EXPECT_EQ(verify(rgba, rgba, 2, 1, 1), oxelErrParameterOutOfRange);
  EXPECT_EQ(verify(rgba, rgba, 2, NAN, 1), oxelErrParameterOutOfRange);
  EXPECT_EQ(verify(rgba, rgba, 2, 0, INFINITY), oxelErrParameterOutOfRange);
  // 644 steps over a range of 1e-40 make 6.44e42 steps per unit, more than a float can hold,
  // although min is below max and both are finite.
  EXPECT_EQ(verify(rgba, rgba, 645, 0, 1e-40f), oxelErrParameterOutOfRange);

  koJX3DLUT masked(cube.points.data(), 2, 0, 1, koJX3LUTTrilinear);
  Frame out = rgba.Blank();
  Connect(masked, rgba, out);
  masked.SetMask(rgba.Bounds(), rgba, koJXImageChannel0);
  EXPECT_EQ(VerifyError(masked), oxelErrFormatRefused);

  // Execute repeats the checks of the formats and parameters.
  koJX3DLUT unverified(cube.points.data(), 1, 0, 1, koJX3LUTTrilinear);
  Frame bgra_out = bgra.Blank();
  Connect(unverified, bgra, bgra_out);
  // This effect has two faults, a refused format and n = 1, and the format is reported first.
  // Connecting it to RGBA frames removes that fault and brings out the parameter error.
  EXPECT_EQ(ExecuteError(unverified), oxelErrFormatRefused);
  Connect(unverified, rgba, out);
  EXPECT_EQ(ExecuteError(unverified), oxelErrParameterOutOfRange);

  for (const Path path : kBothPaths) {
    // A null table is reported by an exception from Execute and not by an error code, on both
    // paths.
    koJX3DLUT missing(nullptr, 2, 0, 1, koJX3LUTTrilinear);
    Connect(missing, rgba, out);
    EXPECT_THROW(missing.Execute(), std::runtime_error);
  }
}

TEST(Lut3D, GivesAPaddedCopy) {
  const Cube cube = Cube::Identity(2);
  koJX3DLUT effect(cube.points.data(), 2, 0, 1, koJX3LUTTrilinear);
  EXPECT_EQ(effect.GetAligned3DLUT(nullptr), nullptr);
  // The copy belongs to the caller, who must release it with koJXAlignedFree.
  float* copy = effect.GetAligned3DLUT(cube.points.data());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(copy) % 16, 0u);
  // Each point takes four floats in the copy, the last one 0, so 8 points fill 32 floats. Floats
  // 24 to 31 are points 6 and 7, (1, 1, 0) and (1, 1, 1).
  EXPECT_EQ(Samples(std::vector<float>(copy + 24, copy + 32)), Samples(1, 1, 0, 0, 1, 1, 1, 0));
  koJXAlignedFree(copy);
}

}  // namespace
}  // namespace jxtest
