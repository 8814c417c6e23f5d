// Homogeneous transforms of three dimensions.
#pragma once

#include "jx/maths/matrix.h"

/// A 4 by 4 matrix that maps column vectors (x, y, z, 1). Each operation multiplies on the right, so the transform that
/// is appended last acts on a point first. They fail, changing nothing, when the matrix is not 4 by 4.
class JX_API oxelMatrix3D : public oxelMatrix {
 public:
  /// The identity.
  oxelMatrix3D();
  /// A copy of a 4 by 4 matrix; of any other, the empty matrix.
  oxelMatrix3D(const oxelMatrix& other);
  oxelMatrix3D(const oxelMatrix3D&) = default;
  oxelMatrix3D& operator=(const oxelMatrix3D&) = default;
  /// Takes the size of `other`, whatever it is.
  oxelMatrix3D& operator=(const oxelMatrix& other);
  ~oxelMatrix3D() override;

  oxelStatus Translate(double x, double y, double z);
  oxelStatus Scale(double x, double y, double z);

  /// Angles are in radians and right-handed: about x, a positive angle turns y towards z.
  oxelStatus RotateXAxis(double angle) { return Rotate(1, 2, angle); }
  oxelStatus RotateYAxis(double angle) { return Rotate(2, 0, angle); }
  oxelStatus RotateZAxis(double angle) { return Rotate(0, 1, angle); }

 private:
  oxelStatus Rotate(int from_axis, int towards_axis, double angle);
};
