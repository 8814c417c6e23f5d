// Sampling the mipmap pyramid.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <span>

#include "jx/base/geometry.h"
#include "jx/image/image_view.h"
#include "transform/geometry/position.h"
#include "transform/one_pass/samplers.h"

namespace kojx::transform {

/// A level, and how far to mix it with the next coarser one.
struct MipmapChoice {
  int level = 0;
  double blend = 0;  ///< In [0, 1). It is 0 at the coarsest level.
};

/// The mipmaps of a run. See the members of koJXTransformBase from which they come.
struct Pyramid {
  const koJXImageHelper* levels = nullptr;
  const double* scales = nullptr;
  int level_count = 0;
  double footprint_bias = 0;
  double area_threshold = 0;

  /// For an output pixel that covers `area` input pixels. NaN gives the coarsest level.
  MipmapChoice Choose(double area) const {
    if (level_count < 2 || area <= area_threshold) return {};
    const double side = std::sqrt(area) + footprint_bias;
    const int coarsest = level_count - 1;
    if (!(side * scales[coarsest] < 1)) return {coarsest, 0};
    if (side < 1) return {};
    const int level = std::bit_width(static_cast<uint32_t>(side)) - 1;
    return {level, side * scales[level] - 1};
  }
  /// A position in the input, in the coordinates of `level`.
  Point OnLevel(int level, Point point) const {
    return {(point.x + 0.5) * scales[level] - 0.5, (point.y + 0.5) * scales[level] - 0.5};
  }
};

/// The pixels of levels[level] that stand for at least one pixel of `box`, as far as that level has been built.
koJXBbox2l LevelBox(const koJXImageHelper* levels, int level, const koJXBbox2l& box);

template <class Format, bool kLeavesOutTheFill = false>
BilinearSampler<Format, kLeavesOutTheFill> LevelSampler(const koJXImageHelper* levels, int level, const koJXBbox2l& box,
                                                        const void* fill) {
  return BilinearSampler<Format, kLeavesOutTheFill>(Source<Format>(levels[level], LevelBox(levels, level, box), fill));
}

/// What a prefiltered line knows of an output pixel.
struct FilteredPoint {
  Point center;  ///< In the coordinates of the input.
  MipmapChoice choice;
};

/// Samples one level, and mixes in the next if the blend is large enough to count in the sample type.
/// `kLeavesOutTheFill` as in SquareSampler.
template <class Format, bool kLeavesOutTheFill = false>
class PrefilteredSampler {
  using LevelSamplerType = BilinearSampler<Format, kLeavesOutTheFill>;
  using Batch = typename LevelSamplerType::Batch;

 public:
  static constexpr int kRunLength = Batch::kSize;

  PrefilteredSampler(const Pyramid& pyramid, const koJXBbox2l& box, const void* fill)
      : pyramid_(pyramid), box_(box), fill_(fill) {}

  /// Writes the pixels of at most kRunLength points.
  void SampleRun(std::span<const FilteredPoint> points, PixelWriter& write) {
    Batch fine_batch, coarse_batch;
    typename Format::FractionType blends[kRunLength];
    int count = 0, coarse_count = 0;
    for (const auto& [center, choice] : points) {
      fine_batch.Put(count, Level(choice.level), pyramid_.OnLevel(choice.level, center));
      blends[count] = Format::ConvertToFraction(choice.blend);
      if (blends[count++] > 0) {
        coarse_batch.Put(coarse_count++, Level(choice.level + 1), pyramid_.OnLevel(choice.level + 1, center));
      }
    }
    if (coarse_count == 0) return fine_batch.Sample(count, write);

    PixelOf<Format> fine[kRunLength], coarse[kRunLength];
    PixelWriter write_fine(fine), write_coarse(coarse);
    fine_batch.Sample(count, write_fine);
    coarse_batch.Sample(coarse_count, write_coarse);
    for (int i = 0, blended = 0; i < count; ++i) {
      write(blends[i] > 0 ? LerpPixels<Format>(fine[i], coarse[blended++], blends[i]) : fine[i]);
    }
  }

 private:
  /// Neighbouring pixels nearly always use the same two levels, so the last even and the last odd one are kept. A batch
  /// may point at the fill pixels of a slot, which are the same for every level.
  const LevelSamplerType& Level(int level) {
    Slot& slot = slots_[level & 1];
    if (slot.level != level) {
      slot = {level, LevelSampler<Format, kLeavesOutTheFill>(pyramid_.levels, level, box_, fill_)};
    }
    return slot.sampler;
  }

  struct Slot {
    int level = -1;
    LevelSamplerType sampler = {};
  };

  Pyramid pyramid_;
  koJXBbox2l box_;
  const void* fill_;
  Slot slots_[2];
};

}  // namespace kojx::transform
