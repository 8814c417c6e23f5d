// Crystal, film grain, flare, kaleidoscope and lightning: the effects that draw patterns.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "jx/stylise/crystal.h"
#include "jx/stylise/film_grain.h"
#include "jx/stylise/flare.h"
#include "jx/stylise/kaleidoscope.h"
#include "jx/stylise/lightning.h"
#include "stylise/stylise_test.h"
#include "support/paths.h"

namespace jxtest {
namespace {

using namespace ZarnVexor;

Frame Crystallized(const Frame& in, CrystalInfo params, double pixel_aspect = 1, int* result = nullptr) {
  Frame out = in.Blank();
  CommonInfo info = RecordOf(out, 0, pixel_aspect);
  const int code = Crystal(in, info, params, out);
  if (result) *result = code;
  return out;
}

TEST(Crystal, GivesEachPixelTheSourceUnderItsNearestSeed) {
  // Cells of 10 pixels: with no jitter the seeds lie on (0, -10), (20, -10), ..., (-10, 0), (10, 0), ..., (0, 10).
  const Frame in = Video(100, 30, 4);
  const Frame out = Crystallized(in, {100, 0, 9});
  EXPECT_EQ(At(out, 10, 0), At(in, 10, 0));
  EXPECT_EQ(At(out, 12, 3), At(in, 10, 0));
  EXPECT_EQ(At(out, 20, 10), At(in, 20, 10));
  EXPECT_EQ(At(out, 22, 13), At(in, 20, 10));
  // Equally near to (10, 0) and (20, 10): the seed that sorts first, the higher one, keeps the pixel.
  EXPECT_EQ(At(out, 15, 5), At(in, 10, 0));
  // A seed above the frame takes its colour from the nearest pixel of the frame: (0, -10), first of three at one
  // distance, reads (0, 0); (-10, 0) reads (0, 0) too.
  EXPECT_EQ(At(out, 0, 0), At(in, 0, 0));
  EXPECT_EQ(At(out, 0, 3), At(in, 0, 10));
  // With margins, that pixel is mirrored into the active region: three columns at the left make (0, 0) read (6, 0).
  Frame framed = in.Blank();
  CommonInfo info = RecordOf(framed);
  info.marginLeft = 3;
  info.Init(framed);
  CrystalInfo params{100, 0, 9};
  ASSERT_EQ(Crystal(in, info, params, framed), kResultOk);
  EXPECT_EQ(At(framed, 0, 0), At(in, 6, 0));
  // Every pixel, alpha too, is one of the seeds' source pixels.
  std::set<uint32_t> colors;
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 100; ++x) colors.insert(At(out, x, y));
  }
  EXPECT_LE(colors.size(), 30u);
  // The same seed again, and another one.
  EXPECT_EQ(Crystallized(in, {100, 60, 9}), Crystallized(in, {100, 60, 9}));
  EXPECT_NE(Crystallized(in, {100, 60, 9}), Crystallized(in, {100, 60, 10}));
}

TEST(Crystal, BothPathsDrawTheSameCells) {
  const Frame in = Video(203, 61, 7);
  for (const double size : {12.0, 40.0, 300.0}) {
    const Frame vector = Crystallized(in, {size, 80, 5});
    const ScalarPathGuard scalar;
    EXPECT_EQ(Crystallized(in, {size, 80, 5}), vector) << size;
  }
}

TEST(Crystal, CopiesWhatItCannotDraw) {
  const Frame in = Video(40, 20, 5);
  int result = -1;
  // Cells under half a pixel, and rows that would never advance.
  EXPECT_EQ(Crystallized(in, {0, 50, 1}, 1, &result), in);
  EXPECT_EQ(result, kResultOk);
  EXPECT_EQ(Crystallized(in, {100, 50, 1}, -2, &result), in);
  EXPECT_EQ(Crystallized(in, {-100, 50, 1}, -2, &result), in);
  EXPECT_EQ(Crystallized(in, {100, 50, 1}, std::nan(""), &result), in);
  EXPECT_EQ(Crystallized(in, {std::nan(""), 50, 1}, 1, &result), in);
  // A lattice far too fine to hold.
  EXPECT_EQ(Crystallized(in, {100, 50, 1}, 1e12, &result), in.Blank());
  EXPECT_EQ(result, kResultNoMemory);
  // Seeds that stray so far that none is kept leave the output as it was.
  EXPECT_EQ(Crystallized(in, {100, -1000, 1}, 1, &result), in.Blank());
  EXPECT_EQ(result, kResultOk);
}

