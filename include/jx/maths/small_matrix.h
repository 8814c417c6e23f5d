// Square matrices of two, three and four rows, for points and homogeneous transforms.
#pragma once

#include "jx/maths/vector.h"

/// A square matrix of N rows, which multiplies column vectors: (A v)[i] = sum over j of A(i, j) v[j]. A new matrix is
/// zero. Every sum runs over j upwards, in T, so a product is the same wherever it is computed.
///
/// Use it by its names: CXNMatrix2<float>, CXNMatrix3<float> and CXNMatrix4<float>.
template <std::floating_point T, int N>
class CXNMatrix {
 public:
  using Vector = CXNVector<T, N>;

  constexpr CXNMatrix() = default;

  /// The element in `row` and `column`, which are not checked.
  constexpr T& operator()(int row, int column) { return elements_[row][column]; }
  constexpr const T& operator()(int row, int column) const { return elements_[row][column]; }

  constexpr bool operator==(const CXNMatrix&) const = default;

  /// Makes this the identity.
  constexpr CXNMatrix& Unit() {
    for (int row = 0; row < N; ++row) {
      for (int column = 0; column < N; ++column) elements_[row][column] = row == column ? T{1} : T{0};
    }
    return *this;
  }

  /// this * other, which applies `other` first.
  constexpr CXNMatrix operator*(const CXNMatrix& other) const {
    CXNMatrix product;
    for (int row = 0; row < N; ++row) {
      for (int column = 0; column < N; ++column) {
        T sum = 0;
        for (int k = 0; k < N; ++k) sum += elements_[row][k] * other.elements_[k][column];
        product.elements_[row][column] = sum;
      }
    }
    return product;
  }

  constexpr Vector operator*(const Vector& vector) const {
    Vector product;
    for (int row = 0; row < N; ++row) {
      T sum = 0;
      for (int k = 0; k < N; ++k) sum += elements_[row][k] * vector[k];
      product[row] = sum;
    }
    return product;
  }

  /// Column `column`, top to bottom.
  constexpr void Column(int column, Vector& out) const {
    for (int row = 0; row < N; ++row) out[row] = elements_[row][column];
  }

 private:
  T elements_[N][N] = {};
};

template <class T>
using CXNMatrix2 = CXNMatrix<T, 2>;
template <class T>
using CXNMatrix3 = CXNMatrix<T, 3>;
template <class T>
using CXNMatrix4 = CXNMatrix<T, 4>;

namespace kojx::maths {

/// The upper-left M by M block.
template <int M, class T, int N>
requires(M <= N) constexpr CXNMatrix<T, M> UpperLeft(const CXNMatrix<T, N>& matrix) {
  CXNMatrix<T, M> block;
  for (int row = 0; row < M; ++row) {
    for (int column = 0; column < M; ++column) block(row, column) = matrix(row, column);
  }
  return block;
}

}  // namespace kojx::maths

/// The upper-left 3 by 3 block: of a homogeneous transform of space, its linear part.
template <class T>
constexpr CXNMatrix3<T> xnMatrix4To3(const CXNMatrix4<T>& matrix) {
  return kojx::maths::UpperLeft<3>(matrix);
}

/// The upper-left 2 by 2 block: of a homogeneous transform of the plane, its linear part.
template <class T>
constexpr CXNMatrix2<T> xnMatrix3To2(const CXNMatrix3<T>& matrix) {
  return kojx::maths::UpperLeft<2>(matrix);
}
