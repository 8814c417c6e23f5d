// Q15Taps at twice the width.
#pragma once

#include <cstddef>
#include <span>

#include "filter/convolve/taps_sse2.h"
#include "jx/pixel/avx2.h"

namespace kojx::filter {

/// The sums of Q15Taps::Sum, sixteen centres at a time: each lane adds the same terms in the same order. Does the
/// leading whole blocks of `count` and gives how many centres that was; the SSE2 code does the rest.
template <class In, class Out>
JX_AVX2 ptrdiff_t SumQ15PairsAvx2(std::span<const Q15Pair<2>> folded, std::span<const Q15Pair<1>> plain,
                                  const In* centers, ptrdiff_t count, Out* out);

}  // namespace kojx::filter
