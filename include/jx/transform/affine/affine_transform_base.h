// The affine mapping.
#pragma once

#include "jx/base/api.h"
#include "jx/processor/named.h"
#include "jx/transform/transform_base.h"

/// Scales, rotates, shears and moves. The six coefficients are the rows of the matrix that takes an input position
/// (x, y) to the output position (c0 x + c1 y + c2, c3 x + c4 y + c5). Its determinant must not be zero.
///
/// Besides the codes of koJXTransformBase:
/// - oxelErrInvalidYCCRegion (Execute): the input is 4:2:2, and the input offset's x is odd.
/// - oxelErrFormatNotSupported (Execute): in two passes, an image's pitch is not a whole number of samples.
class JX_API koJXAffineTransformBase : public kojx::Named<"koJXAffineTransformBase", koJXTransformBase> {
 public:
  koJXAffineTransformBase() { Init(); }

  /// Sets the number of coefficients, and nothing else.
  void Init() { m_nNumCoefficients = kCoefficients; }

  int SetUpCoefficients() override;
  void TransformPointXY(double& x, double& y) override;
  void InvertTransformPointXY(double& x, double& y) override;

  int OnPrepareData(IWGImage* input, const koJXVector2l& input_offset, const koJXBbox2l& output_region,
                    const koJXColor& default_color, int two_inputs, int do_filtering, int clamp_alpha, IWGImage* output,
                    int (*interrupt)(), volatile int* interrupt_flag, koJXBbox2l& covered_region, int* error) override;

  /// These map the first pixel of the line, and reach the others by constant steps.
  void TransformLineWithNearestNeighborInterpolation(const koJXVector2l& start, int count, void* out) override;
  void TransformLineWithBilinearInterpolation(const koJXVector2l& start, int count, void* out) override;
  void TransformLineWithBicubicInterpolation(const koJXVector2l& start, int count, void* out) override;
  void TransformLineWithBilinearPrefilteredInterpolation(const koJXVector2l& start, int count, void* out) override;

  /// Takes the pass order with the least error, with a shear of at most 2 and a liking for rows.
  void DetermineBestResampleOrder(double in_min_x, double in_max_x, double in_min_y, double in_max_y, double out_min_x,
                                  double out_max_x, double out_min_y, double out_max_y) override;
  /// Prepares ComputePass1Transformation for a pass order, without storing the order itself.
  void SetUpPass1Coefficients(int exchange_input, int exchange_output, int shear);
  int ComputePass1Transformation(double line, double& num_slope, double& num_offset, double& den_slope,
                                 double& den_offset) override;
  void ComputePass2Transformation(double x, double y, int exchange_input, int exchange_output, int shear,
                                  double& num_slope, double& num_offset, double& den_slope,
                                  double& den_offset) override;

 protected:
  static constexpr int kCoefficients = 6;

  double m_dfForward[kCoefficients] = {};
  double m_dfInverse[kCoefficients] = {};

  // Position p of line n of the first pass comes from p * step + n * line slope + offset.
  double m_dfPass1Denominator = 0;  ///< Of those three. If it is 0, the pass order cannot be used.
  double m_dfPass1Step = 0;
  double m_dfPass1LineSlope = 0;
  double m_dfPass1Offset = 0;

 private:
  using Coverage = std::optional<kojx::transform::two_pass::Coverage>;

  Coverage ResampleLineSpecificFormat(const kojx::transform::two_pass::Line<uint8_t>& line) override;
  Coverage ResampleLineSpecificFormat(const kojx::transform::two_pass::Line<int16_t>& line) override;
  Coverage ResampleLineSpecificFormat(const kojx::transform::two_pass::Line<float>& line) override;
};
