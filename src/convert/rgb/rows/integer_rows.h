// The conversions that need no floats.
#pragma once

#include <cstdint>

#include "convert/rgb/rows/row_codec.h"

namespace kojx::convert {

/// Between 8-bit RGB formats: reorders, maps the levels of the colours, and drops alpha or adds an opaque one.
void ShuffleByteRow(Vectors vectors, const RowCodec& from, const RowCodec& to, const uint8_t* in, uint8_t* out,
                    int width);

/// Repeats each byte in both halves of a 16-bit sample.
void WidenRow(const uint8_t* in, uint8_t* out, int count);

/// 16-bit samples times 255 / 65536, halves rounded up.
void NarrowRow(bool use_sse2, const uint8_t* in, uint8_t* out, int count);

}  // namespace kojx::convert
