// The loop of every pass of a window filter. The arithmetic is a "recursion": a callable with its own running sums,
// which gives the next result from three samples: the one that enters the window, the one that leaves its flat part,
// and the one that leaves the whole of it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>

#include "jx/filter/window_filters.h"

namespace kojx::filter {

/// How many pixels after it came in, a sample leaves the flat part of a window and the whole of it.
struct Delays {
  ptrdiff_t flat;
  ptrdiff_t window;
};

inline Delays DelaysOf(const koJXBlurIIR1D& filter) {
  const ptrdiff_t taps = ptrdiff_t{filter.m_uRadius} + 1;
  return {.flat = taps, .window = taps};
}

inline Delays DelaysOf(const koJXBlurUniformIIR1D& filter) {
  return {.flat = ptrdiff_t{std::min(filter.m_uFlatTaps, filter.m_uRadius)} + 1,
          .window = ptrdiff_t{filter.m_uRadius} + 1};
}

template <int kCount>
inline constexpr std::make_integer_sequence<int, kCount> kWaysOf;

/// Feeds the recursion what `load(way, index)` gives, with zeros before the start of the line. From the first whole
/// window on, the results go to `store(way, index, result)` in reverse.
///
/// Each step waits for the one before, so several independent ways run side by side, each on a copy of the recursion.
template <int... kWays, class Load, class Store, class Recursion>
[[gnu::flatten]] void RunPass(std::integer_sequence<int, kWays...>, Delays delays, ptrdiff_t count, Load load,
                              Store store, const Recursion& recursion) {
  if (count < delays.window) return;
  using Value = decltype(load(0, 0));
  Recursion ways[] = {(static_cast<void>(kWays), recursion)...};
  const auto fill = [&](int way, ptrdiff_t i) {
    const auto result = ways[way](load(way, i), i >= delays.flat ? load(way, i - delays.flat) : Value{}, Value{});
    if (i == delays.window - 1) store(way, count - 1 - i, result);
  };
  const auto slide = [&](int way, ptrdiff_t i) {
    store(way, count - 1 - i, ways[way](load(way, i), load(way, i - delays.flat), load(way, i - delays.window)));
  };
  for (ptrdiff_t i = 0; i < delays.window; ++i) (fill(kWays, i), ...);
  for (ptrdiff_t i = delays.window; i < count; ++i) (slide(kWays, i), ...);
}

}  // namespace kojx::filter
