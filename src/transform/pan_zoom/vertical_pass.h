// The second pass: an output row is a weighted sum of rows.
#pragma once

#include <span>

#include "transform/pan_zoom/tap_table.h"

namespace kojx::transform::pan_zoom {

template <class T>
struct WeightedRow {
  const T* samples;
  Weight<T> weight;
};

struct VerticalPath {
  bool use_sse2;
  bool signed_weights;    ///< Without it, no weight is negative.
  bool use_avx2 = false;  ///< Where the SSE2 path sums bytes, its twin does.
};

/// Writes the sum of `rows`, if there are any. The paths round differently, and a vector path rounds the
/// samples beyond its last whole block differently again.
template <class T>
void PerformYPassOnRow(VerticalPath path, std::span<const WeightedRow<T>> rows, std::span<T> out);

}  // namespace kojx::transform::pan_zoom
