/*
 * Blends two pictures pixel by pixel into a third, by a weight made of a fixed share and some
 * noise. The tables of noise and row offsets are filled before the rows run in parallel and are
 * only read from then on, so the rows can share them without locks.
 */
#include "jx/stylise/mix.h"

#include <array>
#include <cmath>
#include <cstdint>

#include "jx/base/parallel_rows.h"
#include "jx/base/scratch.h"
#include "jx/maths/random.h"
#include "stylise/packed_pixels.h"
#include "stylise/stylise_call.h"

namespace ZarnVexor {

int Mix(IWGImage2* first, IWGImage2* second, CommonInfo& info, MixInfo& params, IWGImage2* output) {
  std::array<unsigned char*, 3> bases;
  if (const int code = kojx::stylise::CheckImages(info, std::array{first, second, output}, bases)) return code;
  // Either input is read only at the place being written, as kItsOwnPixel states; sampling
  // neighbours would need another mode.
  const kojx::stylise::ReadableSource first_source(first, output, kojx::stylise::Reads::kItsOwnPixel);
  const kojx::stylise::ReadableSource second_source(second, output, kojx::stylise::Reads::kItsOwnPixel);
  if (first_source.Result()) return first_source.Result();
  if (second_source.Result()) return second_source.Result();
  bases[0] = kojx::stylise::FrameBase(*first_source.Get());
  bases[1] = kojx::stylise::FrameBase(*second_source.Get());

  constexpr uint32_t kTableMask = 4095;
  kojx::AlignedBuffer<int32_t> offsets(kTableMask + 1);
  kojx::AlignedBuffer<double> noise(kTableMask + 1);
  if (!offsets || !noise) return kResultNoMemory;

  // The noise vanishes at a mix of 0 or 100 and peaks at 50. With mix 25 and noise 40 this is 0.4
  // * 0.5 = 0.2, so weights run from 0.15 to 0.35.
  const double amplitude = params.noise * 0.01 * (1 - std::fabs(1 - 0.02 * params.mix));
  const double base = 0.01 * params.mix;
  CXNRandom<double> random;
  random.SetRandomSeeds();
  for (double& value : noise) value = random.GetBits31() * 4.656612875245797e-10 - 0.5;
  for (int32_t& offset : offsets) offset = int32_t(random.GetBits31() >> 3);

  const int64_t width = info.width;
  kojx::RunRows(0, info.height, koJXAutoConcurrency, koJXAnyProcessorGroup, [&](const kojx::RowRange& rows) {
    for (int y = rows.begin(); y < rows.end(); ++y) {
      const auto start = static_cast<uint32_t>(offsets[uint32_t(y) & kTableMask]);
      const unsigned char* a = kojx::stylise::PixelAt(bases[0], width, 0, y);
      const unsigned char* b = kojx::stylise::PixelAt(bases[1], width, 0, y);
      unsigned char* out = kojx::stylise::PixelAt(bases[2], width, 0, y);
      for (int64_t x = 0; x < width; ++x) {
        // The mask wraps the index round the table, which needs a size that is a power of two.
        const double weight = amplitude * noise[(start + uint32_t(x)) & kTableMask] + base;
        weightedRGBACombine(out + 4 * x, weight, kojx::stylise::LoadPixel(a + 4 * x),
                            kojx::stylise::LoadPixel(b + 4 * x));
      }
    }
  });
  return kResultOk;
}

}  // namespace ZarnVexor
