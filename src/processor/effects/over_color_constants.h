#pragma once

#include <array>
#include <cstdint>
#include <tuple>

#include "jx/image/image_view.h"

namespace kojx::processor {

/// The parameters of koJXImgOverColor in one sample type.
template <class Sample>
struct OverColorLevels {
  std::array<Sample, 4> background;  ///< Premultiplied: an RGBA pixel, or a 4:2:2 pair in the format's order.
  Sample background_alpha;
  Sample opacity;
};

/// What the kernels of koJXImgOverColor know of a run.
struct OverColorConstants {
  std::tuple<OverColorLevels<uint8_t>, OverColorLevels<int16_t>, OverColorLevels<float>> levels;
  double opacity;
  double background_alpha;
  unsigned mode;
  bool premultiplied;
  bool clamp_alpha;
  bool filter_alpha;
  bool use_sse2;
  ColumnLimits input_columns;

  template <class Sample>
  const OverColorLevels<Sample>& In() const {
    return std::get<OverColorLevels<Sample>>(levels);
  }
};

/// How much of the input and of the background make up a pixel, when its alpha is used as it comes. `Real` is float, or
/// a vector with one value in every lane.
template <class Real>
struct OverWeights {
  OverWeights(Real input_alpha, Real mask, Real opacity, bool premultiplied)
      : background((1.0f - input_alpha * opacity) * mask),
        alpha(1.0f - mask * (1.0f - opacity)),
        color(premultiplied ? alpha : 1.0f - background) {}

  Real background;
  Real alpha;  ///< Of the input's alpha.
  Real color;  ///< Of the input's colour.
};

}  // namespace kojx::processor
