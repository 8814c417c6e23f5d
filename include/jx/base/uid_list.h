// Lists of identifiers.
#pragma once

#include <algorithm>
#include <span>

#include "jx/base/uid.h"

namespace kojx {

/// Whether a list of identifiers, such as the formats that an effect takes, has `uid`.
inline bool Lists(std::span<const _hmwUID* const> list, const _hmwUID& uid) {
  return std::ranges::any_of(list, [&](const _hmwUID* listed) { return *listed == uid; });
}

}  // namespace kojx
