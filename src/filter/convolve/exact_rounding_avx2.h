// ExactDiscRounding's quick rows at twice the SSE2 width.
#pragma once

#include <cstddef>
#include <cstdint>

#include "jx/pixel/avx2.h"

namespace kojx::filter {

/// out[i] = trunc(share * others[i] + (center * centers[i] + 0.5)), saturated to a byte, where doubles hold every term
/// and the value is within the 32-bit range: the leading whole blocks of eight of `count`, and how many that was.
JX_AVX2 ptrdiff_t RoundQuickRowAvx2(double share, double center, const uint32_t* others, const uint8_t* centers,
                                    ptrdiff_t count, uint8_t* out);

}  // namespace kojx::filter
