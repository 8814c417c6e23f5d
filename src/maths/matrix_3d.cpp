/*
 * Composes 4 by 4 transforms in place, starting from the identity. Translate, Scale and Rotate
 * each multiply their transform on the right by changing columns only, so for column vectors the
 * latest call acts first. Assignment accepts any size, which is why each of them checks the size
 * and can fail.
 */
#include "jx/maths/matrix_3d.h"

#include <cmath>

namespace {

constexpr long kSize = 4;

}  // namespace

oxelMatrix3D::oxelMatrix3D() : oxelMatrix(kSize, kSize) { SetToIdentity(); }

oxelMatrix3D::oxelMatrix3D(const oxelMatrix& other) {
  if (other.IsSquare() && other.GetNumRows() == kSize) *this = other;
}

oxelMatrix3D& oxelMatrix3D::operator=(const oxelMatrix& other) {
  oxelMatrix::operator=(other);
  return *this;
}

oxelMatrix3D::~oxelMatrix3D() = default;

oxelStatus oxelMatrix3D::Translate(double x, double y, double z) {
  if (!HasSize(kSize, kSize)) return oxelFailure;
  oxelMatrix& m = *this;
  for (long row = 0; row < kSize; ++row) m(row, 3) = m(row, 0) * x + m(row, 1) * y + m(row, 2) * z + m(row, 3);
  return oxelSuccess;
}

oxelStatus oxelMatrix3D::Scale(double x, double y, double z) {
  if (!HasSize(kSize, kSize)) return oxelFailure;
  oxelMatrix& m = *this;
  for (long row = 0; row < kSize; ++row) {
    m(row, 0) *= x;
    m(row, 1) *= y;
    m(row, 2) *= z;
  }
  return oxelSuccess;
}

// The angle is in radians, and the axes must be two different columns. From the identity,
// Rotate(0, 1, pi / 2) turns column 0 into (0, 1, 0, 0), which is axis 1.
oxelStatus oxelMatrix3D::Rotate(int from_axis, int towards_axis, double angle) {
  if (!HasSize(kSize, kSize)) return oxelFailure;
  const double cosine = std::cos(angle);
  const double sine = std::sin(angle);
  oxelMatrix& m = *this;
  for (long row = 0; row < kSize; ++row) {
    const double from = m(row, from_axis);
    const double towards = m(row, towards_axis);
    m(row, from_axis) = from * cosine + towards * sine;
    m(row, towards_axis) = towards * cosine - from * sine;
  }
  return oxelSuccess;
}
