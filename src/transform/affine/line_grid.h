// Where the pixels of one line of an affine pass lie in its source. The start and the step are rounded once for the
// line, and everything after that is exact, so positions drift a little along it.
#pragma once

#include <cmath>
#include <optional>
#include <utility>

#include "transform/two_pass/line/span_kernels.h"

namespace kojx::transform::two_pass {

/// Lengths along a line: fixed point for integer samples, float for float ones.
template <class T>
struct Lengths {
  static constexpr bool kIsFloat = std::is_floating_point_v<T>;
  using Length = std::conditional_t<kIsFloat, float, int64_t>;

  static constexpr Length kPixel = Sampling<T>::OneFixedPoint();
  static constexpr Length kHalfPixel = kPixel / 2;
  /// Turns "up to" into "less than".
  static constexpr Length kEpsilon = kIsFloat ? Length(1e-5f) : Length(1);
  /// A line that starts this far from pixel 0 shows nothing.
  static constexpr int kFarPixel = kIsFloat ? 1 << 30 : static_cast<int>((int64_t{1} << 30) / kPixel) - 1;

  struct Split {
    int64_t pixels;
    Length rest;
  };

  static Length Of(double pixels) { return Sampling<T>::ConvertToFixedPoint(std::min(pixels, 0x1p31)); }
  static Length OfWhole(int64_t count) { return static_cast<Length>(count); }

  static Split SplitPixels(Length length) {
    if constexpr (kIsFloat) {
      const int64_t pixels = FloorSaturate<int64_t>(length);
      return {pixels, length - OfWhole(pixels)};
    } else {
      return {length >> Sampling<T>::NumBits(), length & (kPixel - 1)};
    }
  }

  /// How often `step` fits into `length`, rounded towards zero.
  static int64_t Times(Length length, Length step) {
    if constexpr (kIsFloat) {
      return TruncSaturate<int64_t>(length / step);
    } else {
      return length / step;
    }
  }

  /// The k for which low <= k * step <= high. A step of 0 counts as a very small one.
  static Range StepsBetween(Length low, Length high, Length step) {
    if constexpr (!kIsFloat) {
      if (step != 0) return {CeilDiv(low, step), FloorDiv(high, step)};
    }
    return {CeilSaturate<int>(static_cast<float>(low) / static_cast<float>(step)),
            FloorSaturate<int>(static_cast<float>(high) / static_cast<float>(step))};
  }
};

/// Positions grow in the direction of travel: on a line that runs backwards, they are mirrored about pixel 0.
template <class T>
struct LineGrid : Lengths<T> {
  using Base = Lengths<T>;
  using Base::kEpsilon, Base::kHalfPixel, Base::kPixel, Base::Of, Base::OfWhole;
  using typename Base::Length;

  OneDInterpolationTypes filter;
  int direction;
  /// For the box filter: the source pixel in which output pixel 0 begins, the part of it that lies within the output,
  /// and the width of a source pixel, both in output pixels. For the others: the source pixel at or before output
  /// pixel 0, the way from that output pixel to the next source pixel, and the width of an output pixel.
  int64_t start;
  Length fraction;
  Length step;

  /// For a line on which output position s lies at scale * s + offset, and pixel 0 is at `first`. Empty if the line is
  /// too far away to show anything.
  static std::optional<LineGrid> Make(OneDInterpolationTypes filter, double scale, double offset, double first) {
    const int direction = scale >= 0 ? 1 : -1;
    const double position = filter == koJXOneDBox ? offset + 0.5 + (first - 0.5) * scale : offset + first * scale;
    if (!std::isfinite(position)) return {};

    const Length step = Of(filter == koJXOneDBox ? 1 / std::abs(scale) : std::abs(scale));
    // A source pixel that is too narrow to be counted is given the least width, or in float a whole pixel.
    if (filter == koJXOneDBox && static_cast<double>(step) < 0x1p-30) {
      return LineGrid{{}, filter, direction, direction > 0 ? -1 : 0, 0, 1};
    }
    if (std::abs(position) > Base::kFarPixel + 2.0) return {};

    const double start = direction > 0 || filter == koJXOneDBox ? std::floor(position) : std::ceil(position);
    LineGrid grid{{}, filter, direction, static_cast<int64_t>(start), 0, step};
    if (filter == koJXOneDBox) {
      grid.fraction = Of((direction > 0 ? start + 1 - position : position - start) / std::abs(scale));
    } else {
      grid.fraction = Of(direction > 0 ? 1 - (position - start) : position - (start - 1));
    }
    if (grid.fraction == 0) {
      grid.start += direction;
      grid.fraction = filter == koJXOneDBox ? step : kPixel;
    }
    if (std::abs(grid.start) >= Base::kFarPixel) return {};
    return grid;
  }