TEST(Crystal, AntiAliasingSmoothsTheEdgesOfTheCells) {
  const Frame in = Video(60, 40, 6);
  Frame out = in.Blank();
  CommonInfo info = RecordOf(out, 1);
  info.marginLeft = 1.5;
  CrystalInfo params{150, 50, 3};
  ASSERT_EQ(Crystal(in, info, params, out), kResultOk);
  EXPECT_EQ(info.width, 120);
  EXPECT_EQ(info.marginLeft, 3);
  // Edges between cells are filtered, so more colours than cells appear.
  std::set<uint32_t> colors;
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 60; ++x) colors.insert(At(out, x, y));
  }
  EXPECT_GT(colors.size(), 100u);
}

Frame Grained(const Frame& in, FilmGrainInfo params, int frame_number = 0, int field = 0) {
  Frame out = in.Blank();
  CommonInfo info = RecordOf(out);
  info.frameNumber = frame_number;
  info.fieldIndex = field;
  EXPECT_EQ(FilmGrain(in, info, params, out), kResultOk);
  return out;
}

TEST(FilmGrain, AddsEvenNoiseWeightedByBrightness) {
  const Frame grey = Frame::Solid(OXELUID_BGRA_RAW_32_VIDEO, 64, 48, {128, 128, 128, 3});
  // Full strength everywhere and one grain for all channels: red and blue are green's, one level up where it is
  // negative.
  const Frame out = Grained(grey, {100, 1, 0, 100, 100, 0});
  double sum = 0, squares = 0;
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 64; ++x) {
      const uint32_t pixel = At(out, x, y);
      const int green = int(Channel(pixel, 1)) - 128;
      EXPECT_EQ(int(Channel(pixel, 2)) - 128, green < 0 ? green + 1 : green);
      EXPECT_EQ(Channel(pixel, 0), Channel(pixel, 2));
      EXPECT_EQ(Channel(pixel, 3), 255u);
      sum += green;
      squares += green * green;
    }
  }
  const double mean = sum / (64 * 48), deviation = std::sqrt(squares / (64 * 48) - mean * mean);
  EXPECT_LT(std::fabs(mean), 3);
  EXPECT_GT(deviation, 25);
  EXPECT_LT(deviation, 50);

  // No strength, or none left in the shadows, leaves the colours.
  const Frame noise = Video(31, 17, 2);
  Frame opaque = noise;
  for (int y = 0; y < 17; ++y) {
    for (int x = 0; x < 31; ++x) SetAt(opaque, x, y, At(noise, x, y) | 0xFF000000);
  }
  EXPECT_EQ(Grained(noise, {0, 1, 50, 50, 50, 0}), opaque);
  const Frame black = Frame::Solid(OXELUID_BGRA_RAW_32_VIDEO, 31, 17, {0, 0, 0, 255});
  EXPECT_EQ(Grained(black, {100, 1, 50, 50, 0, 0}), black);
  EXPECT_NE(Grained(black, {100, 1, 50, 50, 100, 0}), black);
}

TEST(FilmGrain, EachRowContinuesTheNoiseAFrameWidthOfStepsOn) {
  // A pixel takes three steps of the noise and a row starts a width of steps after the one above, so on a frame 63
  // wide a row's pixel x has the green of pixel x + 21 above it. At full strength mid-grey adds the sample itself.
  constexpr int kWidth = 63, kHeight = 40;
  const Frame grey = Frame::Solid(OXELUID_BGRA_RAW_32_VIDEO, kWidth, kHeight, {128, 128, 128, 255});
  for (const int frame_number : {0, 5}) {
    const Frame out = Grained(grey, {100, 1, 0, 100, 100, 0}, frame_number);
    for (int y = 1; y < kHeight; ++y) {
      for (int x = 0; x + kWidth / 3 < kWidth; ++x)
        ASSERT_EQ(Channel(At(out, x, y), 1), Channel(At(out, x + kWidth / 3, y - 1), 1)) << x << ", " << y;
    }
  }
}

