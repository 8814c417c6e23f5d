// Affine transforms of the plane and of space: rotations, scalings and shears about a centre, as homogeneous matrices.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>

#include "jx/maths/small_matrix.h"

/// The order in which a rotation about three axes turns: XYZ turns about x first, then y, then z, so that its matrix is
/// Rz Ry Rx.
enum xnRotationsOrder : int32_t {
  XN_ROTATIONS_XYZ = 0,
  XN_ROTATIONS_XZY = 1,
  XN_ROTATIONS_YXZ = 2,
  XN_ROTATIONS_YZX = 3,
  XN_ROTATIONS_ZXY = 4,
  XN_ROTATIONS_ZYX = 5,
};

namespace kojx::maths {

/// The sine and cosine of an angle in degrees. Whole quarter turns are exact.
inline void SinCosDegrees(double degrees, double& sine, double& cosine) {
  const double turn = std::fmod(degrees, 360.0);
  const double quarters = turn / 90.0;
  if (quarters == std::trunc(quarters)) {
    constexpr double kSines[] = {0, 1, 0, -1};
    const int quarter = static_cast<int>(quarters + 4) % 4;
    sine = kSines[quarter];
    cosine = kSines[(quarter + 1) % 4];
    return;
  }
  const double radians = turn * (std::numbers::pi / 180.0);
  sine = std::sin(radians);
  cosine = std::cos(radians);
}

/// A 3 by 3 matrix in double, for composing before rounding once.
struct Linear3 {
  double m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

  Linear3 operator*(const Linear3& other) const {
    Linear3 product;
    for (int row = 0; row < 3; ++row) {
      for (int column = 0; column < 3; ++column) {
        double sum = 0;
        for (int k = 0; k < 3; ++k) sum += m[row][k] * other.m[k][column];
        product.m[row][column] = sum;
      }
    }
    return product;
  }
};

/// The rotation about one axis (0 x, 1 y, 2 z) by an angle in degrees. It is right-handed: about z, a positive angle
/// turns x towards y.
inline Linear3 AxisRotation(int axis, double degrees) {
  double sine, cosine;
  SinCosDegrees(degrees, sine, cosine);
  const int from = (axis + 1) % 3;
  const int towards = (axis + 2) % 3;
  Linear3 rotation;
  rotation.m[from][from] = cosine;
  rotation.m[from][towards] = -sine;
  rotation.m[towards][from] = sine;
  rotation.m[towards][towards] = cosine;
  return rotation;
}

/// Writes p -> A (p - centre) + centre + offset into the upper rows of a homogeneous matrix of D + 1 rows, rounding
/// once.
template <int D, class T>
void SetAboutCentre(const double (&linear)[3][3], const CXNVector<T, D>& centre, CXNMatrix<T, D + 1>& matrix,
                    const CXNVector<T, D>& offset = {}) {
  matrix.Unit();
  for (int row = 0; row < D; ++row) {
    double moved = static_cast<double>(centre[row]) + offset[row];
    for (int column = 0; column < D; ++column) {
      matrix(row, column) = static_cast<T>(linear[row][column]);
      moved -= linear[row][column] * centre[column];
    }
    matrix(row, D) = static_cast<T>(moved);
  }
}

}  // namespace kojx::maths

/// An affine transform of the plane, p -> A p + t, held as the 3 by 3 matrix (A t; 0 0 1). A new one is the identity.
/// Each setter replaces the whole transform. The matrix is worked out in double and rounded to T once.
template <std::floating_point T>
class CXNAffine2DTransform {
 public:
  CXNAffine2DTransform() { matrix_.Unit(); }

  /// The rotation by `angle` degrees about `centre`: A = (cos, -sin; sin, cos), so a positive angle turns x towards y.
  void SetRotation(T angle, const CXNVector2<T>& centre) {
    const kojx::maths::Linear3 rotation = kojx::maths::AxisRotation(2, angle);
    kojx::maths::SetAboutCentre(rotation.m, centre, matrix_);
  }

  /// The scaling by `factors` along x and y about `centre`.
  void SetScaling(const CXNVector2<T>& factors, const CXNVector2<T>& centre) {
    const double linear[3][3] = {{factors[0], 0, 0}, {0, factors[1], 0}, {0, 0, 1}};
    kojx::maths::SetAboutCentre(linear, centre, matrix_);
  }

  /// The shear x' = x + sx y, y' = y + sy x about the origin.
  void SetShear(T sx, T sy) {
    const double linear[3][3] = {{1, sx, 0}, {sy, 1, 0}, {0, 0, 1}};
    kojx::maths::SetAboutCentre(linear, CXNVector2<T>(), matrix_);
  }

  /// The homogeneous matrix: A in the upper-left 2 by 2 block, t in the first two rows of column 2.
  const CXNMatrix3<T>& GetMatrix() const { return matrix_; }

 protected:
  CXNMatrix3<T> matrix_;
};

/// A transform of space held as a 4 by 4 homogeneous matrix. A new one is the identity.
template <std::floating_point T>
class CXNBase3DTransform {
 public:
  CXNBase3DTransform() { matrix_.Unit(); }

  /// The homogeneous matrix: for an affine transform p -> A p + t, A in the upper-left 3 by 3 block and t in the first
  /// three rows of column 3.
  const CXNMatrix4<T>& GetMatrix() const { return matrix_; }

 protected:
  CXNMatrix4<T> matrix_;
};

