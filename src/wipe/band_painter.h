// The border of a wipe: one pixel of the band, from the first image through the border colour to the second. The
// RGBA and the 4:2:2 rows paint with it, and differ only in the samples that a pixel writes and in its alpha.
#pragma once

#include <cstddef>
#include <cstdint>

#include "jx/base/rounding.h"
#include "jx/pixel/sample_mix.h"
#include "wipe/zones.h"

namespace kojx::wipe {

/// The mixes of the images and the border: a + (b - a) * t, with the floor in integers.
struct OneTermMix {
  template <class T>
  static T Mix(T from, T to, int32_t weight) {
    return LerpWipe(from, to, weight);
  }
};

/// The same for floats as b * t + a * (1 - t).
struct TwoTermMix {
  static float Mix(float from, float to, int32_t weight) { return LerpWipeTwoTerms(from, to, weight); }
};

/// The samples of one band pixel. An absent image is black, not null. Its alpha is zeros; an image without an alpha
/// plane has null alpha, which leaves the output's alpha as it is wherever that image's alpha would count.
template <class T>
struct BandPixel {
  const T* first;
  const T* second;
  const T* first_alpha;
  const T* second_alpha;
  T* out;
  T* out_alpha;  ///< Null: no alpha is written.
};

/// Paints the samples at `positions` and the alpha at `alpha_index` of a pixel whose `value` lies in `zone`'s band.
/// With blending it first writes the pixel's border colour into all four samples of run.blended.
template <class T, class Mix, size_t kCount>
void PaintBorder(const Run& run, const Zone& zone, int32_t value, const BandPixel<T>& pixel,
                 const int (&positions)[kCount], int alpha_index) {
  const T* color = static_cast<const T*>(run.color);
  if (run.blend) {
    T* const blended = static_cast<T*>(run.blended);
    const T* const from = static_cast<const T*>(run.blend_color);
    const int32_t weight = TruncSaturate<int32_t>(static_cast<double>(int64_t{value} - zone.start) /
                                                  static_cast<double>(int64_t{zone.end} - zone.start) * 65536);
    for (int i = 0; i < 4; ++i) blended[i] = LerpWipe(from[i], color[i], weight);
    color = blended;
  }
  const T border_alpha = static_cast<const T*>(run.alpha)[alpha_index];
  const auto paint = [&](const T* from, const T* to, int32_t weight) {
    for (const int p : positions) pixel.out[p] = Mix::Mix(from[p], to[p], weight);
  };
  const auto solid = [&] {
    for (const int p : positions) pixel.out[p] = color[p];
    if (pixel.out_alpha) pixel.out_alpha[alpha_index] = border_alpha;
  };
  const auto alpha_from = [&](const T* image_alpha, int32_t weight) {
    if (pixel.out_alpha && image_alpha) {
      pixel.out_alpha[alpha_index] = Mix::Mix(image_alpha[alpha_index], border_alpha, weight);
    }
  };

  if (!run.soft) {
    if (value < zone.center) {
      if (value >= zone.border_start) return solid();
      const auto weight = static_cast<int32_t>(zone.by_ramp_in.Divide(uint64_t(int64_t{value} - zone.start) << 16));
      paint(pixel.first, color, weight);
      alpha_from(pixel.first_alpha, weight);
    } else {
      if (value < zone.border_end) return solid();
      const auto weight =
          static_cast<int32_t>(zone.by_ramp_out.Divide(uint64_t(int64_t{value} - zone.border_end) << 16));
      paint(color, pixel.second, weight);
      if (pixel.out_alpha && pixel.second_alpha) {
        pixel.out_alpha[alpha_index] = Mix::Mix(border_alpha, pixel.second_alpha[alpha_index], weight);
      }
    }
    return;
  }

  // The images cross-fade over the overlap about the edge, under the border colour, whose weight peaks there.
  const double soft = zone.soft_width;
  const double near = value < zone.center ? static_cast<double>(int64_t{value} - zone.start) / soft
                                          : static_cast<double>(int64_t{zone.end} - value) / soft;
  const double product = (static_cast<double>(int64_t{zone.end} - zone.start) / soft - near) * near;
  const int32_t border = TruncSaturate<int32_t>(oxelClamp(product < near ? product : near, 0.0, 1.0) * 65536);
  const int64_t overlap = int64_t{zone.start} + zone.soft_width - zone.center;
  if (value < zone.center - overlap) {
    paint(pixel.first, color, border);
    alpha_from(pixel.first_alpha, border);
  } else if (value > zone.center + overlap) {
    paint(pixel.second, color, border);
    alpha_from(pixel.second_alpha, border);
  } else {
    // An overlap of one value, the edge, takes the second image's side.
    const int32_t first_weight =
        overlap == 0 ? 0
                     : TruncSaturate<int32_t>(65536 * (1 - static_cast<double>(value - (zone.center - overlap)) /
                                                               static_cast<double>(2 * overlap)));
    for (const int p : positions) {
      const T faded = Mix::Mix(pixel.second[p], pixel.first[p], first_weight);
      pixel.out[p] = Mix::Mix(faded, color[p], border);
    }
    if (pixel.out_alpha && pixel.first_alpha && pixel.second_alpha) {
      const T faded = Mix::Mix(pixel.second_alpha[alpha_index], pixel.first_alpha[alpha_index], first_weight);
      pixel.out_alpha[alpha_index] = Mix::Mix(faded, border_alpha, border);
    }
  }
}

}  // namespace kojx::wipe
