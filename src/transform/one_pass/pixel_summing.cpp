// The line transform that averages the input under each output pixel's footprint.
#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <type_traits>
#include <utility>

#include "jx/pixel/sse2.h"
#include "jx/transform/transform_base.h"
#include "transform/geometry/clip_planes.h"
#include "transform/geometry/polygon_coverage.h"
#include "transform/one_pass/line_kernel.h"
#include "transform/one_pass/row_sums.h"
#include "transform/one_pass/run_memo.h"

using namespace kojx::transform;

namespace {

/// A footprint of which no more than this share survives clipping is not covered.
constexpr double kSmallestCoverage = 0.00001;
/// A clipped polygon smaller than this is none, and the second set of planes is tried.
constexpr double kSmallestArea = 1e-15;
/// Rounding can make the covered area larger than the footprint's. Up to this factor the excess is taken back.
constexpr double kAreaTolerance = 1.000001;
/// The area of the smallest footprint that is cut into runs of whole pixels: 16 x 16 input pixels.
constexpr double kSmallestForRuns = 256;

/// The part of the input under an output pixel.
struct Footprint {
  /// `visible` is what clipping leaves of the pixel's square, and `coverage` the share of the square that this is.
  Footprint(Point center, const HomogeneousPolygon& visible, double coverage)
      : center(center), polygon(visible.Projected()), clipped(coverage != 1) {
    const double signed_area = SignedArea(polygon);
    positive = signed_area >= 0;
    area = std::abs(signed_area) / coverage;
    covered = polygon.size() >= 3 && coverage > kSmallestCoverage && std::isfinite(area);
  }

  /// Whether the footprint lies within the pixels of `box`, so that no part of it lies outside the input.
  bool LiesWithin(const koJXBbox2l& box) const {
    if (clipped || box.IsEmpty()) return false;
    const double left = static_cast<double>(box.offset.x) - 0.5, right = static_cast<double>(box.EndX()) - 0.5;
    const double top = static_cast<double>(box.offset.y) - 0.5, bottom = static_cast<double>(box.EndY()) - 0.5;
    return std::all_of(polygon.begin(), polygon.end(), [&](const Point& vertex) {
      return vertex.x >= left && vertex.x <= right && vertex.y >= top && vertex.y <= bottom;
    });
  }

  Point center;  ///< Of the pixel, in the output.
  Polygon polygon;
  bool clipped;   ///< Whether clipping cut the pixel's square.
  bool positive;  ///< The sign of the polygon's area.
  double area;    ///< An estimate of the whole footprint's, before clipping.
  bool covered;
};

class FootprintWalk {
 public:
  FootprintWalk(koJXTransformBase& transform, const koJXBbox2l& input_box, const koJXVector2l& start, int count)
      : transform_(transform),
        planes_(transform, Extent::OfCenters(input_box).Grown(transform.GetInputFilteringExpansion())),
        center_{static_cast<double>(start.x), static_cast<double>(start.y)},
        square_(Extent{center_.x, center_.x, center_.y, center_.y}.Grown(transform.GetOutputFilteringExpansion())),
        quad_(HomogeneousPolygon::MappedBack(transform, square_)) {
    Extent line = square_;
    line.max_x = center_.x + count - 1 + transform.GetOutputFilteringExpansion();
    HomogeneousPolygon visible;
    const double coverage = Clip(HomogeneousPolygon::MappedBack(transform, line), visible);
    needs_clipping_ = coverage != 1 || visible.Projected().size() == 0;
  }

  Footprint Next() {
    if (std::exchange(started_, true)) MoveRight();
    if (!needs_clipping_ || planes_.ClearlyKeeps(quad_)) return {center_, quad_, 1};
    HomogeneousPolygon visible;
    const double coverage = Clip(quad_, visible);
    return {center_, visible, coverage};
  }

 private:
  /// The vertices of a mapped rectangle.
  enum Corner { kTopLeft, kTopRight, kBottomRight, kBottomLeft };

  void MoveRight() {
    const double old_right = square_.max_x;
    center_.x += 1;
    square_.min_x += 1;
    square_.max_x += 1;
    // Without extra filtering, neighbours share a side.
    if (square_.min_x == old_right) {
      quad_.CopyVertex(kTopRight, kTopLeft);
      quad_.CopyVertex(kBottomRight, kBottomLeft);
    } else {
      quad_.MapBack(transform_, kTopLeft, {square_.min_x, square_.min_y});
      quad_.MapBack(transform_, kBottomLeft, {square_.min_x, square_.max_y});
    }
    quad_.MapBack(transform_, kTopRight, {square_.max_x, square_.min_y});
    quad_.MapBack(transform_, kBottomRight, {square_.max_x, square_.max_y});
  }

