// Points, sizes and rectangles. In an image, x counts from the left and y from the bottom.
#pragma once

#include <cstdint>

#include "jx/base/api.h"
#include "jx/base/rounding.h"

/// An integer point, displacement or size. Sums and differences saturate, so that a far point stays far.
class koJXVector2l {
 public:
  constexpr koJXVector2l() = default;
  constexpr koJXVector2l(int x_value, int y_value) : x(x_value), y(y_value) {}

  /// Does nothing: a vector owns nothing.
  constexpr void Trash() {}

  constexpr bool operator==(const koJXVector2l&) const = default;
  constexpr koJXVector2l operator+(const koJXVector2l& other) const {
    return {kojx::Saturate<int>(int64_t{x} + other.x), kojx::Saturate<int>(int64_t{y} + other.y)};
  }
  constexpr koJXVector2l operator-(const koJXVector2l& other) const {
    return {kojx::Saturate<int>(int64_t{x} - other.x), kojx::Saturate<int>(int64_t{y} - other.y)};
  }
  constexpr koJXVector2l operator-() const { return koJXVector2l() - *this; }

  int x = 0;
  int y = 0;
};

/// A point or displacement in double precision.
class koJXVector2d {
 public:
  constexpr koJXVector2d() = default;
  constexpr koJXVector2d(double x_value, double y_value) : x(x_value), y(y_value) {}

  constexpr bool operator==(const koJXVector2d&) const = default;

  double x = 0;
  double y = 0;
};

/// A point or displacement in single precision. An integer operand is converted to float first.
class koJXVector2f {
 public:
  constexpr koJXVector2f() = default;
  constexpr koJXVector2f(float x_value, float y_value) : x(x_value), y(y_value) {}

  constexpr koJXVector2f& operator=(const koJXVector2l& other) {
    return *this = koJXVector2f(float(other.x), float(other.y));
  }
  constexpr koJXVector2f& operator=(const koJXVector2d& other) {
    return *this = koJXVector2f(float(other.x), float(other.y));
  }

  constexpr bool operator==(const koJXVector2f&) const = default;
  constexpr koJXVector2f operator+(const koJXVector2l& other) const { return {x + float(other.x), y + float(other.y)}; }
  constexpr koJXVector2f operator-(const koJXVector2l& other) const { return {x - float(other.x), y - float(other.y)}; }
  constexpr koJXVector2f& operator+=(const koJXVector2l& other) { return *this = *this + other; }
  constexpr koJXVector2f& operator-=(const koJXVector2l& other) { return *this = *this - other; }

  float x = 0;
  float y = 0;
};

/// A rectangle of pixels: `size.x` columns from `offset.x` on, and `size.y` rows from `offset.y` on. It is empty when
/// either size is zero or negative. Edges are computed in 64 bits, so any four numbers are safe.
class JX_API koJXBbox2l {
 public:
  /// The zero box.
  constexpr koJXBbox2l() = default;
  constexpr koJXBbox2l(int x, int y, int width, int height) : size(width, height), offset(x, y) {}

  /// Does nothing: a box owns nothing.
  constexpr void Trash() {}

  constexpr int GetSizeX() const { return size.x; }
  constexpr int GetSizeY() const { return size.y; }
  constexpr int GetOffsetX() const { return offset.x; }
  constexpr int GetOffsetY() const { return offset.y; }

  /// One past the last column.
  constexpr int64_t EndX() const { return int64_t{offset.x} + size.x; }
  /// One past the last row.
  constexpr int64_t EndY() const { return int64_t{offset.y} + size.y; }

  constexpr bool IsEmpty() const { return size.x <= 0 || size.y <= 0; }
  constexpr bool Contains(int x, int y) const { return x >= offset.x && x < EndX() && y >= offset.y && y < EndY(); }
  /// Whether all four edges of `other` lie within this box.
  constexpr bool Contains(const koJXBbox2l& other) const {
    return other.offset.x >= offset.x && other.EndX() <= EndX() && other.offset.y >= offset.y && other.EndY() <= EndY();
  }

  /// The same size at another place.
  constexpr koJXBbox2l MovedTo(const koJXVector2l& place) const { return {place.x, place.y, size.x, size.y}; }
  constexpr koJXBbox2l MovedBy(const koJXVector2l& shift) const { return MovedTo(offset + shift); }

  /// The intersection; the zero box when there is none.
  koJXBbox2l operator&(const koJXBbox2l& other) const;
  /// The smallest box that holds both. If this box is empty the result is `other`, even an empty one.
  koJXBbox2l operator|(const koJXBbox2l& other) const;
  /// Compares the four numbers, so two empty boxes can differ.
  constexpr bool operator==(const koJXBbox2l&) const = default;

  koJXVector2l size;
  koJXVector2l offset;
};

/// Cuts what lies in `outer` but not in `inner` into four boxes. `before` and `after` are the rows that precede and
/// follow `inner`, and take the corners. Nothing is clipped: skip the boxes that come out empty. If `inner` is empty,
/// `left` is all of `outer` and the others are the zero box.
JX_API void oxelSplitBoxes(const koJXBbox2l& inner, const koJXBbox2l& outer, koJXBbox2l& left, koJXBbox2l& after,
                           koJXBbox2l& right, koJXBbox2l& before);
