#include "jx/stylise/motion_blur.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "jx/base/parallel_rows.h"
#include "jx/base/rounding.h"
#include "stylise/stylise_call.h"

namespace ZarnVexor {

namespace {

constexpr int kMaxTaps = 1000;

struct Taps {
  std::array<double, kMaxTaps> x;
  std::array<double, kMaxTaps> y;
  std::array<double, kMaxTaps> weight;
  int count = 0;
};

// Evenly spaced along the segment, one for each row or column that it spans, from -(n / 2) steps on.
void LayTaps(double length, double angle, double pixel_aspect, Taps& taps) {
  const double theta = -(angle * 0.017453292519943295);
  const double sine = std::sin(theta), cosine = std::cos(theta);
  const double dx_full = cosine * pixel_aspect * length, dy_full = sine * length;
  double longest = 1;
  if (std::fabs(dx_full) > longest) longest = std::fabs(dx_full);
  if (std::fabs(dy_full) > longest) longest = std::fabs(dy_full);
  const int64_t steps = kojx::TruncX86(longest);
  const int64_t count = std::clamp<int64_t>(steps + 1, 0, kMaxTaps);
  int64_t v = -(steps / 2);
  for (int64_t k = 0; k < count; ++k, ++v) {
    taps.x[k] = dx_full * double(v) / double(steps);
    taps.y[k] = double(v) * dy_full / double(steps);
    taps.weight[k] = 1;
  }
  taps.count = int(count);
  if (count == 0) return;
  const double share = 1.0 / double(count);
  for (int k = 0; k < taps.count; ++k) taps.weight[k] *= share;
}

}  // namespace

int MotionBlur(IWGImage2* input, CommonInfo& info, MotionBlurInfo& params, IWGImage2* output) {
  std::array<unsigned char*, 2> bases;
  if (const int code = kojx::stylise::CheckImages(info, std::array{input, output}, bases)) return code;
  const kojx::stylise::ReadableSource source(input, output);
  if (source.Result()) return source.Result();
  unsigned char* const in = kojx::stylise::FrameBase(*source.Get());

  Taps taps;
  LayTaps(params.length, params.angle, info.pixelAspect, taps);

  kojx::RunRows(0, info.height, koJXAutoConcurrency, koJXAnyProcessorGroup, [&](const kojx::RowRange& rows) {
    for (int y = rows.begin(); y < rows.end(); ++y) {
      for (int x = 0; x < info.width; ++x) {
        double blue = 0, green = 0, red = 0, weights = 0;
        for (int k = 0; k < taps.count; ++k) {
          const double sample_x = static_cast<float>(x + taps.x[k]);
          const double sample_y = static_cast<float>(y + taps.y[k]);
          unsigned char sample[4];
          sampleRGBImg(sample, in, sample_x, sample_y, info);
          blue += sample[0] * taps.weight[k];
          green += sample[1] * taps.weight[k];
          red += sample[2] * taps.weight[k];
          weights += taps.weight[k];
        }
        if (weights > 0) {
          const double scale = 1 / weights;
          blue *= scale;
          green *= scale;
          red *= scale;
        }
        putPixel(bases[1], x, y, red, green, blue, 255.0, info);
      }
    }
  });
  return kResultOk;
}

}  // namespace ZarnVexor
