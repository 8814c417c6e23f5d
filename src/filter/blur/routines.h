// The routines of koJXBlurImg. T is the type of a sample, and kChannels is 1 for mono or 4 for RGBA.
#pragma once

#include <cstdint>
#include <optional>
#include <type_traits>

#include "filter/filter_job.h"
#include "jx/color/color.h"
#include "jx/filter/blur.h"
#include "jx/processor/edge_mode.h"

namespace kojx::filter {

/// The input that it reaches is for the routines that read the input itself rather than the bordered copy.
struct BlurJob : FilterJob, InputReach {
  BlurMethod method;
  SampleLayout layout;  ///< Of the input's pixels, which chooses the form of a routine that takes several.
  koJXVector2f real_radius;
  float degree;
  koJXBbox2l aperture;
};

using BlurRoutine = RunStatus(const BlurJob&);

/// Runs the form of a routine for `layout`, one of those that the blur takes: `interleaved.template operator()<T,
/// kChannels>()` for each type of sample in mono and RGBA, and `ycc422.template operator()<T>()` for CbYCrY of bytes,
/// S2.14 and floats. Without `kUnsigned16`, 16-bit unsigned samples have no form. A layout without one is refused.
template <bool kUnsigned16 = true, class Interleaved, class Ycc422>
RunStatus RunForLayout(SampleLayout layout, Interleaved interleaved, Ycc422 ycc422) {
  std::optional<RunStatus> status;
  const auto try_type = [&]<class T>() {
    if (status || (!kUnsigned16 && std::is_same_v<T, uint16_t>)) return;
    if (layout == LayoutOf<T>(1)) {
      status = interleaved.template operator()<T, 1>();
    } else if (layout == LayoutOf<T>(4)) {
      status = interleaved.template operator()<T, 4>();
    } else if constexpr (!std::is_same_v<T, uint16_t>) {
      if (layout == LayoutOf<T>(2)) status = ycc422.template operator()<T>();
    }
  };
  try_type.template operator()<uint8_t>();
  try_type.template operator()<uint16_t>();
  try_type.template operator()<int16_t>();
  try_type.template operator()<float>();
  return status.value_or(RunStatus{oxelErrFormatNotSupported});
}

/// The box, for every layout.
RunStatus Box(const BlurJob& job);

/// A faster box for 8-bit RGBA, which differs from Box only in how it mixes under a mask.
RunStatus ByteBox(const BlurJob& job);
/// ByteBox holds its sums of columns in 16 bits.
inline bool SuitsByteBox(const koJXVector2l& radius) { return radius.x < 128 && radius.y < 128; }

/// A window along the columns and then the rows, in floating point, for every layout.
RunStatus FloatWindows(const BlurJob& job);

// The same for bytes, in fixed point.
RunStatus FixedWindowsRgba(const BlurJob& job);
RunStatus FixedWindowsMono(const BlurJob& job);
RunStatus FixedWindows422(const BlurJob& job);

/// The first-order recursion, for every layout but those of 16-bit unsigned samples.
RunStatus Recursive(const BlurJob& job);

}  // namespace kojx::filter
