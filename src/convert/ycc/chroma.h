// Chroma between full and half resolution. The chroma of a pair belongs to its even pixel.
#pragma once

#include <cstddef>

#include "convert/ycc/pair_geometry.h"
#include "jx/image/image_view.h"
#include "jx/pixel/sample_mix.h"
#include "jx/pixel/sse2.h"

namespace kojx::convert {

// ---- Down to 4:2:2: a low-pass filter with the taps -1, 2, 6, 2, -1 over 8. `inner` and `outer` are the sums of the
// neighbours one and two pixels away. The result can overshoot the range of the samples.

/// Rounds halves up.
constexpr int LowPass(int center, int inner, int outer) { return ShiftHalfUp(6 * center + 2 * inner - outer, 3); }

/// For scalar code, which weights in double.
constexpr float LowPass(float center, float inner, float outer) {
  return static_cast<float>((outer * -0.125 + inner * 0.25) + center * 0.75);
}

/// For vector blocks, which weight in float. Equal to the scalar form where the samples are 16-bit integers.
inline __m128 LowPass(__m128 center, __m128 inner, __m128 outer) {
  using sse2::Splat;
  return (center * Splat(6) + inner * Splat(2) - outer) * Splat(0.125f);
}

/// The filter centred on column `x`, in the type that `sample_at(column)` returns. Edge pixels repeat.
template <class SampleAt>
inline auto LowPassAt(int x, ColumnLimits columns, SampleAt sample_at) {
  const auto tap = [&](int distance) { return sample_at(columns.Nearest(x + distance)); };
  return LowPass(tap(0), tap(-1) + tap(1), tap(-2) + tap(2));
}

// ---- Up from 4:2:2

template <class Value>
struct Chroma {
  Value cb;
  Value cr;
};

/// Reads a row of 4:2:2 samples as `Value`: int or float. For chroma, `x` is the column of a pair's even pixel.
template <class Sample, class Value>
struct PairReader {
  Value Luma(int x) const { return At(x, layout.y0); }

  /// The chroma of the even pixel of a whole pair.
  Chroma<Value> Even(int x) const { return {At(x, layout.cb), At(x, layout.cr)}; }

  /// The interpolated chroma of the odd pixel: the mean with each sample of the next pair that the image has.
  Chroma<Value> Odd(int x) const {
    Chroma<Value> chroma = Even(x);
    if (x + 2 <= columns.last) chroma.cb = AverageOfTwo(chroma.cb, At(x + 2, layout.cb));
    if (x + 3 <= columns.last) chroma.cr = AverageOfTwo(chroma.cr, At(x + 2, layout.cr));
    return chroma;
  }

  /// The chroma of the last pixel of an odd width. At the image's edge it has no Cr, and borrows the previous pair's.
  Chroma<Value> Unpaired(int x, Value neutral) const {
    if (x < columns.last) return Even(x);
    return {At(x, layout.cb), x - 2 >= columns.first ? At(x - 2, layout.cr) : neutral};
  }

  Value At(int x, int place) const { return static_cast<Value>(samples[2 * ptrdiff_t{x} + place]); }

  const Sample* samples;
  PairLayout layout;
  ColumnLimits columns;
};

}  // namespace kojx::convert