  /// The output pixels whose filter touches the source pixels `source`, or with `inside` touches no others.
  Range FindRangeOfOutputPixels(const Range& source, bool inside, int taps) const {
    const Length first = OfWhole(direction > 0 ? source.first : -source.last);
    const Length last = OfWhole(direction > 0 ? source.last : -source.first);
    const Length origin = OfWhole(direction * start);

    if (filter == koJXOneDBox) {
      const Length base = (step - fraction) + origin * step;
      const Length begin = first * step;
      const Length end = (last + 1) * step - kEpsilon;
      if (inside) return Base::StepsBetween(begin - base, end - kPixel - base, kPixel);
      return Base::StepsBetween(begin - (kPixel - kEpsilon) - base, end - base, kPixel);
    }
    const auto [before, after] = Reach(inside, taps);
    const Length base = (kPixel - fraction) + origin * kPixel;
    return Base::StepsBetween(first * kPixel - before - base, last * kPixel + after - base, step);
  }

 private:
  // How far a position may lie before the first source pixel, and after the last.
  std::pair<Length, Length> Reach(bool inside, int taps) const {
    if (filter == koJXOneDNearestNeighbor) return {kHalfPixel, kHalfPixel - kEpsilon};
    if (filter == koJXOneDLinear) {
      const Length reach = kPixel - kEpsilon;
      return inside ? std::pair{Length{0}, -kEpsilon} : std::pair{reach, reach};
    }
    const Length reach = OfWhole((taps + 1) / 2) * (inside ? -kPixel : kPixel);
    return {reach, reach};
  }
};

/// Walks the positions of a grid that is not one of the box filter.
template <class T>
class GridStepper : Lengths<T> {
  using Base = Lengths<T>;
  using Base::kHalfPixel, Base::kPixel, Base::OfWhole, Base::SplitPixels;
  using typename Base::Length;

 public:
  GridStepper(const LineGrid<T>& grid, const Walk& walk) : step_(grid.step * OfWhole(walk.stride)) {
    const auto [pixels, rest] = SplitPixels(OfWhole(walk.start) * grid.step - grid.fraction + kPixel);
    const bool mirrored = grid.direction < 0 && rest > 0;
    index_ = grid.start + grid.direction * pixels - mirrored;
    fraction_ = mirrored ? kPixel - rest : rest;
  }

  Position<T> NextPosition() {
    const Position<T> position{index_, static_cast<Weight<T>>(fraction_)};
    const auto [pixels, rest] = SplitPixels(fraction_ + step_);
    index_ += pixels;
    fraction_ = rest;
    return position;
  }

  /// Halves go up. Not to be mixed with NextPosition.
  int64_t NextIndex() {
    return SplitPixels(OfWhole(index_) * kPixel + fraction_ + kHalfPixel + OfWhole(taken_++) * step_).pixels;
  }

 private:
  int64_t index_;
  Length fraction_;
  Length step_;
  int64_t taken_ = 0;
};

/// The same with one filter of a polyphase bank.
template <class T>
class GridTapStepper {
 public:
  GridTapStepper(const GridStepper<T>& positions, const PolyphaseBank<Weight<T>>& bank, int scale_index)
      : positions_(positions), bank_(bank), scale_index_(scale_index) {}

  Taps<Weight<T>> NextTaps() {
    const auto [index, fraction] = positions_.NextPosition();
    const auto phase = Lengths<T>::SplitPixels(Lengths<T>::OfWhole(bank_.phases) * fraction + Lengths<T>::kHalfPixel);
    return bank_.TapsAt(scale_index_, index, static_cast<int>(phase.pixels));
  }

 private:
  GridStepper<T> positions_;
  PolyphaseBank<Weight<T>> bank_;
  int scale_index_;
};

}  // namespace kojx::transform::two_pass
