// The bilinear and bicubic kernels, on pixels that have been fetched.
#pragma once

#include <array>
#include <cstdint>
#include <type_traits>

#include "jx/base/rounding.h"
#include "jx/pixel/sampling_traits.h"
#include "transform/source.h"

namespace kojx::transform {

/// A mean of samples as a sample: rounded and clamped unless it is a float.
template <class Sample>
Sample RoundToSample(double value) {
  if constexpr (std::is_floating_point_v<Sample>) {
    return static_cast<Sample>(value);
  } else {
    return RoundSaturate<Sample>(value);
  }
}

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

/// Between the 2 x 2 pixels of `square`.
template <FloatForm kForm, class Format>
PixelOf<Format> Bilinear(const Window<Format>& square, typename Format::FractionType across,
                         typename Format::FractionType down) {
  constexpr bool kExpand = kForm == FloatForm::kExpanded || (kForm == FloatForm::kByChannels && Format::kChannels == 1);
  if constexpr (kExpand && std::is_floating_point_v<typename Format::Type>) {
    return ExpandedBilinear(square, across, down);
  } else {
    const auto top = LerpPixels<Format>(square.At(0, 0), square.At(1, 0), across);
    const auto bottom = LerpPixels<Format>(square.At(0, 1), square.At(1, 1), across);
    return LerpPixels<Format>(top, bottom, down);
  }
}

// ---- Bicubic

/// The Catmull-Rom weights of the pixels at -1, 0, 1 and 2, for a position `t` past pixel 0.
inline std::array<double, 4> CubicWeights(double t) {
  return {((-0.5 * t + 1) * t - 0.5) * t, (1.5 * t - 2.5) * t * t + 1, ((-1.5 * t + 2) * t + 0.5) * t,
          (0.5 * t - 0.5) * t * t};
}

/// The same polynomials in 16.16 fixed point, for 8-bit samples. The odd constants carry the rounding of the shifts
/// that follow them. The sum is within 13 of one, and is left so.
inline std::array<int32_t, 4> FixedCubicWeights(double fraction) {
  const int64_t t = static_cast<int32_t>(fraction * 65536 + 0.5);
  const int64_t half = (t + 1) >> 1;
  const auto times_t = [t](int64_t factor, int bits) { return static_cast<int32_t>(ShiftHalfUp(factor * t, bits)); };
  return {times_t(times_t(65536 - half, 16) - 32768, 16), times_t(times_t((t + half - 163832) >> 4, 14), 14) + 65536,
          times_t((times_t((131074 - t - half) >> 2, 14) + 32770) >> 2, 14), times_t(times_t(half - 32768, 16), 16)};
}

/// The 8-bit column sums keep 6 of the weights' 16 fraction bits.
inline constexpr int kCubicColumnShift = 10;
inline constexpr int kCubicRowShift = 22;

template <class Weight, class Value>
Weight WeighFour(const std::array<Weight, 4>& weights, Value first, Value second, Value third, Value fourth) {
  return weights[0] * first + weights[1] * second + weights[2] * third + weights[3] * fourth;
}

/// Between the middle four of the 4 x 4 pixels of `square`: down the columns first, then across them.
template <class Format>
PixelOf<Format> Bicubic(const Window<Format>& square, double across, double down) {
  constexpr int kChannels = Format::kChannels;
  const auto column_weights = CubicWeights(down);
  double columns[4][kChannels];
  for (int x = 0; x < 4; ++x) {
    const PixelOf<Format> rows[] = {square.At(x, 0), square.At(x, 1), square.At(x, 2), square.At(x, 3)};
    for (int c = 0; c < kChannels; ++c) {
      columns[x][c] = WeighFour(column_weights, rows[0][c], rows[1][c], rows[2][c], rows[3][c]);
    }
  }

  const auto row_weights = CubicWeights(across);
  PixelOf<Format> result;
  for (int c = 0; c < kChannels; ++c) {
    const double sum = WeighFour(row_weights, columns[0][c], columns[1][c], columns[2][c], columns[3][c]);
    result[c] = RoundToSample<typename Format::Type>(sum);
  }
  return result;
}

using ByteMono = koJXFormat1Channel<koJXTransFormatUByte>;

inline PixelOf<ByteMono> Bicubic(const Window<ByteMono>& square, double across, double down) {
  const auto weights = FixedCubicWeights(down);
  const auto column = [&](int x) {
    const int sum = WeighFour(weights, square.At(x, 0)[0], square.At(x, 1)[0], square.At(x, 2)[0], square.At(x, 3)[0]);
    return ShiftHalfUp(sum, kCubicColumnShift);
  };
  const int sum = WeighFour(FixedCubicWeights(across), column(0), column(1), column(2), column(3));
  return {Saturate<uint8_t>(ShiftHalfUp(sum, kCubicRowShift))};
}

}  // namespace kojx::transform
