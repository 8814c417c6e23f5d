// Small vectors of two and three components, and arrays of them.
#pragma once

#include <cmath>
#include <concepts>
#include <cstdint>
#include <vector>

#include "jx/base/api.h"

/// A vector of N components: 0 is x, 1 is y, 2 is z. A new vector is zero. The arithmetic is done in T, component by
/// component, so a result is the same wherever it is computed.
///
/// Use it by its names: CXNVector2<float> and CXNVector3<float>.
template <std::floating_point T, int N>
class CXNVector {
  static_assert(N >= 1);

 public:
  static constexpr int kSize = N;

  constexpr CXNVector() = default;
  /// The N components, x first.
  template <class... Components>
  requires(sizeof...(Components) == N &&
           (std::convertible_to<Components, T> && ...)) constexpr CXNVector(Components... components)
      : elements_{static_cast<T>(components)...} {}

  /// The component by its index, which is not checked.
  constexpr T& operator[](int index) { return elements_[index]; }
  constexpr const T& operator[](int index) const { return elements_[index]; }

  constexpr bool operator==(const CXNVector&) const = default;

  constexpr CXNVector& operator+=(const CXNVector& other) {
    for (int i = 0; i < N; ++i) elements_[i] += other.elements_[i];
    return *this;
  }
  constexpr CXNVector& operator-=(const CXNVector& other) {
    for (int i = 0; i < N; ++i) elements_[i] -= other.elements_[i];
    return *this;
  }
  constexpr CXNVector& operator*=(T factor) {
    for (T& element : elements_) element *= factor;
    return *this;
  }
  constexpr CXNVector operator+(const CXNVector& other) const { return CXNVector(*this) += other; }
  constexpr CXNVector operator-(const CXNVector& other) const { return CXNVector(*this) -= other; }
  constexpr CXNVector operator*(T factor) const { return CXNVector(*this) *= factor; }

  constexpr void SetToZero() { SetToConstant(0); }
  constexpr void SetToConstant(T value) {
    for (T& element : elements_) element = value;
  }
  /// Sets x and y.
  constexpr void Fill(T x, T y) requires(N == 2) {
    elements_[0] = x;
    elements_[1] = y;
  }
  /// Copies N components from `values`.
  constexpr void Fill(const T* values) {
    for (int i = 0; i < N; ++i) elements_[i] = values[i];
  }

  /// The Euclidean length, summed in T from x on.
  T Length() const {
    T sum = 0;
    for (const T element : elements_) sum += element * element;
    return std::sqrt(sum);
  }
  /// Scales to length 1; a vector of length 0 is kept.
  CXNVector& Normalize() {
    const T length = Length();
    if (length > 0) {
      for (T& element : elements_) element /= length;
    }
    return *this;
  }
  /// Turns every component round.
  constexpr CXNVector& Negate() {
    for (T& element : elements_) element = -element;
    return *this;
  }

  /// Whether every component lies within `tolerance` of zero. NaN does not.
  constexpr bool IsAlmostZero(T tolerance) const {
    for (const T element : elements_) {
      if (!(element >= -tolerance && element <= tolerance)) return false;
    }
    return true;
  }

 private:
  T elements_[N] = {};
};

template <class T>
using CXNVector2 = CXNVector<T, 2>;
template <class T>
using CXNVector3 = CXNVector<T, 3>;

/// factor * vector, the same as vector * factor.
template <std::floating_point T, int N>
constexpr CXNVector<T, N> operator*(T factor, const CXNVector<T, N>& vector) {
  return vector * factor;
}

/// The cross product a x b.
template <class T>
constexpr CXNVector3<T> xnCross(const CXNVector3<T>& a, const CXNVector3<T>& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

/// The Euclidean distance between two points.
template <std::floating_point T, int N>
T xnDist(const CXNVector<T, N>& a, const CXNVector<T, N>& b) {
  return (a - b).Length();
}

/// (x, y) of a 3-vector.
template <class T>
constexpr CXNVector2<T> xnCutVector3To2(const CXNVector3<T>& vector) {
  return {vector[0], vector[1]};
}

/// Copies `count` vectors; a count below 1 copies none. The arrays must not overlap.
template <class Vector>
constexpr void xnCopyVectorArray(int64_t count, const Vector* source, Vector* destination) {
  for (int64_t i = 0; i < count; ++i) destination[i] = source[i];
}

/// Writes the `added` vectors of `source` after the first `count` of `destination`, which must have room for both, and
/// answers how many it then holds. A negative count stands for 0.
template <class Vector>
constexpr int64_t xnAppendVectorArray(int64_t count, Vector* destination, int64_t added, const Vector* source) {
  count = count > 0 ? count : 0;
  added = added > 0 ? added : 0;
  xnCopyVectorArray(added, source, destination + count);
  return count + added;
}

/// A vector of as many components as it is built with; a new one is zero. Copies are deep.
///
/// Use it by its name: CXNVectorN<float>.
template <std::floating_point T>
class CXNVectorN {
 public:
  CXNVectorN() = default;
  /// `size` components, 0 each; a negative size stands for 0.
  explicit CXNVectorN(int size) : elements_(size > 0 ? static_cast<size_t>(size) : 0) {}

  int GetSize() const { return static_cast<int>(elements_.size()); }

  /// The component by its index, which is not checked.
  T& operator[](int index) { return elements_[static_cast<size_t>(index)]; }
  const T& operator[](int index) const { return elements_[static_cast<size_t>(index)]; }

  bool operator==(const CXNVectorN&) const = default;

 private:
  std::vector<T> elements_;
};

/// Minimisation without derivatives.
class JX_API CXNOptimization {
 public:
  /// A function of a vector, and what it is given besides.
  using Function = float (*)(CXNVectorN<float>& point, void* parameters);

  /// Seeks a minimum of `function` over the first `count` components of `point`, starting from where it is, by Powell's
  /// method of conjugate directions: line searches along each of a set of directions, which start as the axes, and
  /// after each sweep a search along the sweep's overall move, which then replaces the direction that did most. It
  /// stops when a sweep lowers the value by no more than `tolerance` times its size (plus 1e-20), or after 200 sweeps.
  /// Leaves the best point found in `point`, sets `iterations` to the sweeps made and answers the value there. The
  /// same arguments always give the same result. A count below 1, or beyond the vector's size, changes nothing.
  static float PowellConjugateDirections(int count, CXNVectorN<float>& point, float tolerance, int& iterations,
                                         void* parameters, Function function);
};
