// The bilinear and bicubic kernels. Each works on a square of pixels that have been fetched, and has:
//
//   kSide                             the side of that square;
//   Quantize(coordinate)              a coordinate with its fraction in the kernel's own type, `Fraction`;
//   Weigh(fraction)                   the `Weights` of the pixels along one axis;
//   Apply(square, across, down)       the pixel that the weights of both axes make of the square;
//   ApplyFour(squares, across, down)  optional: four pixels at once, from their fractions.
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <type_traits>

#include "jx/base/rounding.h"
#include "jx/pixel/sampling_traits.h"
#include "transform/geometry/position.h"
#include "transform/one_pass/source.h"

namespace kojx::transform {

// ---- Bilinear

/// Floats round differently in the two ways of writing the bilinear formula, and each transform has its own.
enum class FloatForm {
  kRows,       ///< Along the two rows, then between them.
  kExpanded,   ///< As one polynomial in the two fractions.
  kByChannels  ///< Rows for four channels, expanded for one.
};

template <class Format>
PixelOf<Format> LerpPixels(const PixelOf<Format>& from, const PixelOf<Format>& to,
                           typename Format::FractionType fraction) {
  PixelOf<Format> mixed;
  for (int c = 0; c < Format::kChannels; ++c) mixed[c] = LerpFraction<Format>(from[c], to[c], fraction);
  return mixed;
}

template <class Format>
PixelOf<Format> ExpandedBilinear(const Window<Format>& square, float across, float down) {
  const auto top_left = square.At(0, 0), top_right = square.At(1, 0);
  const auto bottom_left = square.At(0, 1), bottom_right = square.At(1, 1);
  PixelOf<Format> result;
  for (int c = 0; c < Format::kChannels; ++c) {
    const float top_slope = top_right[c] - top_left[c];
    const float twist = (bottom_right[c] - bottom_left[c]) - top_slope;
    result[c] = (top_left[c] + across * top_slope) + down * ((bottom_left[c] - top_left[c]) + across * twist);
  }
  return result;
}

template <class Format>
struct LinearWeighing {
  static constexpr int kSide = 2;
  using Fraction = typename Format::FractionType;
  using Weights = Fraction;

  static Coordinate<Fraction> Quantize(Coordinate<Fraction> coordinate) { return coordinate; }
  template <std::floating_point Real>
  static Coordinate<Fraction> Quantize(Coordinate<Real> coordinate) {
    return {coordinate.pixel, Format::ConvertToFraction(coordinate.fraction)};
  }
  static Weights Weigh(Fraction fraction) { return fraction; }
  /// The pixels of the two that `fraction` weighs by 0, a bit for each: the first at one, the second at none.
  static unsigned Weightless(Fraction fraction) {
    return unsigned{fraction == Format::OneFixedPoint()} | unsigned{fraction == 0} << 1;
  }
};

template <class Format, FloatForm kForm>
struct Bilinear : LinearWeighing<Format> {
  using Weights = typename Format::FractionType;

  static PixelOf<Format> Apply(const Window<Format>& square, Weights across, Weights down) {
    constexpr bool kExpand =
        kForm == FloatForm::kExpanded || (kForm == FloatForm::kByChannels && Format::kChannels == 1);
    if constexpr (kExpand && std::is_floating_point_v<Weights>) {
      return ExpandedBilinear(square, across, down);
    } else {
      const auto top = LerpPixels<Format>(square.At(0, 0), square.At(1, 0), across);
      const auto bottom = LerpPixels<Format>(square.At(0, 1), square.At(1, 1), across);
      return LerpPixels<Format>(top, bottom, down);
    }
  }
};

// ---- Bicubic: the Catmull-Rom cubic between the middle four of 4 x 4 pixels, down the columns first

template <class Weight, class Value>
Weight WeighFour(const std::array<Weight, 4>& weights, Value first, Value second, Value third, Value fourth) {
  return weights[0] * first + weights[1] * second + weights[2] * third + weights[3] * fourth;
}

template <class Format>
struct Bicubic {
  static constexpr int kSide = 4;
  using Fraction = double;
  using Weights = std::array<double, kSide>;

  template <std::floating_point Real>
  static Coordinate<Fraction> Quantize(Coordinate<Real> coordinate) {
    return {coordinate.pixel, coordinate.fraction};
  }

