/*
 * Adds a glowing ring with ragged rays to a frame. Flare checks the images, turns the settings
 * into one Ring and a table of ray lengths by angle, then lights the rows in parallel. Glow finds
 * a pixel's light from its distance to the ring and the table entry for its angle, and Lit adds
 * that light to a channel. The ring and the table are complete before the rows start and are only
 * read from then on.
 */
#include "jx/stylise/flare.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "jx/base/parallel_rows.h"
#include "jx/base/rounding.h"
#include "jx/image/region_copy.h"
#include "jx/maths/random.h"
#include "jx/stylise/sine_table.h"
#include "stylise/frame_access.h"
#include "stylise/stylise_call.h"

namespace ZarnVexor {

namespace {

constexpr int kHarmonics = 32;
constexpr double kEntriesPerRadian = 162.97466172610083;  // 1024 / (2 pi)

// How far the glow reaches at each angle: a sum of random harmonics over one turn, normalised to 0 to 1. Entry 1024
// repeats entry 0.
using RayProfile = std::array<double, 1025>;

// Frequencies are running sums of whole steps, so each harmonic closes after one turn and the
// profile has no seam. The order of the draws (step, phase, amplitude) is part of what a seed
// looks like.
void DrawRays(uint32_t seed, RayProfile& profile) {
  CXNRandom<double> random;
  random.SetXorshift32Seed(seed);
  random.GetBits31();
  std::array<double, kHarmonics> frequency, phase, amplitude;
  int64_t sum = 0;
  for (int i = 0; i < kHarmonics; ++i) {
    sum += kojx::TruncSaturate<int64_t>(random.GetBits31() * 1.1641532188114492e-10 * i + 1.0);
    frequency[i] = double(sum);
    phase[i] = random.GetBits31() * 2.925836159896768e-9;
    amplitude[i] = random.GetBits31() * 4.656612875245797e-10 / double(sum);
  }
  double largest = -1e9, smallest = 1e9;
  for (int j = 0; j < 1024; ++j) {
    const double angle = (2 * j) * 0.0030679615757712823;
    double raw = 0;
    for (int i = 0; i < kHarmonics; ++i) raw += SinTabLookup(frequency[i] * angle + phase[i]) * amplitude[i];
    profile[j] = raw;
    largest = std::max(largest, raw);
    smallest = std::min(smallest, raw);
  }
  const double range = largest - smallest;
  for (int j = 0; j < 1024; ++j) profile[j] = range > 0 ? (profile[j] - smallest) / range : 0;
  profile[1024] = profile[0];
}

struct Ring {
  double unit;    // O: vertical distances times this make half the frame height 1
  double across;  // invPixelAspect * O
  double center_x, center_y;
  double rays;             // S
  double radius;           // V
  double inner, outer;     // Q1 and Q2, bounds of the squared distance
  double thickness_scale;  // T
  double brightness;       // B
};

// The light that the ring adds to a pixel, in units of full scale.
std::array<double, 3> Glow(const Ring& ring, const RayProfile& profile, int x, int y) {
  const double dx = x - ring.center_x, dy = y - ring.center_y;
  const double distance = (ring.across * dx) * (ring.across * dx) + (ring.unit * dy) * (ring.unit * dy);
  // Written as a negation so that a NaN distance gives no light.
  if (!(distance > ring.inner && distance < ring.outer)) return {0, 0, 0};
  const double t = (std::sqrt(distance) - ring.radius) * ring.thickness_scale;
  // The angle is taken from the y axis: dx = 0 with dy > 0 gives pi, which is position 512. A full
  // 1024 masks to entry 0.
  const double position = (std::atan2(dx, dy) + std::numbers::pi) * kEntriesPerRadian;
  const int32_t whole = kojx::FloorSaturate<int32_t>(position);
  const double fraction = position - whole;
  const uint32_t entry = uint32_t(whole) & 1023;
  const double reach = profile[entry] + fraction * (profile[entry + 1] - profile[entry]);
  // A bell curve across the ring that peaks at 1.3, so its core passes the white threshold; longer
  // rays widen it.
  const double v = 1.3 * std::exp(-(4 * t * t) / (ring.rays * (reach * reach) * (reach * reach) + 1));
  std::array<double, 3> color;
  if (v >= 1) {
    color = {1, 1, 1};
  } else if (v > 0.5) {
    // Both ramps give red 0.75 at v = 0.5. Red is full from v = 0.625 while green still climbs: v
    // = 0.75 gives (1, 0.5, 0).
    const double w = v - 0.5;
    color = {std::min(1.0, 0.75 + w + w), w + w, 0};
  } else {
    color = {1.5 * v, 0, 0};
  }
  for (double& channel : color) channel *= ring.brightness;
  return color;
}

unsigned char Lit(unsigned char value, double light) {
  return static_cast<unsigned char>(kojx::Clamp<int64_t>(kojx::TruncSaturate<int64_t>(value + light * 255), 0, 255));
}

}  // namespace

int Flare(IWGImage2* src, CommonInfo& common, FlareInfo& info, IWGImage2* dst) {
  std::array<unsigned char*, 2> bases;
  if (const int code = kojx::stylise::CheckImages(common, std::array{src, dst}, bases)) return code;

  Ring ring;
  ring.brightness = info.brightness * 0.01;
  // The thickness test also keeps zero out of the division for thickness_scale. A negative
  // brightness passes and darkens.
  if (std::fabs(ring.brightness) < 0.0001 || info.thickness * 0.01 < 0.0001) {
    return koJXCopyImage(src, dst, nullptr, nullptr, 0xF, 0);
  }
  const kojx::stylise::ReadableSource source(src, dst, kojx::stylise::Reads::kItsOwnPixel);
  if (source.Result()) return source.Result();
  // The readable source may be a copy, so `source` has to outlive the rows below.
  bases[0] = kojx::stylise::FrameBase(*source.Get());
  RayProfile profile;
  DrawRays(kojx::stylise::SeedBits(info.seed), profile);

  ring.unit = 2.0 / common.maxY;
  ring.across = common.invPixelAspect * ring.unit;
  ring.center_x = (info.centerX + 0.5) * common.maxX;
  ring.center_y = (info.centerY + 0.5) * common.maxY;
  ring.rays = 51.2 * info.rays;
  ring.radius = info.radius * 0.01;
  // The factor is 0.01 * sqrt(1.5). This far from the ring t * t is 1.5 * (1 + S), so even the
  // longest ray is down to v = 1.3 * exp(-6), about 0.003.
  const double reach = std::sqrt(1 + ring.rays) * 0.01224744871391589 * info.thickness;
  // Without the limit at 0, a reach beyond the radius would square to a positive bound and cut a
  // dark hole in the centre.
  ring.inner = std::max(ring.radius - reach, 0.0) * std::max(ring.radius - reach, 0.0);
  ring.outer = (reach + ring.radius) * (reach + ring.radius);
  ring.thickness_scale = 1 / (info.thickness * 0.01);
  // A frame of one row has no unit of distance, and no ring.
  const bool glows = common.maxY > 0;

  kojx::RunRows(0, common.height, koJXAutoConcurrency, koJXAnyProcessorGroup, [&](const kojx::RowRange& rows) {
    for (int y = rows.begin(); y < rows.end(); ++y) {
      for (int x = 0; x < common.width; ++x) {
        const std::array<double, 3> light = glows ? Glow(ring, profile, x, y) : std::array<double, 3>{0, 0, 0};
        const kojx::stylise::Rgb in = kojx::stylise::ReadRgb(bases[0], common.width, x, y);
        kojx::stylise::WriteOpaque(bases[1], common.width, x, y,
                                   {Lit(in.red, light[0]), Lit(in.green, light[1]), Lit(in.blue, light[2])});
      }
    }
  });
  return kResultOk;
}

}  // namespace ZarnVexor
