// Laying a resampled row over a row of the background.
#pragma once

#include <algorithm>
#include <type_traits>

#include "transform/over.h"
#include "transform/pan_zoom/rows.h"
#include "transform/pan_zoom/tap_table.h"

namespace kojx::transform::pan_zoom {

/// `out` may be `back`.
template <class T>
struct CompositeRows {
  RowPointers<const T> front;
  RowPointers<const T> back;
  RowPointers<T> out;
};

template <class T>
using RowOver = Over<T, FloatOrder::kUncoveredFirst>;

/// Nearly all pixels are opaque, but a float background can show through even those.
template <class T>
bool HidesBackground(T alpha) {
  return std::is_integral_v<T> && alpha >= koJXFormat<T>::kUnity;
}

template <class T>
void PerformOverOnRowRGBA(CompositeRows<T> rows, int width, bool straight_back, T black) {
  using two_pass::kAlpha, two_pass::kChannels;
  for (int64_t i = 0; i < int64_t{width} * kChannels; i += kChannels) {
    Pixel<T> pixel;
    std::copy_n(rows.front.color + i, kChannels, pixel.begin());
    if (!HidesBackground(pixel[kAlpha])) {
      const T* back = rows.back.color + i;
      const RowOver<T> over(pixel[kAlpha], back[kAlpha], straight_back);
      for (int c = 0; c < kAlpha; ++c) pixel[c] = over.Color(pixel[c], back[c], black);
      pixel[kAlpha] = over.Alpha();
    }
    std::ranges::copy(pixel, rows.out.color + i);
  }
}

/// Both chroma samples of a pair go by the alphas of its first pixel. The output need not have an alpha plane.
template <class T>
void PerformOverOnRowYUVA(CompositeRows<T> rows, RowLayout layout, bool straight_back) {
  const auto over = [&](int64_t x) { return RowOver<T>(rows.front.alpha[x], rows.back.alpha[x], straight_back); };
  const auto lay = [&](int64_t i, int64_t x, T black) {
    const T front = rows.front.color[i];
    rows.out.color[i] = HidesBackground(rows.front.alpha[x]) ? front : over(x).Color(front, rows.back.color[i], black);
  };
  for (int64_t x = 0; x < layout.width; ++x) {
    lay(2 * x + layout.pair.y0, x, koJXFormat<T>::kLumaBlack);
    lay(2 * x + layout.pair.cb, x & ~int64_t{1}, koJXFormat<T>::kNeutralChroma);
  }
  if (!rows.out.alpha) return;
  for (int64_t x = 0; x < layout.width; ++x) rows.out.alpha[x] = over(x).Alpha();
}

/// The product of a sample or a weight with a weight.
template <class T>
Weight<T> Weighed(Weight<T> value, Weight<T> weight) {
  if constexpr (std::is_floating_point_v<T>) {
    return value * weight;
  } else {
    return ShiftHalfUp(value * weight, Sampling<T>::NumBits());
  }
}

/// For 4:2:2 without alpha. The second pass has given the background what the filter lost above or below; what is left
/// of it, `rows_inside`, has faded to black at the sides, and gets the background there.
template <class T>
void BlendEdges(CompositeRows<T> rows, RowLayout layout, const TapTable<T>& columns, Weight<T> rows_inside) {
  const auto blend = [&](int64_t i, Weight<T> outside, T black) {
    const Weight<T> share = Weighed<T>(outside, rows_inside);
    const T front = rows.front.color[i];
    const T back = rows.back.color[i];
    if (share >= Sampling<T>::OneFixedPoint()) {
      rows.out.color[i] = back;
    } else {
      rows.out.color[i] = share > 0 ? koJXFormat<T>::ClampToType(front + Weighed<T>(back - black, share)) : front;
    }
  };
  for (const Range& edge : {columns.Before(), columns.After()}) {
    for (int64_t x = edge.first; x <= edge.last; ++x) {
      blend(2 * x + layout.pair.y0, columns[x].outside, koJXFormat<T>::kLumaBlack);
      blend(2 * x + layout.pair.cb, columns[x & ~int64_t{1}].chroma_outside, koJXFormat<T>::kNeutralChroma);
    }
  }
  const Range inside = columns.Inside();
  std::copy_n(rows.front.color + 2 * inside.first, 2 * inside.Size(), rows.out.color + 2 * inside.first);
}

}  // namespace kojx::transform::pan_zoom
