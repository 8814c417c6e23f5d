// What lies beyond the edge of an image.
#pragma once

#include <algorithm>
#include <cstdint>

/// What a filter finds beyond the border of its input.
enum koJXEdgeMode : int32_t {
  koJXEdgeModeColor = 1,   ///< The edge colour.
  koJXEdgeModeWrap = 2,    ///< The input again: c d | a b c d | a b.
  koJXEdgeModeRepeat = 3,  ///< The nearest pixel: a a | a b c d | d d.
  koJXEdgeModeMirror = 4,  ///< The input reflected: b a | a b c d | d c.
};

namespace kojx {

constexpr bool IsValid(koJXEdgeMode mode) { return mode >= koJXEdgeModeColor && mode <= koJXEdgeModeMirror; }

/// What FoldIndex gives where the edge colour stands.
inline constexpr int kBeyondEdge = -1;

/// Which of `count` (at least one) columns or rows stands at `index`, which may lie any distance outside them.
constexpr int FoldIndex(koJXEdgeMode mode, int64_t index, int count) {
  if (index >= 0 && index < count) return int(index);
  const auto remainder = [index](int64_t period) { return (index % period + period) % period; };
  switch (mode) {
    case koJXEdgeModeWrap:
      return int(remainder(count));
    case koJXEdgeModeRepeat:
      return index < 0 ? 0 : count - 1;
    case koJXEdgeModeMirror: {
      const int64_t period = 2 * int64_t{count};
      return int(std::min(remainder(period), period - 1 - remainder(period)));
    }
    default:
      return kBeyondEdge;
  }
}

}  // namespace kojx
