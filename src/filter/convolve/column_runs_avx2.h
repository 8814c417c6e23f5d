// The vector steps of ColumnRunSums and of its sums in Q15 at twice the width.
#pragma once

#include <cstddef>
#include <cstdint>

#include "filter/convolve/column_runs_sse2.h"
#include "jx/pixel/avx2.h"

namespace kojx::filter {

/// The differences of `lines` pairs of lines, at most kMostRunLines, added to the sums of the whole blocks of 32 of
/// `count` samples as the SSE2 code adds them. Gives how many samples that was.
JX_AVX2 ptrdiff_t AddDifferencesAvx2(const uint8_t* const* added, const uint8_t* const* taken, int lines,
                                     ptrdiff_t count, uint32_t* sums);

/// FinishQ15Sums of the whole blocks of 16 of `count` samples. Gives how many that was.
JX_AVX2 ptrdiff_t FinishQ15SumsAvx2(const uint32_t* sums, const uint8_t* centers, const Q15RunWeights& weights,
                                    ptrdiff_t count, uint8_t* out);

}  // namespace kojx::filter
