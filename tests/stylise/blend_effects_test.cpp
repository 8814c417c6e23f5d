// Mix, colour mix, motion blur and melt: the effects that blend pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

#include "jx/stylise/color_mix.h"
#include "jx/stylise/melt.h"
#include "jx/stylise/mix.h"
#include "jx/stylise/motion_blur.h"
#include "stylise/stylise_test.h"
#include "support/paths.h"

namespace jxtest {
namespace {

using namespace ZarnVexor;

uint32_t PerChannel(uint32_t a, uint32_t b, const std::function<uint32_t(uint32_t, uint32_t)>& f) {
  uint32_t result = 0;
  for (int i = 0; i < 4; ++i) result |= f(Channel(a, i), Channel(b, i)) << (8 * i);
  return result;
}

TEST(Mix, DissolvesWithTheShareLimitedTo255) {
  const Frame a = Video(13, 9, 1), b = Video(13, 9, 2);
  const auto mixed = [&](double mix, double noise) {
    return Render(
        [&](CommonInfo& info, const Frame& out) {
          MixInfo params{mix, noise};
          return Mix(a, b, info, params, out);
        },
        a);
  };
  const struct {
    double mix, noise;
    uint32_t c;
  } cases[] = {{30, 0, 76}, {0, 80, 0}, {100, 55, 255}, {-20, 0, 0}, {250, 0, 255}};
  for (const auto& c : cases) {
    const Frame out = mixed(c.mix, c.noise);
    for (int y = 0; y < 9; ++y) {
      for (int x = 0; x < 13; ++x) {
        EXPECT_EQ(At(out, x, y),
                  PerChannel(At(a, x, y), At(b, x, y),
                             [&](uint32_t p, uint32_t q) { return (p * c.c + q * (256 - c.c) + 128) >> 8; }))
            << c.mix << " at " << x << ", " << y;
      }
    }
  }
  // At an even mix the noise spreads the share over the whole range.
  const Frame white = Frame::Solid(OXELUID_BGRA_RAW_32_VIDEO, 64, 64, {255, 255, 255, 255});
  const Frame black = white.Blank();
  const Frame out = Render(
      [&](CommonInfo& info, const Frame& output) {
        MixInfo params{50, 100};
        return Mix(white, black, info, params, output);
      },
      white);
  uint32_t low = 255, high = 0;
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      low = std::min(low, Channel(At(out, x, y), 1));
      high = std::max(high, Channel(At(out, x, y), 1));
    }
  }
  EXPECT_LT(low, 8u);
  EXPECT_GT(high, 247u);
}

TEST(ColorMix, TintsByWeightsRoundedApart) {
  Frame in = Frame::FromRow(OXELUID_BGRA_RAW_32_VIDEO, {200, 50, 100, 7, 0, 0, 0, 0});
  const auto tinted = [&](ColorMixInfo params, const Frame& source) {
    return Render([&](CommonInfo& info, const Frame& out) { return ColorMix(source, info, params, out); }, source);
  };
  // W 64, V 192: red 100 becomes (255 * 64 + 192 * 100) >> 8.
  EXPECT_EQ(At(tinted({25, 1, 0, 0}, in), 0, 0), Bgra(150, 37, 138, 255));
  EXPECT_EQ(At(tinted({0, 1, 0, 0}, in), 0, 0), Bgra(200, 50, 100, 255));
  EXPECT_EQ(At(tinted({100, 0.2, 1, 0.5}, in), 0, 0), Bgra(128, 255, 51, 255));
  EXPECT_EQ(At(tinted({50, 1, 1, 1}, in), 1, 0), Bgra(127, 127, 127, 255));
  // Beyond the ends the channels saturate.
  EXPECT_EQ(At(tinted({300, 2, -1, 1}, in), 0, 0), Bgra(255, 0, 255, 255));
  EXPECT_EQ(At(tinted({1e12, 1e12, 1e12, -1e12}, in), 0, 0), Bgra(0, 255, 255, 255));
}

