// The glow renderer, which narrows each row to the columns a segment can reach and works out their distances two or
// four at a time, gives the bytes of the plain arithmetic: every pixel of the segment's widened box, one distance at a
// time.
#include "stylise/lightning_glow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <utility>
#include <vector>

#include "jx/base/globals.h"
#include "jx/base/rounding.h"
#include "jx/maths/random.h"
#include "jx/stylise/lightning.h"
#include "stylise/lightning_glow_avx2.h"
#include "stylise/lightning_glow_sse2.h"
#include "support/frame.h"
#include "support/paths.h"

namespace jxtest {
namespace {

using kojx::TruncSaturate;
using ZarnVexor::LightningInfo;
using ZarnVexor::segment;

// The square of the distance of (x, y) from the segment, the position along it limited to its ends.
double PlainSquare(const segment& piece, double x, double y) {
  const double dx = piece.end.x - piece.start.x, dy = piece.end.y - piece.start.y;
  const double px = x - piece.start.x, py = y - piece.start.y;
  const double t = kojx::Clamp((dx * px + dy * py) / (dx * dx + dy * dy), 0.0, 1.0);
  const double ex = px - t * dx, ey = py - t * dy;
  return ex * ex + ey * ey;
}

// The squared distances of four points at once.
JX_AVX2 void FourSquares(const kojx::stylise::SegmentLanes& lanes, const double (&x)[4], const double (&y)[4],
                         double (&out)[4]) {
  _mm256_storeu_pd(out, kojx::stylise::avx2::SquaredDistances(lanes, _mm256_loadu_pd(x), _mm256_loadu_pd(y)));
}

struct Scene {
  int width, height;
  LightningInfo info;
  std::vector<segment> segments;
  std::vector<double> falloff;
  std::vector<unsigned char> source;

  double At(double v) const { return v >= 0 && v < 4 ? falloff[TruncSaturate<int32_t>(v * 256)] : 0; }

  // Every pixel of each segment's box widened by twice the glow width, plus one, with no core supersampled.
  std::vector<unsigned char> Plain() const {
    std::vector<unsigned char> out(source.size());
    const double reach = 2 * info.glowWidth;
    for (int y = 0; y < height; ++y) {
      std::vector<double> core(width), glow(width);
      for (const segment& piece : segments) {
        const double dx = piece.end.x - piece.start.x, dy = piece.end.y - piece.start.y;
        if (dx * dx + dy * dy == 0) continue;
        if (y < TruncSaturate<int64_t>(std::min(piece.start.y, piece.end.y) - reach) ||
            y > TruncSaturate<int64_t>(std::max(piece.start.y, piece.end.y) + reach) + 1) {
          continue;
        }
        const int64_t begin =
            std::max<int64_t>(0, TruncSaturate<int64_t>(std::min(piece.start.x, piece.end.x) - reach));
        const int64_t end =
            std::min<int64_t>(width - 1, TruncSaturate<int64_t>(std::max(piece.start.x, piece.end.x) + reach) + 1);
        for (int64_t x = begin; x <= end; ++x) {
          const double d = std::sqrt(PlainSquare(piece, double(x), double(y)));
          const double glow_ratio = d / info.glowWidth, core_ratio = d / piece.width;
          if (d < reach) glow[x] += piece.glow * At(glow_ratio * glow_ratio);
          if (d < 2 * piece.width || d < 3) core[x] += piece.intensity * At(core_ratio * core_ratio * core_ratio);
        }
      }
      for (int x = 0; x < width; ++x) {
        const double j = core[x] <= 0 ? 0 : std::min(1.0, core[x]),
                     i = glow[x] * 0.125 <= 0 ? 0 : std::min(1.0, glow[x] * 0.125);
        const double light[3] = {std::min(1.0, info.coreBlue * j + info.glowBlue * i),
                                 std::min(1.0, info.coreGreen * j + info.glowGreen * i),
                                 std::min(1.0, info.coreRed * j + info.glowRed * i)};
        const double cover = std::min(1.0, j + i);
        const size_t at = (size_t(y) * width + x) * 4;
        for (int c = 0; c < 3; ++c) {
          const double value = source[at + c] * (1 - cover) + light[c] * cover * 255;
          out[at + c] = static_cast<unsigned char>(value > 0 ? std::min(value, 255.0) : 0);
        }
        out[at + 3] = 255;
      }
    }
    return out;
  }

