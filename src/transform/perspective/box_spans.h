// The box filters of the perspective passes: each output pixel is the mean of the source between its two edges. They
// work in edge coordinates, where source pixel i runs from i to i + 1, and expect footprints longer than one pixel.
//
// A footprint has the rest of one source pixel, some whole ones, and the start of the one that closes it. The closing
// pixel takes what the others leave of the weight. The two filters round those other weights differently.
#pragma once

#include <utility>

#include "transform/perspective/span_steppers.h"

namespace kojx::transform::two_pass {

/// The same mapping in edge coordinates.
inline LineMapping ToEdgeCoordinates(const LineMapping& mapping) {
  return {mapping.num_slope + 0.5 * mapping.den_slope, mapping.num_offset + 0.5 * mapping.den_offset, mapping.den_slope,
          mapping.den_offset};
}

/// A weight that is limited to [0, 1] and then rounded down, for a value that is already in the unit of the weights.
template <class T>
Weight<T> TruncatedWeight(double value) {
  if constexpr (std::is_floating_point_v<T>) {
    return static_cast<float>(value);
  } else {
    return Clamp(TruncSaturate<int>(value), 0, Sampling<T>::OneFixedPoint());
  }
}

/// The same, rounded to the nearest.
template <class T>
Weight<T> RoundedWeight(double value) {
  return TruncatedWeight<T>(std::is_floating_point_v<T> ? value : value + 0.5);
}

/// For spans whose footprints lie on valid pixels. Every whole pixel gets the same weight, rounded down.
template <class T>
class InsideBoxFilter {
 public:
  InsideBoxFilter(const LineMapping& mapping, LineUnpacker<T>& source)
      : reader_(source), edges_(ToEdgeCoordinates(mapping).From(-0.5)) {
    Skip();
  }

  Pixel<T> Next() {
    const double left = std::exchange(edge_, edges_.Next());
    const int64_t first = std::exchange(index_, FloorPosition(edge_));
    const double inverse_length = 1 / (edge_ - left);
    const Weight<T> first_weight = RoundedWeight<T>((static_cast<double>(first + 1) - left) * kOne * inverse_length);
    const Weight<T> each = TruncatedWeight<T>(inverse_length * kOne);

    Sums<T> sum = reader_.GetTap(first) * first_weight;
    Weight<T> remaining = kOne - first_weight;
    if (first + 1 < index_) sum += WholePixels({first + 1, index_ - 1}, each, remaining);
    return (sum + reader_.GetTap(index_) * remaining).Normalized();
  }

  void Skip() {
    edge_ = edges_.Next();
    index_ = FloorPosition(edge_);
  }

 private:
  static constexpr Weight<T> kOne = Sampling<T>::OneFixedPoint();

  // Takes their weights from `remaining`. Floats are added up before they are weighted.
  Sums<T> WholePixels(const Range& pixels, Weight<T> each, Weight<T>& remaining) {
    constexpr bool kIsFloat = std::is_floating_point_v<T>;
    Sums<T> sum{};
    for (int64_t index = pixels.first; index <= pixels.last; ++index) {
      sum += reader_.GetTap(index) * (kIsFloat ? 1 : each);
      remaining -= each;
    }
    if constexpr (kIsFloat) return Tap<T>{sum.lanes} * each;
    return sum;
  }

  LineReader<T> reader_;
  Projection edges_;
  double edge_;    ///< Where the next footprint begins,
  int64_t index_;  ///< and the pixel that lies there.
};

/// For spans at the edges of the picture, where a footprint can be of any length. The whole pixels are weighted
/// together and exactly, and are counted from the length of the footprint.
template <class T>
class EdgeBoxFilter {
 public:
  EdgeBoxFilter(const LineMapping& mapping, LineUnpacker<T>& source)
      : reader_(source),
        edges_(ToEdgeCoordinates(mapping).From(-0.5)),
        edge_(edges_.Next()),
        index_(FloorPosition(edge_)),
        rest_(static_cast<double>(index_ + 1) - edge_) {}

  Pixel<T> Next() {
    const double rest = rest_;
    const Tap<T> first_pixel = reader_.GetTap(index_);
    const auto [whole, inverse_length] = Advance();

    const Weight<T> first_weight = RoundedWeight<T>(rest * kOne * inverse_length);
    Weight<T> remaining = kOne - first_weight;
    Sums<T> sum = first_pixel * first_weight;
    if (!whole.IsEmpty()) {
      const double each = inverse_length * kOne;
      remaining -= RoundedWeight<T>(static_cast<double>(whole.Size()) * each);
      sum += Weighted<T>(reader_.Sum(whole), each);
    }
    return (sum + reader_.GetTap(index_) * remaining).Normalized();
  }

  void Skip() { Advance(); }

 private:
  static constexpr Weight<T> kOne = Sampling<T>::OneFixedPoint();

  struct Footprint {
    Range whole;
    double inverse_length;
  };

  // Moves to the pixel that closes the next footprint.
  Footprint Advance() {
    const double left = std::exchange(edge_, edges_.Next());
    const double length = edge_ - left;
    const double inverse_length = 1 / length;
    const double share_after = 1 - rest_ * inverse_length;
    const double whole_length = length * share_after;
    const int64_t count = whole_length >= 1 ? FloorPosition(std::min(whole_length, 2 * kFarPosition)) : 0;

    const Range whole{index_ + 1, index_ + count};
    index_ += count + 1;
    rest_ = 1 - length * (share_after - inverse_length * static_cast<double>(count));
    return {whole, inverse_length};
  }

  LineReader<T> reader_;
  Projection edges_;
  double edge_;    ///< Where the next footprint begins,
  int64_t index_;  ///< the pixel that lies there,
  double rest_;    ///< and the part of it that lies in the footprint.
};

}  // namespace kojx::transform::two_pass
