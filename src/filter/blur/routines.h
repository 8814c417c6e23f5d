// The routines of koJXBlurImg. T is the type of a sample, and kChannels is 1 for mono or 4 for RGBA.
#pragma once

#include <cstdint>

#include "filter/filter_job.h"
#include "jx/color/color.h"
#include "jx/processor/edge_mode.h"

namespace kojx::filter {

enum class WindowShape { kExponential, kFlat };

struct BlurJob : FilterJob {
  koJXVector2f real_radius;
  float degree;
  WindowShape window;

  // For the routines that read the input itself rather than the bordered copy.
  koJXImageHelper input;      ///< In its own coordinates.
  koJXVector2l input_origin;  ///< Where the processed region starts in the input.
  koJXEdgeMode edge_mode;
  koJXColor edge_color;
  koJXBbox2l aperture;
};

using BlurRoutine = RunStatus(const BlurJob&);

// The box.
template <class T, int kChannels>
RunStatus UConvolve(const BlurJob& job);
template <class T>
RunStatus UConvolveYCbCr422(const BlurJob& job);

// A window along the columns and then the rows, in floating point.
template <class T, int kChannels>
RunStatus Convolve2PassFloat(const BlurJob& job);
template <class T>
RunStatus Convolve2PassYCbCr422Float(const BlurJob& job);

// The same for bytes, in fixed point.
RunStatus Convolve2PassRGBA(const BlurJob& job);
RunStatus Convolve2PassMONO8(const BlurJob& job);
RunStatus Convolve2PassYCbCr422(const BlurJob& job);

// The first-order recursion.
template <class T, int kChannels>
RunStatus IIRBlurFloat(const BlurJob& job);
template <class T>
RunStatus IIRBlurYCbCr422Float(const BlurJob& job);

}  // namespace kojx::filter