/// An affine transform of space, p -> A p + t. Each setter replaces the whole transform. The matrix is worked out in
/// double and rounded to T once.
template <std::floating_point T>
class CXNAffine3DTransform : public CXNBase3DTransform<T> {
 public:
  /// The rotation by `ax`, `ay` and `az` degrees about the x, y and z axes through `centre`, turned in `order`; an
  /// order outside the enumeration turns as XN_ROTATIONS_XYZ. Each turn is right-handed: about z, a positive angle
  /// turns x towards y.
  void SetRotation(T ax, T ay, T az, xnRotationsOrder order, const CXNVector3<T>& centre) {
    kojx::maths::SetAboutCentre(Rotation(ax, ay, az, order).m, centre, this->matrix_);
  }

  /// The translation by `offset`.
  void SetTranslation(const CXNVector3<T>& offset) {
    this->matrix_.Unit();
    for (int row = 0; row < 3; ++row) this->matrix_(row, 3) = offset[row];
  }

  /// The rotation of SetRotation, then the translation by `offset`.
  void SetTR(const CXNVector3<T>& offset, T ax, T ay, T az, xnRotationsOrder order, const CXNVector3<T>& centre) {
    kojx::maths::SetAboutCentre(Rotation(ax, ay, az, order).m, centre, this->matrix_, offset);
  }

  /// Takes `matrix` as it is, the bottom row too.
  void SetTransform(const CXNMatrix4<T>& matrix) { this->matrix_ = matrix; }

  /// Writes the images of `count` points, a count below 1 none, as A p + t in T. `points` and `images` may be the same
  /// array.
  void TransformPoints(int count, const CXNVector3<T>* points, CXNVector3<T>* images) const {
    const CXNMatrix4<T>& m = this->matrix_;
    for (int i = 0; i < count; ++i) {
      const CXNVector3<T> p = points[i];
      for (int row = 0; row < 3; ++row)
        images[i][row] = m(row, 0) * p[0] + m(row, 1) * p[1] + m(row, 2) * p[2] + m(row, 3);
    }
  }

 private:
  static kojx::maths::Linear3 Rotation(T ax, T ay, T az, xnRotationsOrder order) {
    using kojx::maths::AxisRotation;
    // The axes of each order, the first to turn first.
    constexpr int kAxes[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    const double angles[3] = {ax, ay, az};
    const int* axes = kAxes[order >= 0 && order < 6 ? order : 0];
    return AxisRotation(axes[2], angles[axes[2]]) * AxisRotation(axes[1], angles[axes[1]]) *
           AxisRotation(axes[0], angles[axes[0]]);
  }

 public:
  /// The scaling by `factors` along x, y and z about `centre`.
  void SetScaling(const CXNVector3<T>& factors, const CXNVector3<T>& centre) {
    const double linear[3][3] = {{factors[0], 0, 0}, {0, factors[1], 0}, {0, 0, factors[2]}};
    kojx::maths::SetAboutCentre(linear, centre, this->matrix_);
  }

  /// The shear x' = x + sx y, y' = y + sy x about the origin; z is kept.
  void SetShearXY(T sx, T sy) {
    const double linear[3][3] = {{1, sx, 0}, {sy, 1, 0}, {0, 0, 1}};
    kojx::maths::SetAboutCentre(linear, CXNVector3<T>(), this->matrix_);
  }
};

/// The affine transform of space that carries `from_origin` onto `to_origin` and each of the three directions
/// `from_axes` onto the matching one of `to_axes`: its linear part is (to_axes)(from_axes)^-1, worked out in double
/// and rounded to T once. Answers 1, or 0 when the three directions do not span space (nor are finite), and then sets
/// the identity.
template <std::floating_point T>
int xnFindAffineTransform(const CXNVector3<T>& from_origin, const CXNVector3<T> (&from_axes)[3],
                          const CXNVector3<T>& to_origin, const CXNVector3<T> (&to_axes)[3], CXNMatrix4<T>& matrix) {
  matrix.Unit();
  // f[i][k]: component i of direction k, so that the directions are the columns of f.
  double f[3][3], t[3][3];
  for (int i = 0; i < 3; ++i) {
    for (int k = 0; k < 3; ++k) f[i][k] = from_axes[k][i], t[i][k] = to_axes[k][i];
  }
  const auto cofactor = [&](int row, int column) {
    const int r0 = (row + 1) % 3, r1 = (row + 2) % 3, c0 = (column + 1) % 3, c1 = (column + 2) % 3;
    return f[r0][c0] * f[r1][c1] - f[r0][c1] * f[r1][c0];
  };
  const double determinant = f[0][0] * cofactor(0, 0) + f[0][1] * cofactor(0, 1) + f[0][2] * cofactor(0, 2);
  if (!(std::fabs(determinant) > 0) || !std::isfinite(determinant)) return 0;
  double inverse[3][3];
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) inverse[row][column] = cofactor(column, row) / determinant;
  }
  double linear[3][3];
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      linear[row][column] =
          t[row][0] * inverse[0][column] + t[row][1] * inverse[1][column] + t[row][2] * inverse[2][column];
    }
  }
  for (int row = 0; row < 3; ++row) {
    double moved = to_origin[row];
    for (int column = 0; column < 3; ++column) {
      matrix(row, column) = static_cast<T>(linear[row][column]);
      moved -= linear[row][column] * from_origin[column];
    }
    matrix(row, 3) = static_cast<T>(moved);
  }
  return 1;
}
