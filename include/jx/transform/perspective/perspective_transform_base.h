// The perspective mapping.
#pragma once

#include "jx/base/api.h"
#include "jx/processor/named.h"
#include "jx/transform/transform_base.h"

/// Places a flat picture in space. The nine coefficients are the rows of the matrix that takes an input position
/// (x, y, 1) to the homogeneous output position (X, Y, W), which stands for (X / W, Y / W).
///
/// Besides the codes of koJXTransformBase:
/// - oxelErrInvalidYCCRegion (Execute): the input is 4:2:2, and the input offset's x is odd.
/// - oxelErrFormatNotSupported (Execute): in two passes, an image's pitch is not a whole number of samples.
class JX_API koJXPerspectiveTransformBase : public kojx::Named<"koJXPerspectiveTransformBase", koJXTransformBase> {
 public:
  koJXPerspectiveTransformBase() { Init(); }

  /// Sets the number of coefficients and the default clip mode, and nothing else.
  void Init();

  /// The default is koJXClipModeBothSides.
  void SetClipMode(koJXClipMode mode) { m_eClipMode = mode; }
  int GetClipMode() const override { return m_eClipMode; }

  /// Never fails: it is Verify that refuses a singular matrix.
  int SetUpCoefficients() override;
  /// Where the divisor is within 1e-9 of zero, these multiply by the largest float instead of dividing.
  void TransformPointXY(double& x, double& y) override;
  void InvertTransformPointXY(double& x, double& y) override;
  void TransformPointXYZ(double& x, double& y, double& z) override;
  /// Returns 0 where the divisor is within 1e-9 of zero, or on a side that the clip mode hides.
  int InvertTransformPointXYZ(double& x, double& y, double& z) override;

  /// Four planes for each visible side.
  void GetNumClipPlanes(unsigned& first_set, unsigned& second_set) const override;
  void GetClipPlaneCoefficients(unsigned index, double min_x, double max_x, double min_y, double max_y, double& a,
                                double& b, double& c, double& d) const override;

  /// Maps a convex polygon to the other side of the transform, and clips it to a rectangle there, allowing for the
  /// reach of the interpolation on both sides. With `forward` 0 it finds the input that a polygon of the output needs;
  /// otherwise, the output that a polygon of the input affects. If both sides of the projection are visible, the result
  /// is the part on the positive side, or on the negative side if there is none.
  ///
  /// The result arrays need room for `count` + 8 vertices. Returns oxelSuccess, or oxelFailure without memory. Not for
  /// use during a run.
  int TransformAndClipPolygon(int forward, unsigned count, const double* xs, const double* ys, double left,
                              double right, double top, double bottom, unsigned* result_count, double* result_xs,
                              double* result_ys);

  int OnPrepareData(IWGImage* input, const koJXVector2l& input_offset, const koJXBbox2l& output_region,
                    const koJXColor& default_color, int two_inputs, int do_filtering, int clamp_alpha, IWGImage* output,
                    int (*interrupt)(), volatile int* interrupt_flag, koJXBbox2l& covered_region, int* error) override;

  /// These walk the line in double precision; but with SSE2, the first three hand it to their namesakes below.
  void TransformLineWithNearestNeighborInterpolation(const koJXVector2l& start, int count, void* out) override;
  void TransformLineWithBilinearInterpolation(const koJXVector2l& start, int count, void* out) override;
  void TransformLineWithBicubicInterpolation(const koJXVector2l& start, int count, void* out) override;
  void TransformLineWithBilinearPrefilteredInterpolation(const koJXVector2l& start, int count, void* out) override;

  /// These walk it in single precision, two pixels at a time, so their positions drift a little along it. Nearest
  /// neighbour takes ties to the even pixel; the other two round every operation downwards.
  virtual void TransformLineWithNearestNeighborInterpolation_SSE(const koJXVector2l& start, int count, void* out);
  virtual void TransformLineWithBilinearInterpolation_SSE(const koJXVector2l& start, int count, void* out);
  virtual void TransformLineWithBicubicInterpolation_SSE(const koJXVector2l& start, int count, void* out);
  /// The bilinear line of the 8-bit formats. It writes nothing for any other.
  void TransformLineWithBilinearInterpolationRgbaOrMono8Bits_SSE(const koJXVector2l& start, int count, void* out);

  /// Takes the fastest pass order whose error stays within a quarter of a pixel or, failing that, the one with the
  /// least error, with a shear of at most 6.
  void DetermineBestResampleOrder(double in_min_x, double in_max_x, double in_min_y, double in_max_y, double out_min_x,
                                  double out_max_x, double out_min_y, double out_max_y) override;
  /// Prepares ComputePass1Transformation for a pass order, without storing the order itself.
  void SetUpPass1Coefficients(int exchange_input, int exchange_output, int shear);
  int ComputePass1Transformation(double line, double& num_slope, double& num_offset, double& den_slope,
                                 double& den_offset) override;
  void ComputePass2Transformation(double x, double y, int exchange_input, int exchange_output, int shear,
                                  double& num_slope, double& num_offset, double& den_slope,
                                  double& den_offset) override;

  /// The largest EstimateResamplingError along the edges of two polygons of the output, the second following the first
  /// in `xs` and `ys`. Without vertices it is the largest double.
  double GetPerspectiveResamplingError(int exchange_input, int exchange_output, int shear, unsigned first_count,
                                       unsigned second_count, const double* xs, const double* ys);
  /// Sets the coefficients up, and gives that error where a rectangle of the input shows in a rectangle of the output.
  /// Its two flags have the opposite sense of all the others.
  double EvaluateResamplingError(double in_min_x, double in_max_x, double in_min_y, double in_max_y, double out_min_x,
                                 double out_max_x, double out_min_y, double out_max_y, int keep_input_axes,
                                 int keep_output_axes, int shear);

 protected:
  static constexpr int kCoefficients = 9;

  /// Each result of ComputePass1Transformation is a polynomial in the line's number, over a common divisor that is
  /// another. The highest power comes first.
  struct Pass1Coefficients {
    double divisor[2];
    double num_slope[2];
    double num_offset[3];
    double den_slope;
    double den_offset[2];
  };

  double m_dfMatrix[kCoefficients] = {};
  double m_dfAdjugate[kCoefficients] = {};  ///< The inverse of the matrix, times its determinant.
  koJXClipMode m_eClipMode;
  Pass1Coefficients m_oPass1Coefficients = {};  ///< From SetUpPass1Coefficients.

 private:
  using Coverage = std::optional<kojx::transform::two_pass::Coverage>;

  Coverage ResampleLineSpecificFormat(const kojx::transform::two_pass::Line<uint8_t>& line) override;
  Coverage ResampleLineSpecificFormat(const kojx::transform::two_pass::Line<int16_t>& line) override;
  Coverage ResampleLineSpecificFormat(const kojx::transform::two_pass::Line<float>& line) override;
};
