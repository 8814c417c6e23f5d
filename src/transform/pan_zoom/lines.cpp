// The one-pass lines of the pan-and-zoom transform. Each maps its row, and takes its columns from the run's tables.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>
#include <type_traits>

#include "jx/transform/pan_zoom/pan_zoom_transform_base.h"
#include "transform/one_pass/footprint.h"
#include "transform/one_pass/line_kernel.h"
#include "transform/one_pass/run_memo.h"
#include "transform/pan_zoom/box_summing.h"

using namespace kojx;
using namespace kojx::transform;

namespace {

/// `count`, as far as a table of `size` entries reaches.
int Limited(int count, size_t size) { return std::min(count, Saturate<int>(size)); }

struct NearestStepper {
  const int32_t* column;
  int32_t row;

  Site<int> Next() { return {{*column++, 0}, {row, 0}}; }
};

template <class Fraction>
class ColumnStepper {
 public:
  ColumnStepper(const AlignedBuffer<int32_t>& columns, const AlignedBuffer<std::byte>& fractions,
                const Coordinate<Fraction>& row)
      : column_(columns.data()),
        fraction_(reinterpret_cast<const Fraction*>(fractions.data())),
        size_(std::min(columns.size(), fractions.size() / sizeof(Fraction))),
        row_(row) {}

  size_t size() const { return size_; }
  Site<Fraction> Next() { return {{*column_++, *fraction_++}, row_}; }

 private:
  const int32_t* column_;
  const Fraction* fraction_;
  size_t size_;
  Coordinate<Fraction> row_;
};

/// Joins each column with its fraction again.
struct PointStepper {
  ColumnStepper<double> columns;
  double y;

  Point Next() {
    const Coordinate<double> x = columns.Next().x;
    return {static_cast<double>(x.pixel) + x.fraction, y};
  }
};

/// How far past a box a line's sampler may read, for the point sample that it mixes in, where it does.
constexpr double kPointSampleReach = 4;

/// A line of `sampler` for an input with samples that are not finite, which `sums` count: each run of pixels whose
/// boxes, and what the point sample may read around them, hold none takes its pixels from `narrow`, which meets no
/// NaN; a pixel whose box holds some, where the line gives the means alone, takes its mean from those samples alone,
/// where the sums know where they lie (BoxSampler::NotFiniteMean); and the others from `sampler`, by the very code of
/// its line, so that which NaN each of their additions keeps is as it was. Out of line and apart, so that the code of
/// the other lines is as it was.
template <class Format>
[[gnu::noinline, gnu::cold]] void RunLineAroundNotFinite(const PointStepper& centers,
                                                         const pan_zoom::BoxSampler<Format>& sampler,
                                                         const pan_zoom::BoxSampler<Format, false, true>& narrow,
                                                         const BoxSums<Format>& sums, const koJXBbox2l& box,
                                                         Point half_size, int pixels, void* out) {
  const double reach = sampler.MeansAlone() ? 0 : kPointSampleReach;
  const pan_zoom::BoxSide rows(centers.y, half_size.y + reach, box.offset.y, box.EndY());
  const auto finite_around = [&](Point center) {
    const pan_zoom::BoxSide columns(center.x, half_size.x + reach, box.offset.x, box.EndX());
    return !columns.MissesInput() && !rows.MissesInput() &&
           sums.AllFiniteIn(pan_zoom::CutOf(columns), pan_zoom::CutOf(rows));
  };
  using Pixel = PixelOf<Format>;
  auto* const bytes = static_cast<std::byte*>(out);
  // Where each pixel comes from: `narrow`, the samples that are not finite alone, written as they come, or `sampler`.
  enum class Kind { kFinite, kNotFinite, kAdded };
  const auto run = [&](const PointStepper& from, int first, int count, Kind kind) {
    void* const at = bytes + static_cast<size_t>(first) * sizeof(Pixel);
    if (kind == Kind::kFinite) {
      RunLine(from, narrow, count, at);
    } else if (kind == Kind::kAdded) {
      RunLine(from, sampler, count, at);
    }
  };
  PointStepper next = centers, from = centers;
  int first = 0;
  Kind kind = Kind::kFinite;
  for (int i = 0; i < pixels; ++i) {
    const PointStepper here = next;
    const Point center = next.Next();
    Kind kind_here = finite_around(center) ? Kind::kFinite : Kind::kAdded;
    if (kind_here == Kind::kAdded) {
      if (const std::optional<Pixel> mean = narrow.NotFiniteMean(center.x)) {
        std::memcpy(bytes + static_cast<size_t>(i) * sizeof(Pixel), &*mean, sizeof(Pixel));
        kind_here = Kind::kNotFinite;
      }
    }
    if (i == 0) {
      kind = kind_here;
    } else if (kind_here != kind) {
      run(from, first, i - first, kind);
      from = here;
      first = i;
      kind = kind_here;
    }
  }
  if (pixels > 0) run(from, first, pixels - first, kind);
}

}  // namespace