  /// Returns the share of `quad` that is left in `visible`.
  double Clip(const HomogeneousPolygon& quad, HomogeneousPolygon& visible) const {
    if (!planes_.Clip(quad, ClipPlanes::kFirst, visible)) return 1;
    if (planes_.Has(ClipPlanes::kSecond) && visible.Area() < kSmallestArea) {
      planes_.Clip(quad, ClipPlanes::kSecond, visible);
    }
    return visible.count == 0 ? 0 : visible.Area() / quad.Area();
  }

  koJXTransformBase& transform_;
  ClipPlanes planes_;
  Point center_;
  Extent square_;
  HomogeneousPolygon quad_;  ///< square_, mapped back.
  bool needs_clipping_;      ///< False if the footprints of the whole line lie inside the planes.
  bool started_ = false;
};

/// The channels, one bit each from channel 0 up, in which an addition of a weighed pixel to a float sum gives the
/// pixel's NaN where both are NaN; the others keep the sum's. Which of two NaNs an addition gives follows the order of
/// its operands, which these additions keep as the footprints have always added them: the pixels that a large
/// footprint's cut crosses give theirs, those of a small footprint give theirs in the first two channels of four, and
/// the default colour, which a footprint adds last for what the pixels leave of its area (FillWeight), gives its own
/// in the last two. Samples other than float give no NaN.
template <class Format>
inline constexpr unsigned kPixelsNaNInEdgePixels = Format::kChannels == 4 ? 0b1111 : 0b1;
template <class Format>
inline constexpr unsigned kPixelsNaNInSmallFootprints = Format::kChannels == 4 ? 0b0011 : 0;
template <class Format>
inline constexpr unsigned kPixelsNaNInFill = Format::kChannels == 4 ? 0b1100 : 0;

/// The pixels of the input that a footprint covers, each weighed by the area that it covers.
template <class Format>
struct CoveredSum {
  std::array<double, Format::kChannels> sums = {};
  double covered = 0;