  static Weights Weigh(double t) {
    return {((-0.5 * t + 1) * t - 0.5) * t, (1.5 * t - 2.5) * t * t + 1, ((-1.5 * t + 2) * t + 0.5) * t,
            (0.5 * t - 0.5) * t * t};
  }

  /// The pixels of the four whose weights at `t` are 0, a bit for each from the first: all but the second at none, and
  /// any whose weight rounds to 0 near one or none.
  static unsigned Weightless(double t) {
    const Weights weights = Weigh(t);
    unsigned lines = 0;
    for (int i = 0; i < kSide; ++i) lines |= unsigned{weights[size_t(i)] == 0} << i;
    return lines;
  }

  static PixelOf<Format> Apply(const Window<Format>& square, const Weights& across, const Weights& down) {
    double columns[kSide][Format::kChannels];
    for (int x = 0; x < kSide; ++x) {
      const PixelOf<Format> rows[] = {square.At(x, 0), square.At(x, 1), square.At(x, 2), square.At(x, 3)};
      for (int c = 0; c < Format::kChannels; ++c) {
        columns[x][c] = WeighFour(down, rows[0][c], rows[1][c], rows[2][c], rows[3][c]);
      }
    }
    PixelOf<Format> result;
    for (int c = 0; c < Format::kChannels; ++c) {
      const double sum = WeighFour(across, columns[0][c], columns[1][c], columns[2][c], columns[3][c]);
      result[c] = RoundToSample<typename Format::Type>(sum);
    }
    return result;
  }
};

/// The same weights in 16.16 fixed point, for 8-bit samples. Their sum is within 13 of one, and is left so.
struct FixedCubicWeighing {
  static constexpr int kSide = 4;
  using Fraction = uint16_t;
  using Weights = std::array<int32_t, kSide>;

  /// The column sums keep 6 of the weights' 16 fraction bits.
  static constexpr int kColumnShift = 10;
  static constexpr int kRowShift = 22;

  /// A fraction that rounds to one becomes none of the next pixel, which weighs the same.
  template <std::floating_point Real>
  static Coordinate<Fraction> Quantize(Coordinate<Real> coordinate) {
    const int32_t rounded = koJXTransFormatUShort::ConvertToFraction(coordinate.fraction);
    return {coordinate.pixel + (rounded >> 16), Wrap<uint16_t>(rounded)};
  }

  /// Horner's scheme on magnitudes, so that each product is of two 16-bit numbers and a loop of these vectorises. The
  /// odd constants carry the rounding of the shifts that follow them.
  static Weights Weigh(uint16_t t) {
    // Halves go up, which for the magnitude of a negative term is down.
    const auto times_t = [t](uint16_t factor, int bits) {
      return int32_t((uint32_t{factor} * t + (1u << (bits - 1))) >> bits);
    };
    const auto negative_times_t = [t](uint16_t factor, int bits) {
      return int32_t((uint32_t{factor} * t + (1u << (bits - 1)) - 1) >> bits);
    };
    const uint16_t half = (t + 1) >> 1;
    return {-negative_times_t(32768 - t + negative_times_t(half, 16), 16),
            65536 - negative_times_t(negative_times_t((163847 - t - half) >> 4, 14), 14),
            times_t((times_t((131074 - t - half) >> 2, 14) + 32770) >> 2, 14),
            -negative_times_t(negative_times_t(32768 - half, 16), 16)};
  }
};

using ByteMono = koJXFormat1Channel<koJXTransFormatUByte>;

template <>
struct Bicubic<ByteMono> : FixedCubicWeighing {
  static PixelOf<ByteMono> Apply(const Window<ByteMono>& square, const Weights& across, const Weights& down) {
    const auto column = [&](int x) {
      const int sum = WeighFour(down, square.At(x, 0)[0], square.At(x, 1)[0], square.At(x, 2)[0], square.At(x, 3)[0]);
      return ShiftHalfUp(sum, kColumnShift);
    };
    const int sum = WeighFour(across, column(0), column(1), column(2), column(3));
    return {Saturate<uint8_t>(ShiftHalfUp(sum, kRowShift))};
  }
};

}  // namespace kojx::transform
