// Walking a projection along a span, in double precision.
#pragma once

#include <cmath>

#include "transform/two_pass/line/span_kernels.h"

namespace kojx::transform::two_pass {

/// Near the horizon positions grow without bound. Beyond this one they are all alike, and so is NaN.
inline constexpr double kFarPosition = 0x1p40;

/// For a position that is no further than that.
inline int64_t FloorPosition(double position) {
  const auto truncated = static_cast<int64_t>(position);
  return truncated - (position < static_cast<double>(truncated));
}

/// The source positions of the output positions 0, 1, 2... Numerator and denominator advance by additions.
class Projection {
 public:
  explicit Projection(const LineMapping& mapping) : mapping_(mapping) {}

  double Next() {
    const double position = mapping_.num_offset / mapping_.den_offset;
    mapping_.num_offset += mapping_.num_slope;
    mapping_.den_offset += mapping_.den_slope;
    return position > -kFarPosition ? std::min(position, kFarPosition) : -kFarPosition;
  }

 private:
  LineMapping mapping_;
};

/// The stepper of nearest-neighbour and linear spans.
template <class T>
class ProjectionStepper {
 public:
  explicit ProjectionStepper(const LineMapping& mapping) : positions_(mapping) {}

  /// Halves go away from zero.
  int64_t NextIndex() { return RoundSaturate<int64_t>(positions_.Next()); }

  /// A position that rounding has put before the last one's pixel stays on that pixel.
  Position<T> NextPosition() {
    const double position = positions_.Next();
    const int64_t index = FloorPosition(position);
    if (index < index_) return {index_, 0};
    index_ = index;
    return {index, Sampling<T>::ConvertToFraction(position - static_cast<double>(index))};
  }

 private:
  Projection positions_;
  int64_t index_ = std::numeric_limits<int64_t>::min();
};

/// The stepper of polyphase spans. It chooses a filter for each pixel, by the distance from the one before.
template <class T>
class ProjectionTapStepper {
 public:
  /// `distance_scale` turns that distance into the reduction that the filter is for.
  ProjectionTapStepper(const LineMapping& mapping, const PassSettings<T>& settings, double distance_scale)
      : positions_(mapping),
        bank_(settings.bank),
        blur_(2 * settings.filtering_level),
        distance_scale_(distance_scale) {
    Projection ahead(mapping);
    const double first = ahead.Next();
    previous_ = 2 * first - ahead.Next();
  }

  Taps<Weight<T>> NextTaps() {
    const double position = positions_.Next();
    const int scale_index = bank_.GetPolyphaseScaleIndex(blur_ + std::abs(position - previous_) * distance_scale_);
    previous_ = position;
    const int64_t index = FloorPosition(position);
    return bank_.TapsAt(scale_index, index,
                        static_cast<int>((position - static_cast<double>(index)) * bank_.phases + 0.5));
  }

 private:
  Projection positions_;
  PolyphaseBank<Weight<T>> bank_;
  double blur_;
  double distance_scale_;
  double previous_;
};

}  // namespace kojx::transform::two_pass
