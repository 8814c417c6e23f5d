/*
 * Runs Powell's direction search on two functions with known minima and on one that returns NaN.
 * The search hands its untyped pointer on to the function: Bowl reads its centre through it,
 * Valley ignores it. The checks compare the returned value, the point left in the vector and, in
 * some runs, the sweep count.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "jx/maths/vector.h"

namespace jxtest {
namespace {

/// sum over k of (k + 1) (x_k - centre_k)^2 plus a coupling of the first two, minimum 0 at the centre.
float Bowl(CXNVectorN<float>& x, void* parameters) {
  const float* centre = static_cast<const float*>(parameters);
  float sum = 0;
  for (int k = 0; k < x.GetSize(); ++k) sum += float(k + 1) * (x[k] - centre[k]) * (x[k] - centre[k]);
  // Reads two components whatever the size, so the vector needs at least two.
  const float coupling = (x[0] - centre[0]) - (x[1] - centre[1]);
  return sum + 3 * coupling * coupling;
}

float Valley(CXNVectorN<float>& x, void*) {
  // Both squares vanish at (1, 1); at the start (-1.2, 1) the value is 4.84 + 1.936 = 6.776.
  const float a = 1 - x[0], b = x[1] - x[0] * x[0];
  return a * a + 10 * b * b;
}

TEST(Optimization, PowellFindsTheMinimumOfABowlAndOfACurvedValley) {
  const float centre[5] = {3, -2, 100, 0.5f, -7};
  CXNVectorN<float> x(5);
  int sweeps = -1;
  const float value = CXNOptimization::PowellConjugateDirections(5, x, 1e-6f, sweeps, (void*)centre, Bowl);
  EXPECT_LT(value, 1e-6f);
  // A value below 1e-6 already holds the first component within 1e-3, since its weight is 1 and no
  // term is negative.
  for (int k = 0; k < 5; ++k) EXPECT_NEAR(x[k], centre[k], 2e-3f) << k;
  EXPECT_GT(sweeps, 0);

  CXNVectorN<float> y(2);
  y[0] = -1.2f, y[1] = 1;
  EXPECT_LT(CXNOptimization::PowellConjugateDirections(2, y, 1e-7f, sweeps, nullptr, Valley), 1e-5f);
  EXPECT_NEAR(y[0], 1, 0.01f);
  EXPECT_NEAR(y[1], 1, 0.02f);

  // The same start gives the same point; a count beyond the vector changes nothing.
  CXNVectorN<float> again(2);
  again[0] = -1.2f, again[1] = 1;
  CXNOptimization::PowellConjugateDirections(2, again, 1e-7f, sweeps, nullptr, Valley);
  EXPECT_EQ(again, y);
  CXNVectorN<float> kept = again;
  CXNOptimization::PowellConjugateDirections(3, kept, 1e-7f, sweeps, nullptr, Valley);
  EXPECT_EQ(kept, again);
  EXPECT_EQ(sweeps, 0);
}

TEST(Optimization, PowellEndsOnAFunctionThatIsNotANumber) {
  CXNVectorN<float> x(3);
  int sweeps = 0;
  // NaN compares false with every number, so a search that waits for a small decrease would not
  // end here.
  const float value = CXNOptimization::PowellConjugateDirections(3, x, 0.1f, sweeps, nullptr,
                                                                 [](CXNVectorN<float>&, void*) { return NAN; });
  EXPECT_TRUE(std::isnan(value));
  EXPECT_EQ(x, CXNVectorN<float>(3));
}

}  // namespace
}  // namespace jxtest
