// The inside of the first pass on 8-bit pixels of four samples, in SSE2.
#pragma once

#include "jx/pixel/sse2.h"
#include "transform/pan_zoom/byte_sums_sse2.h"
#include "transform/pan_zoom/horizontal_pass.h"

namespace kojx::transform::pan_zoom {

/// Output `x` of all rows of a block. `taps` is a TapTable<uint8_t>, or anything with its operator[] and Weights.
/// Floats hold the sums of bytes exactly, so integers give the pixels that floats would, and can take two taps at once.
template <class Taps>
void WeighBytesSse2(const Taps& taps, const WholeBlock& rows, int64_t x) {
  using two_pass::kChannels;
  const Output<uint8_t> output = taps[x];
  const int* weights = taps.Weights(x);
  ExactSum sums[kBlockRows];
  for (int tap = 0; tap < output.count; tap += 2) {
    const bool has_second = tap + 1 < output.count;
    const __m128i two_weights = sse2::AlternateWords(weights[tap], has_second ? weights[tap + 1] : 0);
    const int64_t first = int64_t{output.start + tap} * kChannels;
    const int64_t second = has_second ? first + kChannels : first;
    for (int row = 0; row < kBlockRows; ++row) {
      const uint8_t* in = rows.in_color[row];
      const __m128i bytes = _mm_unpacklo_epi8(sse2::Load<kChannels>(in + first), sse2::Load<kChannels>(in + second));
      sums[row].Add(sse2::WidenLow<uint8_t>(bytes), two_weights);
    }
  }
  for (int row = 0; row < kBlockRows; ++row)
    sse2::StoreRounded(rows.out_color[row] + x * kChannels, sums[row].Floats());
}

template <class Taps>
void WeighBytesSse2(const Taps& taps, const WholeBlock& rows, Range columns) {
  for (int64_t x = columns.first; x <= columns.last; ++x) WeighBytesSse2(taps, rows, x);
}

}  // namespace kojx::transform::pan_zoom
