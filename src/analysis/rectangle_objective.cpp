/*
 * Scores twelve corner numbers as a rectangle of given sides seen through a pinhole, and gives the
 * matching gradients. The main part measures shape alone; the projection part measures the
 * distance to the observed image points. The two gradient functions share one output vector: the
 * main part assigns it and the projection part adds to it, so the main part must run first.
 */
#include "jx/analysis/rectangle_restoration.h"
#include "rectangle_corners.h"

namespace {

using Vector3 = CXNVector3<float>;
using kojx::analysis::Corner;
using kojx::analysis::Dot;

/// The sides and the gap of the parallelogram at P0, and the side and right-angle terms.
struct Shape {
  Vector3 a, b, d;
  float o, width_gap, height_gap;

  Shape(const CXNVectorN<float>& x, const koJXRectangleRestorationParameters& p) {
    const Vector3 p0 = Corner(x, 0), p1 = Corner(x, 1), p2 = Corner(x, 2), p3 = Corner(x, 3);
    a = p1 - p0;
    b = p3 - p0;
    // Zero exactly when p0 + p2 equals p1 + p3, which is when the corners form a parallelogram.
    d = p1 - p2 + p3 - p0;
    o = Dot(a, b);
    // Squared lengths avoid a root and keep the gradient polynomial: a side of 5 against a width
    // of 4 gives 25 - 16 = 9.
    width_gap = Dot(a, a) - p.fWidth * p.fWidth;
    height_gap = Dot(b, b) - p.fHeight * p.fHeight;
  }
};

}  // namespace

float CalculateFunctionalMainPart(const CXNVectorN<float>& corners,
                                  const koJXRectangleRestorationParameters* parameters) {
  const Shape s(corners, *parameters);
  return Dot(s.d, s.d) + s.o * s.o + s.width_gap * s.width_gap + s.height_gap * s.height_gap;
}

float CalculateFunctionalProjectionCloseness(const CXNVectorN<float>& corners,
                                             const koJXRectangleRestorationParameters* parameters) {
  const float f = parameters->fFocalDistance;
  float sum = 0;
  for (int k = 0; k < 4; ++k) {
    const Vector3 p = Corner(corners, k);
    // The eye is at z = -f and the image plane at z = 0. With f = 100, a point at x = 50, z = 100
    // has q = 0.5 and lands at 25.
    const float q = f / (p[2] + f);
    const float e = p[0] * q - parameters->fProjections[2 * k], g = p[1] * q - parameters->fProjections[2 * k + 1];
    sum += e * e + g * g;
  }
  return parameters->fWeight * sum;
}

void CalculateGradientMainPart(const CXNVectorN<float>& corners, CXNVectorN<float>& gradient,
                               const koJXRectangleRestorationParameters* parameters) {
  const Shape s(corners, *parameters);
  const Vector3 parts[4] = {
      s.d * -2.0f - (s.a + s.b) * (2 * s.o) - s.a * (4 * s.width_gap) - s.b * (4 * s.height_gap),
      s.d * 2.0f + s.b * (2 * s.o) + s.a * (4 * s.width_gap),
      s.d * -2.0f,
      s.d * 2.0f + s.a * (2 * s.o) + s.b * (4 * s.height_gap),
  };
  for (int k = 0; k < 4; ++k) {
    for (int i = 0; i < 3; ++i) gradient[3 * k + i] = parts[k][i];
  }
}

void CalculateGradientProjectionCloseness(const CXNVectorN<float>& corners, CXNVectorN<float>& gradient,
                                          const koJXRectangleRestorationParameters* parameters) {
  const float f = parameters->fFocalDistance, weight = parameters->fWeight;
  for (int k = 0; k < 4; ++k) {
    const Vector3 p = Corner(corners, k);
    const float q = f / (p[2] + f);
    const float e = p[0] * q - parameters->fProjections[2 * k], g = p[1] * q - parameters->fProjections[2 * k + 1];
    gradient[3 * k] += weight * 2 * e * q;
    gradient[3 * k + 1] += weight * 2 * g * q;
    // The derivative of q by depth is -q / (z + f), and both image coordinates depend on it.
    gradient[3 * k + 2] += -weight * 2 * (e * p[0] + g * p[1]) * q / (p[2] + f);
  }
}
