/*
 * Derives both directions of an affine mapping from its six coefficients and maps points with
 * them. The setup must succeed before points are mapped, since both point methods just apply the
 * matrices it leaves behind. Preparing the data checks the input offset first, and goes on to the
 * base class only if that passes.
 */
#include <algorithm>

#include "jx/base/error_codes.h"
#include "jx/transform/affine/affine_transform_base.h"

namespace {

// Both results are computed before either is stored, as the second row still needs the old x. The
// matrix {2, 0, 5, 0, 3, 1} takes (1, 1) to (7, 4).
void Apply(const double (&matrix)[6], double& x, double& y) {
  const double mapped_x = (matrix[0] * x + matrix[2]) + matrix[1] * y;
  const double mapped_y = (matrix[3] * x + matrix[5]) + matrix[4] * y;
  x = mapped_x;
  y = mapped_y;
}

}  // namespace

int koJXAffineTransformBase::SetUpCoefficients() {
  std::copy_n(m_dCoefficients, kCoefficients, m_dfForward);
  const auto& [xx, xy, x_shift, yx, yy, y_shift] = m_dfForward;
  const double determinant = xx * yy - xy * yx;
  // Only a determinant of exactly 0 is refused. By then the forward matrix is already replaced,
  // while the inverse keeps its earlier values.
  if (determinant == 0) return oxelFailure;

  const double scale = 1 / determinant;
  const double inverse[] = {yy * scale,    -(xy * scale), (xy * y_shift - yy * x_shift) * scale,
                            -(yx * scale), xx * scale,    (yx * x_shift - xx * y_shift) * scale};
  std::ranges::copy(inverse, m_dfInverse);
  return oxelSuccess;
}

void koJXAffineTransformBase::TransformPointXY(double& x, double& y) { Apply(m_dfForward, x, y); }

void koJXAffineTransformBase::InvertTransformPointXY(double& x, double& y) { Apply(m_dfInverse, x, y); }

int koJXAffineTransformBase::OnPrepareData(IWGImage* input, const koJXVector2l& input_offset,
                                           const koJXBbox2l& output_region, const koJXColor& default_color,
                                           int two_inputs, int do_filtering, int clamp_alpha, IWGImage* output,
                                           int (*interrupt)(), volatile int* interrupt_flag, koJXBbox2l& covered_region,
                                           int* error) {
  if (VerifyInputOffset(input, input_offset, error) != oxelSuccess) return oxelFailure;
  return koJXTransformBase::OnPrepareData(input, input_offset, output_region, default_color, two_inputs, do_filtering,
                                          clamp_alpha, output, interrupt, interrupt_flag, covered_region, error);
}
