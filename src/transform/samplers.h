// A sampler turns a position in the input into a pixel. It takes a Point, or a Site from a caller that splits its
// positions in a way of its own. The samplers of mipmaps are in mipmap.h.
#pragma once

#include "jx/transform/interpolation.h"
#include "transform/interpolate.h"
#include "transform/interpolate_sse2.h"
#include "transform/position.h"
#include "transform/source.h"

namespace kojx::transform {

template <class Format>
struct NearestSampler {
  Source<Format> source;

  /// Halves go away from zero.
  PixelOf<Format> operator()(Point point) const { return source.At(NearestPixel(point.x), NearestPixel(point.y)); }
  /// The caller has chosen the pixel.
  template <class Fraction>
  PixelOf<Format> operator()(const Site<Fraction>& site) const {
    return source.At(site.x.pixel, site.y.pixel);
  }
};

/// Interpolates with one of the kernels of interpolate.h.
template <class Format, class Kernel>
class SquareSampler {
 public:
  class Batch;

  SquareSampler() = default;
  explicit SquareSampler(const Source<Format>& source) : source_(source) {}

  template <class Position>
  PixelOf<Format> operator()(const Position& position) const {
    const auto site = Quantize(position);
    Spare spare;
    return Kernel::Apply(Around(site, spare), Kernel::Weigh(site.x.fraction), Kernel::Weigh(site.y.fraction));
  }

 private:
  static constexpr int kSide = Kernel::kSide;
  using Fraction = typename Kernel::Fraction;
  using Spare = typename Source<Format>::template Block<kSide>;

  static Site<Fraction> Quantize(Point point) { return Quantize(Split(point)); }
  template <class Any>
  static Site<Fraction> Quantize(const Site<Any>& site) {
    return {Kernel::Quantize(site.x), Kernel::Quantize(site.y)};
  }

  Window<Format> Around(const Site<Fraction>& site, Spare& spare) const {
    constexpr int kBefore = kSide / 2 - 1;
    return source_.template Square<kSide>(site.x.pixel - kBefore, site.y.pixel - kBefore, spare);
  }

  Source<Format> source_;
};

/// Samples many positions stage by stage. The short loops vectorise and overlap far better than one long one would, and
/// pixels that are not in the cache have time to arrive.
template <class Format, class Kernel>
class SquareSampler<Format, Kernel>::Batch {
 public:
  static constexpr int kSize = 64;

  template <class Position>
  void Put(int64_t index, const SquareSampler& sampler, const Position& position) {
    const auto site = Quantize(position);
    squares_[index] = sampler.Around(site, spares_[index]);
    __builtin_prefetch(squares_[index].Address(0, kSide - 1));
    across_[index] = site.x.fraction;
    down_[index] = site.y.fraction;
  }

  /// Hands the pixels of the first `count` positions to `write`, one or several at a time.
  template <class Write>
  void Sample(int count, const Write& write) const {
    int done = 0;
    if constexpr (requires { Kernel::ApplyFour; }) {
      for (; done + 4 <= count; done += 4) write(Kernel::ApplyFour(squares_ + done, across_ + done, down_ + done));
    }
    typename Kernel::Weights across[kSize], down[kSize];
    for (int i = done; i < count; ++i) {
      across[i] = Kernel::Weigh(across_[i]);
      down[i] = Kernel::Weigh(down_[i]);
    }
    for (int i = done; i < count; ++i) write(Kernel::Apply(squares_[i], across[i], down[i]));
  }

 private:
  Window<Format> squares_[kSize];
  Fraction across_[kSize];
  Fraction down_[kSize];
  Spare spares_[kSize];
};

template <class Format, FloatForm kForm>
using BilinearSamplerIn = SquareSampler<Format, Bilinear<Format, kForm>>;
template <class Format>
using BilinearSampler = BilinearSamplerIn<Format, FloatForm::kByChannels>;
template <class Format>
using ExpandedBilinearSampler = BilinearSamplerIn<Format, FloatForm::kExpanded>;

template <class Format>
using BicubicSampler = SquareSampler<Format, Bicubic<Format>>;

/// The sample that the pixel-summing `type` falls back to where a footprint is small.
template <FloatForm kForm, class Format>
PixelOf<Format> PointSample(const Source<Format>& source, koJXInterpolationType type, Point point) {
  if (type == koJXInterpolationPixelSumming) return NearestSampler<Format>{source}(point);
  if (type == koJXInterpolationPixelSummingBilinear) return BilinearSamplerIn<Format, kForm>{source}(point);
  return BicubicSampler<Format>{source}(point);
}

}  // namespace kojx::transform
