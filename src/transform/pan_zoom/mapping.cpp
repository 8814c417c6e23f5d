// The pan-and-zoom mapping, and the columns that it gives the one-pass lines.
#include "jx/base/error_codes.h"
#include "jx/processor/run_plan.h"
#include "jx/transform/pan_zoom/pan_zoom_transform_base.h"
#include "transform/one_pass/footprint.h"
#include "transform/one_pass/line_kernel.h"
#include "transform/report.h"

using namespace kojx;
using namespace kojx::transform;

namespace {

/// Splits the positions x, x + step... into `columns`, and fractions as `convert` makes them. Fails without memory.
template <class Convert>
bool SplitColumns(double x, double step, std::span<int32_t> columns, AlignedBuffer<std::byte>& fractions,
                  const Convert& convert) {
  using Fraction = decltype(convert(0.0));
  // The buffer holds plain bytes. The return type of convert sets the size of one element, so
  // whoever reads the fractions must read them as that same type.
  if (!fractions.Allocate(columns.size(), sizeof(Fraction))) return false;
  auto* fraction = reinterpret_cast<Fraction*>(fractions.data());
  for (int32_t& column : columns) {
    const Coordinate<double> position = Split(x);
    column = static_cast<int32_t>(position.pixel);
    *fraction++ = convert(position.fraction);
    // The position is summed in double and converted afresh for each column. From x = 3.0 with
    // step 0.5 the pixels are 3, 3, 4 and the fractions 0, 0.5, 0.
    x += step;
  }
  return true;
}

}  // namespace

void koJXPanZoomTransformBase::Init() {
  m_nNumCoefficients = kCoefficients;
  m_plInputColumns.Reset();
  m_pInputFractions.Reset();
}

// Takes the coefficients in the order scale x, offset x, scale y, offset y, and derives the
// inverse that the other methods use. On failure the forward fields are already replaced, but the
// inverse fields keep their former values.
int koJXPanZoomTransformBase::SetUpCoefficients() {
  m_dfScaleX = m_dCoefficients[0];
  m_dfOffsetX = m_dCoefficients[1];
  m_dfScaleY = m_dCoefficients[2];
  m_dfOffsetY = m_dCoefficients[3];
  const double determinant = m_dfScaleX * m_dfScaleY;
  // A scale of zero in either direction squeezes the image to a line, which has no inverse. The
  // test must come before the division.
  if (determinant == 0) return oxelFailure;

  const double reciprocal = 1 / determinant;
  m_dfInvScaleX = m_dfScaleY * reciprocal;
  m_dfInvScaleY = m_dfScaleX * reciprocal;
  // Solves out = scale * in + offset for in. With scale 2 and offset 10 the inverse scale is 0.5
  // and the inverse offset -5, so 20 maps to 50 and 50 maps back to 20.
  m_dfInvOffsetX = -m_dfOffsetX * m_dfInvScaleX;
  m_dfInvOffsetY = -m_dfOffsetY * m_dfInvScaleY;
  return oxelSuccess;
}

void koJXPanZoomTransformBase::TransformPointXY(double& x, double& y) {
  x = m_dfScaleX * x + m_dfOffsetX;
  y = m_dfScaleY * y + m_dfOffsetY;
}

void koJXPanZoomTransformBase::InvertTransformPointXY(double& x, double& y) {
  x = m_dfInvScaleX * x + m_dfInvOffsetX;
  y = m_dfInvScaleY * y + m_dfInvOffsetY;
}

int koJXPanZoomTransformBase::ComputePass1Transformation(double, double& num_slope, double& num_offset,
                                                         double& den_slope, double& den_offset) {
  num_slope = m_dfInvScaleY;
  num_offset = m_dfInvOffsetY;
  // A constant denominator of one turns the general quotient into a plain linear map.
  den_slope = 0;
  den_offset = 1;
  return 1;
}

void koJXPanZoomTransformBase::ComputePass2Transformation(double, double, int, int, int, double& num_slope,
                                                          double& num_offset, double& den_slope, double& den_offset) {
  num_slope = m_dfInvScaleX;
  num_offset = m_dfInvOffsetX;
  den_slope = 0;
  den_offset = 1;
}

int koJXPanZoomTransformBase::OnPrepareData(IWGImage* input, const koJXVector2l& input_offset,
                                            const koJXBbox2l& output_region, const koJXColor& default_color,
                                            int two_inputs, int do_filtering, int clamp_alpha, IWGImage* output,
                                            int (*interrupt)(), volatile int* interrupt_flag,
                                            koJXBbox2l& covered_region, int* error) {
  // The base class goes first, because it fills in covered_region, which sets how many columns are
  // mapped.
  const int result =
      koJXTransformBase::OnPrepareData(input, input_offset, output_region, default_color, two_inputs, do_filtering,
                                       clamp_alpha, output, interrupt, interrupt_flag, covered_region, error);
  if (result != oxelSuccess) return result;
  return Report(MapColumns(covered_region, FormatOf(input)) ? oxelErrNone : oxelErrOutOfMemory, error);
}

bool koJXPanZoomTransformBase::MapColumns(const koJXBbox2l& region, const _hmwUID& format) {
  if (!m_plInputColumns.Allocate(region.size.x)) return false;
  // The two axes are independent, so the top row's columns hold for every row of the region.
  double x = MapBack(*this, region.offset.x, region.offset.y).x;
  const auto split = [&](const auto& convert) {
    return SplitColumns(x, m_dfInvScaleX, m_plInputColumns.span(), m_pInputFractions, convert);
  };

  bool complete = true;
  if (m_eInterpolationType == koJXInterpolationNearestNeighbor) {
    // Whole pixels are enough here, so no fractions are allocated.
    for (int32_t& column : m_plInputColumns) {
      column = NearestPixel(x);
      x += m_dfInvScaleX;
    }
  } else if (m_eInterpolationType == koJXInterpolationBilinear) {
    ForLineFormat(format, [&]<class Format>(Format) { complete = split(Format::ConvertToFraction); });
  } else {
    // The remaining interpolation types keep the fraction as a double, whatever the pixel format.
    complete = split([](double fraction) { return fraction; });
  }
  return complete;
}

// Lets go of the column tables first, then passes on the result of the base class.
int koJXPanZoomTransformBase::OnCleanData(int* error) {
  m_plInputColumns.Reset();
  m_pInputFractions.Reset();
  return koJXTransformBase::OnCleanData(error);
}