TEST(FilmGrain, GrainFollowsTheFrameTheFieldAndTheSize) {
  const Frame grey = Frame::Solid(OXELUID_BGRA_RAW_32_VIDEO, 40, 30, {128, 128, 128, 255});
  const FilmGrainInfo per_frame{70, 1, 60, 50, 50, 0}, per_field{70, 1, 60, 50, 50, 1};
  EXPECT_EQ(Grained(grey, per_frame, 7), Grained(grey, per_frame, 7));
  EXPECT_NE(Grained(grey, per_frame, 7), Grained(grey, per_frame, 8));
  EXPECT_EQ(Grained(grey, per_frame, 7, 0), Grained(grey, per_frame, 7, 1));
  EXPECT_NE(Grained(grey, per_field, 7, 0), Grained(grey, per_field, 7, 1));
  EXPECT_EQ(Grained(grey, per_field, 7, 0), Grained(grey, per_frame, 7, 1));
  // Larger grain changes less from pixel to pixel.
  const auto roughness = [&](double size) {
    const Frame out = Grained(grey, {100, size, 0, 100, 100, 0});
    double total = 0;
    for (int y = 0; y < 30; ++y) {
      for (int x = 0; x + 1 < 40; ++x)
        total += std::fabs(double(Channel(At(out, x + 1, y), 1)) - Channel(At(out, x, y), 1));
    }
    return total;
  };
  EXPECT_LT(roughness(8), roughness(1) / 2);
  // Sizes below 1, or none, act as 1; the planes are never read beyond their ends.
  EXPECT_EQ(Grained(grey, {100, 0.2, 0, 100, 100, 0}), Grained(grey, {100, 1, 0, 100, 100, 0}));
  EXPECT_EQ(Grained(grey, {100, std::nan(""), 0, 100, 100, 0}), Grained(grey, {100, 1, 0, 100, 100, 0}));
  Grained(Video(1, 9), {100, 3, 0, 100, 100, 0});
  Grained(grey, {100, 1e300, 0, 100, 100, 0});
}

Frame Flared(const Frame& in, FlareInfo params) {
  return Render([&](CommonInfo& info, const Frame& out) { return Flare(in, info, params, out); }, in);
}

TEST(Flare, AddsARingThatIsWhiteWhereItSaturates) {
  const Frame black = Frame::Solid(OXELUID_BGRA_RAW_32_VIDEO, 41, 41, {0, 0, 0, 9});
  // The unit is half the height, 20 rows; a ring of radius 50 lies 10 rows from the centre.
  const Frame ring = Flared(black, {100, 50, 10, 0, 1, 0, 0});
  EXPECT_EQ(At(ring, 20, 30), Bgra(255, 255, 255, 255));
  EXPECT_EQ(At(ring, 30, 20), Bgra(255, 255, 255, 255));
  EXPECT_EQ(At(ring, 20, 20), Bgra(0, 0, 0, 255));
  EXPECT_EQ(At(ring, 0, 0), Bgra(0, 0, 0, 255));
  // Fading from the line, blue goes first and red last.
  const uint32_t faint = At(ring, 20, 32);
  EXPECT_EQ(Channel(faint, 0), 0u);
  EXPECT_GT(Channel(faint, 2), Channel(faint, 1));
  // Without rays it is the same in every direction.
  for (int y = 0; y < 41; ++y) {
    for (int x = 0; x < 41; ++x) {
      ASSERT_EQ(At(ring, x, y), At(ring, 40 - x, y)) << x << ", " << y;
      ASSERT_EQ(At(ring, x, y), At(ring, x, 40 - y)) << x << ", " << y;
    }
  }
  // Rays make it reach further in some directions than in others.
  const Frame rays = Flared(black, {100, 50, 10, 5, 1, 0, 0});
  EXPECT_NE(rays, ring);
  EXPECT_EQ(Flared(black, {100, 50, 10, 5, 1, 0, 0}), rays);
  // A disc has no glow at its very centre; a negative brightness darkens.
  EXPECT_EQ(At(Flared(black, {100, 0, 20, 0, 1, 0, 0}), 20, 20), Bgra(0, 0, 0, 255));
  const Frame white = Frame::Solid(OXELUID_BGRA_RAW_32_VIDEO, 41, 41, {255, 255, 255, 255});
  EXPECT_EQ(At(Flared(white, {-100, 50, 10, 0, 1, 0, 0}), 20, 30), Bgra(0, 0, 0, 255));
}

TEST(Flare, CopiesWhenThereIsNoLight) {
  const Frame in = Video(21, 11, 3);
  EXPECT_EQ(Flared(in, {0, 50, 10, 1, 1, 0, 0}), in);
  EXPECT_EQ(Flared(in, {100, 50, 0, 1, 1, 0, 0}), in);
  EXPECT_EQ(Flared(in, {100, 50, -5, 1, 1, 0, 0}), in);
  // One row has no unit of distance: only the alpha changes.
  const Frame row = Video(21, 1, 3);
  Frame opaque = row;
  for (int x = 0; x < 21; ++x) SetAt(opaque, x, 0, At(row, x, 0) | 0xFF000000);
  EXPECT_EQ(Flared(row, {100, 0, 50, 1, 1, 0, 0}), opaque);
}

