#pragma once

#include <cstdint>

#include "convert/rgb/row_codec.h"
#include "convert/rgb/slot_rows.h"

namespace kojx::convert {

struct RgbRow {
  const uint8_t* in;
  uint8_t* out;
  int width;
  /// Alpha planes, used only beside a packed format. Either one makes the groups that round ties to even three wide.
  SourceSlots in_alpha = {};
  DestinationSlots out_alpha = {};
  /// Nothing reads the output soon, so RGBA_FLOAT may be stored past the cache. The caller then owes a fence.
  bool may_stream = false;
};

/// Converts one row by the rule of jx/convert/rgb_rows.h.
void ConvertRow(bool use_sse2, const RowCodec& from, const RowCodec& to, const RgbRow& row);

}  // namespace kojx::convert
