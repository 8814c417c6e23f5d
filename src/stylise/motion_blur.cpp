/*
 * Blurs a picture along a line by averaging samples, the taps, laid at fixed offsets from each
 * pixel. The offsets and weights are worked out once for the picture, then each row resolves its
 * vertical positions before its pixels are summed. Eight, four or one pixel are summed at a time,
 * and all three ways end in the same scaling and writing.
 */
#include "jx/stylise/motion_blur.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "jx/base/globals.h"
#include "jx/base/parallel_rows.h"
#include "jx/base/rounding.h"
#include "stylise/frame_access.h"
#include "stylise/motion_blur_avx2.h"
#include "stylise/motion_blur_sse2.h"
#include "stylise/stylise_call.h"

namespace ZarnVexor {

namespace {

using namespace motion_blur;

// Evenly spaced along the segment, one for each row or column that it spans, from -(n / 2) steps on.
void LayTaps(double length, double angle, double pixel_aspect, Taps& taps) {
  const double theta = -(angle * 0.017453292519943295);
  const double sine = std::sin(theta), cosine = std::cos(theta);
  const double dx_full = cosine * pixel_aspect * length, dy_full = sine * length;
  double longest = 1;
  if (std::fabs(dx_full) > longest) longest = std::fabs(dx_full);
  if (std::fabs(dy_full) > longest) longest = std::fabs(dy_full);
  // longest starts at 1, so steps is not 0 for a short or zero length and the divisions below
  // hold. A length of 10 at angle 0 and aspect 1 gives 10 steps and 11 taps, from -5 to 5.
  const int64_t steps = kojx::TruncX86(longest);
  // The upper limit keeps the writes inside the arrays of kMaxTaps.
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

// One pixel, in the taps' order.
PixelSums SumTaps(const unsigned char* in, const CommonInfo& info, const Taps& taps, const RowTaps& rows, int x) {
  PixelSums sums;
  for (int k = 0; k < taps.count; ++k) {
    // The position is narrowed to float before it is split, as the vector versions do; keeping it
    // in double here could change the fraction and make the last columns differ from the rest.
    const kojx::stylise::SampleAxis across = kojx::stylise::AxisOf(static_cast<float>(x + taps.x[k]), info.maxX);
    const uint32_t sample = kojx::stylise::SampleCell(in, info.width, across, rows.down[k]);
    sums.blue += double(sample & 0xFF) * taps.weight[k];
    sums.green += double(sample >> 8 & 0xFF) * taps.weight[k];
    sums.red += double(sample >> 16 & 0xFF) * taps.weight[k];
  }
  return sums;
}

}  // namespace

int MotionBlur(IWGImage2* input, CommonInfo& info, MotionBlurInfo& params, IWGImage2* output) {
  std::array<unsigned char*, 2> bases;
  if (const int code = kojx::stylise::CheckImages(info, std::array{input, output}, bases)) return code;
  // Taps read away from the pixel being written, so kItsOwnPixel, which Mix passes, would not be
  // true here.
  const kojx::stylise::ReadableSource source(input, output);
  if (source.Result()) return source.Result();
  unsigned char* const in = kojx::stylise::FrameBase(*source.Get());

  Taps taps;
  LayTaps(params.length, params.angle, info.pixelAspect, taps);

  // Every pixel has the same weights, so one sum of them serves all.
  double weights = 0;
  // The shares may miss a sum of exactly 1 through rounding, which the scale evens out. With no
  // taps the sum is 0, and the scale stays 1 rather than dividing by it.
  for (int k = 0; k < taps.count; ++k) weights += taps.weight[k];
  const double scale = weights > 0 ? 1 / weights : 1;
  const bool sse2 = kojx::UseSse2(), avx2 = sse2 && kojx::UseAvx2();
  const int64_t pitch = int64_t{info.width} * 4;
  kojx::RunRows(0, info.height, koJXAutoConcurrency, koJXAnyProcessorGroup, [&](const kojx::RowRange& rows) {
    // Declared inside the lambda so that each range of rows fills its own copy.
    RowTaps row_taps;
    for (int y = rows.begin(); y < rows.end(); ++y) {
      for (int k = 0; k < taps.count; ++k) {
        const kojx::stylise::SampleAxis down = kojx::stylise::AxisOf(static_cast<float>(y + taps.y[k]), info.maxY);
        row_taps.down[k] = down;
        row_taps.top[k] = in + down.whole * pitch;
        // The vector versions load the lower row even when it has no weight, so on the last row it
        // must not point past the picture.
        row_taps.bottom[k] = down.blends ? row_taps.top[k] + pitch : row_taps.top[k];
      }
      const auto write = [&](int x, PixelSums sums) {
        if (weights > 0) {
          sums.blue *= scale;
          sums.green *= scale;
          sums.red *= scale;
        }
        kojx::stylise::WriteOpaque(bases[1], info.width, x, y,
                                   {kojx::stylise::ClampedByte(sums.red), kojx::stylise::ClampedByte(sums.green),
                                    kojx::stylise::ClampedByte(sums.blue)});
      };
      // x carries on from loop to loop: a width of 15 with AVX2 takes columns 0 to 7, then 8 to
      // 11, then 12 to 14 singly.
      int x = 0;
      if (avx2) {
        for (; x + 8 <= info.width; x += 8) {
          PixelSums sums[8];
          SumTapsAvx2(in, info, taps, row_taps, x, sums);
          for (int i = 0; i < 8; ++i) write(x + i, sums[i]);
        }
      }
      if (sse2) {
        for (; x + 4 <= info.width; x += 4) {
          PixelSums sums[4];
          SumTapsSse2(in, info, taps, row_taps, x, sums);
          for (int i = 0; i < 4; ++i) write(x + i, sums[i]);
        }
      }
      for (; x < info.width; ++x) write(x, SumTaps(in, info, taps, row_taps, x));
    }
  });
  return kResultOk;
}

}  // namespace ZarnVexor