Frame Mirrored(const Frame& in, KaleidoscopeInfo params, int* result = nullptr, int anti_alias = 0) {
  return Render([&](CommonInfo& info, const Frame& out) { return Kaleidoscope(in, info, params, out); }, in, anti_alias,
                result);
}

TEST(Kaleidoscope, MirrorsTheWedgesAboutTheCentre) {
  // One pair: the mirror runs down through the centre column, and the right half is the picture itself, on frames
  // narrower and wider than the chunks of columns and the strips of rows that the rows are drawn in.
  for (const auto& [width, height] : {std::pair{9, 7}, std::pair{139, 37}}) {
    const Frame wide = Video(width, height, 8);
    const Frame out = Mirrored(wide, {1, 0, 100, 0, 0, 0, 0});
    const int centre = width / 2;
    for (int y = 0; y < height; ++y) {
      for (int d = 0; d <= centre; ++d) {
        ASSERT_EQ(At(out, centre + d, y), At(wide, centre + d, y)) << d << ", " << y << " of " << width;
        ASSERT_EQ(At(out, centre - d, y), At(wide, centre + d, y)) << d << ", " << y << " of " << width;
      }
    }
  }
  // The spans of the rays cover every pixel of every row, however many wedges and however they are turned.
  for (const auto& [width, height] : {std::pair{31, 23}, std::pair{131, 37}}) {
    const Frame flat = Frame::Solid(OXELUID_BGRA_RAW_32_VIDEO, width, height, {9, 99, 199, 77});
    for (const double pairs : {2.0, 3.0, 7.0, 12.0}) {
      EXPECT_EQ(Mirrored(flat, {pairs, 17 * pairs, 70, 0.2, -0.1, 30, 10}), flat) << pairs << " on " << width;
    }
  }
  const Frame in = Video(9, 7, 8);
  // Any angle, a centre outside the frame and odd offsets stay within the rows.
  int result = -1;
  Mirrored(in, {5, -1000, 30, 4, -7, 300, -250}, &result);
  EXPECT_EQ(result, kResultOk);
  Mirrored(in, {12, 1e9, 1e-6, std::nan(""), 0, 0, 0}, &result);
  EXPECT_EQ(result, kResultOk);
}

TEST(Kaleidoscope, BothPathsSampleTheSamePlaces) {
  // Pairs of pixels across the chunks and either side of them, places folded at the margins, beyond the frame and
  // beyond 2^52 spans of it, places on the last column and row, frames one pixel wide or high, margins that leave room
  // across but none down or the other way about, and the doubled frame.
  const KaleidoscopeInfo looks[] = {{1, 0, 100, 0, 0, 0, 0},          {3, 20, 80, 0.1, -0.2, 5, 3},
                                    {7, -33, 45, 0.3, 0.4, -60, 75},  {12, 170, 300, -0.5, 0.5, 0, 0},
                                    {5, -1000, 30, 4, -7, 300, -250}, {2, 10, 20, std::nan(""), 0, 0, 0},
                                    {4, 33, 1e-9, 0.1, 0.2, 0, 0},    {4, 33, 1e-13, 0.1, 0.2, 0, 0}};
  for (const auto& [width, height] : {std::pair{1, 5}, std::pair{6, 1}, std::pair{2, 3}, std::pair{40, 4},
                                      std::pair{4, 40}, std::pair{65, 9}, std::pair{130, 33}, std::pair{131, 19}}) {
    const Frame in = Video(width, height, 11);
    for (const KaleidoscopeInfo& look : looks) {
      for (const double margin : {0.0, 1.5}) {
        for (const int anti_alias : {0, 1}) {
          const auto draw = [&] {
            return Render(
                [&](CommonInfo& info, const Frame& out) {
                  info.marginLeft = info.marginTop = margin;
                  info.marginRight = info.marginBottom = 2 * margin;
                  info.Init(out);
                  KaleidoscopeInfo params = look;
                  return Kaleidoscope(in, info, params, out);
                },
                in, anti_alias);
          };
          const Frame vector = draw();
          const ScalarPathGuard scalar;
          ASSERT_EQ(draw(), vector) << look.wedgePairs << " on " << width << "x" << height << ", margin " << margin
                                    << ", anti-aliased " << anti_alias;
        }
      }
    }
  }
}

