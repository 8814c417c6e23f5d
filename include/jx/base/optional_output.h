// Results that a caller need not ask for.
#pragma once

namespace kojx {

/// Writes through an out-pointer that the caller may have left null.
template <class Target, class Value>
void StoreIfWanted(Target* out, Value value) {
  if (out) *out = value;
}

}  // namespace kojx
