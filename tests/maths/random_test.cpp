/*
 * Checks that the generator repeats its sequence for a given seed, that its distributions have the
 * right moments, and that skipping ahead lands on the state that stepping would reach.
 * Reproducibility tests compare two generators prepared alike, while statistical tests count or
 * average many draws against fixed tolerances. The last test compares a prepared leap with the
 * direct jump on raw 32-bit states.
 */
#include "jx/maths/random.h"

#include <gtest/gtest.h>

#include <array>

namespace jxtest {
namespace {

std::array<float, 5> Draw(CXNRandom<float>& random) {
  std::array<float, 5> numbers;
  for (float& number : numbers) number = random.GetNumber();
  return numbers;
}

TEST(Random, TheSequenceDependsOnSeedAndDistributionAlone) {
  VecRandomF generators(2);
  auto& fresh = generators[0];
  auto& used = generators[1];
  for (auto& random : generators) random.SetNormal(3, 2);
  // Puts one generator in a different state; whatever these draws leave behind must be gone after
  // the new seed and Initialize.
  Draw(used);
  for (auto& random : generators) {
    random.SetXorshift32Seed(7);
    random.Initialize();
  }
  EXPECT_EQ(Draw(fresh), Draw(used));
  EXPECT_EQ(fresh.GetXorshift32Seed(), used.GetXorshift32Seed());

  for (auto& random : generators) random.SetRandomSeeds();
  EXPECT_NE(Draw(fresh), Draw(used));
}

// Dither seeds each row with its number, and a narrow row draws little: the first numbers must not form a pattern.
TEST(Random, NeighboringSeedsStartIndependently) {
  constexpr int kRows = 16000;
  std::array<int, 16> pairs{};
  int previous = 0;
  for (int row = 0; row < kRows; ++row) {
    CXNRandom<float> random;
    random.SetXorshift32Seed(row);
    const float first = random.GetNumber();
    // A value of 1 would make the quarter 4 and could index past the 16 counters, so the test
    // stops here. Row 0 matters too: a plain xorshift stays at state 0 for good.
    ASSERT_TRUE(first >= 0 && first < 1);
    const int quarter = static_cast<int>(first * 4);
    // Counts each quarter together with the one from the row before: 2 followed by 3 lands in
    // counter 11.
    ++pairs[previous * 4 + quarter];
    previous = quarter;
  }
  // Independent rows give 1000 per pair with a standard deviation near 31, so 130 is a little over
  // four deviations.
  for (const int count : pairs) EXPECT_NEAR(count, kRows / 16, 130);
}

TEST(Random, DistributionsHaveTheirMeanAndVariance) {
  const auto expect_moments = [](CXNRandom<float> random, double mean, double variance) {
    constexpr int kDraws = 100000;
    double sum = 0;
    double squares = 0;
    for (int i = 0; i < kDraws; ++i) {
      // Deviations are taken from the expected mean, not the sample's, so the mean of their
      // squares estimates the variance directly.
      const double deviation = random.GetNumber() - mean;
      sum += deviation;
      squares += deviation * deviation;
    }
    EXPECT_NEAR(sum / kDraws, 0, 0.03);
    EXPECT_NEAR(squares / kDraws, variance, 0.08);
  };
  CXNRandom<float> random;
  random.SetUniform(-1, 5);
  // A uniform range of width 6 has variance 36 / 12 = 3; the normal below has 2 squared.
  expect_moments(random, 2, 3);
  random.SetNormal(-3, 2);
  expect_moments(random, -3, 4);
}

TEST(Random, DiscardSkipsWhatTheDrawsWouldTake) {
  // One GetBits31 call is one step, and the counts include those around the 32-bit width of the
  // state.
  for (const uint64_t steps : {0, 1, 2, 31, 32, 33, 1000, 123457}) {
    CXNRandom<double> drawn, skipped;
    drawn.SetXorshift32Seed(uint32_t(steps) + 5);
    skipped.SetXorshift32Seed(uint32_t(steps) + 5);
    for (uint64_t step = 0; step < steps; ++step) drawn.GetBits31();
    skipped.Discard(steps);
    EXPECT_EQ(skipped.GetBits31(), drawn.GetBits31()) << steps;
    EXPECT_EQ(skipped.GetNumber(), drawn.GetNumber()) << steps;
  }
  // Runs too long to draw: two jumps make their sum, and the sequence comes round after 2^32 - 1 steps.
  CXNRandom<float> once, twice;
  once.Discard(0xFEDCBA9876543210);
  twice.Discard(0xFEDCBA9800000000);
  twice.Discard(0x76543210);
  EXPECT_EQ(once.GetXorshift32Seed(), twice.GetXorshift32Seed());
  const unsigned start = once.GetXorshift32Seed();
  once.Discard(0xFFFFFFFF);
  EXPECT_EQ(once.GetXorshift32Seed(), start);
  // Three whole periods and one step equal a single step. The product needs 64 bits, as it would
  // wrap in 32.
  once.Discard(3 * uint64_t{0xFFFFFFFF} + 1);
  twice.Discard(1);
  EXPECT_EQ(once.GetXorshift32Seed(), twice.GetXorshift32Seed());
}

// A leap made once for a number of steps takes every state where the jump of as many steps does, each bit of it.
TEST(Random, ALeapTakesAStateWhereTheJumpDoes) {
  for (const uint64_t steps :
       {uint64_t{0}, uint64_t{1}, uint64_t{416}, uint64_t{123457}, uint64_t{0xFEDCBA9876543210}}) {
    const kojx::Xorshift32Leap leap(steps);
    uint32_t state = 0x9E3779B9;
    for (int k = 0; k < 200; ++k, state = kojx::Xorshift32Step(state)) {
      ASSERT_EQ(leap(state), kojx::Xorshift32Jump(state, steps)) << steps << ", state " << state;
    }
    // Xorshift is linear under exclusive or, so the 32 one-bit states determine where the jump
    // takes any other state.
    for (int bit = 0; bit < 32; ++bit) EXPECT_EQ(leap(1u << bit), kojx::Xorshift32Jump(1u << bit, steps)) << steps;
  }
}

}  // namespace
}  // namespace jxtest
