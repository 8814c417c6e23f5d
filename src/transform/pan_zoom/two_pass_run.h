// One run of the two-pass resampler.
#pragma once

#include "jx/base/geometry.h"
#include "jx/image/image_view.h"
#include "transform/pan_zoom/tap_table.h"

namespace kojx::transform::pan_zoom {

/// The arguments of TransformImageTwoPass. The images have one layout, apart from their alpha planes.
struct Request {
  const koJXImageHelper& background;
  bool background_is_dominant;
  const koJXImageHelper& input;
  koJXVector2l input_offset;
  const koJXImageHelper& output;
  koJXBbox2l region;           ///< Not empty, and inside the output.
  koJXVector2l output_offset;  ///< From the output's coordinates to the background's.
  unsigned mode;               ///< The field bits.
  unsigned concurrency;
  int group;

  bool HasBackground() const { return background.HasPixels(); }
};

/// What the transform adds.
template <class T>
struct Settings {
  Axis across;
  Axis down;
  bool use_sse2;
  bool premultiplied_background;
  std::array<T, 5> default_pixel;  ///< As the output stores it; in 4:2:2, a pair and its alpha.
};

/// Returns an error code. The only failure is a lack of memory.
template <class T>
int RunTwoPasses(const Request& request, const Settings<T>& settings);

}  // namespace kojx::transform::pan_zoom
