#pragma once

#include <cstddef>
#include <cstdint>

#include "convert/rgb/rows/row_codec.h"
#include "convert/rgb/rows/slot_rows.h"

namespace kojx::convert {

struct RgbRow {
  const uint8_t* in;
  uint8_t* out;
  int width;
  /// Alpha planes, used only beside a packed format. Either one makes the groups that round ties to even three wide.
  SourceSlots in_alpha = {};
  DestinationSlots out_alpha = {};
  /// Bytes to the source row that will be converted next. Only a hint.
  ptrdiff_t next_in = 0;
  /// Floats written to `out` may go past the cache, where the caller fences before they are read elsewhere.
  bool stream_out = false;
};

/// Converts one row by the rule of jx/convert/rgb_rows.h.
void ConvertRow(Vectors vectors, const RowCodec& from, const RowCodec& to, const RgbRow& row);

}  // namespace kojx::convert
