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

}  // namespace kojx
