#pragma once

namespace kojx::convert {

/// The template behind jx/convert/linear_transform.h, with its arguments and rounding. It exists for every pair of
/// uint8_t, uint16_t, int16_t and float, and always computes in float. A null `gain` is 1 and a null `offset` is 0.
template <class Source, class Destination>
void LinearTransformRow(bool use_sse2, const Source* source, Destination* destination, int count, const float* gain,
                        const float* offset, bool swap_pairs = false);

}  // namespace kojx::convert
