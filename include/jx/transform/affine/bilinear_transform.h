// The bilinear effect: a rectangle into any quadrilateral.
#pragma once

#include "jx/base/api.h"
#include "jx/transform/transform_effect.h"

/// Stretches its input into any quadrilateral, keeping its rows and columns straight. The eight coefficients take the
/// input position (x, y) to the output position (c0 x y + c1 x + c2 y + c3, c4 x y + c5 x + c6 y + c7).
///
/// Formats: RGBA_RAW_32, RGBA_RAW_64, MONO_RAW_8, MONO_RAW_8_TD, MONO_RAW_16.
///
/// Threads: in parallel.
///
/// Its parameters are those of koJXTransformBase. Besides the codes of that class, Verify fails with:
/// - oxelErrFormatNotSupported: any other format.
/// - oxelErrInvalidInterpolation: the interpolation type is one of the two-pass ones.
/// Execute refuses an input and output of two layouts, and coefficients that bring no corner of the input back; as
/// every refusal of koJXMonadicTransformProc, such a call records the code that Verify gives it, which may be that of a
/// cause that it finds first (a format, an interpolation, a mask, a region).
class JX_API koJXBilinearTransform : public kojx::MonadicTransformEffect<"koJXBilinearTransform", koJXTransformBase> {
 public:
  koJXBilinearTransform() { Init(); }

  /// Sets the number of coefficients, and nothing else.
  void Init() { m_nNumCoefficients = kCoefficients; }

  int Verify() override;
  int Execute() override;

  /// The inverse is a root of a quadratic. This chooses the one that brings the corners of the input image back, and
  /// fails if neither does, or if there is no input image.
  int SetUpCoefficients() override;
  void TransformPointXY(double& x, double& y) override;
  /// A coordinate that cannot be solved for becomes -10, which is outside the input.
  void InvertTransformPointXY(double& x, double& y) override;

 protected:
  static constexpr int kCoefficients = 8;

  bool HasTwoPassResampler() const override { return false; }
  void ChooseRegions(const koJXBbox2l& output_region, const _hmwUID& format, koJXBbox2l& covered_region) override;

  double m_dfCoef[kCoefficients] = {};
  // The inverse solves (A / 2) y^2 + B y + C = 0. These are A, and what B and C are at the output's origin.
  double m_dfQuadA = 0;
  double m_dfQuadC0 = 0;
  double m_dfQuadB0 = 0;
  int m_RootSign = 1;  ///< 1 for the root that adds the square root, 0 for the other.
};