TEST(Kaleidoscope, RefusesWedgesAndZoomsThatItCannotDraw) {
  const Frame in = Video(9, 7, 8);
  for (const KaleidoscopeInfo params :
       {KaleidoscopeInfo{0}, KaleidoscopeInfo{2.5}, KaleidoscopeInfo{13}, KaleidoscopeInfo{std::nan("")},
        KaleidoscopeInfo{3, 0, 0}, KaleidoscopeInfo{3, 0, -50}, KaleidoscopeInfo{3, 0, std::nan("")}}) {
    int result = 0;
    EXPECT_EQ(Mirrored(in, params, &result), in.Blank());
    EXPECT_EQ(result, kResultInvalidArgument);
  }
}

Frame Struck(const Frame& in, LightningInfo params) {
  return Render([&](CommonInfo& info, const Frame& out) { return Lightning(in, info, params, out); }, in);
}

int Lit(const Frame& frame) {
  int count = 0;
  for (int y = 0; y < frame.Height(); ++y) {
    for (int x = 0; x < frame.Width(); ++x) count += At(frame, x, y) == 0xFFFFFFFF;
  }
  return count;
}

TEST(Lightning, DrawsAReproducibleSkeletonOnBlack) {
  const Frame in = Video(120, 90, 1);
  LightningInfo params;
  params.mode = 1;
  params.seed = 3;
  params.branching = 150;
  const Frame bolt = Struck(in, params);
  // White on opaque black only, at the frame's video levels, and the picture does not show.
  const uint32_t black = At(bolt, 0, 89);
  EXPECT_EQ(black, Bgra(16, 16, 16, 255));
  for (int y = 0; y < 90; ++y) {
    for (int x = 0; x < 120; ++x) ASSERT_TRUE(At(bolt, x, y) == 0xFFFFFFFF || At(bolt, x, y) == black);
  }
  EXPECT_EQ(Struck(Video(120, 90, 2), params), bolt);
  // It runs from the top to the bottom.
  int top = 0, bottom = 0;
  for (int x = 0; x < 120; ++x) {
    top += At(bolt, x, 0) == 0xFFFFFFFF;
    bottom += At(bolt, x, 89) == 0xFFFFFFFF;
  }
  EXPECT_GT(top, 0);
  EXPECT_GT(bottom, 0);
  params.seed = 4;
  EXPECT_NE(Struck(in, params), bolt);
  params.seed = 3;
  // Branches add to it; progress takes away.
  params.branching = 0;
  const int bare = Lit(Struck(in, params));
  EXPECT_LT(bare, Lit(bolt));
  params.branching = 150;
  params.progress = 40;
  const int partial = Lit(Struck(in, params));
  EXPECT_LT(partial, Lit(bolt));
  params.progress = 0;
  EXPECT_LE(Lit(Struck(in, params)), 9);
  EXPECT_GT(Lit(Struck(in, params)), 0);
  // Every step forks until the segments run out, and the call still draws.
  params.progress = 100;
  params.branching = 1e9;
  EXPECT_GT(Lit(Struck(in, params)), Lit(bolt));
  // Wide pixels stretch the bolt sideways far beyond the frame.
  Frame out = in.Blank();
  CommonInfo wide = RecordOf(out, 0, 1e7);
  EXPECT_EQ(Lightning(in, wide, params, out), kResultOk);
}

TEST(Lightning, LightsThePictureOnlyNearTheBolt) {
  const Frame in = Video(200, 100, 5);
  LightningInfo params;
  params.branching = 0;
  params.seed = 11;
  params.startX = -0.45;
  params.glowWidth = 3;
  params.coreWidth = 2;
  const Frame out = Struck(in, params);
  int lit = 0;
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 200; ++x) {
      // The main bolt keeps within 0.2 radians of the rows and zig-zags about its course: far to the right nothing
      // changes.
      if (x >= 110) {
        ASSERT_EQ(At(out, x, y), At(in, x, y) | 0xFF000000) << x << ", " << y;
      } else {
        lit += At(out, x, y) != (At(in, x, y) | 0xFF000000);
      }
    }
  }
  EXPECT_GT(lit, 100);
  // Fine cores are supersampled in mode 2.
  params.mode = 2;
  EXPECT_NE(Struck(in, params), out);
  params.coreWidth = 5;
  const Frame wide_core = Struck(in, params);
  params.mode = 0;
  EXPECT_EQ(Struck(in, params), wide_core);
  // Widths of no sense draw little or nothing, but the call succeeds.
  params.coreWidth = -3;
  params.glowWidth = -2;
  Struck(in, params);
}

}  // namespace
}  // namespace jxtest
