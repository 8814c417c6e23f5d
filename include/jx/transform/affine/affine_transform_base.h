// The affine mapping.
#pragma once

#include "jx/base/api.h"
#include "jx/transform/transform_base.h"

/// Scales, rotates, shears and moves. The six coefficients are the rows of the matrix that takes an input position
/// (x, y) to the output position (c0 x + c1 y + c2, c3 x + c4 y + c5). Its determinant must not be zero.
///
/// Besides the codes of koJXTransformBase, a run gives 0x10060 for a 4:2:2 input at an odd input offset x.
class JX_API koJXAffineTransformBase : public koJXTransformBase {
 public:
  static constexpr const char* m_ClassName = "koJXAffineTransformBase";

  koJXAffineTransformBase() { Init(); }

  /// Sets the number of coefficients, and nothing else.
  void Init() { m_nNumCoefficients = kCoefficients; }
  const char* GetJxClassName() const { return m_ClassName; }
  const char* GetActualClassName() const override { return m_ClassName; }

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

 protected:
  static constexpr int kCoefficients = 6;

  double m_dfForward[kCoefficients] = {};
  double m_dfInverse[kCoefficients] = {};
};