TEST(MotionBlur, AveragesSamplesAlongTheSegment) {
  const Frame row =
      Frame::FromRow(OXELUID_BGRA_RAW_32_VIDEO, {10, 0, 0, 9, 20, 0, 0, 9, 40, 0, 0, 9, 80, 0, 0, 9, 160, 0, 0, 9});
  const auto blurred = [](const Frame& in, double length, double angle) {
    return Render(
        [&](CommonInfo& info, const Frame& out) {
          MotionBlurInfo params{length, angle};
          return MotionBlur(in, info, params, out);
        },
        in);
  };
  const auto blues = [](const Frame& frame) {
    std::vector<uint32_t> values;
    for (int row = 0; row < frame.Height(); ++row) {
      for (int x = 0; x < frame.Width(); ++x) values.push_back(Channel(At(frame, x, row), 0));
    }
    return values;
  };
  EXPECT_EQ(blues(blurred(row, 0, 0)), (std::vector<uint32_t>{10, 20, 40, 80, 160}));
  EXPECT_EQ(At(blurred(row, 0, 0), 0, 0), Bgra(10, 0, 0, 255));
  // Length 1: this pixel and the next, the last with itself.
  EXPECT_EQ(blues(blurred(row, 1, 0)), (std::vector<uint32_t>{15, 30, 60, 120, 160}));
  // Length 2: offsets -1, 0 and 1; length 3 one more on the positive side.
  EXPECT_EQ(blues(blurred(row, 2, 0)), (std::vector<uint32_t>{13, 23, 46, 93, 133}));
  EXPECT_EQ(blues(blurred(row, 3, 0)), (std::vector<uint32_t>{20, 37, 75, 110, 140}));
  // Upwards, 90 degrees: five rows, the positive end towards row 0.
  // FromRows starts at the bottom: frame rows 0 to 6 hold 0, 7, 21, 35, 50, 64, 90.
  const Frame column = Frame::FromRows(
      OXELUID_BGRA_RAW_32_VIDEO,
      {{90, 0, 0, 0}, {64, 0, 0, 0}, {50, 0, 0, 0}, {35, 0, 0, 0}, {21, 0, 0, 0}, {7, 0, 0, 0}, {0, 0, 0, 0}});
  EXPECT_EQ(Channel(At(blurred(column, 4, 90), 0, 3), 0), (7u + 21 + 35 + 50 + 64) / 5);
  EXPECT_EQ(Channel(At(blurred(column, 4, 90), 0, 0), 0), (0u + 0 + 0 + 7 + 21) / 5);
  // Too many steps to count: no taps at all.
  EXPECT_EQ(At(blurred(row, 1e12, 10), 2, 0), Bgra(0, 0, 0, 255));
  EXPECT_EQ(At(blurred(row, std::nan(""), 10), 2, 0), Bgra(10, 0, 0, 255));
}

TEST(MotionBlur, BothPathsBlurAlike) {
  // Either side of both blocks of columns, and wider, with lengths and angles that sample beyond every edge and
  // between columns. The last steps 1.5 - 2^-20 pixels either way: as a float, the position a step to the right keeps
  // a fraction just below a half up to column 14 and rounds to a half from column 15 on, so that the columns of a
  // block differ in their fractions.
  constexpr std::tuple<double, double, double> kBlurs[] = {
      {20.0, 30.0, 1.0}, {7.5, 200.0, 1.0}, {3.3, -95.0, 0.9},
      {40.0, 10.0, 1.1}, {0.4, 45.0, 1.0},  {2.0, 0.0, 1.5 - 0x1p-20},
  };
  for (const int width : {3, 4, 7, 8, 13, 19, 301}) {
    const Frame in = Video(width, 23, 4);
    for (const auto& [length, angle, pixel_aspect] : kBlurs) {
      const auto blurred = [&] {
        Frame out = in.Blank();
        CommonInfo info = RecordOf(out, 0, pixel_aspect);
        MotionBlurInfo params{length, angle};
        EXPECT_EQ(MotionBlur(in, info, params, out), kResultOk);
        return out;
      };
      const Frame vector = blurred();
      const ScalarPathGuard scalar;
      EXPECT_EQ(blurred(), vector) << "width " << width << ", " << length << " " << angle;
    }
  }
}

TEST(Melt, SlidesTheSecondPictureOffTheFirst) {
  const Frame first = Video(11, 21, 1), second = Video(11, 21, 2);
  const auto melted = [&](MeltInfo params) {
    return Render([&](CommonInfo& info, const Frame& out) { return Melt(first, second, info, params, out); }, first);
  };
  EXPECT_EQ(melted({0, 0, 0, 50, 3}), second);
  EXPECT_EQ(melted({0, 1, -40, 50, 3}), second);
  EXPECT_EQ(melted({1, 0, 100, 80, 3}), first);
  // Without spread every column moves alike: halfway at constant speed is 10 rows, with a seam of one row.
  for (const int upward : {0, 1}) {
    SCOPED_TRACE(upward);
    const Frame out = melted({upward, 1, 50, 0, 3});
    for (int x = 0; x < 11; ++x) {
      for (int y = 0; y < 21; ++y) {
        const int from = upward ? y + 10 : y - 10;
        const int seam = upward ? 11 : 9;
        if (y == seam) {
          const uint32_t edge = At(second, x, upward ? 20 : 0);
          EXPECT_EQ(At(out, x, y), LinearCombine(At(first, x, y), 255, edge, 1)) << x << ", " << y;
        } else if (from < 0 || from > 20) {
          EXPECT_EQ(At(out, x, y), At(first, x, y)) << x << ", " << y;
        } else {
          EXPECT_EQ(At(out, x, y), At(second, x, from)) << x << ", " << y;
        }
      }
    }
  }
  // With spread the columns go at different moments, each by whole rows of the second picture or the first.
  const Frame wavy = melted({0, 0, 40, 100, 3});
  int revealed = 0;
  for (int x = 0; x < 11; ++x) revealed += At(wavy, x, 0) == At(first, x, 0);
  EXPECT_GT(revealed, 0);
  EXPECT_LT(revealed, 11);
}

}  // namespace
}  // namespace jxtest
