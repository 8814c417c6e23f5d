// A sampler turns a position in the input into a pixel. It takes a Point, or a Site from a caller that splits its
// positions in a way of its own. The samplers of mipmaps are in mipmap.h.
#pragma once

#include <type_traits>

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

template <class Format, FloatForm kForm>
struct BilinearSamplerIn {
  Source<Format> source;

  PixelOf<Format> operator()(Point point) const { return (*this)(Split(point)); }
  template <class Fraction>
  PixelOf<Format> operator()(const Site<Fraction>& site) const {
    typename Source<Format>::template Block<2> spare;
    const Window<Format> square = source.template Square<2>(site.x.pixel, site.y.pixel, spare);
    return Bilinear<kForm>(square, Weight(site.x.fraction), Weight(site.y.fraction));
  }

  template <class Fraction>
  static typename Format::FractionType Weight(Fraction fraction) {
    if constexpr (std::is_same_v<Fraction, typename Format::FractionType>) {
      return fraction;
    } else {
      static_assert(std::is_floating_point_v<Fraction>);
      return Format::ConvertToFraction(fraction);
    }
  }
};

template <class Format>
using BilinearSampler = BilinearSamplerIn<Format, FloatForm::kByChannels>;
template <class Format>
using ExpandedBilinearSampler = BilinearSamplerIn<Format, FloatForm::kExpanded>;

template <class Format>
struct BicubicSampler {
  Source<Format> source;

  PixelOf<Format> operator()(Point point) const { return (*this)(Split(point)); }
  template <std::floating_point Fraction>
  PixelOf<Format> operator()(const Site<Fraction>& site) const {
    typename Source<Format>::template Block<4> spare;
    const Window<Format> square = source.template Square<4>(site.x.pixel - 1, site.y.pixel - 1, spare);
    return Bicubic(square, site.x.fraction, site.y.fraction);
  }
};

/// The sample that the pixel-summing `type` falls back to where a footprint is small.
template <FloatForm kForm, class Format>
PixelOf<Format> PointSample(const Source<Format>& source, koJXInterpolationType type, Point point) {
  if (type == koJXInterpolationPixelSumming) return NearestSampler<Format>{source}(point);
  if (type == koJXInterpolationPixelSummingBilinear) return BilinearSamplerIn<Format, kForm>{source}(point);
  return BicubicSampler<Format>{source}(point);
}

}  // namespace kojx::transform
