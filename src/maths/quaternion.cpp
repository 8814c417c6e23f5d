/*
 * Interpolates between rotations given as three angles in degrees, and picks among the equivalent
 * angle triples of one rotation. The interpolating functions turn angles into unit quaternions,
 * blend those with Slerp or SlerpCubic, and turn the result back into angles through StoreAngles.
 * The cubic form is itself built from repeated Slerp calls. The last two functions work on the
 * angles alone and rest on one identity: (x + 180, 180 - y, z + 180) is the same rotation as (x,
 * y, z).
 */
#include "jx/maths/quaternion.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kRadiansPerDegree = 0.017453292519943295;
constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kNormTolerance = 1e-12;
// Above this cosine Slerp uses plain linear weights, because the sine it would divide by is close
// to zero.
constexpr double kParallelCosine = 0.999999999999;
// Below this cosine of the middle angle, ToRadians can no longer tell the outer two angles apart.
constexpr double kGimbalCosine = 1e-5;
// The cosine of 45 degrees, where asin and acos are equally steep.
constexpr double kDiagonalCosine = 0.707106781;
constexpr double kTimeTolerance = 1e-6;
constexpr double kAngleTolerance = 1e-6;

struct Angles {
  double x, y, z;
};

// Rounding can push a sine or cosine just past 1, where asin and acos give NaN.
double ClampUnit(double value) { return std::clamp(value, -1.0, 1.0); }

double Dot(const koJXQuaternion& a, const koJXQuaternion& b) { return a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z; }

koJXQuaternion Between(const koJXQuaternion& a, const koJXQuaternion& b, double t) {
  return koJXQuaternion().Slerp(a, b, t);
}

// The control point beside `key`: between `outer` mirrored through the key, and the key at the other end of the span.
koJXQuaternion ControlPoint(const koJXQuaternion& outer, const koJXQuaternion& key, const koJXQuaternion& other,
                            double weight) {
  // A weight of 2 runs past `key` by as much as `outer` lies before it, which is the mirroring.
  return Between(Between(outer, key, 2), other, weight);
}

// The whole turns in `degrees`, in degrees.
double WholeTurns(double degrees) { return 360 * std::floor(degrees / 360); }

// The product of the turns about x, y and z, in that order, each with its angle negated. ToRadians
// relies on the same signs and order, so the two must change together. An x of 90 alone gives w =
// 0.7071 and x = -0.7071.
koJXQuaternion FromAngles(const Angles& degrees) {
  struct HalfAngle {
    explicit HalfAngle(double angle)
        : sin(std::sin(-angle * kRadiansPerDegree * 0.5)), cos(std::cos(-angle * kRadiansPerDegree * 0.5)) {}
    double sin, cos;
  };
  const HalfAngle x(degrees.x);
  const HalfAngle y(degrees.y);
  const HalfAngle z(degrees.z);
  koJXQuaternion product{
      .w = x.cos * y.cos * z.cos - x.sin * y.sin * z.sin,
      .x = x.sin * y.cos * z.cos + x.cos * y.sin * z.sin,
      .y = x.cos * y.sin * z.cos - x.sin * y.cos * z.sin,
      .z = x.cos * y.cos * z.sin + x.sin * y.sin * z.cos,
  };
  return product.Normalize();
}

// The angle with this sine and cosine, from whichever of the two changes faster there.
double AngleOf(double sine, double cosine) {
  sine = ClampUnit(sine);
  cosine = ClampUnit(cosine);
  // acos yields no sign, so the sine supplies it.
  if (std::abs(cosine) <= kDiagonalCosine) return sine < 0 ? -std::acos(cosine) : std::acos(cosine);
  const double angle = std::asin(sine);
  if (cosine >= 0) return angle;
  // asin stays within a quarter turn, so a negative cosine needs the mirrored angle: sine 0.5 with
  // cosine -0.866 gives 30 degrees, then 180 - 30 = 150.
  return (angle > 0 ? std::numbers::pi : -std::numbers::pi) - angle;
}

