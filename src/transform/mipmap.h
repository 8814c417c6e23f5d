// Sampling the mipmap pyramid.
#pragma once

#include <cstdint>

#include "jx/base/geometry.h"
#include "jx/image/image_view.h"
#include "transform/position.h"
#include "transform/samplers.h"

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
  MipmapChoice Choose(double area) const;
  /// A position in the input, in the coordinates of `level`.
  Point OnLevel(int level, Point point) const {
    return {(point.x + 0.5) * scales[level] - 0.5, (point.y + 0.5) * scales[level] - 0.5};
  }
};

/// The pixels of levels[level] that stand for at least one pixel of `box`, as far as that level has been built.
koJXBbox2l LevelBox(const koJXImageHelper* levels, int level, const koJXBbox2l& box);

/// Samples one level, and mixes in the next if the blend is large enough to count in the sample type.
template <class Format>
class TwoLevelSampler {
 public:
  TwoLevelSampler(const koJXImageHelper* levels, const koJXBbox2l& box, const void* fill)
      : levels_(levels), box_(box), fill_(fill) {}

  /// `coarse_point` is called only if it is needed.
  template <class CoarsePoint>
  PixelOf<Format> operator()(MipmapChoice choice, Point fine_point, const CoarsePoint& coarse_point) {
    const PixelOf<Format> fine = Level(choice.level)(fine_point);
    const auto blend = Format::ConvertToFraction(choice.blend);
    if (!(blend > 0)) return fine;
    return LerpPixels<Format>(fine, Level(choice.level + 1)(coarse_point()), blend);
  }

 private:
  /// Neighbouring pixels nearly always use the same two levels, so the last even and the last odd one are kept.
  const BilinearSampler<Format>& Level(int level) {
    Slot& slot = slots_[level & 1];
    if (slot.level != level) {
      const Source<Format> source(levels_[level], LevelBox(levels_, level, box_), fill_);
      slot = {level, BilinearSampler<Format>(source)};
    }
    return slot.sampler;
  }

  struct Slot {
    int level = -1;
    BilinearSampler<Format> sampler = {};
  };

  const koJXImageHelper* levels_;
  koJXBbox2l box_;
  const void* fill_;
  Slot slots_[2];
};

/// What a prefiltered line knows of an output pixel.
struct FilteredPoint {
  Point center;  ///< In the coordinates of the input.
  MipmapChoice choice;
};

template <class Format>
class PrefilteredSampler {
 public:
  PrefilteredSampler(const Pyramid& pyramid, const koJXBbox2l& box, const void* fill)
      : pyramid_(pyramid), two_levels_(pyramid.levels, box, fill) {}

  PixelOf<Format> operator()(const FilteredPoint& point) {
    const int level = point.choice.level;
    return two_levels_(point.choice, pyramid_.OnLevel(level, point.center),
                       [&] { return pyramid_.OnLevel(level + 1, point.center); });
  }

 private:
  Pyramid pyramid_;
  TwoLevelSampler<Format> two_levels_;
};

}  // namespace kojx::transform
