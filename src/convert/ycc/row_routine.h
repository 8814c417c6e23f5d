// A YCbCr converter picks one routine for a run, from the exact layouts of both formats, and calls it for each row.
#pragma once

#include <functional>
#include <initializer_list>

#include "convert/ycc/error_carry.h"
#include "convert/ycc/pair_geometry.h"
#include "jx/format/format_info.h"
#include "jx/processor/row.h"

namespace kojx::convert {

/// What is fixed for all rows of a run.
struct Conversion {
  const FormatInfo& from;
  const FormatInfo& to;
  ColumnSpan columns;
  bool use_sse2;
  bool filter;
};

using RowRoutine = std::function<void(const Row&, const RowDither&)>;

inline bool IsAnyOf(const _hmwUID& format, std::initializer_list<const _hmwUID*> formats) {
  for (const _hmwUID* candidate : formats) {
    if (format == *candidate) return true;
  }
  return false;
}

}  // namespace kojx::convert
