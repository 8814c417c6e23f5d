/*
 * Pins how real and fixed-point numbers become integers at halves, below zero, past the ends of a
 * type and for NaN, by comparing exact results for fixed inputs.
 */
#include "jx/base/rounding.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace jxtest {
namespace {

using namespace kojx;

TEST(Rounding, RealToIntegerIsDefinedEverywhere) {
  const struct {
    double value;
    int nearest, floor, ceiling, processor;
  } cases[] = {
      {2.5, 3, 2, 3, 2},
      {-2.5, -3, -3, -2, -2},
      {0.49, 0, 0, 1, 0},
      {-2.0, -2, -2, -2, -2},
      {2147483647.75, INT_MAX, INT_MAX, INT_MAX, INT_MAX},
      {1e30, INT_MAX, INT_MAX, INT_MAX, INT_MIN},
      {-INFINITY, INT_MIN, INT_MIN, INT_MIN, INT_MIN},
      {NAN, 0, 0, 0, INT_MIN},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.value);
    EXPECT_EQ(oxelRnd(test.value), test.nearest);
    EXPECT_EQ(oxelRndDown(test.value), test.floor);
    EXPECT_EQ(CeilSaturate<int>(test.value), test.ceiling);
    // Follows the x86 conversion, which gives INT_MIN for NaN and for what does not fit, so 1e30
    // turns negative here while the other three saturate at INT_MAX.
    EXPECT_EQ(TruncX86(test.value), test.processor);
  }
}

// At -24, which is -1.5, adding 8 first gives -16 >> 4 = -1, but subtracting 8 gives -32 >> 4 =
// -2. The subtracted bias moves even the whole number -16 down to -2.
TEST(Rounding, TheThreeShiftsDifferOnNegativeNumbers) {
  const struct {
    int sixteenths, half_up, half_away, signed_bias;
  } cases[] = {{24, 2, 2, 2},     {23, 1, 1, 1},     {-16, -1, -1, -2},
               {-23, -1, -1, -2}, {-24, -1, -2, -2}, {-25, -2, -2, -3}};
  for (const auto& test : cases) {
    SCOPED_TRACE(test.sixteenths);
    EXPECT_EQ(ShiftHalfUp(test.sixteenths, 4), test.half_up);
    EXPECT_EQ(ShiftHalfAway(test.sixteenths, 4), test.half_away);
    EXPECT_EQ(ShiftSignedBias(test.sixteenths, 4), test.signed_bias);
    EXPECT_EQ(DivRound(test.sixteenths, 16), test.half_away);
  }
}

TEST(Rounding, FromUnitSaturatesAtTheEndsOfTheType) {
  EXPECT_EQ(FromUnit<uint8_t>(0.5), 128);
  EXPECT_EQ(FromUnit<uint8_t>(1.1f), 255);
  EXPECT_EQ(FromUnit<uint16_t>(-0.1), 0);
  EXPECT_EQ(FromUnit<int16_t>(-1.5), -24576);
  EXPECT_EQ(FromUnit<int16_t>(2.0f), 32767);
}

TEST(Rounding, ClampTestsTheLowerBoundFirstAndPassesNaN) {
  // The bounds are crossed: 5 is below 10, so the upper bound of 0 has no say.
  EXPECT_EQ(oxelClamp(5, 10, 0), 10);
  EXPECT_TRUE(std::isnan(oxelClamp(NAN, 0, 1)));
}

}  // namespace
}  // namespace jxtest
