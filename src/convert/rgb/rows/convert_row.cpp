#include "convert/rgb/rows/convert_row.h"

#include <algorithm>
#include <cstddef>

#include "convert/rgb/rows/repack_sse2.h"

namespace kojx::convert {
namespace {

/// Pixels that are decoded at a time: whole vector blocks and alpha words, and few enough to stay in the first cache.
constexpr int kChunkPixels = 72;
constexpr int kAlphaLane = 3;

/// How many pixels from the start of the row round their halves to even.
int CountEvenTies(Vectors vectors, const RowCodec& from, const RowCodec& to, const RgbRow& row) {
  if (vectors == Vectors::kNone || !from.even_ties_from || !to.even_ties_to) return 0;
  return row.in_alpha || row.out_alpha ? (row.width - 1) / 3 * 3 : row.width / 4 * 4;
}

/// Of two images that differ in row order, the smaller is visited backwards through memory, where the processor's own
/// prefetching starts afresh with each row. Asking ahead helps a source, and hinders a destination.
///
/// Forced inline because GCC drops the call of a function that only prefetches.
[[gnu::always_inline]] inline void PrefetchNextSource(const RowCodec& from, const RgbRow& row, int x, int count) {
  constexpr int kCacheLine = 64;
  if (row.next_in >= 0) return;
  // As an integer, since after the last row it lies outside the image.
  const uintptr_t start = reinterpret_cast<uintptr_t>(row.in) + row.next_in + ptrdiff_t{x} * from.pixel_bytes;
  for (int offset = 0; offset < count * from.pixel_bytes; offset += kCacheLine) {
    __builtin_prefetch(reinterpret_cast<const void*>(start + offset), 0, 2);
  }
}

void Decode(Vectors vectors, const RowCodec& from, const RgbRow& row, int x, int count, float* rgba, bool stream) {
  (stream ? from.decode_streamed : from.decode)(vectors, row.in + ptrdiff_t{x} * from.pixel_bytes, rgba, count);
  if (from.packed && row.in_alpha) DecodeSlots(row.in_alpha.From(x), rgba + kAlphaLane, 4, count);
}

void Encode(Vectors vectors, const RowCodec& to, const RgbRow& row, int x, int count, const float* rgba,
            Rounding rounding) {
  const auto encode = rounding == Rounding::kTiesToEven ? to.encode_ties_to_even : to.encode_half_away;
  encode(vectors, rgba, row.out + ptrdiff_t{x} * to.pixel_bytes, count);
  if (to.packed && row.out_alpha) EncodeSlots(rgba + kAlphaLane, 4, row.out_alpha.From(x), count, rounding);
}

}  // namespace

void ConvertRow(Vectors vectors, const RowCodec& from, const RowCodec& to, const RgbRow& row) {
  alignas(64) float chunk[4 * kChunkPixels];
  const int even_ties = CountEvenTies(vectors, from, to, row);
  // Not where alpha is written after the colour.
  const bool stream = row.stream_out && !(from.packed && row.in_alpha);
  int x = row.in_alpha || row.out_alpha ? 0 : RepackBlocks(vectors, from, to, row.in, row.out, even_ties);
  while (x < row.width) {
    const bool even = x < even_ties;
    const int count = std::min(kChunkPixels, (even ? even_ties : row.width) - x);
    const Rounding rounding = even ? Rounding::kTiesToEven : Rounding::kHalfAway;
    PrefetchNextSource(from, row, x, count);
    if (from.is_normalized) {
      Encode(vectors, to, row, x, count, reinterpret_cast<const float*>(row.in) + ptrdiff_t{4} * x, rounding);
    } else if (to.is_normalized) {
      Decode(vectors, from, row, x, count, reinterpret_cast<float*>(row.out) + ptrdiff_t{4} * x, stream);
    } else {
      Decode(vectors, from, row, x, count, chunk, false);
      Encode(vectors, to, row, x, count, chunk, rounding);
    }
    x += count;
  }
}

}  // namespace kojx::convert
