/*
 * Times per-pixel effects: inversion, lookup tables, noise, tinting and a median of five frames.
 * The single-input ones are configured and handed to TimeEffect, while the median builds its own
 * inputs and times Execute itself.
 */
#include <vector>

#include "bench.h"
#include "jx/point/invert.h"
#include "jx/point/lut_map.h"
#include "jx/point/noise.h"
#include "jx/point/ranking.h"
#include "jx/point/tint.h"

namespace jxbench {
namespace {

const Job kInvert("invert_rgba8", Threads::kParallel, [](Timer& timer) {
  koJXInvertImg invert;
  timer.TimeEffect(invert, OXELUID_RGBA_RAW_32);
});

const Job kLutMap("lut_map_rgba16", Threads::kParallel, [](Timer& timer) {
  // Four different curves, so that no two channels share a table.
  std::vector<std::vector<uint16_t>> tables(4, std::vector<uint16_t>(65536));
  for (int channel = 0; channel < 4; ++channel) {
    // The product wraps round the 16-bit range: in channel 0, code 30000 gives 90000 % 65536 =
    // 24464.
    for (int code = 0; code < 65536; ++code) tables[channel][code] = uint16_t((code * (channel + 3)) % 65536);
  }
  // The map is handed bare addresses, so `tables` stays in scope until TimeEffect has returned.
  void* pointers[4] = {tables[0].data(), tables[1].data(), tables[2].data(), tables[3].data()};
  koJXMonadicLutMapImg map;
  map.SetLut(pointers);
  timer.TimeEffect(map, OXELUID_RGBA_RAW_64);
});

const Job kNoise("noise_rgba8", Threads::kParallel, [](Timer& timer) {
  koJXNoiseImg noise;
  noise.SetColor(koJXNoiseColored);
  noise.SetType(koJXNoiseUniform);
  timer.TimeEffect(noise, OXELUID_RGBA_RAW_32);
});

const Job kTint("tint_rgba8", Threads::kParallel, [](Timer& timer) {
  koJXTintImg tint;
  tint.SetTintColor({0.9, 0.5, 0.2, 1});
  tint.SetAlpha(0.5);
  tint.SetHLSChannels(7);
  timer.TimeEffect(tint, OXELUID_RGBA_RAW_32);
});

const Job kMedian("median_rank5_rgba8", Threads::kParallel, [](Timer& timer) {
  std::vector<Frame> frames;
  std::vector<IWGImage*> inputs;
  for (uint32_t seed = 1; seed <= 5; ++seed) frames.push_back(NoiseFrame(OXELUID_RGBA_RAW_32, seed));
  // `inputs` holds bare pointers for SetInputImages, while `frames` keeps the frames themselves
  // until the timing is over.
  for (const Frame& frame : frames) inputs.push_back(frame);
  const Frame output = BlankFrame(OXELUID_RGBA_RAW_32);
  koJXRankingProc ranking;
  ranking.SetInputImages(inputs.data(), unsigned(inputs.size()));
  ranking.SetOutputImg(output);
  ranking.SetRankingMode(koJXRankingMedian);
  ranking.SetProcessingMode(koJXModeAllChannels);
  // Verify runs once, outside the measured time; if it fails, the timed call returns false without
  // reaching Execute.
  const bool verified = ranking.Verify() == oxelSuccess;
  timer.Time([&] { return verified && ranking.Execute() == oxelSuccess; });
});

}  // namespace
}  // namespace jxbench
