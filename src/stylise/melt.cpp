#include "jx/stylise/melt.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "jx/base/parallel_rows.h"
#include "jx/base/rounding.h"
#include "jx/base/scratch.h"
#include "jx/image/region_copy.h"
#include "jx/maths/random.h"
#include "stylise/frame_access.h"
#include "stylise/packed_pixels.h"
#include "stylise/stylise_call.h"

namespace ZarnVexor {

namespace {

constexpr int kHarmonics = 32;

// When each column starts to move: a smooth random curtain across the frame, from 0 to spread / 100.
void DrawCurtain(uint32_t seed, double spread, int width, double* profile) {
  CXNRandom<double> random;
  random.SetXorshift32Seed(seed);
  const auto uniform = [&] { return random.GetBits31() / 2147483647.0; };
  std::array<double, kHarmonics> frequency, phase, amplitude;
  for (int i = 0; i < kHarmonics; ++i) {
    frequency[i] = (uniform() + i + 1) * (2 * std::numbers::pi) / width;
    phase[i] = random.GetBits31() * (2 * std::numbers::pi) / 2147483647;
    amplitude[i] = uniform() / (i * std::sqrt(double(i)) + 1);
  }
  double smallest = 0, largest = 0;
  for (int x = 0; x < width; ++x) {
    double raw = 0;
    for (int i = 0; i < kHarmonics; ++i) raw += amplitude[i] * std::sin(frequency[i] * x + phase[i]);
    profile[x] = raw;
    smallest = x == 0 ? raw : std::min(smallest, raw);
    largest = x == 0 ? raw : std::max(largest, raw);
  }
  // One column has no range: it moves first.
  const double range = largest - smallest;
  for (int x = 0; x < width; ++x) profile[x] = range > 0 ? spread * 0.01 * (profile[x] - smallest) / range : 0;
}

struct Curtain {
  CommonInfo& info;
  const double* profile;
  bool upward;
  bool linear;
  double reach;  // R
  double level;  // S
  unsigned char* revealed;
  unsigned char* melting;
  unsigned char* output;

  void Pixel(int x, int y) const {
    unsigned char* out = kojx::stylise::PixelAt(output, info.width, x, y);
    const double t = level - profile[x];
    if (t <= 0) return kojx::stylise::StorePixel(out, kojx::stylise::SampleFrame(melting, x, y, info));
    const double moved = linear ? reach * t : reach * (t - 1 + std::exp(-t));
    double from;  // the row of the melting picture that arrives here
    double seam_weight = -1;
    if (!upward) {
      from = y - moved;
      if (from < -1) return kojx::stylise::StorePixel(out, kojx::stylise::SampleFrame(revealed, x, y, info));
      if (from < 0) seam_weight = -from;
    } else {
      from = y + moved;
      if (from > info.maxY + 1) return kojx::stylise::StorePixel(out, kojx::stylise::SampleFrame(revealed, x, y, info));
      if (from > info.maxY) seam_weight = from - info.maxY;
    }
    if (seam_weight >= 0) {
      // The seam: the edge row of the melting picture over what it uncovers.
      int seam_x = x, seam_y = upward ? info.maxY : 0;
      reflectEdgePixels(seam_x, seam_y, info, true, true);
      unsigned edge_pixel, uncovered;
      getPixel(melting, seam_x, kojx::Clamp(seam_y, 0, info.maxY), edge_pixel, info);
      getPixel(revealed, x, y, uncovered, info);
      weightedRGBACombine(out, seam_weight, uncovered, edge_pixel);
      return;
    }
    double sample_x = x, sample_y = from;
    kojx::stylise::ReflectReal(sample_x, sample_y, info, true);
    kojx::stylise::StorePixel(out, kojx::stylise::SampleFrame(melting, sample_x, sample_y, info));
  }
};

}  // namespace

int Melt(IWGImage2* src1, IWGImage2* src2, CommonInfo& common, MeltInfo& info, IWGImage2* dst) {
  std::array<unsigned char*, 3> bases;
  if (const int code = kojx::stylise::CheckImages(common, std::array{src1, src2, dst}, bases)) return code;

  const double end = info.linear ? 1.0 : 1.842;
  const double level = info.progress * 0.01 * (info.spread * 0.01 + end);
  // Where nothing moves, the output is the melting picture, drawn at no size: no doubled images, copies or curtain,
  // though the record moves to the doubled frame as for a drawing. The copy takes a buffer of the rows that it reads
  // where the melting picture lies over the output's memory.
  if (std::fabs(level) < 0.0001) {
    if (const int moved = kojx::stylise::AntiAliasedRun::MoveRecordOnly(common, dst, src1, src2)) return moved;
    return koJXCopyImage(src2, dst, nullptr, nullptr, 0xF, 0) == oxelResultOk ? kResultOk : kResultNoMemory;
  }

  kojx::stylise::AntiAliasedRun run(common, dst, src1, src2);
  if (run.Result()) return run.Result();
  // The melting picture's rows are read from anywhere; the revealed picture only where it is written.
  const kojx::stylise::ReadableSource melting(run.Input2(), run.Output());
  if (melting.Result()) return melting.Result();
  const kojx::stylise::ReadableSource revealed(run.Input(), run.Output(), kojx::stylise::Reads::kItsOwnPixel);
  if (revealed.Result()) return revealed.Result();

  kojx::AlignedBuffer<double> profile(std::max(common.width, 0));
  if (!profile) return kResultNoMemory;
  DrawCurtain(kojx::stylise::SeedBits(info.seed), info.spread, common.width, profile.data());

  const double reach = info.linear ? common.maxY : common.maxY + 2;

  const Curtain curtain{common,
                        profile.data(),
                        info.upward != 0,
                        info.linear != 0,
                        reach,
                        level,
                        kojx::stylise::FrameBase(*revealed.Get()),
                        kojx::stylise::FrameBase(*melting.Get()),
                        kojx::stylise::FrameBase(*run.Output())};
  kojx::RunRows(0, common.height, koJXAutoConcurrency, koJXAnyProcessorGroup, [&](const kojx::RowRange& rows) {
    for (int y = rows.begin(); y < rows.end(); ++y) {
      for (int x = 0; x < common.width; ++x) curtain.Pixel(x, y);
    }
  });
  run.Finish();
  return kResultOk;
}

}  // namespace ZarnVexor
