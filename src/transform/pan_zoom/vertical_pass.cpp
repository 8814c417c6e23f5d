#include "transform/pan_zoom/vertical_pass.h"

#include <algorithm>
#include <numeric>

#include "jx/pixel/sse2.h"
#include "transform/pan_zoom/byte_sums_sse2.h"

namespace kojx::transform::pan_zoom {
namespace {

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

// ---- Bytes

constexpr size_t kByteBlock = 16;

/// Equal to the scalar path.
__m128i ExactBlock(Rows<uint8_t> rows, size_t index) {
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

__m128i CoarseBlock(Rows<uint8_t> rows, size_t index) {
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

void SumSse2(bool signed_weights, Rows<uint8_t> rows, std::span<uint8_t> out) {
  size_t i = 0;
  for (; i + kByteBlock <= out.size(); i += kByteBlock) {
    sse2::Store(&out[i], signed_weights ? CoarseBlock(rows, i) : ExactBlock(rows, i));
  }
  PerformYPassOnRowSignedWeights(rows, out, i);
}

// ---- S2.14 and float, both summed in floats

constexpr int kFloatBlock = 8;

template <class T>
float FloatWeight(const WeightedRow<T>& row) {
  return static_cast<float>(row.weight) * (1.0f / Sampling<T>::OneFixedPoint());
}

/// Returns how many samples lie in whole blocks.
template <class T>
size_t SumFloatBlocks(Rows<T> rows, std::span<T> out) {
  size_t i = 0;
  for (; i + kFloatBlock <= out.size(); i += kFloatBlock) {
    const auto term = [i](const WeightedRow<T>& row) {
      return sse2::LoadAsFloats<kFloatBlock>(row.samples + i) * FloatWeight(row);
    };
    sse2::Floats<kFloatBlock> sum = term(rows[0]);
    for (const WeightedRow<T>& row : rows.subspan(1)) {
      const sse2::Floats<kFloatBlock> next = term(row);
      sum = {sum[0] + next[0], sum[1] + next[1]};
    }
    sse2::StoreRounded(&out[i], sum);
  }
  return i;
}

/// Whole groups of eight rows go into four partial sums.
float SumInLanes(Rows<int16_t> rows, size_t index) {
  constexpr size_t kGroup = 8;
  const auto term = [&](size_t row) { return rows[row].samples[index] * FloatWeight(rows[row]); };
  std::array<float, 4> lanes = {};
  size_t row = 0;
  for (; row < rows.size() / kGroup * kGroup; ++row) lanes[row % lanes.size()] += term(row);
  float sum = std::accumulate(lanes.begin(), lanes.end(), 0.0f);
  for (; row < rows.size(); ++row) sum += term(row);
  return sum;
}

void SumSse2(bool /*signed_weights*/, Rows<int16_t> rows, std::span<int16_t> out) {
  for (size_t i = SumFloatBlocks(rows, out); i < out.size(); ++i) out[i] = RoundSaturate<int16_t>(SumInLanes(rows, i));
}

void SumSse2(bool /*signed_weights*/, Rows<float> rows, std::span<float> out) {
  for (size_t i = SumFloatBlocks(rows, out); i < out.size(); ++i) out[i] = SumInOrder(rows, i);
}

}  // namespace

template <class T>
void PerformYPassOnRow(VerticalPath path, Rows<T> rows, std::span<T> out) {
  if (rows.empty()) return;
  const bool is_whole_row = std::is_integral_v<T> && rows[0].weight == Sampling<T>::OneFixedPoint();
  if (rows.size() == 1 && (is_whole_row || !path.use_sse2)) {
    std::copy_n(rows[0].samples, out.size(), out.data());
  } else if (path.use_sse2) {
    SumSse2(path.signed_weights, rows, out);
  } else {
    PerformYPassOnRowSignedWeights(rows, out);
  }
}

template void PerformYPassOnRow(VerticalPath, Rows<uint8_t>, std::span<uint8_t>);
template void PerformYPassOnRow(VerticalPath, Rows<int16_t>, std::span<int16_t>);
template void PerformYPassOnRow(VerticalPath, Rows<float>, std::span<float>);

}  // namespace kojx::transform::pan_zoom