// The inverse of FromAngles for a unit quaternion, in radians, with y within a quarter turn of
// zero.
Angles ToRadians(const koJXQuaternion& rotation) {
  const auto [w, x, y, z] = rotation;
  const double middle = std::asin(ClampUnit(-2 * (w * y + x * z)));
  const double cosine = std::cos(middle);
  if (std::abs(cosine) > kGimbalCosine) {
    return {AngleOf((2 * y * z - 2 * x * w) / cosine, (1 - 2 * x * x - 2 * y * y) / cosine), middle,
            AngleOf((2 * x * y - 2 * z * w) / cosine, (1 - 2 * y * y - 2 * z * z) / cosine)};
  }
  // The outer axes coincide, so only their joint turn is known. They share it evenly.
  const double side = middle > 0 ? 1 : -1;
  // With y at 90 only x - z is left in the quaternion, at -90 only x + z. Angles of (30, 90, 10)
  // therefore come back as (10, 90, -10), which is the same rotation.
  const double half = AngleOf(side * 2 * (z * w + x * y), 1 - 2 * x * x - 2 * z * z) / 2;
  return {half, middle, -side * half};
}

void StoreAngles(const koJXQuaternion& rotation, double& x, double& y, double& z) {
  const Angles radians = ToRadians(rotation);
  koJXNormalizeAnglesToPlusMinus180(radians.x * kDegreesPerRadian, radians.y * kDegreesPerRadian,
                                    radians.z * kDegreesPerRadian, kAngleTolerance, x, y, z);
}

double LargestDifference(const Angles& a, const Angles& b) {
  return std::max({std::abs(a.x - b.x), std::abs(a.y - b.y), std::abs(a.z - b.z)});
}

}  // namespace

koJXQuaternion& koJXQuaternion::Normalize() {
  const double squared = Dot(*this, *this);
  // Too short to have a direction, so it becomes the default value instead of being divided by
  // almost nothing.
  if (squared < kNormTolerance) return *this = {};
  // A length that is already right is left alone, which spares the root and further rounding.
  if (std::abs(squared - 1) >= kNormTolerance) {
    const double scale = 1 / std::sqrt(squared);
    *this = {w * scale, x * scale, y * scale, z * scale};
  }
  w = ClampUnit(w);
  return *this;
}

// Expects unit quaternions. A t outside 0 .. 1 carries on along the same arc, which ControlPoint
// depends on. The result is assigned last, so a or b may be this object.
koJXQuaternion& koJXQuaternion::Slerp(const koJXQuaternion& a, const koJXQuaternion& b, double t) {
  const double cosine = Dot(a, b);
  double of_a = 1 - t;
  double of_b = t;
  if (std::abs(cosine) < kParallelCosine) {
    const double arc = std::acos(std::abs(cosine));
    of_a = std::sin(of_a * arc) / std::sin(arc);
    of_b = std::sin(of_b * arc) / std::sin(arc);
  }
  // b and -b are one rotation; the nearer gives the shorter way.
  if (cosine < 0) of_b = -of_b;
  return *this = {of_a * a.w + of_b * b.w, of_a * a.x + of_b * b.x, of_a * a.y + of_b * b.y, of_a * a.z + of_b * b.z};
}

// The curve from q1 at t1 to q2 at t2, with q0 and q3 shaping its ends. Times in the order t0 <=
// t1 < t2 <= t3 keep both weights within 0 .. 1 and their divisors above zero.
koJXQuaternion& koJXQuaternion::SlerpCubic(double t, const koJXQuaternion& q0, double t0, const koJXQuaternion& q1,
                                           double t1, const koJXQuaternion& q2, double t2, const koJXQuaternion& q3,
                                           double t3) {
  // An empty span has no position to divide out.
  if (std::abs(t2 - t1) < kTimeTolerance) return *this = q1;
  // Evenly spaced keys give a weight of 1 / 2 at both ends.
  const koJXQuaternion after_start = ControlPoint(q0, q1, q2, (t1 - t0) / (t2 - t0));
  const koJXQuaternion before_end = ControlPoint(q3, q2, q1, (t3 - t2) / (t3 - t1));

  // De Casteljau's construction, on the sphere.
  const double position = (t - t1) / (t2 - t1);
  const koJXQuaternion first = Between(q1, after_start, position);
  const koJXQuaternion middle = Between(after_start, before_end, position);
  const koJXQuaternion last = Between(before_end, q2, position);
  return Slerp(Between(first, middle, position), Between(middle, last, position), position);
}

