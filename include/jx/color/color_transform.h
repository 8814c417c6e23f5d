// Float colours through the stored matrices.
#pragma once

#include <array>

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

}  // namespace kojx
