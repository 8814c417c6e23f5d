// The rectangle restoration's corners as twelve numbers, and the dot product of its sides.
#pragma once

#include "jx/maths/vector.h"

namespace kojx::analysis {

/// Corner k of the twelve numbers: (x[3k], x[3k + 1], x[3k + 2]).
inline CXNVector3<float> Corner(const CXNVectorN<float>& x, int k) { return {x[3 * k], x[3 * k + 1], x[3 * k + 2]}; }

/// a . b, summed from x on.
template <int N>
float Dot(const CXNVector<float, N>& a, const CXNVector<float, N>& b) {
  float sum = 0;
  for (int i = 0; i < N; ++i) sum += a[i] * b[i];
  return sum;
}

}  // namespace kojx::analysis
