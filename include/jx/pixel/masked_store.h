// The last step of most RGBA effects: the mask and the channel bits decide how much of the result is kept.
#pragma once

#include <array>
#include <cstdint>

#include "jx/pixel/sample_mix.h"
#include "jx/pixel/sse2.h"

namespace kojx {

/// Writes a pixel of four samples: `result`, mixed into `source` by `mask` as ApplyMask does it, where bit i of
/// `channels` is set, and `source` elsewhere. `output` may be either of the two.
template <class T, class Lerp>
constexpr void StoreMasked(T* output, const T* source, const T* result, T mask, unsigned channels, Lerp lerp) {
  std::array<T, 4> mixed;
  for (int i = 0; i < 4; ++i) mixed[i] = ApplyMask(source[i], result[i], mask, lerp);
  SelectChannels(channels, source, mixed.data(), output);
}

/// The same with the usual mix, LerpNorm.
template <class T>
constexpr void StoreMasked(T* output, const T* source, const T* result, T mask, unsigned channels) {
  StoreMasked(output, source, result, mask, channels,
              [](T from, T to, T weight) { return LerpNorm(from, to, weight); });
}

}  // namespace kojx
