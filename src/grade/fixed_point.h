// Matrices in fixed point, and their products with pixels, as the 8-bit kernels of both corrections use them.
#pragma once

#include <array>
#include <cstdint>

#include "jx/base/rounding.h"
#include "jx/maths/matrix.h"

namespace kojx::grade {

/// A 4 by 4 matrix as 16 integers, element 4 * column + row, each `scale` times the double rounded half away from
/// zero.
using FixedMatrix = std::array<int32_t, 16>;

inline FixedMatrix ToFixed(const oxelMatrix& matrix, double scale) {
  FixedMatrix fixed;
  for (int column = 0; column < 4; ++column) {
    for (int row = 0; row < 4; ++row) fixed[4 * column + row] = RoundSaturate<int32_t>(scale * matrix(row, column));
  }
  return fixed;
}

/// Adds `bias` to elements 12 to 14, the offsets of the three colour rows.
inline void AddToOffsets(FixedMatrix& fixed, int64_t bias) {
  for (int row = 0; row < 3; ++row) fixed[12 + row] = Saturate<int32_t>(fixed[12 + row] + bias);
}

/// Row `row` of the product with (x0, x1, x2, 1), shifted right by `bits`: the sum is exact, and what does not fit in
/// 32 bits saturates. Where every sum fits in 32 bits this is the plain integer arithmetic.
inline int32_t FixedRow(const FixedMatrix& m, int row, int64_t x0, int64_t x1, int64_t x2, int bits) {
  const __int128 sum = __int128{m[row]} * x0 + __int128{m[4 + row]} * x1 + __int128{m[8 + row]} * x2 + m[12 + row];
  const __int128 shifted = sum >> bits;
  if (shifted > INT32_MAX) return INT32_MAX;
  if (shifted < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(shifted);
}

/// The three colour rows at once.
inline std::array<int32_t, 3> FixedProduct(const FixedMatrix& m, int64_t x0, int64_t x1, int64_t x2, int bits) {
  return {FixedRow(m, 0, x0, x1, x2, bits), FixedRow(m, 1, x0, x1, x2, bits), FixedRow(m, 2, x0, x1, x2, bits)};
}

/// Whether an element fits the signed 16-bit lanes of the vector kernels.
constexpr bool FitsInWord(int32_t value) { return value >= INT16_MIN && value <= INT16_MAX; }

}  // namespace kojx::grade
