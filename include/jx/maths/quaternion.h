// Interpolation of rotations that are given as Euler angles: triples (x, y, z), in degrees.
//
// The triples (x, y, z) and (x + 180, 180 - y, z + 180) are one rotation. Interpolated triples come in the normal form
// of koJXNormalizeAnglesToPlusMinus180, with a tolerance of 1e-6.
#pragma once

#include "jx/base/api.h"

/// A rotation as a unit quaternion; by default, none.
class JX_API koJXQuaternion {
 public:
  /// Scales to unit length. A quaternion too short to have a direction becomes the identity.
  koJXQuaternion& Normalize();

  /// Becomes the point at `t` on the shorter arc from `a` (t = 0) to `b` (t = 1). Other values of `t` extrapolate.
  koJXQuaternion& Slerp(const koJXQuaternion& a, const koJXQuaternion& b, double t);

  /// Becomes the point at time `t` on a smooth curve from `q1` at `t1` to `q2` at `t2`; the outer keys shape its ends.
  /// Times must not decrease. If `t1` and `t2` are closer than 1e-6, it becomes `q1`.
  koJXQuaternion& SlerpCubic(double t, const koJXQuaternion& q0, double t0, const koJXQuaternion& q1, double t1,
                             const koJXQuaternion& q2, double t2, const koJXQuaternion& q3, double t3);

  double w = 1;
  double x = 0;
  double y = 0;
  double z = 0;
};

/// The rotation at `t`, in [0, 1], on the shorter way from key 0 to key 1.
JX_API void koJXQuaternionInterpolateRotationsLinear(double t, double x0, double y0, double z0, double x1, double y1,
                                                     double z1, double& x, double& y, double& z);

/// The rotation at `t`, in [0, 1], between keys 1 and 2 of four evenly spaced keys.
JX_API void koJXQuaternionInterpolateRotationsCubic(double t, double x0, double y0, double z0, double x1, double y1,
                                                    double z1, double x2, double y2, double z2, double x3, double y3,
                                                    double z3, double& x, double& y, double& z);

/// The rotation at time `t`, between keys 1 and 2 of four keys with times of their own.
JX_API void koJXQuaternionInterpolateRotationsNonUniformCubic(double t, double x0, double y0, double z0, double t0,
                                                              double x1, double y1, double z1, double t1, double x2,
                                                              double y2, double z2, double t2, double x3, double y3,
                                                              double z3, double t3, double& x, double& y, double& z);

/// Of all triples for the rotation (x, y, z), the one whose largest difference from the reference is least.
JX_API void koJXFindClosestEulerAngles(double x, double y, double z, double reference_x, double reference_y,
                                       double reference_z, double& out_x, double& out_y, double& out_z);

/// The triple for the same rotation with z in (-90, 90] and x and y in [-180, 180), all moved up by `tolerance`.
JX_API void koJXNormalizeAnglesToPlusMinus180(double x, double y, double z, double tolerance, double& out_x,
                                              double& out_y, double& out_z);
