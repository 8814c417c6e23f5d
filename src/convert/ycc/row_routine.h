// A YCbCr converter picks one routine for a run, from the exact layouts of both formats, and calls it for each row.
#pragma once

#include <functional>

#include "convert/ycc/error_carry.h"
#include "convert/ycc/pair_geometry.h"
#include "jx/format/format_info.h"
#include "jx/image/image_view.h"
#include "jx/processor/row.h"

namespace kojx::convert {

/// What is fixed for all rows of a run.
struct Conversion {
  const FormatInfo& from;
  const FormatInfo& to;
  ColumnLimits columns;
  bool use_sse2;
  bool filter;
};

using RowRoutine = std::function<void(const Row&, const RowDither&)>;

}  // namespace kojx::convert
