// Lists of identifiers.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <span>

#include "jx/base/uid.h"

namespace kojx {

/// Whether a list of identifiers, such as the formats that an effect takes, has `uid`.
inline bool Lists(std::span<const _hmwUID* const> list, const _hmwUID& uid) {
  return std::ranges::any_of(list, [&](const _hmwUID* listed) { return *listed == uid; });
}

/// The same for a list that is written out in the call.
inline bool Lists(std::initializer_list<const _hmwUID*> list, const _hmwUID& uid) {
  return Lists(std::span(list), uid);
}

}  // namespace kojx
