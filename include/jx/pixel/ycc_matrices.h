// For effects that look at the RGB of 4:2:2 pixels on the fly.
#pragma once

#include <type_traits>

#include "jx/color/color_matrices.h"

namespace kojx {

/// One of koJXColor's matrices: a row for each input and one for the constants, a column for each output.
using StoredMatrix = double[4][4];

/// The matrix from YCbCr stored as T, which has offsets if it is unsigned, to full-range RGB.
template <class T>
constexpr const StoredMatrix& StoredYccToRgb(bool rec709) {
  using M = ColorMatrices;
  if (std::is_signed_v<T>) return rec709 ? M::s_dfArrayYCCA709toRGBA : M::s_dfArrayYCCAtoRGBA;
  return rec709 ? M::s_dfArrayYCCA709OffsettoRGBA : M::s_dfArrayYCCAOffsettoRGBA;
}

/// The way back.
template <class T>
constexpr const StoredMatrix& StoredRgbToYcc(bool rec709) {
  using M = ColorMatrices;
  if (std::is_signed_v<T>) return rec709 ? M::s_dfArrayRGBAtoYCCA709 : M::s_dfArrayRGBAtoYCCA;
  return rec709 ? M::s_dfArrayRGBAtoYCCA709Offset : M::s_dfArrayRGBAtoYCCAOffset;
}

/// The chroma of a pair's second pixel: midway between that of its own pair and the next. Halves round up.
template <class T>
constexpr T MidwayChroma(T own, T next) {
  if constexpr (std::is_floating_point_v<T>) {
    return (own + next) * 0.5f;
  } else {
    return static_cast<T>((own + next + 1) >> 1);
  }
}

}  // namespace kojx
