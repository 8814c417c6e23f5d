// Pairs of 4:2:2 pixels: where their four samples lie, a colour as a pair, and the half pair that ends an odd width.
#pragma once

#include <array>
#include <cstddef>

#include "jx/base/uid.h"
#include "jx/color/color_samples.h"
#include "jx/format/format_predicates.h"
#include "jx/pixel/sample_traits.h"

namespace kojx {

/// Sample indices within a pair.
struct PairLayout {
  int cb;
  int y0;
  int cr;
  int y1;

  constexpr bool operator==(const PairLayout&) const = default;
};

inline constexpr PairLayout kChromaFirst = {.cb = 0, .y0 = 1, .cr = 2, .y1 = 3};
inline constexpr PairLayout kLumaFirst = {.cb = 1, .y0 = 0, .cr = 3, .y1 = 2};

inline PairLayout PairLayoutOf(const _hmwUID& format) {
  return oxelIsFormatAlternateYUV(format) ? kChromaFirst : kLumaFirst;
}

/// A pair of equal pixels, from Y, Cb and Cr.
template <class Sample>
constexpr std::array<Sample, 4> SolidPair(const std::array<Sample, 4>& ycc, const PairLayout& layout) {
  std::array<Sample, 4> pair;
  pair[layout.y0] = pair[layout.y1] = ycc[0];
  pair[layout.cb] = ycc[1];
  pair[layout.cr] = ycc[2];
  return pair;
}

/// The same from a colour, in the order and the matrix of `format`.
template <class Sample>
std::array<Sample, 4> PairOfColor(const koJXColor& color, const _hmwUID& format) {
  return SolidPair(ColorSamples<Sample>(color, YccModelOf(format)), PairLayoutOf(format));
}

/// Ends a row of odd width whose pairs are written: the last pixel repeats the Cb and the luma before it, or is black
/// if it is alone.
template <class Sample>
void RepeatIntoOddPixel(Sample* samples, int width, const PairLayout& layout) {
  if (width % 2 == 0) return;
  Sample* const pixel = samples + 2 * ptrdiff_t{width - 1};
  pixel[layout.cb] = width > 1 ? pixel[layout.cb - 4] : koJXFormat<Sample>::kNeutralChroma;
  pixel[layout.y0] = width > 1 ? pixel[layout.y1 - 4] : koJXFormat<Sample>::kLumaBlack;
}

/// The same with an alpha plane, which may be null. A pixel that is alone is transparent.
template <class Sample>
void RepeatIntoOddPixel(Sample* samples, Sample* alphas, int width, const PairLayout& layout) {
  RepeatIntoOddPixel(samples, width, layout);
  if (alphas && width % 2 != 0) alphas[width - 1] = width > 1 ? alphas[width - 2] : 0;
}

}  // namespace kojx
