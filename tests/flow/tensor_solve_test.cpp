#include "flow/engine/tensor_solve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace jxtest {
namespace {

using Floats = std::vector<float>;
using kojx::flow::SolveTensorRow;

bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

constexpr float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

/// Values that take each case of the solve and the edges between them: zeros of both signs, eigenvalues about each
/// threshold and about a hundredth of each other, eigenvalue gaps about the near-zero bound, subnormals, values whose
/// products overflow, infinities and NaN.
const Floats kAwkward = {0.0f,   -0.0f, 1.0f, -1.0f, 2.0f, 0.5f,  1e-9f, -1e-9f, 1.1e-9f, 9e-10f, 1e-40f, 3e18f,
                         -3e18f, 1e30f, kInf, -kInf, kNaN, 10.0f, 70.0f, 100.0f, 150.0f,  0.01f,  3.0f,   -3.5f};

/// Five rows of tensor sums, drawn from the awkward values and from windows like those of real images.
struct Tensors {
  Tensors(int n, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<size_t> pick(0, kAwkward.size() - 1);
    std::uniform_real_distribution<float> real(-40.0f, 40.0f);
    for (Floats* row : {&a, &b, &c, &sx, &sy}) {
      row->resize(static_cast<size_t>(n));
      for (float& value : *row) value = kAwkward[pick(random)];
    }
    for (int x = 0; x < n; x += 2) {
      const auto k = static_cast<size_t>(x);
      const float gx = real(random), gy = real(random), gt = real(random);
      // Sums of squares, a window of one gradient (singular) and one of two.
      a[k] = gx * gx + (x % 3 ? gy * gy * 0.5f : 0);
      b[k] = gy * gy + (x % 5 ? gx * gx * 0.25f : 0);
      c[k] = gx * gy;
      sx[k] = gx * gt;
      sy[k] = gy * gt;
    }
  }
  Floats a, b, c, sx, sy;
};

TEST(FieldFlowSolve, FourLanesGiveTheBitsOfOnePixelAtATime) {
  constexpr float kGuard = -123.25f;
  for (const float threshold : {1.0f, 2.0f, 10.0f, 70.0f, 100.0f, 0.0f, kNaN}) {
    for (const auto& [x0, x1] : {std::pair{0, 3001}, {1, 3000}, {3, 6}, {2, 2}, {5, 12}, {0, 4}}) {
      SCOPED_TRACE(testing::Message() << "threshold " << threshold << ", columns " << x0 << " to " << x1);
      const Tensors in(x1 + 3, static_cast<unsigned>(x0 * 7 + x1));
      Floats du_scalar(in.a.size(), kGuard), dv_scalar = du_scalar, du_lanes = du_scalar, dv_lanes = du_scalar;
      SolveTensorRow(in.a.data(), in.b.data(), in.c.data(), in.sx.data(), in.sy.data(), threshold, false, x0, x1,
                     du_scalar.data(), dv_scalar.data());
      SolveTensorRow(in.a.data(), in.b.data(), in.c.data(), in.sx.data(), in.sy.data(), threshold, true, x0, x1,
                     du_lanes.data(), dv_lanes.data());
      int nan_inputs = 0;
      for (size_t k = 0; k < in.a.size(); ++k) {
        const bool inside = static_cast<int>(k) >= x0 && static_cast<int>(k) < x1;
        if (!inside) {
          ASSERT_TRUE(SameBits(du_lanes[k], kGuard) && SameBits(dv_lanes[k], kGuard)) << k;
          continue;
        }
        // Which of two NaN operands is passed on is the compiler's choice on either path.
        const bool nan_input = std::isnan(in.a[k]) || std::isnan(in.b[k]) || std::isnan(in.c[k]) ||
                               std::isnan(in.sx[k]) || std::isnan(in.sy[k]) || std::isnan(threshold);
        nan_inputs += nan_input;
        for (const auto& [lanes, scalar] : {std::pair{du_lanes[k], du_scalar[k]}, {dv_lanes[k], dv_scalar[k]}}) {
          ASSERT_TRUE(SameBits(lanes, scalar) || (nan_input && std::isnan(lanes) && std::isnan(scalar)))
              << k << ": " << lanes << " and " << scalar << " from " << in.a[k] << " " << in.b[k] << " " << in.c[k]
              << " " << in.sx[k] << " " << in.sy[k];
        }
      }
      EXPECT_LT(nan_inputs, x1 - x0 + 1);
    }
  }
}

TEST(FieldFlowSolve, FoldsAndThresholdsTheIncrement) {
  // The larger eigenvalue decides; a smaller one below a hundredth of it adds nothing; an increment beyond 2 folds
  // back towards 0, and beyond 4 is dropped.
  struct Case {
    float a, b, c, sx, sy, threshold, du, dv;
  };
  const Case cases[] = {
      {0.5f, 0.2f, 0, -1, -1, 1, 0, 0},  // below the threshold
      {9, 1, 0, -1, -1, 10, 0, 0},       // so at the coarser levels' threshold
      {150, 1, 0, -300, -1, 1, 2, 0},    // only along the larger eigenvector
      {4, 2, 0, -12, 4, 1, 1, -2},       // both: -sx / 4 = 3 folds to 1, -sy / 2 = -2 stays
      {4, 2, 0, 14, -10, 1, -0.5f, 0},   // -3.5 folds to -0.5, 5 is dropped
      {1, 1, 0.5f, 0, 0, 1, 0, 0},       // no temporal change, no increment
      {0, 0, 0, -1, -1, 1, 0, 0},        // a discriminant of 0
  };
  for (const bool sse2 : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << (sse2 ? "lanes " : "scalar ") << c.a << " " << c.b << " " << c.c << " " << c.sx
                                      << " " << c.sy);
      // Four copies, so that the lanes take them.
      const Floats a(4, c.a), b(4, c.b), cc(4, c.c), sx(4, c.sx), sy(4, c.sy);
      Floats du(4, 9), dv(4, 9);
      SolveTensorRow(a.data(), b.data(), cc.data(), sx.data(), sy.data(), c.threshold, sse2, 0, 4, du.data(),
                     dv.data());
      EXPECT_FLOAT_EQ(du[3], c.du);
      EXPECT_FLOAT_EQ(dv[3], c.dv);
    }
  }
}

}  // namespace
}  // namespace jxtest
