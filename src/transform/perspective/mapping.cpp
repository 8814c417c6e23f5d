/*
 * Maps points between input and output with a 3x3 homogeneous matrix, and turns a rectangle into
 * clip planes for the same mapping. Set-up copies the coefficients and derives the adjugate from
 * them; forward methods read the copy and inverse ones the adjugate, so set-up must precede
 * mapping. The XYZ methods hand back the divisor, while the XY methods divide by it. The clip mode
 * selects the visible signs of the divisor.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "jx/base/error_codes.h"
#include "jx/transform/perspective/perspective_transform_base.h"
#include "transform/perspective/projection.h"

namespace {

constexpr unsigned kPlanesPerSide = 4;

bool IsAtInfinity(double divisor) { return std::abs(divisor) < 1e-9; }

// Overwrites z without reading it, so points always enter with a divisor of 1. The copies keep the
// new x out of the later rows.
void Apply(const double (&matrix)[9], double& x, double& y, double& z) {
  const double from_x = x;
  const double from_y = y;
  x = matrix[0] * from_x + matrix[1] * from_y + matrix[2];
  y = matrix[3] * from_x + matrix[4] * from_y + matrix[5];
  z = matrix[6] * from_x + matrix[7] * from_y + matrix[8];
}

void Divide(double& x, double& y, double divisor) {
  // A huge finite factor replaces the division at infinity, so a zero coordinate stays zero
  // instead of becoming NaN.
  const double scale = IsAtInfinity(divisor) ? std::numeric_limits<float>::max() : 1 / divisor;
  x *= scale;
  y *= scale;
}

}  // namespace

void koJXPerspectiveTransformBase::Init() {
  m_nNumCoefficients = kCoefficients;
  m_eClipMode = koJXClipModeBothSides;
}

int koJXPerspectiveTransformBase::SetUpCoefficients() {
  std::copy_n(m_dCoefficients, kCoefficients, m_dfMatrix);
  // With indices that wrap around, every cofactor has the same form and needs no sign.
  const auto at = [&](int row, int column) { return m_dfMatrix[row % 3 * 3 + column % 3]; };
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      // Swapping row and column stores the transpose, so this is the inverse times the
      // determinant, a factor that cancels in the division. For a diagonal of 2, 4, 1 it is 4, 2,
      // 8: (6, 8) becomes (24, 16, 8), hence (3, 2).
      m_dfAdjugate[column * 3 + row] =
          at(row + 1, column + 1) * at(row + 2, column + 2) - at(row + 1, column + 2) * at(row + 2, column + 1);
    }
  }
  return oxelSuccess;
}

void koJXPerspectiveTransformBase::TransformPointXY(double& x, double& y) {
  double divisor = 1;
  Apply(m_dfMatrix, x, y, divisor);
  Divide(x, y, divisor);
}

void koJXPerspectiveTransformBase::InvertTransformPointXY(double& x, double& y) {
  double divisor = 1;
  InvertTransformPointXYZ(x, y, divisor);
  Divide(x, y, divisor);
}

void koJXPerspectiveTransformBase::TransformPointXYZ(double& x, double& y, double& z) { Apply(m_dfMatrix, x, y, z); }

// Writes all three coordinates even when it returns 0 for a point at infinity or on a hidden side.
int koJXPerspectiveTransformBase::InvertTransformPointXYZ(double& x, double& y, double& z) {
  Apply(m_dfAdjugate, x, y, z);
  return !IsAtInfinity(z) && kojx::transform::ShowsSide(m_eClipMode, z);
}

void koJXPerspectiveTransformBase::GetNumClipPlanes(unsigned& first_set, unsigned& second_set) const {
  const bool one_side = m_eClipMode == koJXClipModeNegativeSide || m_eClipMode == koJXClipModePositiveSide;
  first_set = kPlanesPerSide;
  second_set = one_side ? 0 : kPlanesPerSide;
}

void koJXPerspectiveTransformBase::GetClipPlaneCoefficients(unsigned index, double min_x, double max_x, double min_y,
                                                            double max_y, double& a, double& b, double& c,
                                                            double& d) const {
  // The planes of the base class, with their constants multiplied by the divisor.
  koJXTransformBase::GetClipPlaneCoefficients(index % kPlanesPerSide, min_x, max_x, min_y, max_y, a, b, d, c);
  // Dividing by a negative divisor flips an inequality, so planes for that side are negated. With
  // both sides shown, index 6 is base plane 2 negated.
  if (m_eClipMode == koJXClipModeNegativeSide || (m_eClipMode == koJXClipModeBothSides && index >= kPlanesPerSide)) {
    for (double* coefficient : {&a, &b, &c, &d}) *coefficient = -*coefficient;
  }
}

int koJXPerspectiveTransformBase::OnPrepareData(IWGImage* input, const koJXVector2l& input_offset,
                                                const koJXBbox2l& output_region, const koJXColor& default_color,
                                                int two_inputs, int do_filtering, int clamp_alpha, IWGImage* output,
                                                int (*interrupt)(), volatile int* interrupt_flag,
                                                koJXBbox2l& covered_region, int* error) {
  // A rejected offset ends the call before the base class prepares anything.
  if (VerifyInputOffset(input, input_offset, error) != oxelSuccess) return oxelFailure;
  return koJXTransformBase::OnPrepareData(input, input_offset, output_region, default_color, two_inputs, do_filtering,
                                          clamp_alpha, output, interrupt, interrupt_flag, covered_region, error);
}
