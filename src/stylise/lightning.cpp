#include "jx/stylise/lightning.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "jx/base/rounding.h"
#include "jx/base/scratch.h"
#include "jx/color/color.h"
#include "jx/maths/random.h"
#include "jx/processor/fill.h"
#include "jx/stylise/sine_table.h"
#include "stylise/lightning_glow.h"
#include "stylise/packed_pixels.h"
#include "stylise/stylise_call.h"

namespace ZarnVexor {

namespace {

// The widest glow that the bolt's length leaves room for below the frame.
constexpr double sMaxGlowWidth = 40.0;
constexpr int kSegmentCapacity = 5000;

struct Growth {
  CXNRandom<double>& random;
  segment* segments;
  double branching;
  int& max_depth;
  int& segment_count;
  CommonInfo& common;

  double Uniform() { return random.GetBits31() / 2147483647.0; }
  // The first alternative for an odd draw.
  bool Odd() { return random.GetBits31() % 2 == 1; }
};

void MakeSegment(int count, _avx2Point2D start, double angle, bool isMain, int depth, double width, double glow,
                 Growth& growth);

// One branch, or with `isMain` the main bolt, from `start` along `angle`: each piece deviates from that direction by
// a cut normal amount to one side or the other, so that the bolt zig-zags about a straight course.
void MakeSegment(int count, _avx2Point2D start, double angle, bool isMain, int depth, double width, double glow,
                 Growth& growth) {
  _avx2Point2D point = start;
  int step = 0;
  while (true) {
    if (!isMain) {
      if (count < 1) return;
      --count;
    }
    segment& piece = growth.segments[growth.segment_count];
    piece.start = point;
    const double length = 3 + 5 * growth.Uniform();
    double deviate;
    while (true) {
      deviate = 6 * growth.Uniform() - 3;
      const double test = growth.Uniform();
      if (test <= std::exp(-(deviate * deviate) / 2)) break;
    }
    const double deviation = 0.1 * deviate + 0.179;
    const double direction = growth.Odd() ? angle - deviation : angle + deviation;
    point = {point.x + growth.common.pixelAspect * length * SinTabLookup(direction),
             point.y + length * CosTabLookup(direction)};
    piece.end = point;
    piece.step = step++;
    piece.depth = depth;
    depth = kojx::Saturate<int>(int64_t{depth} + 1);
    growth.max_depth = std::max(growth.max_depth, depth);
    piece.width = width;
    piece.isMain = isMain;
    if (!isMain) {
      width *= 0.95;
      glow *= 0.95;
    }
    piece.intensity = 1.0;
    piece.glow = glow;
    // The last place is never counted, so a full array ends every branch at its next piece.
    if (growth.segment_count == kSegmentCapacity - 1) return;
    ++growth.segment_count;
    if (point.y > growth.common.maxY + 0.5 + 2 * sMaxGlowWidth) return;
    if (depth > 8 && growth.Uniform() < 0.003 * growth.branching) {
      const int branch_length = isMain ? int(growth.random.GetBits31() % 65 + 40)
                                       : kojx::TruncSaturate<int>(count * (0.6 + 0.1 * growth.Uniform()));
      double turn = 0.18 + 0.57 * growth.Uniform();
      if (growth.Odd()) turn = -turn;
      const double shrink = 0.4 + 0.2 * growth.Uniform();
      const double delay = 0.3 + 0.2 * growth.Uniform();
      MakeSegment(branch_length, point, angle + turn, false, kojx::TruncSaturate<int>(depth + branch_length * delay),
                  width * shrink, glow * shrink * shrink, growth);
    }
  }
}

// Lines of the skeleton step one pixel along their longer axis and keep an error term for the other. Steps that
// cannot reach the frame are skipped; the error after a long run of them is found from its exact value.
void DrawLine(unsigned char* base, CommonInfo& common, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
  const auto plot = [&](int64_t x, int64_t y) {
    if (x >= 0 && x <= common.maxX && y >= 0 && y <= common.maxY) {
      putPixel(base, int(x), int(y), (unsigned char)255, (unsigned char)255, (unsigned char)255, (unsigned char)255,
               common);
    }
  };
  const int64_t dx = x1 - x0, dy = y1 - y0;
  const int64_t step_x = (dx > 0) - (dx < 0), step_y = (dy > 0) - (dy < 0);
  if (dx == 0 && dy == 0) {
    plot(x0, y0);
    return;
  }
  const bool across = std::abs(dx) > std::abs(dy);
  const int64_t major = across ? std::abs(dx) : std::abs(dy), minor = across ? std::abs(dy) : std::abs(dx);
  int64_t a = across ? x0 : y0, b = across ? y0 : x0;
  const int64_t step_a = across ? step_x : step_y, step_b = across ? step_y : step_x;
  const int64_t limit_a = across ? common.maxX : common.maxY;
  const double slope = double(minor) / double(major);

  // The steps before the major coordinate enters the frame plot nothing.
  int64_t first = 0;
  if (step_a > 0 && a < 0) first = -a;
  if (step_a < 0 && a > limit_a) first = a - limit_a;
  first = std::min(first, major + 1);
  double error = 0.5;
  constexpr int64_t kWalked = 1 << 16;
  int64_t k = 0;
  if (first > kWalked) {
    // 0.5 + k * slope, of which the whole part has moved the minor coordinate.
    const auto moved = static_cast<int64_t>((__int128{major} + __int128{2} * first * minor) / (__int128{2} * major));
    a += first * step_a;
    b += moved * step_b;
    error = 0.5 + double(first) * slope - double(moved);
    k = first;
  }
  for (; k <= major; ++k) {
    if (k >= first) {
      if ((step_a > 0 && a > limit_a) || (step_a < 0 && a < 0)) return;
      plot(across ? a : b, across ? b : a);
    }
    a += step_a;
    error += slope;
    if (error >= 1) {
      b += step_b;
      error -= 1;
    }
  }
}

}  // namespace

int Lightning(IWGImage2* src, CommonInfo& common, LightningInfo& info, IWGImage2* dst) {
  std::array<unsigned char*, 2> bases;
  if (const int code = kojx::stylise::CheckImages(common, std::array{src, dst}, bases)) return code;
  kojx::AlignedBuffer<segment> segments(kSegmentCapacity);
  kojx::AlignedBuffer<double> falloff(1026);
  if (!segments || !falloff) return kResultNoMemory;
  for (int j = 0; j < 1026; ++j) falloff[j] = std::exp(-j / 256.0);

  const uint32_t seed = kojx::stylise::SeedBits(info.seed);
  CXNRandom<double> random;
  random.SetXorshift32Seed(seed);
  int max_depth = 0, count = 0;
  Growth growth{random, segments.data(), info.branching, max_depth, count, common};
  const _avx2Point2D start{common.maxX * (info.startX + 0.5), common.maxY * (info.startY + 0.5)};
  double direction = 0.1 + 0.1 * growth.Uniform();
  if (growth.Odd()) direction = -direction;
  MakeSegment(0, start, direction, true, 0, info.coreWidth, 1.0, growth);

  if (0.01 * info.progress < 0.9999) {
    const double shown = 0.01 * max_depth * info.progress;
    int kept = 0;
    for (int i = 0; i < count; ++i) {
      if (segments[i].depth <= shown) segments[kept++] = segments[i];
    }
    count = kept;
  }

  if (info.mode == 1) {
    koJXFillImageWithColor(dst, koJXColor(0, 0, 0, 1), 0xF, nullptr, nullptr, 0);
    for (int i = 0; i < count; ++i) {
      const segment& piece = segments[i];
      DrawLine(bases[1], common, kojx::TruncSaturate<int>(piece.start.x), kojx::TruncSaturate<int>(piece.start.y),
               kojx::TruncSaturate<int>(piece.end.x), kojx::TruncSaturate<int>(piece.end.y));
    }
    return kResultOk;
  }
  const kojx::stylise::ReadableSource source(src, dst, kojx::stylise::Reads::kItsOwnPixel);
  if (source.Result()) return source.Result();
  bases[0] = kojx::stylise::FrameBase(*source.Get());
  const kojx::stylise::Bolt bolt{segments.data(), count, falloff.data(), seed};
  return kojx::stylise::RenderGlow(common, info, bolt, bases[0], bases[1]);
}

}  // namespace ZarnVexor
