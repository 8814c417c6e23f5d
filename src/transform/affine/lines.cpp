// The one-pass lines of the affine transform.
#include <algorithm>
#include <cmath>
#include <type_traits>

#include "jx/transform/affine/affine_transform_base.h"
#include "transform/one_pass/footprint.h"
#include "transform/one_pass/line_kernel.h"

using namespace kojx::transform;

namespace {

/// A line of the output, in the input.
struct Ray {
  Point start;
  Point step;
};

Ray RayOf(koJXTransformBase& transform, const double (&inverse)[6], const koJXVector2l& start) {
  return {MapBack(transform, start.x, start.y), {inverse[0], inverse[3]}};
}

struct DoubleStepper {
  static constexpr bool kMonotonic = true;
  Ray ray;

  Point Next() {
    const Point point = ray.start;
    ray.start = {point.x + ray.step.x, point.y + ray.step.y};
    return point;
  }
};

/// Where a stepper's pixels change: at whole coordinates for interpolation, half way for the nearest pixel. A tie
/// therefore goes to the larger index.
enum class Rounding { kDown, kHalfUp };

/// Steps in the fixed point of the sample type. The step is rounded once, so its error adds up along the line.
template <class Format>
class FixedStepper {
 public:
  using Fraction = typename Format::FractionType;

  FixedStepper(const Ray& ray, int count, Rounding rounding) {
    const int64_t bias = rounding == Rounding::kHalfUp ? Format::RoundFixedPoint() : 0;
    const int64_t longest_step = kFar / std::max(count, 1);
    x_ = ToFixed(ray.start.x, kFar) + bias;
    y_ = ToFixed(ray.start.y, kFar) + bias;
    step_x_ = ToFixed(ray.step.x, longest_step);
    step_y_ = ToFixed(ray.step.y, longest_step);
  }

  Site<Fraction> Ahead(int steps) const { return {FromFixed(x_ + steps * step_x_), FromFixed(y_ + steps * step_y_)}; }
  Site<Fraction> Next() {
    const Site<Fraction> site = Ahead(0);
    x_ += step_x_;
    y_ += step_y_;
    return site;
  }

 private:
  /// Beyond every image, and near enough that a start and all its steps cannot overflow.
  static constexpr int64_t kFar = int64_t{1} << 61;

  static int64_t ToFixed(double value, int64_t limit) {
    if (std::isnan(value)) return limit;
    return std::clamp(kojx::RoundSaturate<int64_t>(value * Format::OneFixedPoint()), -limit, limit);
  }

  static Coordinate<Fraction> FromFixed(int64_t position) {
    return {position >> Format::NumBits(), static_cast<Fraction>(position & (Format::OneFixedPoint() - 1))};
  }

  int64_t x_, y_, step_x_, step_y_;
};

/// Float images step in single precision.
class FloatStepper {
 public:
  FloatStepper(const Ray& ray, int /*count*/, Rounding rounding)
      : x_(static_cast<float>(ray.start.x)),
        y_(static_cast<float>(ray.start.y)),
        step_x_(static_cast<float>(ray.step.x)),
        step_y_(static_cast<float>(ray.step.y)) {
    if (rounding == Rounding::kHalfUp) {
      x_ += 0.5f;
      y_ += 0.5f;
    }
  }

  Site<double> Next() {
    const Site<double> site = Split(Point{x_, y_});
    x_ += step_x_;
    y_ += step_y_;
    return site;
  }

 private:
  float x_, y_, step_x_, step_y_;
};

template <class Format>
using OwnStepper = std::conditional_t<std::is_integral_v<typename Format::Type>, FixedStepper<Format>, FloatStepper>;

template <template <class> class Sampler>
void SampleInOwnPrecision(const LineInput& input, const Ray& ray, Rounding rounding, int count, void* out) {
  ForLineFormat(input.view.m_Format, [&]<class Format>(Format) {
    using Stepper = OwnStepper<Format>;
    RunLine(Stepper(ray, count, rounding), Sampler<Format>{input.Pixels<Format>()}, count, out);
  });
}

}  // namespace

void koJXAffineTransformBase::TransformLineWithNearestNeighborInterpolation(const koJXVector2l& start, int count,
                                                                            void* out) {
  SampleInOwnPrecision<NearestSampler>(GetLineInput(), RayOf(*this, m_dfInverse, start), Rounding::kHalfUp, count, out);
}

void koJXAffineTransformBase::TransformLineWithBilinearInterpolation(const koJXVector2l& start, int count, void* out) {
  SampleInOwnPrecision<BilinearSampler>(GetLineInput(), RayOf(*this, m_dfInverse, start), Rounding::kDown, count, out);
}

void koJXAffineTransformBase::TransformLineWithBicubicInterpolation(const koJXVector2l& start, int count, void* out) {
  SampleLine<BicubicSampler>(GetLineInput(), DoubleStepper{RayOf(*this, m_dfInverse, start)}, count, out);
}

void koJXAffineTransformBase::TransformLineWithBilinearPrefilteredInterpolation(const koJXVector2l& start, int count,
                                                                                void* out) {
  const LineInput input = GetLineInput();
  const DoubleStepper centers = {RayOf(*this, m_dfInverse, start)};
  SamplePrefilteredLine(input, UniformFootprintStepper(centers, *this, input.pyramid), count, out);
}
