// Where the four samples of a pair of 4:2:2 pixels lie.
#pragma once

#include "jx/base/uid.h"
#include "jx/format/format_predicates.h"

namespace kojx {

/// Sample indices within a pair.
struct PairLayout {
  int cb;
  int y0;
  int cr;
  int y1;

  constexpr bool operator==(const PairLayout&) const = default;
};

inline constexpr PairLayout kChromaFirst = {.cb = 0, .y0 = 1, .cr = 2, .y1 = 3};
inline constexpr PairLayout kLumaFirst = {.cb = 1, .y0 = 0, .cr = 3, .y1 = 2};

inline PairLayout PairLayoutOf(const _hmwUID& format) {
  return oxelIsFormatAlternateYUV(format) ? kChromaFirst : kLumaFirst;
}

}  // namespace kojx
