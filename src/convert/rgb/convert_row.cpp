/*
 * Converts a row by decoding its pixels to four floats each and encoding those, chunk by chunk. A
 * source already in that form is read in place, and for such a destination the whole row is
 * decoded straight into it unless the store may stream. Pixels that round ties to even come first
 * in the row, the rest round half away.
 */
#include "convert/rgb/convert_row.h"

#include <algorithm>
#include <cstddef>

namespace kojx::convert {
namespace {

/// Pixels that are decoded at a time: whole vector blocks and alpha words, and few enough to stay in the first cache.
constexpr int kChunkPixels = 96;
constexpr int kAlphaLane = 3;

/// How many pixels from the start of the row round their halves to even.
int CountEvenTies(bool use_sse2, const RowCodec& from, const RowCodec& to, const RgbRow& row) {
  if (!use_sse2 || !from.even_ties_from || !to.even_ties_to) return 0;
  // With an alpha plane at least one pixel stays out: width 6 gives 3 and width 7 gives 6. Without
  // one, width 7 gives 4.
  return row.in_alpha || row.out_alpha ? (row.width - 1) / 3 * 3 : row.width / 4 * 4;
}

void Decode(bool use_sse2, const RowCodec& from, const RgbRow& row, int x, int count, float* rgba) {
  from.decode(use_sse2, row.in + ptrdiff_t{x} * from.pixel_bytes, rgba, count);
  // Must follow the decoding, which writes all four lanes; this replaces only the alpha.
  if (from.packed && row.in_alpha) DecodeSlots(row.in_alpha.From(x), rgba + kAlphaLane, 4, count);
}

void Encode(bool use_sse2, const RowCodec& to, const RgbRow& row, int x, int count, const float* rgba,
            Rounding rounding) {
  const auto encode = rounding == Rounding::kTiesToEven ? to.encode_ties_to_even : to.encode_half_away;
  encode(use_sse2, rgba, row.out + ptrdiff_t{x} * to.pixel_bytes, count);
  if (to.packed && row.out_alpha) EncodeSlots(rgba + kAlphaLane, 4, row.out_alpha.From(x), count, rounding);
}

}  // namespace

void ConvertRow(bool use_sse2, const RowCodec& from, const RowCodec& to, const RgbRow& row) {
  if (row.width <= 0) return;
  if (to.is_normalized && !row.may_stream) {
    Decode(use_sse2, from, row, 0, row.width, reinterpret_cast<float*>(row.out));
    return;
  }

  alignas(64) float chunk[4 * kChunkPixels];
  const int even_ties = CountEvenTies(use_sse2, from, to, row);
  for (int x = 0; x < row.width;) {
    const bool even = x < even_ties;
    // Stops at even_ties so that no chunk mixes roundings: width 103 without alpha planes goes as
    // 96, 4 and 3.
    const int count = std::min(kChunkPixels, (even ? even_ties : row.width) - x);
    const float* rgba = chunk;
    if (from.is_normalized) {
      rgba = reinterpret_cast<const float*>(row.in) + ptrdiff_t{4} * x;
    } else {
      Decode(use_sse2, from, row, x, count, chunk);
    }
    Encode(use_sse2, to, row, x, count, rgba, even ? Rounding::kTiesToEven : Rounding::kHalfAway);
    x += count;
  }
}

}  // namespace kojx::convert
