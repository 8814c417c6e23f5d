// The second pass's sums of bytes in SSE2, and the scalar path, which also takes what is left of a row after the
// blocks of a vector path.
#pragma once

#include <algorithm>
#include <span>
#include <type_traits>

#include "jx/pixel/sse2.h"
#include "transform/pan_zoom/byte_sums_sse2.h"
#include "transform/pan_zoom/vertical_pass.h"

namespace kojx::transform::pan_zoom {

template <class T>
using Rows = std::span<const WeightedRow<T>>;

template <class T>
Weight<T> SumInOrder(Rows<T> rows, size_t index) {
  Weight<T> sum = rows[0].weight * rows[0].samples[index];
  for (const WeightedRow<T>& row : rows.subspan(1)) sum += row.weight * row.samples[index];
  return sum;
}

/// The scalar path, from sample `first` on. It adds the rows in groups, which shows only in floats.
template <class T>
void PerformYPassOnRowSignedWeights(Rows<T> rows, std::span<T> out, size_t first = 0) {
  constexpr size_t kGroup = 4;
  const auto group_at = [&](size_t row) { return rows.subspan(row, std::min(kGroup, rows.size() - row)); };
  for (size_t i = first; i < out.size(); ++i) {
    Weight<T> sum = SumInOrder(group_at(0), i);
    for (size_t row = kGroup; row < rows.size(); row += kGroup) sum += SumInOrder(group_at(row), i);
    if constexpr (std::is_integral_v<T>) sum += Sampling<T>::RoundFixedPoint();
    out[i] = Normalized<T>(sum);
  }
}

inline constexpr size_t kByteBlock = 16;

/// Equal to the scalar path.
inline __m128i ExactBlock(Rows<uint8_t> rows, size_t index) {
  ExactSum sums[4];
  for (size_t row = 0; row < rows.size(); row += 2) {
    const WeightedRow<uint8_t> first = rows[row];
    const WeightedRow<uint8_t> second = row + 1 < rows.size() ? rows[row + 1] : WeightedRow<uint8_t>{first.samples, 0};
    const __m128i weights = sse2::AlternateWords(first.weight, second.weight);
    const __m128i upper = sse2::Load(first.samples + index);
    const __m128i lower = sse2::Load(second.samples + index);
    const __m128i pairs[] = {_mm_unpacklo_epi8(upper, lower), _mm_unpackhi_epi8(upper, lower)};
    for (int i = 0; i < 2; ++i) {
      sums[2 * i].Add(sse2::WidenLow<uint8_t>(pairs[i]), weights);
      sums[2 * i + 1].Add(sse2::WidenHigh<uint8_t>(pairs[i]), weights);
    }
  }
  return _mm_packus_epi16(_mm_packs_epi32(sums[0].Rounded(), sums[1].Rounded()),
                          _mm_packs_epi32(sums[2].Rounded(), sums[3].Rounded()));
}

inline __m128i CoarseBlock(Rows<uint8_t> rows, size_t index) {
  CoarseSum low;
  CoarseSum high;
  for (const WeightedRow<uint8_t>& row : rows) {
    const __m128i bytes = sse2::Load(row.samples + index);
    const __m128i weight = sse2::SplatWords(row.weight);
    low.Add(sse2::WidenLow<uint8_t>(bytes), weight);
    high.Add(sse2::WidenHigh<uint8_t>(bytes), weight);
  }
  return _mm_packus_epi16(low.Words(), high.Words());
}

/// The vector path of bytes, from sample `first` on: whole blocks, then the scalar path. `rows` is not empty.
inline void SumBytesSse2(bool signed_weights, Rows<uint8_t> rows, std::span<uint8_t> out, size_t first = 0) {
  size_t i = first;
  for (; i + kByteBlock <= out.size(); i += kByteBlock) {
    sse2::Store(&out[i], signed_weights ? CoarseBlock(rows, i) : ExactBlock(rows, i));
  }
  PerformYPassOnRowSignedWeights(rows, out, i);
}

}  // namespace kojx::transform::pan_zoom