  /// `kPixelsNaN` says in which channels the pixel's NaN is kept where the sum is NaN too.
  template <unsigned kPixelsNaN = 0>
  void Add(const PixelOf<Format>& pixel, double area) {
    if constexpr (!std::is_floating_point_v<typename Format::Type>) {
      for (int c = 0; c < Format::kChannels; ++c) sums[c] += area * pixel[c];
    } else {
      // Two channels at a time, each pair in one order.
      static_assert(Format::kChannels % 2 == 1 || (kPixelsNaN & 0b0101) == (kPixelsNaN & 0b1010) >> 1);
      for (int c = 0; c + 1 < Format::kChannels; c += 2) {
        double pair;
        std::memcpy(&pair, &pixel[c], sizeof pair);
        const __m128 samples = _mm_castpd_ps(_mm_set_sd(pair));
        const __m128d value = _mm_mul_pd(_mm_set1_pd(area), _mm_cvtps_pd(samples));
        const __m128d sum = _mm_loadu_pd(&sums[c]);
        _mm_storeu_pd(&sums[c], (kPixelsNaN >> c & 1) != 0 ? kojx::sse2::FirstPlus(value, sum)
                                                           : kojx::sse2::FirstPlus(sum, value));
      }
      if constexpr (Format::kChannels % 2 == 1) {
        constexpr int c = Format::kChannels - 1;
        const double value = area * pixel[c];
        sums[c] =
            (kPixelsNaN >> c & 1) != 0 ? kojx::sse2::FirstPlus(value, sums[c]) : kojx::sse2::FirstPlus(sums[c], value);
      }
    }
  }
};

/// SumCoveredPixels for a large footprint: where its cut gives a long run of whole pixels of a row, their areas of
/// exactly 1 let it add them by the running sums of the row, where those serve it, which gives the sum that adding
/// each one gives.
template <class Format>
[[gnu::noinline]] CoveredSum<Format> SumCoveredRuns(const Footprint& footprint, const Source<Format>& source,
                                                    const koJXBbox2l& box, const LineRowSums<Format>& row_sums) {
  CoveredSum<Format> sum;
  const auto add = [&](int64_t x, int64_t y, double area) {
    sum.covered += area;
    sum.template Add<kPixelsNaNInEdgePixels<Format>>(source.At(x, y), area);
  };
  const auto add_run = [&](int64_t x, int64_t count, int64_t y, double area) {
    if (area == 1 && count > RowSums<Format>::kShortest) {
      const RowSums<Format>* sums = row_sums.Get(count);
      if (sums && sums->ServesRow(y, sum.sums, x, x + count)) {
        sum.covered = AddOnes(sum.covered, count);
        for (int c = 0; c < Format::kChannels; ++c) sum.sums[c] = sums->Add(sum.sums[c], c, y, x, x + count);
        return;
      }
    }
    // On a sum of its own, which stays in registers.
    CoveredSum<Format> run = sum;
    for (const int64_t end = x + count; x < end; ++x) {
      run.covered += area;
      run.Add(source.At(x, y), area);
    }
    sum = run;
  };
  ForEachCoveredRun(footprint.polygon, footprint.positive, box, add, add_run);
  return sum;
}

/// The runs cost a few tests in each pixel of the cut, which only a large footprint wins back.
template <class Format>
CoveredSum<Format> SumCoveredPixels(const Footprint& footprint, const Source<Format>& source, const koJXBbox2l& box,
                                    const LineRowSums<Format>& row_sums) {
  if (footprint.area >= kSmallestForRuns) [[unlikely]] {
    return SumCoveredRuns(footprint, source, box, row_sums);
  }
  CoveredSum<Format> sum;
  ForEachCoveredPixel(footprint.polygon, footprint.positive, box, [&](int64_t x, int64_t y, double area) {
    sum.covered += area;
    sum.template Add<kPixelsNaNInSmallFootprints<Format>>(source.At(x, y), area);
  });
  return sum;
}

/// What that sum gives for a footprint that wholly covers every pixel of `box`: the cut into pixels visits them all in
/// order, and finds an area of exactly 1 in each.
template <class Format>
CoveredSum<Format> SumWholeBox(const Source<Format>& source, const koJXBbox2l& box) {
  CoveredSum<Format> sum;
  for (int64_t y = box.offset.y; y < box.EndY(); ++y) {
    for (int64_t x = box.offset.x; x < box.EndX(); ++x) {
      sum.covered += 1;
      sum.Add(source.At(x, y), 1);
    }
  }
  return sum;
}

/// The weight of the fill pixel in the sum of a footprint: what of its area the pixels of the box leave, unless they
/// cover more than that, as rounding can make them, or 0 where none is left. The area and the cover are worked out
/// apart, so that a footprint that lies within the box's pixels may be left a rounding of either sign: a finite fill
/// is weighed by it as it always was, but a fill that is not finite would make every such sum NaN or infinite, and
/// takes no part in a footprint that lies within the box, nor where it would cover next to nothing (FillTakesPart).
template <class Format>
double FillWeight(const Footprint& footprint, const CoveredSum<Format>& sum, const PixelOf<Format>& fill,
                  const koJXBbox2l& box) {
  if (!(kAreaTolerance * footprint.area > sum.covered)) return 0;
  const bool finite = IsFinite<Format>(fill);
  if (!finite && footprint.LiesWithin(box)) return 0;
  const double weight = footprint.area - sum.covered;
  return FillTakesPart(finite, weight, footprint.area) ? weight : 0;
}

/// The mean of the input over a footprint. Whatever of it no pixel in the box covers counts as the fill pixel.
template <class Format>
PixelOf<Format> GetWeightedSumOfPixelsCovered(const Footprint& footprint, CoveredSum<Format> sum,
                                              const PixelOf<Format>& fill, const koJXBbox2l& box) {
  const double fill_weight = FillWeight(footprint, sum, fill, box);
  if (fill_weight != 0) sum.template Add<kPixelsNaNInFill<Format>>(fill, fill_weight);

  PixelOf<Format> mean;
  for (int c = 0; c < Format::kChannels; ++c)
    mean[c] = kojx::RoundToSample<typename Format::Type>(sum.sums[c] / footprint.area);
  return mean;
}

/// Room that a footprint leaves around the pixels of the box, so that the rounding of its cut cannot reach them. One
/// that reaches past the box is clipped to it grown by two pixels at most, so that the points that the cut works out
/// lie no farther out than the box does, and round by a few millionths of a pixel at 2^31.
constexpr double kRoomAroundBox = 1.0 / 1024;

/// Whether a footprint holds every pixel of `box` with room to spare and is convex. Its cut into rows then crosses the
/// pixels of the box only on the rows' straight edges, at pixel edges: each gets a square of area exactly 1.
bool HoldsWholeBox(const Footprint& footprint, const koJXBbox2l& box) {
  // One smaller than the box cannot hold it.
  const Polygon& polygon = footprint.polygon;
  if (box.IsEmpty() || polygon.size() < 3 || !(footprint.area > static_cast<double>(box.size.x) * box.size.y)) {
    return false;
  }
  const double left = static_cast<double>(box.offset.x) - 0.5 - kRoomAroundBox;
  const double right = static_cast<double>(box.EndX()) - 0.5 + kRoomAroundBox;
  const double top = static_cast<double>(box.offset.y) - 0.5 - kRoomAroundBox;
  const double bottom = static_cast<double>(box.EndY()) - 0.5 + kRoomAroundBox;
  for (const Point& corner : {Point{left, top}, Point{right, top}, Point{right, bottom}, Point{left, bottom}}) {
    if (!polygon.Holds(corner, footprint.positive)) return false;
  }
  return polygon.IsConvex(footprint.positive);
}

/// `kLeavesOutTheFill` as in SquareSampler, for the point sample.
template <class Format, bool kLeavesOutTheFill = false>
class SummingSampler {
 public:
  SummingSampler(koJXTransformBase& transform, const LineInput& input, const LineRowSums<Format>& row_sums)
      : transform_(transform),
        source_(input.Pixels<Format>()),
        box_(input.box),
        type_(transform.GetInterpolationType()),
        row_sums_(row_sums) {
    if (type_ == koJXInterpolationPixelSumming) point_limit_ = sum_limit_ = 0;
  }

