// The pan-and-zoom mapping.
#pragma once

#include <cstddef>
#include <cstdint>

#include "jx/base/api.h"
#include "jx/base/scratch.h"
#include "jx/processor/named.h"
#include "jx/transform/transform_base.h"

/// Scales and moves each axis on its own. The four coefficients take an input position (x, y) to the output position
/// (c0 x + c1, c2 y + c3). A negative scale mirrors; neither may be zero.
///
/// All rows of the output sample the same columns, so these are worked out once for a run. That makes it faster than
/// the affine transform with the same mapping, from whose pixels it can differ slightly. Its formats, parameters and
/// error codes are those of koJXTransformBase.
///
/// In 4:2:2 the chroma of an odd column lies halfway to the next pair. An image of even width has none for its last
/// column, so the chroma there fades towards the surroundings half a pixel before luma and alpha do.
class JX_API koJXPanZoomTransformBase : public kojx::Named<"koJXPanZoomTransformBase", koJXTransformBase> {
 public:
  koJXPanZoomTransformBase() { Init(); }

  /// Sets the number of coefficients and drops the tables of a run, and nothing else.
  void Init();

  int SetUpCoefficients() override;
  void TransformPointXY(double& x, double& y) override;
  void InvertTransformPointXY(double& x, double& y) override;

  /// Also maps every column of `covered_region` back.
  int OnPrepareData(IWGImage* input, const koJXVector2l& input_offset, const koJXBbox2l& output_region,
                    const koJXColor& default_color, int two_inputs, int do_filtering, int clamp_alpha, IWGImage* output,
                    int (*interrupt)(), volatile int* interrupt_flag, koJXBbox2l& covered_region, int* error) override;
  int OnCleanData(int* error) override;

  /// A line starts at the left edge of the covered region, whatever `start.x` says, and ends with it at the latest.
  void TransformLineWithNearestNeighborInterpolation(const koJXVector2l& start, int count, void* out) override;
  void TransformLineWithBilinearInterpolation(const koJXVector2l& start, int count, void* out) override;
  void TransformLineWithBicubicInterpolation(const koJXVector2l& start, int count, void* out) override;
  void TransformLineWithBilinearPrefilteredInterpolation(const koJXVector2l& start, int count, void* out) override;
  void TransformLineWithPixelSumming(const koJXVector2l& start, int count, void* out) override;

  /// Filters the rows of the input, and then the columns of the result, by tables of taps. With SSE2, integer results
  /// can differ from the scalar ones by a code, and in large reductions of 8-bit 4:2:2 by a few. It is not interrupted.
  int TransformImageTwoPass(const koJXImageHelper& background, int background_is_dominant, const koJXImageHelper& input,
                            const koJXVector2l& input_offset, const koJXImageHelper& output, const koJXBbox2l& region,
                            const koJXVector2l& output_offset, int even_lines, int odd_lines, unsigned concurrency,
                            int group, int* error) override;
  /// The most input pixels that a pass weighs for one output pixel. `half_height` halves the Catmull-Rom filtering.
  int GetMaxFilterSize(double inverse_scale, int half_height) const;

  /// The inverse mappings of y and of x, which are the same on every line.
  int ComputePass1Transformation(double line, double& num_slope, double& num_offset, double& den_slope,
                                 double& den_offset) override;
  void ComputePass2Transformation(double x, double y, int exchange_input, int exchange_output, int shear,
                                  double& num_slope, double& num_offset, double& den_slope,
                                  double& den_offset) override;

 protected:
  static constexpr int kCoefficients = 4;

  double m_dfScaleX = 0, m_dfOffsetX = 0, m_dfScaleY = 0, m_dfOffsetY = 0;
  double m_dfInvScaleX = 0, m_dfInvOffsetX = 0, m_dfInvScaleY = 0, m_dfInvOffsetY = 0;

  /// For each column of the covered region, the input column at or before it; for nearest neighbour, the nearest.
  kojx::AlignedBuffer<int32_t> m_plInputColumns;
  /// The way from there to the next column: none for nearest neighbour, the sampling format's FractionType for
  /// bilinear, and otherwise doubles.
  kojx::AlignedBuffer<std::byte> m_pInputFractions;

 private:
  JX_LOCAL bool MapColumns(const koJXBbox2l& region, const _hmwUID& format);
  JX_LOCAL int PolyphaseScaleIndex(double inverse_scale, bool half_height) const;
  template <class T>
  JX_LOCAL int TransformImageTwoPassGenericFormat(const kojx::transform::two_pass::Request& request, int* error);
};
