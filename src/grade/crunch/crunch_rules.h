// What the stages of the primary cruncher share: the rule by which a value is stored, the tonal share of a level, and
// the walk over the extended indices of the red, green and blue tables.
#pragma once

#include <cstdint>

#include "jx/base/rounding.h"
#include "jx/grade/cc_cruncher.h"

namespace kojx::grade {

/// The nearest integer, halves away from zero, limited to [low, high]. NaN gives 0 and then the limit.
inline int64_t StoreRounded(double value, int64_t low, int64_t high) {
  return Clamp(RoundSaturate<int64_t>(value), low, high);
}

/// How the three tonal ranges share a level.
struct TonalShare {
  double w0 = 0, w1 = 0, w2 = 0;
  double sum = 0;
  double free = 0;          ///< The share that no range claims: 100 - sum when sum is below 100, else 0.
  double divisor = 100;     ///< The larger of 100 and sum.
  bool weightless = false;  ///< No range claims any of the level.
};

inline TonalShare ShareAt(const double* const* weights, uint32_t level) {
  TonalShare share;
  share.w0 = weights[0][level];
  share.w1 = weights[1][level];
  share.w2 = weights[2][level];
  share.sum = share.w0 + share.w1 + share.w2;
  if (share.sum < 100) {
    share.free = 100 - share.sum;
    share.weightless = share.sum > -1e-9 && share.sum < 1e-9;
  } else {
    share.divisor = share.sum;
  }
  return share;
}

/// The tonal weights of a set.
inline void WeightsOf(const CCCruncher& c, SRC_PRG side, const double* (&weights)[3]) {
  if (side == SRC_SOURCE) {
    weights[0] = c.m_pSrcRangeWeight0, weights[1] = c.m_pSrcRangeWeight1, weights[2] = c.m_pSrcRangeWeight2;
  } else {
    weights[0] = c.m_pPrgRangeWeight0, weights[1] = c.m_pPrgRangeWeight1, weights[2] = c.m_pPrgRangeWeight2;
  }
}

inline bool HasWeights(const double* const (&weights)[3]) { return weights[0] && weights[1] && weights[2]; }

/// Writes an extended table level by level. At each level's index `Policy::Value(share, entry)` gives an unrounded
/// quantity and `Policy::Apply(entry, quantity)` what is stored; the indices before level 0 and after the last level
/// follow those levels, and in 8-bit layouts the index between two levels takes `Policy::Mean` of theirs, or the
/// lower level's where the upper is weightless.
template <class Policy>
void WalkExtended(const CCCruncher& c, const double* const* weights, uint16_t* table, const Policy& policy) {
  const int64_t top = c.m_nRgbLutSize - 1;
  const auto store = [&](int64_t index, double value) { table[index] = uint16_t(StoreRounded(value, 0, top)); };
  double previous = 0;
  for (uint32_t level = 0; level < c.m_uLevelCount; ++level) {
    const TonalShare share = ShareAt(weights, level);
    const int64_t index = RoundSaturate<int64_t>(c.m_dRgbIndexOffset + c.m_dRgbIndexStep * level);
    const double entry = policy.Base(table, index);
    const double quantity = policy.Value(share, entry);
    store(index, policy.Apply(entry, quantity));
    if (level == 0) {
      for (int64_t j = 0; j < index; ++j) {
        const double own = policy.Base(table, j);
        store(j, policy.Apply(own, policy.Value(share, own)));
      }
    } else if (c.m_dRgbIndexStep == 2) {
      const double between = share.weightless ? previous : policy.Mean(previous, quantity);
      store(index - 1, policy.Apply(policy.Base(table, index - 1), between));
    }
    previous = quantity;
    if (level + 1 == c.m_uLevelCount) {
      const int64_t first = static_cast<int64_t>((c.m_uLevelCount - 1) * c.m_dRgbIndexStep + 1 + c.m_dRgbIndexOffset);
      for (int64_t j = first; j <= top; ++j) {
        const double own = policy.Base(table, j);
        store(j, policy.Apply(own, policy.Value(share, own)));
      }
    }
  }
}

}  // namespace kojx::grade