  std::vector<unsigned char> Rendered() {
    ZarnVexor::CommonInfo common;
    common.width = width;
    common.height = height;
    common.maxX = width - 1;
    common.maxY = height - 1;
    std::vector<unsigned char> out(source.size(), 7);
    const kojx::stylise::Bolt bolt{segments.data(), int(segments.size()), falloff.data(), 1};
    EXPECT_EQ(kojx::stylise::RenderGlow(common, info, bolt, source.data(), out.data()), ZarnVexor::kResultOk);
    return out;
  }
};

segment Piece(double x0, double y0, double x1, double y1, double width, double glow = 1) {
  return {{x0, y0}, {x1, y1}, false, 0, 0, width, 1, glow};
}

// Random segments over and around frames of awkward widths, with ones that lie along the frame's edges or cross it
// corner to corner, level and upright ones, points, and glows from none to the widest.
TEST(LightningGlow, NarrowedPairedRowsGiveThePlainBytes) {
  std::mt19937 random(20261229);
  const auto real = [&](double low, double high) { return std::uniform_real_distribution(low, high)(random); };
  std::vector<double> falloff(1026);
  for (int j = 0; j < 1026; ++j) falloff[j] = std::exp(-j / 256.0);
  for (const int width : {1, 2, 3, 5, 8, 9, 17, 33, 64}) {
    for (const int height : {1, 6, 23}) {
      for (const double glow_width : {0.0, 0.4, 2.0, 7.3, 40.0}) {
        for (const int mode : {0, 2}) {
          Scene scene{width, height, {}, {}, falloff, std::vector<unsigned char>(size_t(width) * height * 4)};
          scene.info.mode = mode;
          scene.info.glowWidth = glow_width;
          for (unsigned char& byte : scene.source) byte = static_cast<unsigned char>(random());
          // Mode 2 supersamples cores below 4 pixels wide, which the plain arithmetic leaves out.
          const double least_core = mode == 2 ? 4 : 0.3;
          const double right = width - 1, bottom = height - 1;
          scene.segments = {Piece(0, 0, right, bottom, least_core + 0.2),
                            Piece(right, 0, 0, bottom, least_core),
                            Piece(-0.5, -3, -0.5, bottom + 3, least_core + 1),
                            Piece(right + 0.5, 0, right + 0.5, 1, 5),
                            Piece(-20, 0, right + 20, 0, least_core + 0.7, 0.6),
                            Piece(0, bottom, right, bottom, least_core + 2.5),
                            Piece(2, 2, 2, 2, 9)};
          for (int k = 0; k < 12; ++k) {
            const double x0 = real(-12, width + 12), y0 = real(-12, height + 12);
            const double x1 = k % 4 == 0 ? x0 : real(-12, width + 12), y1 = k % 4 == 1 ? y0 : real(-12, height + 12);
            scene.segments.push_back(Piece(x0, y0, x1, y1, least_core + real(0, 6), real(0.2, 1)));
          }
          const std::vector<unsigned char> plain = scene.Plain(), rendered = scene.Rendered();
          for (size_t at = 0; at < plain.size(); ++at) {
            ASSERT_EQ(int(rendered[at]), int(plain[at]))
                << "width " << width << ", height " << height << ", glow width " << glow_width << ", mode " << mode
                << ": pixel " << at / 4 % width << ", row " << at / 4 / width << ", channel " << at % 4;
          }
        }
      }
    }
  }
}

// The light's colours are the caller's and go unchecked: one that is not finite makes a channel's light NaN, as
// infinity times a cover of 0 does, and the limit to 1 takes that as 1, four pixels at a time as one at a time, on
// rows either side of a block.
TEST(LightningGlow, ColoursNotFiniteLightAsThePlainBytes) {
  std::vector<double> falloff(1026);
  for (int j = 0; j < 1026; ++j) falloff[j] = std::exp(-j / 256.0);
  const double kColours[] = {NAN, INFINITY, -INFINITY, 1e308, -2, 0.5};
  for (const int width : {7, 13}) {
    for (int k = 0; k < 6; ++k) {
      Scene scene{width, 9, {}, {}, falloff, std::vector<unsigned char>(size_t(width) * 9 * 4)};
      for (size_t at = 0; at < scene.source.size(); ++at) scene.source[at] = static_cast<unsigned char>(at * 37 % 251);
      scene.info.glowWidth = 3;
      const double colour = kColours[k], other = kColours[(k + 1) % 6];
      scene.info.coreRed = colour;
      scene.info.coreGreen = other;
      scene.info.coreBlue = 1;
      scene.info.glowRed = other;
      scene.info.glowGreen = 0.25;
      scene.info.glowBlue = colour;
      scene.segments = {Piece(1, 1, width - 2.0, 7, 1.5), Piece(width - 1.0, 0, 2, 8, 0.6, 0.7)};
      EXPECT_EQ(scene.Rendered(), scene.Plain()) << "width " << width << ", colours " << colour << " and " << other;
    }
  }
}

// Fine cores are supersampled four points at a time with AVX2 and two at a time without; both give the same bytes.
TEST(LightningGlow, SupersampledCoresAreAlikeFourAndTwoAtATime) {
  if (!kojx::UseAvx2()) GTEST_SKIP() << "no AVX2 twin to compare";
  std::mt19937 random(41);
  const auto real = [&](double low, double high) { return std::uniform_real_distribution(low, high)(random); };
  std::vector<double> falloff(1026);
  for (int j = 0; j < 1026; ++j) falloff[j] = std::exp(-j / 256.0);
  for (const int width : {3, 9, 40}) {
    Scene scene{width, 17, {}, {}, falloff, std::vector<unsigned char>(size_t(width) * 17 * 4)};
    scene.info.mode = 2;
    scene.info.glowWidth = 3;
    for (unsigned char& byte : scene.source) byte = static_cast<unsigned char>(random());
    for (int k = 0; k < 10; ++k) {
      scene.segments.push_back(
          Piece(real(-3, width + 3), real(-3, 20), real(-3, width + 3), real(-3, 20), real(0.2, 3.9), real(0.2, 1)));
    }
    const std::vector<unsigned char> fours = scene.Rendered();
    const Avx2OffGuard pairs;
    EXPECT_EQ(fours, scene.Rendered()) << "width " << width;
  }
}

// Two points' squared distances, and four points', lane by lane, are the one-point arithmetic's bit for bit, on either
// side of the segment's ends, on it and on its line, and for a segment whose squared length is not finite.
TEST(LightningGlow, PairedDistancesAreTheOnePointDistances) {
  std::mt19937 random(7);
  const auto real = [&](double low, double high) { return std::uniform_real_distribution(low, high)(random); };
  std::vector<segment> pieces = {Piece(0, 0, 10, 0, 1), Piece(3, 4, 3, -4, 1), Piece(-1e200, 0, 1e200, 1, 1),
                                 Piece(0.5, 0.5, 0.5 + 0x1p-40, 0.5, 1)};
  for (int k = 0; k < 200; ++k) pieces.push_back(Piece(real(-50, 50), real(-50, 50), real(-50, 50), real(-50, 50), 1));
  for (const segment& piece : pieces) {
    const kojx::stylise::SegmentLanes lanes(piece);
    const double ends[][2] = {{piece.start.x, piece.start.y}, {piece.end.x, piece.end.y}};
    for (int k = 0; k < 64; ++k) {
      double x[2], y[2];
      for (int lane = 0; lane < 2; ++lane) {
        const auto& end = ends[random() % 2];
        const bool near = k % 3 == 0;
        x[lane] = near ? end[0] + real(-1, 1) : real(-60, 60);
        y[lane] = near ? end[1] + real(-1, 1) : real(-60, 60);
        if (k % 8 == 1) x[lane] = end[0], y[lane] = end[1];
      }
      alignas(16) double lanes_out[2];
      _mm_store_pd(lanes_out, kojx::stylise::SquaredDistances(lanes, _mm_set_pd(x[1], x[0]), _mm_set_pd(y[1], y[0])));
      // Four at a time, the two points and then the same two the other way round.
      double wide_out[4] = {lanes_out[0], lanes_out[1], lanes_out[1], lanes_out[0]};
      if (kojx::UseAvx2()) FourSquares(lanes, {x[0], x[1], x[1], x[0]}, {y[0], y[1], y[1], y[0]}, wide_out);
      for (int lane = 0; lane < 2; ++lane) {
        const double expected = PlainSquare(piece, x[lane], y[lane]);
        for (const double found : {lanes_out[lane], wide_out[lane], wide_out[3 - lane]}) {
          ASSERT_TRUE(found == expected || (std::isnan(found) && std::isnan(expected)))
              << found << " against " << expected << "lane " << lane << " of (" << x[lane] << ", " << y[lane] << ")";
        }
      }
    }
  }
}

// The rows of a block draw their own generators' sequences, whatever the others draw before them and however their
// draws are taken or passed over, past what the block holds for a row too, and in a block that runs past the frame.
TEST(LightningGlow, BlockedRowsDrawTheirOwnSequences) {
  using kojx::stylise::RowJitter;
  // How much each of the eight rows takes (+) and passes over (-), in turn.
  const std::vector<std::vector<int>> kSteps = {
      {70, 70, -70, 70}, {},  {RowJitter::kHeld - 3, 70, -70, 70}, {1, 255, 256, 257},
      {-70, -70, 70},    {3}, {-(RowJitter::kHeld + 100), 70},     {RowJitter::kHeld + RowJitter::kChunk + 9}};
  std::vector<uint32_t> storage(RowJitter::kStorage);
  for (const uint32_t seed : {1u, 0x9E3779B9u}) {
    for (const int first_row : {0, 37, 1073}) {
      RowJitter jitter(storage.data(), seed, first_row);
      for (int lane = 0; lane < RowJitter::kLanes; ++lane) {
        CXNRandom<double> own;
        own.SetXorshift32Seed(seed * 2654435761u + uint32_t(first_row + lane));
        jitter.StartRow(lane);
        for (const int step : kSteps[lane]) {
          if (step < 0) {
            jitter.Skip(-step);
            for (int i = 0; i < -step; ++i) own.GetBits31();
            continue;
          }
          std::vector<uint32_t> spare(static_cast<size_t>(step));
          const uint32_t* draws = jitter.Take(step, spare.data());
          for (int i = 0; i < step; ++i) {
            ASSERT_EQ(draws[i], own.GetBits31())
                << "seed " << seed << ", row " << first_row + lane << ", draw " << i << " of " << step;
          }
        }
      }
    }
  }
}

// Supersampled fine cores, the thinnest of which pass over the pixels their grids cannot reach, keep their bytes on
// both paths: the sums of two bolts with many branches, pinned.
TEST(LightningGlow, SupersampledBoltsKeepTheirBytes) {
  const std::pair<double, uint64_t> kPinned[] = {{1.5, 0xc2d5221594774a7full}, {0.6, 0xd019fad7cccf1b64ull}};
  for (const bool avx2 : {true, false}) {
    std::optional<Avx2OffGuard> pairs;
    if (!avx2) pairs.emplace();
    for (const auto& [core_width, pinned] : kPinned) {
      uint64_t sum = 1469598103934665603ull;
      for (const int seed : {5, 9}) {
        const Frame in = Frame::Noise(OXELUID_BGRA_RAW_32_VIDEO, 160, 203, 3), out(OXELUID_BGRA_RAW_32_VIDEO, 160, 203);
        ZarnVexor::CommonInfo info;
        info.Init(out);
        LightningInfo params;
        params.mode = 2;
        params.branching = 200;
        params.seed = seed;
        params.coreWidth = core_width;
        params.glowWidth = 4;
        ASSERT_EQ(ZarnVexor::Lightning(in, info, params, out), ZarnVexor::kResultOk);
        for (int y = 0; y < 203; ++y) {
          for (const auto value : out.Row(y)) {
            sum ^= uint64_t(value);
            sum *= 1099511628211ull;
          }
        }
      }
      EXPECT_EQ(sum, pinned) << "core width " << core_width << (avx2 ? "" : " without AVX2");
    }
  }
}

}  // namespace
}  // namespace jxtest
