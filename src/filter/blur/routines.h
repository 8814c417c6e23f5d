// The routines of koJXBlurImg. T is the type of a sample, and kChannels is 1 for mono or 4 for RGBA.
#pragma once

#include <cstdint>

#include "filter/filter_job.h"
#include "jx/color/color.h"
#include "jx/filter/blur.h"
#include "jx/processor/edge_mode.h"

namespace kojx::filter {

/// The input that it reaches is for the routines that read the input itself rather than the bordered copy.
struct BlurJob : FilterJob, InputReach {
  BlurMethod method;
  koJXVector2f real_radius;
  float degree;
  koJXBbox2l aperture;
};

using BlurRoutine = RunStatus(const BlurJob&);

// The box.
template <class T, int kChannels>
RunStatus Box(const BlurJob& job);
template <class T>
RunStatus Box422(const BlurJob& job);

/// A faster box for 8-bit RGBA, which differs from Box only in how it mixes under a mask.
RunStatus ByteBox(const BlurJob& job);
/// ByteBox holds its sums of columns in 16 bits.
inline bool SuitsByteBox(const koJXVector2l& radius) { return radius.x < 128 && radius.y < 128; }

// A window along the columns and then the rows, in floating point.
template <class T, int kChannels>
RunStatus FloatWindows(const BlurJob& job);
template <class T>
RunStatus FloatWindows422(const BlurJob& job);

// The same for bytes, in fixed point.
RunStatus FixedWindowsRgba(const BlurJob& job);
RunStatus FixedWindowsMono(const BlurJob& job);
RunStatus FixedWindows422(const BlurJob& job);

// The first-order recursion.
template <class T, int kChannels>
RunStatus Recursive(const BlurJob& job);
template <class T>
RunStatus Recursive422(const BlurJob& job);

}  // namespace kojx::filter
