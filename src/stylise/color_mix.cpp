/*
 * Blends each pixel of a frame with one colour: ColorMix checks the images, works out the
 * fixed-point weights and colour terms once, then runs the rows in parallel, passing each channel
 * through Tinted.
 */
#include "jx/stylise/color_mix.h"

#include <array>
#include <cstdint>

#include "jx/base/parallel_rows.h"
#include "jx/base/rounding.h"
#include "stylise/frame_access.h"
#include "stylise/stylise_call.h"

namespace ZarnVexor {

namespace {

// (colour * W + V * value) >> 8, where the 32-bit sums of the original stay exact for every weight that fits them.
unsigned char Tinted(int64_t weighted_color, int64_t picture_weight, unsigned char value) {
  // An amount below 0 or above 100 makes one weight negative, so the sum can leave the byte range
  // and must be clamped before the cast.
  return static_cast<unsigned char>(kojx::Clamp<int64_t>((weighted_color + picture_weight * value) >> 8, 0, 255));
}

}  // namespace

int ColorMix(IWGImage2* src, CommonInfo& common, ColorMixInfo& info, IWGImage2* dst) {
  std::array<unsigned char*, 2> bases;
  if (const int code = kojx::stylise::CheckImages(common, std::array{src, dst}, bases)) return code;
  const kojx::stylise::ReadableSource source(src, dst, kojx::stylise::Reads::kItsOwnPixel);
  if (source.Result()) return source.Result();
  // Pixels are read from the image that source gives, so its base replaces the one CheckImages
  // set.
  bases[0] = kojx::stylise::FrameBase(*source.Get());

  const double share = info.amount * 0.01;
  // An amount of 25 gives weights 64 and 192; with info.red at 1, a red of 100 becomes (16320 +
  // 19200) >> 8 = 138.
  const int64_t color_weight = kojx::RoundSaturate<int32_t>(256 * share);
  const int64_t picture_weight = kojx::RoundSaturate<int32_t>(256 * (1 - share));
  // Both factors fit 32 bits, so the 64-bit product cannot overflow.
  const int64_t red = kojx::RoundSaturate<int32_t>(255 * info.red) * color_weight;
  const int64_t green = kojx::RoundSaturate<int32_t>(255 * info.green) * color_weight;
  const int64_t blue = kojx::RoundSaturate<int32_t>(255 * info.blue) * color_weight;

  kojx::RunRows(0, common.height, koJXAutoConcurrency, koJXAnyProcessorGroup, [&](const kojx::RowRange& rows) {
    for (int y = rows.begin(); y < rows.end(); ++y) {
      for (int x = 0; x < common.width; ++x) {
        const kojx::stylise::Rgb in = kojx::stylise::ReadRgb(bases[0], common.width, x, y);
        kojx::stylise::WriteOpaque(bases[1], common.width, x, y,
                                   {Tinted(red, picture_weight, in.red), Tinted(green, picture_weight, in.green),
                                    Tinted(blue, picture_weight, in.blue)});
      }
    }
  });
  return kResultOk;
}

}  // namespace ZarnVexor