  PixelOf<Format> operator()(const Footprint& footprint) const {
    if (!footprint.covered) return source_.Fill();
    if (footprint.area <= point_limit_) return SampleAt(footprint.center);

    const PixelOf<Format> sum = GetWeightedSumOfPixelsCovered(footprint, Sum(footprint), source_.Fill(), box_);
    if (footprint.area >= sum_limit_) return sum;
    const double share_of_sum = (footprint.area - point_limit_) / (sum_limit_ - point_limit_);
    return LerpPixels<Format>(SampleAt(footprint.center), sum, Format::ConvertToFraction(share_of_sum));
  }

 private:
  /// The footprints that hold the whole box all have its sum, which the run works out once.
  CoveredSum<Format> Sum(const Footprint& footprint) const {
    if (!HoldsWholeBox(footprint, box_)) return SumCoveredPixels(footprint, source_, box_, row_sums_);
    if (!whole_box_) whole_box_ = WholeBoxSum();
    return *whole_box_;
  }

  [[gnu::noinline]] CoveredSum<Format> WholeBoxSum() const {
    RunMemo* const memo = RunMemoOf(transform_);
    if (!memo) return SumWholeBox(source_, box_);
    return memo->Get<CoveredSum<Format>>([&] { return SumWholeBox(source_, box_); });
  }

  [[gnu::noinline]] PixelOf<Format> SampleAt(Point center) const {
    double divisor = 1;
    if (!transform_.InvertTransformPointXYZ(center.x, center.y, divisor)) return source_.Fill();
    const double scale = 1 / divisor;
    if constexpr (kLeavesOutTheFill) {
      return PointSampleLeavingOutTheFill<FloatForm::kExpanded>(source_, type_, {center.x * scale, center.y * scale});
    } else {
      return PointSample<FloatForm::kExpanded>(source_, type_, {center.x * scale, center.y * scale});
    }
  }

  koJXTransformBase& transform_;
  Source<Format> source_;
  koJXBbox2l box_;
  koJXInterpolationType type_;
  const LineRowSums<Format>& row_sums_;
  double point_limit_ = 0.5;  ///< A footprint up to this area takes the point sample alone.
  double sum_limit_ = 1;      ///< One from this area on takes the sum alone.
  /// Each line has a sampler of its own, so this is never shared between threads.
  mutable std::optional<CoveredSum<Format>> whole_box_;
};

}  // namespace

void koJXTransformBase::TransformLineWithPixelSumming(const koJXVector2l& start, int count, void* out) {
  const LineInput input = GetLineInput();
  const FootprintWalk walk(*this, input.box, start, count);
  ForLineFormat(input.view.m_Format, [&]<class Format>(Format) {
    const LineRowSums<Format> row_sums(input, RunMemoOf(*this));
    if constexpr (std::is_floating_point_v<typename Format::Type>) {
      if (!FillIsFinite<Format>(input)) [[unlikely]] {
        return RunLineApart<SummingSampler<Format, true>>(walk, count, out, *this, input, row_sums);
      }
    }
    RunLine(walk, SummingSampler<Format>(*this, input, row_sums), count, out);
  });
}
