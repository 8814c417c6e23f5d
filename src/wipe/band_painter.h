// The border of a wipe: one pixel of the band, from the first image through the border colour to the second. The
// RGBA and the 4:2:2 rows paint with it, and differ only in the samples that a pixel writes and in its alpha.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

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

/// Where a value of the band lies in the border, and its weights: all that a border pixel needs of its value.
struct BorderWeights {
  enum Part : uint8_t {
    kFromFirst,   ///< The first image under `weight` of the border colour: the ramp in, or the first side.
    kSolid,       ///< The border colour.
    kIntoSecond,  ///< The border colour under `weight` of the second image: the ramp out.
    kFromSecond,  ///< The second image under `weight` of the border colour: the second side.
    kOverlap,     ///< The cross-fade of the images by `first`, under `weight` of the border colour.
  };
  Part part = kSolid;
  int32_t blend = 0;   ///< With blending: of the colour against the blend colour.
  int32_t weight = 0;  ///< See the parts.
  int32_t first = 0;   ///< In the overlap: of the first image against the second.
};

/// The border's weights of a value in the zone's band.
inline BorderWeights WeighBorder(const Run& run, const Zone& zone, int32_t value) {
  BorderWeights weights;
  if (run.blend) {
    weights.blend = TruncSaturate<int32_t>(static_cast<double>(int64_t{value} - zone.start) /
                                           static_cast<double>(int64_t{zone.end} - zone.start) * 65536);
  }
  if (!run.soft) {
    if (value < zone.center) {
      if (value >= zone.border_start) return weights;
      weights.part = BorderWeights::kFromFirst;
      weights.weight = static_cast<int32_t>(zone.by_ramp_in.Divide(uint64_t(int64_t{value} - zone.start) << 16));
    } else {
      if (value < zone.border_end) return weights;
      weights.part = BorderWeights::kIntoSecond;
      weights.weight = static_cast<int32_t>(zone.by_ramp_out.Divide(uint64_t(int64_t{value} - zone.border_end) << 16));
    }
    return weights;
  }

  // The images cross-fade over the overlap about the edge, under the border colour, whose weight peaks there.
  const double soft = zone.soft_width;
  const double near = value < zone.center ? static_cast<double>(int64_t{value} - zone.start) / soft
                                          : static_cast<double>(int64_t{zone.end} - value) / soft;
  const double product = (static_cast<double>(int64_t{zone.end} - zone.start) / soft - near) * near;
  weights.weight = TruncSaturate<int32_t>(oxelClamp(product < near ? product : near, 0.0, 1.0) * 65536);
  const int64_t overlap = int64_t{zone.start} + zone.soft_width - zone.center;
  if (value < zone.center - overlap) {
    weights.part = BorderWeights::kFromFirst;
  } else if (value > zone.center + overlap) {
    weights.part = BorderWeights::kFromSecond;
  } else {
    // An overlap of one value, the edge, takes the second image's side.
    weights.part = BorderWeights::kOverlap;
    weights.first = overlap == 0
                        ? 0
                        : TruncSaturate<int32_t>(65536 * (1 - static_cast<double>(value - (zone.center - overlap)) /
                                                                  static_cast<double>(2 * overlap)));
  }
  return weights;
}

/// The border weights of the values that a run has met, which a pattern meets again row after row: it saves their
/// divisions in doubles, and with blending the border colour of each value, in the samples of T.
class BorderWeightCache {
 public:
  struct Entry {
    uint32_t key = ~uint32_t{0};  ///< The value and the zone: none at first.
    BorderWeights weights;
    alignas(16) unsigned char blended[16] = {};  ///< With blending: four samples of the value's border colour.
  };

