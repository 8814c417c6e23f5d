#include "transform/perspective/line_ranges.h"

#include <cmath>

namespace kojx::transform::two_pass {
namespace {

// The resolution of the 8-bit spans, which keeps their rounding on the safe side of every limit.
constexpr double kSubPixel = 1.0 / 256;

// The real output positions that meet a number of linear conditions.
class Interval {
 public:
  // Keeps the k with slope * k > threshold that lie at least `margin` from where that begins.
  void Require(double slope, double threshold, double margin) {
    const double limit = threshold / slope;
    if (slope == 0 || std::isnan(limit)) {
      possible_ &= slope == 0 && threshold < 0;
    } else if (slope > 0) {
      low_ = std::max(low_, limit + margin);
    } else {
      high_ = std::min(high_, limit - margin);
    }
  }

  Range Pixels() const {
    constexpr double kTolerance = 0.0001;
    if (!possible_) return {};
    return {CeilSaturate<int>(low_ + kTolerance), FloorSaturate<int>(high_ - kTolerance)};
  }

 private:
  double low_ = std::numeric_limits<double>::lowest();
  double high_ = std::numeric_limits<double>::max();
  bool possible_ = true;
};

double HalfWidth(koJXInterpolationType interpolation, int taps) {
  return interpolation == koJXInterpolationTwoPassCatmullRom ? taps / 2.0 : 1.0;
}

}  // namespace

FilterReach FilterReach::Touching(koJXInterpolationType interpolation, int taps) {
  if (interpolation == koJXInterpolationNearestNeighbor) return {0.5, 0, kSubPixel};
  return {HalfWidth(interpolation, taps), 0.5, 0.5};
}

FilterReach FilterReach::Within(koJXInterpolationType interpolation, int taps) {
  if (interpolation == koJXInterpolationNearestNeighbor) return {0.5 - kSubPixel, 0, 0.5};
  const double taps_beside = interpolation == koJXInterpolationTwoPassCatmullRom ? HalfWidth(interpolation, taps) : 0;
  return {-(taps_beside + kSubPixel), -0.5, 0.5};
}

Range FindRangeOfOutputPixels(const LineMapping& mapping, Side side, const Range& source, const FilterReach& reach) {
  const auto [num_slope, num_offset, den_slope, den_offset] = mapping;
  const double low = static_cast<double>(source.first) - reach.source;
  const double high = static_cast<double>(source.last) + reach.source;
  // Multiplying an inequality by the denominator turns it round on the negative side.
  const double sign = side;

  Interval positions;
  positions.Require(sign * (num_slope - den_slope * low), sign * (low * den_offset - num_offset), -reach.output);
  positions.Require(-sign * (num_slope - den_slope * high), -sign * (high * den_offset - num_offset), -reach.output);
  positions.Require(sign * den_slope, -sign * den_offset, reach.pole);
  return positions.Pixels();
}

// With d the denominator at a pixel, its footprint has the length |determinant| / |d^2 - den_slope^2 / 4|. The runs end
// where that is kLeastLength: two roots outside the half pixel around the pole, and perhaps two within it.
MinifiedPixels::MinifiedPixels(const LineMapping& mapping, const Range& line) {
  constexpr double kLeastLength = 1 + kSubPixel;
  constexpr double kSquare = kLeastLength * kLeastLength;
  const double slope = mapping.den_slope;
  const double offset = mapping.den_offset;
  if (slope == 0) {
    if (offset * offset * (mapping.num_slope * mapping.num_slope - kSquare * offset * offset) >= 0) runs_[0] = line;
    return;
  }

  const double spread = 4 * kLeastLength * std::abs(Determinant(mapping));
  const double outer = kSquare * slope * slope + spread;
  const double inner = kSquare * slope * slope - spread;
  const auto root = [&](double discriminant, double end) {
    const double sign = slope > 0 ? end : -end;
    return (-4 * kLeastLength * offset + sign * 2 * std::sqrt(discriminant)) * (0.25 / kLeastLength / slope);
  };
  const auto run = [&](double low, double high) {
    return line & Range{CeilSaturate<int>(low), FloorSaturate<int>(high)};
  };
  if (inner >= 0) {
    runs_[0] = run(root(outer, -1), root(inner, -1));
    runs_[1] = run(root(inner, 1), root(outer, 1));
  } else if (outer >= 0) {
    runs_[0] = run(root(outer, -1), root(outer, 1));
  }
}

MinifiedPixels::Piece MinifiedPixels::FirstPiece(const Range& pixels) const {
  for (const Range& run : runs_) {
    if (run.IsEmpty() || run.last < pixels.first) continue;
    if (run.first <= pixels.first) return {pixels & run, true};
    return {pixels & Range{pixels.first, run.first - 1}, false};
  }
  return {pixels, false};
}

}  // namespace kojx::transform::two_pass
