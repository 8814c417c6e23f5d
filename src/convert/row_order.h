// The order of a converter's rows where its output lies over its input.
#pragma once

#include "jx/processor/row_runner.h"

namespace kojx::convert {

/// A converter's rows go in parallel, in any order. Where its output lies over its input's memory, a row can read what
/// another has written, so that the bytes would follow the threads: there the rows run on the calling thread, in the
/// order that a run on one thread takes, whose bytes they then are at any concurrency.
inline RowOptions OneThreadOverInput(RowOptions options, const RowImages& images) {
  if (!options.parallel || !ReadsWhatItWrites(images)) return options;
  options.parallel = false;
  // In a parallel run the default order is any order, in a serial one ascending.
  if (options.order == Order::kDefault) options.order = Order::kAny;
  return options;
}

}  // namespace kojx::convert
