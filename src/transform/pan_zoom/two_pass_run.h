// One run of the two-pass resampler.
#pragma once

#include "transform/pan_zoom/tap_table.h"
#include "transform/two_pass/request.h"

namespace kojx::transform::pan_zoom {

using two_pass::Request;

/// What the transform adds.
template <class T>
struct Settings {
  Axis across;
  Axis down;
  bool use_sse2;
  bool premultiplied_background;
  std::array<T, 5> default_pixel;  ///< As the output stores it; in 4:2:2, a pair and its alpha.
};

/// For a region that is not empty, and images that have one layout apart from their alpha planes. Returns an error
/// code; the only failure is a lack of memory.
template <class T>
int RunTwoPasses(const Request& request, const Settings<T>& settings);

}  // namespace kojx::transform::pan_zoom
