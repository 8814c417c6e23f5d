// The pan-and-zoom mapping, and the columns that it gives the one-pass lines.
#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>

#include "jx/base/error_codes.h"
#include "jx/processor/run_plan.h"
#include "jx/transform/pan_zoom/pan_zoom_transform_base.h"
#include "transform/one_pass/footprint.h"
#include "transform/one_pass/line_kernel.h"
#include "transform/pan_zoom/box_summing.h"
#include "transform/report.h"

using namespace kojx;
using namespace kojx::transform;

namespace {

/// Splits the positions x, x + step... into `columns`, and fractions as `convert` makes them. Fails without memory.
template <class Convert>
bool SplitColumns(double x, double step, std::span<int32_t> columns, AlignedBuffer<std::byte>& fractions,
                  const Convert& convert) {
  using Fraction = decltype(convert(0.0));
  if (!fractions.Allocate(columns.size(), sizeof(Fraction))) return false;
  auto* fraction = reinterpret_cast<Fraction*>(fractions.data());
  for (int32_t& column : columns) {
    const Coordinate<double> position = Split(x);
    column = static_cast<int32_t>(position.pixel);
    *fraction++ = convert(position.fraction);
    x += step;
  }
  return true;
}

/// What a row of `pixels` of a box costs, in units of a pixel added on its own: a row of 64 or more, which the
/// running sums serve, costs up to about 4 times its pixels to the power 3/4, where its sum keeps crossing binades,
/// as the sum of samples of both signs does.
double RowUnits(int64_t pixels) {
  const auto length = static_cast<double>(pixels);
  return pixels < 64 ? length : 4 * std::pow(length, 0.75);
}

}  // namespace

void koJXPanZoomTransformBase::Init() {
  m_nNumCoefficients = kCoefficients;
  m_plInputColumns.Reset();
  m_pInputFractions.Reset();
}

int koJXPanZoomTransformBase::SetUpCoefficients() {
  m_dfScaleX = m_dCoefficients[0];
  m_dfOffsetX = m_dCoefficients[1];
  m_dfScaleY = m_dCoefficients[2];
  m_dfOffsetY = m_dCoefficients[3];
  const double determinant = m_dfScaleX * m_dfScaleY;
  if (determinant == 0) return oxelFailure;

  const double reciprocal = 1 / determinant;
  m_dfInvScaleX = m_dfScaleY * reciprocal;
  m_dfInvScaleY = m_dfScaleX * reciprocal;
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
  const int result =
      koJXTransformBase::OnPrepareData(input, input_offset, output_region, default_color, two_inputs, do_filtering,
                                       clamp_alpha, output, interrupt, interrupt_flag, covered_region, error);
  if (result != oxelSuccess) return result;
  if (!MapColumns(covered_region, FormatOf(input))) return Report(oxelErrOutOfMemory, error);
  return Report(PixelSummingWork(covered_region) > kMaxPixelSummingWork ? oxelErrInvalidInterpolation : oxelErrNone,
                error);
}

double koJXPanZoomTransformBase::PixelSummingWork(const koJXBbox2l& region) {
  const bool summing = m_eInterpolationType == koJXInterpolationPixelSummingBilinear ||
                       m_eInterpolationType == koJXInterpolationPixelSummingBicubic ||
                       m_eInterpolationType == koJXInterpolationPixelSumming;
  if (!summing || region.IsEmpty() || m_oInputRegion.IsEmpty() || !m_pInputImage) return 0;
  int channels = 0;
  ForLineFormat(FormatOf(m_pInputImage.Get()), [&]<class Format>(Format) {
    if constexpr (std::is_floating_point_v<typename Format::Type>) channels = Format::kChannels;
  });
  if (channels == 0) return 0;

  // As the lines see them.
  const koJXBbox2l box = m_oInputBox & BoundsOf(m_pInputImage.Get());
  const double reach = GetOutputFilteringExpansion();
  const Point half_size = {std::abs(m_dfInvScaleX) * reach, std::abs(m_dfInvScaleY) * reach};
  const auto* fraction = reinterpret_cast<const double*>(m_pInputFractions.data());
  const size_t columns = std::min(m_plInputColumns.size(), m_pInputFractions.size() / sizeof(double));
  // A line's pixels: what each box's rows cost, and one mean of rows of the whole width for the boxes that hold it.
  double line = 0;
  bool holds_width = false;
  for (size_t i = 0; i < columns; ++i) {
    const pan_zoom::BoxSide side(m_plInputColumns[i] + fraction[i], half_size.x, box.offset.x, box.EndX());
    if (side.MissesInput()) continue;
    if (side.HoldsAll()) {
      holds_width = true;
    } else {
      line += RowUnits(side.Last() - side.First() + 1);
    }
  }
  if (holds_width) line += RowUnits(box.size.x);

  // Lines whose boxes hold the whole height share their pixels, which one of them works out. A run of one field
  // counts the lines of the field that costs more, so that both fields of a frame are refused alike.
  const bool mean_alone = 4 * half_size.x * half_size.y >= 1;
  const auto lines = [&](int skipped) {
    bool shared = false;
    double work = 0;
    for (int y = region.offset.y; y < region.EndY(); ++y) {
      if (koJXImageHelper::SkipLine(y, skipped)) continue;
      const pan_zoom::BoxSide rows(MapBack(*this, region.offset.x, y).y, half_size.y, box.offset.y, box.EndY());
      if (rows.MissesInput() || (mean_alone && rows.HoldsAll() && std::exchange(shared, true))) continue;
      work += line * static_cast<double>(rows.Last() - rows.First() + 1);
    }
    return work;
  };
  const unsigned fields = m_nRunMode & koJXModeSkipAllLines;
  const double work = fields == koJXModeSkipEvenLines || fields == koJXModeSkipOddLines
                          ? std::max(lines(koJXModeSkipEvenLines), lines(koJXModeSkipOddLines))
                          : lines(0);
  return work * channels;
}

bool koJXPanZoomTransformBase::MapColumns(const koJXBbox2l& region, const _hmwUID& format) {
  if (!m_plInputColumns.Allocate(region.size.x)) return false;
  double x = MapBack(*this, region.offset.x, region.offset.y).x;
  const auto split = [&](const auto& convert) {
    return SplitColumns(x, m_dfInvScaleX, m_plInputColumns.span(), m_pInputFractions, convert);
  };

  bool complete = true;
  if (m_eInterpolationType == koJXInterpolationNearestNeighbor) {
    for (int32_t& column : m_plInputColumns) {
      column = NearestPixel(x);
      x += m_dfInvScaleX;
    }
  } else if (m_eInterpolationType == koJXInterpolationBilinear) {
    ForLineFormat(format, [&]<class Format>(Format) { complete = split(Format::ConvertToFraction); });
  } else {
    complete = split([](double fraction) { return fraction; });
  }
  return complete;
}

int koJXPanZoomTransformBase::OnCleanData(int* error) {
  m_plInputColumns.Reset();
  m_pInputFractions.Reset();
  return koJXTransformBase::OnCleanData(error);
}
