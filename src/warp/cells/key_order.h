// Ordering the points by keys of 64 bits, a byte at a time.
#pragma once

#include <cstdint>

#include "jx/base/scratch.h"

namespace kojx::warp {

/// A key that orders the numbers that are not NaN as they compare, but for the zeros, whose signs it tells apart:
/// its sign bit set for those not below zero, and every bit turned for those below.
uint64_t OrderKey(double value);

/// Orders the first `count` entries of `order` by those of `keys`, taking the lowest byte first, so that entries of
/// equal keys keep their order. `other_keys` and `other_order` hold room for as many, and the four may change places.
void OrderByKeys(AlignedBuffer<uint64_t>& keys, AlignedBuffer<int>& order, AlignedBuffer<uint64_t>& other_keys,
                 AlignedBuffer<int>& other_order, int count);

}  // namespace kojx::warp
