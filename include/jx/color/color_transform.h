// The stored matrices, for effects that go between RGB and YCbCr on the fly.
#pragma once

#include <array>
#include <type_traits>

#include "jx/color/color_matrices.h"

namespace kojx {

/// The three components of a colour, without alpha.
using FloatColor = std::array<float, 3>;

/// `color` times a matrix without offsets, computed in the precision of the matrix.
template <class Real>
constexpr FloatColor TransformColor(const FloatColor& color, const Real (&matrix)[4][4]) {
  const auto column = [&](int j) {
    return float(color[0] * matrix[0][j] + color[1] * matrix[1][j] + color[2] * matrix[2][j]);
  };
  return {column(0), column(1), column(2)};
}

/// Centred YCbCr to RGB: in double precision for Rec. 709, in single for Rec. 601.
constexpr FloatColor CenteredYccToRgb(const FloatColor& ycc, bool rec709) {
  return rec709 ? TransformColor(ycc, ColorMatrices::s_dfArrayYCCA709toRGBA)
                : TransformColor(ycc, ColorMatrices::s_fArrayYCCAtoRGBA);
}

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
