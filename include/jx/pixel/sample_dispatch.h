// From the sample type that a format has at run time to the trait that a kernel is a template over.
#pragma once

#include "jx/format/format_enums.h"
#include "jx/pixel/sample_traits.h"

namespace kojx {

/// Returns `visit(trait)` with UByte, UShort, S2_14 or Float, and `otherwise` for any other type of sample:
///
///     Kernel* kernel = VisitSampleType(type, []<class Format>(Format) -> Kernel* { return InvertRow<Format>; });
template <class Visitor, class Result = std::invoke_result_t<Visitor, UByte>>
Result VisitSampleType(oxelChannelType type, const Visitor& visit, Result otherwise = {}) {
  switch (type) {
    case OXEL_CHANNEL_8BIT:
      return visit(UByte());
    case OXEL_CHANNEL_16BIT:
      return visit(UShort());
    case OXEL_CHANNEL_S2_14:
      return visit(S2_14());
    case OXEL_CHANNEL_FLOAT:
      return visit(Float());
    default:
      return otherwise;
  }
}

}  // namespace kojx
