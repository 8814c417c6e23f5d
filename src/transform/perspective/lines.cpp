// The one-pass lines of the perspective transform, in double precision.
#include <cmath>

#include "jx/transform/perspective/perspective_transform_base.h"
#include "transform/one_pass/footprint.h"
#include "transform/one_pass/line_kernel.h"
#include "transform/perspective/projection.h"

using namespace kojx::transform;

namespace {

/// Steps in homogeneous coordinates, in which the mapping is linear, and divides at each pixel.
class ProjectiveStepper {
 public:
  // Maps the start of the line once, in place. The three steps are the first column of the
  // adjugate, which is what one output pixel to the right adds to x, y and divisor.
  ProjectiveStepper(koJXPerspectiveTransformBase& transform, const double (&adjugate)[9], koJXClipMode mode,
                    const koJXVector2l& start)
      : x_(start.x), y_(start.y), step_x_(adjugate[0]), step_y_(adjugate[3]), step_w_(adjugate[6]), mode_(mode) {
    transform.InvertTransformPointXYZ(x_, y_, w_);
  }

  // Returns the position of the current pixel, then moves on by one. Equal homogeneous steps give
  // unequal input steps: x 0, 1, 2 over divisors 1, 1.5, 2 yields 0, 0.67, 1.
  Point Next() {
    Point point = {kHiddenCoordinate, kHiddenCoordinate};
    // The magnitude is tested before the division, so that a divisor near zero leaves the hidden
    // coordinate in place.
    if (std::abs(w_) >= kSmallestDivisor && ShowsSide(mode_, w_)) {
      const double scale = 1 / w_;
      point = {x_ * scale, y_ * scale};
    }
    // These run for hidden pixels too, since a line may cross the horizon and become visible
    // further on.
    x_ += step_x_;
    y_ += step_y_;
    w_ += step_w_;
    return point;
  }

 private:
  static constexpr double kSmallestDivisor = 1e-15;

  double x_, y_, w_ = 1;
  double step_x_, step_y_, step_w_;
  koJXClipMode mode_;
};

}  // namespace

void koJXPerspectiveTransformBase::TransformLineWithNearestNeighborInterpolation(const koJXVector2l& start, int count,
                                                                                 void* out) {
  // The SSE variant steps in single precision, so the two paths can differ slightly in the
  // positions they sample.
  if (m_bUseSSE2) return TransformLineWithNearestNeighborInterpolation_SSE(start, count, out);
  SampleLine<NearestSampler>(GetLineInput(), ProjectiveStepper(*this, m_dfAdjugate, m_eClipMode, start), count, out);
}

void koJXPerspectiveTransformBase::TransformLineWithBilinearInterpolation(const koJXVector2l& start, int count,
                                                                          void* out) {
  if (m_bUseSSE2) return TransformLineWithBilinearInterpolation_SSE(start, count, out);
  SampleLine<BilinearSampler>(GetLineInput(), ProjectiveStepper(*this, m_dfAdjugate, m_eClipMode, start), count, out);
}

void koJXPerspectiveTransformBase::TransformLineWithBicubicInterpolation(const koJXVector2l& start, int count,
                                                                         void* out) {
  if (m_bUseSSE2) return TransformLineWithBicubicInterpolation_SSE(start, count, out);
  SampleLine<BicubicSampler>(GetLineInput(), ProjectiveStepper(*this, m_dfAdjugate, m_eClipMode, start), count, out);
}

void koJXPerspectiveTransformBase::TransformLineWithBilinearPrefilteredInterpolation(const koJXVector2l& start,
                                                                                     int count, void* out) {
  const LineInput input = GetLineInput();
  // Has no SSE branch, so pixel centers are stepped in double precision whatever the flag says.
  // The line input is kept in a local because its pyramid also goes to the footprint stepper.
  const ProjectiveStepper centers(*this, m_dfAdjugate, m_eClipMode, start);
  SamplePrefilteredLine(input, FootprintStepper(centers, *this, input.pyramid, start), count, out);
}