  template <class T>
  const Entry& Of(const Run& run, const Choice& choice) {
    const uint32_t key = uint32_t(choice.value) << 1 | uint32_t(choice.zone);
    Entry& entry = entries_[(key * 2654435761u) >> (32 - kBits)];
    if (entry.key != key) {
      entry.key = key;
      entry.weights = WeighBorder(run, run.zones[choice.zone], choice.value);
      if (run.blend) BlendColor(run, entry.weights, reinterpret_cast<T*>(entry.blended));
    }
    return entry;
  }

  /// The border colour of a blended pixel of these weights.
  template <class T>
  static void BlendColor(const Run& run, const BorderWeights& weights, T* blended) {
    const T* const from = static_cast<const T*>(run.blend_color);
    const T* const color = static_cast<const T*>(run.color);
    for (int i = 0; i < 4; ++i) blended[i] = LerpWipe(from[i], color[i], weights.blend);
  }

 private:
  static constexpr int kBits = 10;
  static_assert(sizeof(Entry::blended) >= 4 * sizeof(float));
  Entry entries_[1 << kBits];
};

/// Paints the samples at `positions` and the alpha at `alpha_index` of a pixel whose choice lies in its zone's band.
/// With blending it first writes the pixel's border colour into all four samples of run.blended, and says so in
/// run.blended_written. It is inlined into the rows, which know the positions: as a call it took a third of a wipe.
template <class T, class Mix, size_t kCount>
[[gnu::always_inline]] inline void PaintBorder(const Run& run, const Choice& choice, const BandPixel<T>& pixel,
                                               const int (&positions)[kCount], int alpha_index) {
  const BorderWeightCache::Entry* const cached = run.border_weights ? &run.border_weights->Of<T>(run, choice) : nullptr;
  const BorderWeights weights = cached ? cached->weights : WeighBorder(run, run.zones[choice.zone], choice.value);
  const T* color = static_cast<const T*>(run.color);
  if (run.blend) {
    T* const blended = static_cast<T*>(run.blended);
    if (cached) {
      std::memcpy(blended, cached->blended, 4 * sizeof(T));
    } else {
      BorderWeightCache::BlendColor(run, weights, blended);
    }
    *run.blended_written = true;
    color = blended;
  }
  const T border_alpha = static_cast<const T*>(run.alpha)[alpha_index];
  const int32_t weight = weights.weight;
  const auto paint = [&](const T* from, const T* to) {
    for (const int p : positions) pixel.out[p] = Mix::Mix(from[p], to[p], weight);
  };
  const auto alpha_from = [&](const T* image_alpha) {
    if (pixel.out_alpha && image_alpha) {
      pixel.out_alpha[alpha_index] = Mix::Mix(image_alpha[alpha_index], border_alpha, weight);
    }
  };

  switch (weights.part) {
    case BorderWeights::kSolid:
      for (const int p : positions) pixel.out[p] = color[p];
      if (pixel.out_alpha) pixel.out_alpha[alpha_index] = border_alpha;
      return;
    case BorderWeights::kFromFirst:
      paint(pixel.first, color);
      return alpha_from(pixel.first_alpha);
    case BorderWeights::kIntoSecond:
      paint(color, pixel.second);
      if (pixel.out_alpha && pixel.second_alpha) {
        pixel.out_alpha[alpha_index] = Mix::Mix(border_alpha, pixel.second_alpha[alpha_index], weight);
      }
      return;
    case BorderWeights::kFromSecond:
      paint(pixel.second, color);
      return alpha_from(pixel.second_alpha);
    case BorderWeights::kOverlap:
      for (const int p : positions) {
        const T faded = Mix::Mix(pixel.second[p], pixel.first[p], weights.first);
        pixel.out[p] = Mix::Mix(faded, color[p], weight);
      }
      if (pixel.out_alpha && pixel.first_alpha && pixel.second_alpha) {
        const T faded = Mix::Mix(pixel.second_alpha[alpha_index], pixel.first_alpha[alpha_index], weights.first);
        pixel.out_alpha[alpha_index] = Mix::Mix(faded, border_alpha, weight);
      }
      return;
  }
}

}  // namespace kojx::wipe
