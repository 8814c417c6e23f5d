/*
 * Turns the weighted rows of one output row into its samples. The public entry copies a lone row
 * where it can, and otherwise hands the sum to the overload of the sample type or to the scalar
 * path. The 16-bit and float overloads share one block loop and differ in how they add up the
 * samples after it.
 */
#include "transform/pan_zoom/vertical_pass.h"

#include <algorithm>
#include <numeric>

#include "jx/pixel/sse2.h"
#include "transform/pan_zoom/vertical_sums_avx2.h"
#include "transform/pan_zoom/vertical_sums_sse2.h"

namespace kojx::transform::pan_zoom {
namespace {

void SumSse2(VerticalPath path, Rows<uint8_t> rows, std::span<uint8_t> out) {
  path.use_avx2 ? SumBytesAvx2(path.signed_weights, rows, out) : SumBytesSse2(path.signed_weights, rows, out);
}

// ---- S2.14 and float, both summed in floats

constexpr int kFloatBlock = 8;

template <class T>
float FloatWeight(const WeightedRow<T>& row) {
  // The fixed-point one becomes 1.0f, so a sum is already in units of samples and needs no shift.
  return static_cast<float>(row.weight) * (1.0f / Sampling<T>::OneFixedPoint());
}

/// Returns how many samples lie in whole blocks.
template <class T>
size_t SumFloatBlocks(Rows<T> rows, std::span<T> out) {
  // With 20 samples, blocks start at 0 and 8, and 16 is returned; the caller sums the last four.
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
  // With 11 rows, lane 0 takes rows 0 and 4, and rows 8 to 10 are added after the lanes. The order
  // matters, since float addition rounds at each step.
  for (; row < rows.size() / kGroup * kGroup; ++row) lanes[row % lanes.size()] += term(row);
  float sum = std::accumulate(lanes.begin(), lanes.end(), 0.0f);
  for (; row < rows.size(); ++row) sum += term(row);
  return sum;
}

void SumSse2(VerticalPath /*path*/, Rows<int16_t> rows, std::span<int16_t> out) {
  for (size_t i = SumFloatBlocks(rows, out); i < out.size(); ++i) out[i] = RoundSaturate<int16_t>(SumInLanes(rows, i));
}

void SumSse2(VerticalPath /*path*/, Rows<float> rows, std::span<float> out) {
  for (size_t i = SumFloatBlocks(rows, out); i < out.size(); ++i) out[i] = SumInOrder(rows, i);
}

}  // namespace

template <class T>
void PerformYPassOnRow(VerticalPath path, Rows<T> rows, std::span<T> out) {
  // The sums read `rows[0]` unconditionally; without rows, `out` keeps its contents.
  if (rows.empty()) return;
  const bool is_whole_row = std::is_integral_v<T> && rows[0].weight == Sampling<T>::OneFixedPoint();
  // Without SSE2, a lone row is copied whatever its weight.
  if (rows.size() == 1 && (is_whole_row || !path.use_sse2)) {
    std::copy_n(rows[0].samples, out.size(), out.data());
  } else if (path.use_sse2) {
    SumSse2(path, rows, out);
  } else {
    PerformYPassOnRowSignedWeights(rows, out);
  }
}

// The template's body is visible only here, so another sample type needs its own instantiation and
// `SumSse2` overload.
template void PerformYPassOnRow(VerticalPath, Rows<uint8_t>, std::span<uint8_t>);
template void PerformYPassOnRow(VerticalPath, Rows<int16_t>, std::span<int16_t>);
template void PerformYPassOnRow(VerticalPath, Rows<float>, std::span<float>);

}  // namespace kojx::transform::pan_zoom
