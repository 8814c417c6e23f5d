#include "flow/pyramidal/solve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace jxtest {
namespace {

using Doubles = std::vector<double>;

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

/// The same bits, but where a NaN of the input meets another NaN: which of two NaN operands an addition or a product
/// passes on follows the compiler's choice of operand order on either path, so there only NaN-ness is compared.
bool SameResult(double a, double b, bool nan_input) {
  return SameBits(a, b) || (nan_input && std::isnan(a) && std::isnan(b));
}

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

/// Values that take each case of the solve and the edges between them: zeros of both signs, the off-diagonal
/// threshold and its neighbours, subnormals, values whose products overflow, infinities and NaN of both signs.
const Doubles kAwkward = {0.0,    -0.0,   1.0,     -1.0,   2.0,      0.25,   7.5,    -3.0, 0.001,
                          -0.001, 0.0011, -0.0009, 1e-310, 1e300,    -1e300, 1e-160, kInf, -kInf,
                          kNaN,   -kNaN,  4.0,     0.5,    1e-3 / 3, 65025,  1e154};

/// Rows of the five sums and the flow, drawn from the awkward values, with a guard on either side of the columns.
struct Rows {
  explicit Rows(long n, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<size_t> pick(0, kAwkward.size() - 1);
    for (Doubles* row : {&a, &b, &c, &d, &e, &u, &v}) {
      row->resize(static_cast<size_t>(n));
      for (double& value : *row) value = kAwkward[pick(random)];
    }
    // Windows like those of real images too: positive definite, singular and nearly so.
    for (long x = 0; x < n; x += 3) {
      const auto k = static_cast<size_t>(x);
      a[k] = 1.0 + static_cast<double>(x % 7);
      c[k] = 0.5 * static_cast<double>(x % 5);
      b[k] = x % 2 ? std::sqrt(a[k] * c[k]) : 0.1 * static_cast<double>(x % 11) - 0.5;
    }
  }
  Doubles a, b, c, d, e, u, v;
};

TEST(OpticalFlowSolve, TwoLanesGiveTheBitsOfOnePixelAtATime) {
  // Every case of the solve, in either lane beside every other, on odd and even starts and ends; the columns outside
  // the run are left as they were.
  for (const double tau : {1.0, 0.0, -2.0, 0.001, 1e300, kInf, kNaN}) {
    for (const bool relative : {true, false}) {
      for (const auto& [x0, x1] : {std::pair{0L, 4001L}, {1L, 4000L}, {3L, 4}, {2L, 2}, {5L, 8}}) {
        SCOPED_TRACE(testing::Message() << "tau " << tau << (relative ? ", relative" : ", absolute") << ", columns "
                                        << x0 << " to " << x1);
        const Rows in(4003, static_cast<unsigned>(x0 * 7 + x1));
        Rows lanes = in, single = in;
        kojx::flow::SolveRow(in.a.data(), in.b.data(), in.c.data(), in.d.data(), in.e.data(), tau, relative, true, x0,
                             x1, lanes.u.data(), lanes.v.data());
        kojx::flow::SolveRow(in.a.data(), in.b.data(), in.c.data(), in.d.data(), in.e.data(), tau, relative, false, x0,
                             x1, single.u.data(), single.v.data());
        long moved = 0;
        for (size_t k = 0; k < in.u.size(); ++k) {
          const bool nan_input = std::isnan(in.a[k]) || std::isnan(in.b[k]) || std::isnan(in.c[k]) ||
                                 std::isnan(in.d[k]) || std::isnan(in.e[k]) || std::isnan(in.u[k]) ||
                                 std::isnan(in.v[k]);
          ASSERT_TRUE(SameResult(lanes.u[k], single.u[k], nan_input) && SameResult(lanes.v[k], single.v[k], nan_input))
              << "column " << k << ": " << lanes.u[k] << ", " << lanes.v[k] << " against " << single.u[k] << ", "
              << single.v[k];
          const auto column = static_cast<long>(k);
          if (column < x0 || column >= x1) {
            ASSERT_TRUE(SameBits(single.u[k], in.u[k]) && SameBits(single.v[k], in.v[k])) << "column " << k;
          }
          moved += !SameBits(single.u[k], in.u[k]) || !SameBits(single.v[k], in.v[k]);
        }
        if (x1 - x0 > 100 && tau == 1.0) {
          EXPECT_GT(moved, (x1 - x0) / 4);
        }
      }
    }
  }
}

TEST(OpticalFlowSolve, EachLaneTakesItsOwnCase) {
  // Pixels that take the four cases and none, two by two in every order: a lane left alone keeps its negative zero.
  struct Window {
    double a, b, c, d, e;
  };
  const Window windows[] = {
      {4, 0, 1, 2, -1},                                  // both eigenvalues above tau: the full update
      {4, 2, 1, 1, 1},                                   // singular, off the axes: along the larger eigenvector
      {4, 0.0005, 0.01, 1, 1},                           // one direction near the x axis
      {0.01, -0.0005, 4, 1, 1},                          // one direction near the y axis
      {0.1, 0, 0.1, 1, 1},                               // below tau: left alone
      {0.999999999999944, 0, 1.0000000000000562, 1, 1},  // at tau, its discriminant rounded below 0: left alone
      {0, 0, 0, 0, 0},                                   // an empty window
  };
  for (const Window& first : windows) {
    for (const Window& second : windows) {
      const Window pair[] = {first, second};
      Doubles a, b, c, d, e;
      for (const Window& w : pair) {
        a.push_back(w.a), b.push_back(w.b), c.push_back(w.c), d.push_back(w.d), e.push_back(w.e);
      }
      for (const bool relative : {true, false}) {
        Doubles u_lanes(2, -0.0), v_lanes(2, -0.0), u_single(2, -0.0), v_single(2, -0.0);
        kojx::flow::SolveRow(a.data(), b.data(), c.data(), d.data(), e.data(), 1.0, relative, true, 0, 2,
                             u_lanes.data(), v_lanes.data());
        kojx::flow::SolveRow(a.data(), b.data(), c.data(), d.data(), e.data(), 1.0, relative, false, 0, 2,
                             u_single.data(), v_single.data());
        for (size_t k = 0; k < 2; ++k) {
          EXPECT_TRUE(SameBits(u_lanes[k], u_single[k]) && SameBits(v_lanes[k], v_single[k]))
              << "windows " << &first - windows << " and " << &second - windows << ", lane " << k;
        }
      }
    }
  }
}

}  // namespace
}  // namespace jxtest
