#include "jx/stylise/motion_blur.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "jx/base/parallel_rows.h"
#include "jx/base/rounding.h"
#include "stylise/frame_access.h"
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

  // Every pixel has the same weights, and every pixel of a row the same rows to sample.
  double weights = 0;
  for (int k = 0; k < taps.count; ++k) weights += taps.weight[k];
  const double scale = weights > 0 ? 1 / weights : 1;
  kojx::RunRows(0, info.height, koJXAutoConcurrency, koJXAnyProcessorGroup, [&](const kojx::RowRange& rows) {
    std::array<kojx::stylise::SampleAxis, kMaxTaps> down;
    for (int y = rows.begin(); y < rows.end(); ++y) {
      for (int k = 0; k < taps.count; ++k) {
        down[k] = kojx::stylise::AxisOf(static_cast<float>(y + taps.y[k]), info.maxY);
      }
      for (int x = 0; x < info.width; ++x) {
        double blue = 0, green = 0, red = 0;
        for (int k = 0; k < taps.count; ++k) {
          const kojx::stylise::SampleAxis across = kojx::stylise::AxisOf(static_cast<float>(x + taps.x[k]), info.maxX);
          const uint32_t sample = kojx::stylise::SampleCell(in, info.width, across, down[k]);
          blue += double(sample & 0xFF) * taps.weight[k];
          green += double(sample >> 8 & 0xFF) * taps.weight[k];
          red += double(sample >> 16 & 0xFF) * taps.weight[k];
        }
        if (weights > 0) {
          blue *= scale;
          green *= scale;
          red *= scale;
        }
        kojx::stylise::WriteOpaque(
            bases[1], info.width, x, y,
            {kojx::stylise::ClampedByte(red), kojx::stylise::ClampedByte(green), kojx::stylise::ClampedByte(blue)});
      }
    }
  });
  return kResultOk;
}

}  // namespace ZarnVexor