void koJXPanZoomTransformBase::TransformLineWithNearestNeighborInterpolation(const koJXVector2l& start, int count,
                                                                             void* out) {
  const NearestStepper stepper = {m_plInputColumns.data(), NearestPixel(MapBack(*this, start.x, start.y).y)};
  SampleLine<NearestSampler>(GetLineInput(), stepper, Limited(count, m_plInputColumns.size()), out);
}

void koJXPanZoomTransformBase::TransformLineWithBilinearInterpolation(const koJXVector2l& start, int count, void* out) {
  const LineInput input = GetLineInput();
  const Coordinate<double> row = Split(MapBack(*this, start.x, start.y).y);
  ForLineFormat(input.view.m_Format, [&]<class Format>(Format) {
    const ColumnStepper<typename Format::FractionType> stepper(m_plInputColumns, m_pInputFractions,
                                                               {row.pixel, Format::ConvertToFraction(row.fraction)});
    const BilinearSamplerIn<Format, FloatForm::kRows> sampler(input.Pixels<Format>());
    RunLine(stepper, sampler, Limited(count, stepper.size()), out);
  });
}

void koJXPanZoomTransformBase::TransformLineWithBicubicInterpolation(const koJXVector2l& start, int count, void* out) {
  const ColumnStepper<double> stepper(m_plInputColumns, m_pInputFractions, Split(MapBack(*this, start.x, start.y).y));
  SampleLine<BicubicSampler>(GetLineInput(), stepper, Limited(count, stepper.size()), out);
}

void koJXPanZoomTransformBase::TransformLineWithBilinearPrefilteredInterpolation(const koJXVector2l& start, int count,
                                                                                 void* out) {
  const LineInput input = GetLineInput();
  const PointStepper centers = {{m_plInputColumns, m_pInputFractions, {}}, MapBack(*this, start.x, start.y).y};
  SamplePrefilteredLine(input, UniformFootprintStepper(centers, *this, input.pyramid),
                        Limited(count, centers.columns.size()), out);
}

void koJXPanZoomTransformBase::TransformLineWithPixelSumming(const koJXVector2l& start, int count, void* out) {
  const LineInput input = GetLineInput();
  const PointStepper centers = {{m_plInputColumns, m_pInputFractions, {}}, MapBack(*this, start.x, start.y).y};
  const double reach = GetOutputFilteringExpansion();
  const Point half_size = {std::abs(m_dfInvScaleX) * reach, std::abs(m_dfInvScaleY) * reach};
  const pan_zoom::BoxCenters boxes = {m_plInputColumns.data(),
                                      reinterpret_cast<const double*>(m_pInputFractions.data())};
  ForLineFormat(input.view.m_Format, [&]<class Format>(Format) {
    RunMemo* const memo = RunMemoOf(*this);
    const LineRowSums<Format> row_sums(input, memo);
    const pan_zoom::BoxSampler<Format> sampler(input, m_eInterpolationType, half_size, centers.y, memo, row_sums);
    const int pixels = Limited(count, centers.columns.size());
    // Each line of a run has the same centers, so where its boxes hold the whole height, it has the pixels of any
    // other such line: a large footprint sums much of the input for each pixel, which one line does for all. Of an
    // interlaced frame whose footprints hold its height, the 15 lines of each field of 30 cost what one does.
    if (memo && pixels > 0 && sampler.SameOnEveryLine()) {
      const RunMemo::LineKey key = {static_cast<uint64_t>(start.x), static_cast<uint64_t>(pixels),
                                    std::bit_cast<uint64_t>(half_size.x), std::bit_cast<uint64_t>(half_size.y)};
      const size_t size = sizeof(PixelOf<Format>) * static_cast<size_t>(pixels);
      if (const std::byte* line = memo->GetLine(key, size, [&](std::byte* made) {
            if constexpr (std::is_floating_point_v<typename Format::Type>) {
              if (pan_zoom::SumFiniteLine(input, m_eInterpolationType, half_size, centers.y, row_sums, boxes, pixels,
                                          made)) {
                return;
              }
            }
            RunLine(centers, sampler, pixels, made);
          })) {
        std::memcpy(out, line, size);
        return;
      }
    }
    if constexpr (std::is_floating_point_v<typename Format::Type>) {
      if (!FillIsFinite<Format>(input)) [[unlikely]] {
        return RunLineApart<pan_zoom::BoxSampler<Format, true>>(centers, pixels, out, input, m_eInterpolationType,
                                                                half_size, centers.y, memo, row_sums);
      }
      if (pan_zoom::SumFiniteLine(input, m_eInterpolationType, half_size, centers.y, row_sums, boxes, pixels, out)) {
        return;
      }
    }
    if (const BoxSums<Format>* narrow_sums = sampler.TallNarrowBoxSums(pixels)) [[unlikely]] {
      const pan_zoom::BoxSampler<Format, false, true> narrow(input, m_eInterpolationType, half_size, centers.y, memo,
                                                             row_sums, narrow_sums);
      if constexpr (std::is_floating_point_v<typename Format::Type>) {
        if (!narrow_sums->AllFinite()) {
          return RunLineAroundNotFinite(centers, sampler, narrow, *narrow_sums, input.box, half_size, pixels, out);
        }
      }
      return RunLine(centers, narrow, pixels, out);
    }
    RunLine(centers, sampler, pixels, out);
  });
}