void koJXQuaternionInterpolateRotationsLinear(double t, double x0, double y0, double z0, double x1, double y1,
                                              double z1, double& x, double& y, double& z) {
  StoreAngles(Between(FromAngles({x0, y0, z0}), FromAngles({x1, y1, z1}), t), x, y, z);
}

void koJXQuaternionInterpolateRotationsCubic(double t, double x0, double y0, double z0, double x1, double y1, double z1,
                                             double x2, double y2, double z2, double x3, double y3, double z3,
                                             double& x, double& y, double& z) {
  // The keys sit at -1, 0, 1 and 2, so t runs from 0 to 1 between the second and the third.
  koJXQuaternionInterpolateRotationsNonUniformCubic(t, x0, y0, z0, -1, x1, y1, z1, 0, x2, y2, z2, 1, x3, y3, z3, 2, x,
                                                    y, z);
}

void koJXQuaternionInterpolateRotationsNonUniformCubic(double t, double x0, double y0, double z0, double t0, double x1,
                                                       double y1, double z1, double t1, double x2, double y2, double z2,
                                                       double t2, double x3, double y3, double z3, double t3, double& x,
                                                       double& y, double& z) {
  koJXQuaternion rotation;
  rotation.SlerpCubic(t, FromAngles({x0, y0, z0}), t0, FromAngles({x1, y1, z1}), t1, FromAngles({x2, y2, z2}), t2,
                      FromAngles({x3, y3, z3}), t3);
  StoreAngles(rotation, x, y, z);
}

// Compares the two equivalent triples, each moved by whole turns to within half a turn of the
// reference, and takes the one whose worst angle is nearer. For (180, 180, 170) and a zero
// reference they are (-180, -180, 170) and (0, 0, -10), and the second wins. A tie keeps the
// unflipped one.
void koJXFindClosestEulerAngles(double x, double y, double z, double reference_x, double reference_y,
                                double reference_z, double& out_x, double& out_y, double& out_z) {
  const Angles reference{reference_x, reference_y, reference_z};
  const Angles same{x - WholeTurns(x + 180 - reference.x), y - WholeTurns(y + 180 - reference.y),
                    z - WholeTurns(z + 180 - reference.z)};
  const Angles flipped{x + 180 - WholeTurns(x + 360 - reference.x), 180 - y - WholeTurns(360 - y - reference.y),
                       z + 180 - WholeTurns(z + 360 - reference.z)};
  const Angles& closest = LargestDifference(flipped, reference) < LargestDifference(same, reference) ? flipped : same;
  out_x = closest.x;
  out_y = closest.y;
  out_z = closest.z;
}

// Brings z to within 90 degrees of zero, and x and y to within 180. The quarter-turn limit falls
// on z, whereas ToRadians has it on y. An input of (0, 0, 170) becomes (180, 180, -10).
void koJXNormalizeAnglesToPlusMinus180(double x, double y, double z, double tolerance, double& out_x, double& out_y,
                                       double& out_z) {
  z -= WholeTurns(z + 180);
  const bool too_low = z <= tolerance - 90;
  if (too_low || z > 90 + tolerance) {
    x += 180;
    y = 180 - y;
    z += too_low ? 180 : -180;
  }
  // The tolerance shifts the seam, so -180 and values a rounding error above it come out near 180
  // and do not flicker between the two ends.
  out_x = x - WholeTurns(x + 180 - tolerance);
  out_y = y - WholeTurns(y + 180 - tolerance);
  out_z = z;
}
