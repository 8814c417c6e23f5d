// A short cut between 8-bit RGBA and packed 10-bit RGB. Both have a 32-bit word for each pixel, so a channel of four
// pixels goes from one to the other by shifts, and nothing is transposed. The codes are those of the row codecs.
#pragma once

#include <cstdint>

#include "convert/rgb/rows/row_codec.h"

namespace kojx::convert {

/// Converts the whole blocks of four among `count` pixels, ties to even, and returns the number of pixels done: 0 for
/// any other pair of formats. Alpha is dropped, or made opaque.
int RepackBlocks(const RowCodec& from, const RowCodec& to, const uint8_t* in, uint8_t* out, int count);

}  // namespace kojx::convert
