// Repeatable random numbers for dither and noise.
#pragma once

#include <array>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <vector>

#include "jx/base/api.h"

namespace kojx {

/// A seed that differs from call to call, and from run to run.
JX_API uint32_t FreshRandomSeed();

/// One step of the generator below.
constexpr uint32_t Xorshift32Step(uint32_t state) {
  state ^= state << 13;
  state ^= state >> 17;
  return state ^ state << 5;
}
/// The state after `steps` steps, in a time that grows with the number of bits of `steps` only.
JX_API uint32_t Xorshift32Jump(uint32_t state, uint64_t steps);

/// Xorshift32Jump by a number of steps fixed when it is made, for many states: four table look-ups each.
class JX_API Xorshift32Leap {
 public:
  explicit Xorshift32Leap(uint64_t steps);
  uint32_t operator()(uint32_t state) const {
    return tables_[0][state & 0xFF] ^ tables_[1][state >> 8 & 0xFF] ^ tables_[2][state >> 16 & 0xFF] ^
           tables_[3][state >> 24];
  }

 private:
  // What the jump makes of each byte of a state, byte by byte: a jump is linear in the bits of the state.
  std::array<std::array<uint32_t, 256>, 4> tables_;
};

}  // namespace kojx

/// A small 32-bit xorshift generator, cheap enough to build for every row. Its sequence depends on the seed and the
/// distribution alone. A new one is ready to draw: uniform in [0, 1), with seed 0.
template <std::floating_point T>
class CXNRandom {
 public:
  /// Draws from [low, high). Rounding can reach `high`, but not for the unit interval.
  void SetUniform(T low, T high) { SetDistribution(false, low, high - low); }
  void SetNormal(T mean, T standard_deviation) { SetDistribution(true, mean, standard_deviation); }

  /// Any seed will do, 0 too. The distribution is kept.
  void SetXorshift32Seed(unsigned seed) {
    seed_ = seed;
    Initialize();
  }
  /// Takes a seed that cannot be predicted.
  void SetRandomSeeds() { SetXorshift32Seed(kojx::FreshRandomSeed()); }
  /// The present state, which makes a good seed for the next sequence.
  unsigned GetXorshift32Seed() const { return state_; }

  /// Starts the sequence of the seed from its beginning.
  void Initialize() {
    state_ = Scramble(seed_);
    has_spare_ = false;
  }

  T GetNumber() { return offset_ + scale_ * (normal_ ? NextNormal() : NextUnit()); }

  /// Steps the generator once and gives 31 of its bits, 0 to 2147483647, whatever the distribution. Odd and even
  /// results are equally likely, which a number scaled from GetNumber cannot promise.
  unsigned GetBits31() {
    Step();
    return state_ >> 1;
  }

  /// Moves the sequence on as `steps` calls of GetBits31 would. A uniform number takes one step; a normal one takes
  /// two or more, so normal numbers cannot be skipped by count.
  void Discard(uint64_t steps) { state_ = kojx::Xorshift32Jump(state_, steps); }

 private:
  // Seeds are often row numbers, and a row may draw only a few numbers. Unscrambled, 0 would stick and the sequences of
  // small seeds would all begin near 0.
  static constexpr uint32_t Scramble(uint32_t seed) {
    constexpr uint32_t kGoldenRatio = 0x9E3779B9;
    uint32_t bits = seed + kGoldenRatio;
    for (int round = 0; round < 3; ++round) {
      bits *= kGoldenRatio;
      bits ^= bits >> 15;
    }
    return bits != 0 ? bits : kGoldenRatio;
  }

  void SetDistribution(bool normal, T offset, T scale) {
    normal_ = normal;
    offset_ = offset;
    scale_ = scale;
  }

  // 24 bits, which a float holds exactly, so that the result is never rounded up to 1.
  void Step() { state_ = kojx::Xorshift32Step(state_); }

  T NextUnit() {
    Step();
    return static_cast<T>(state_ >> 8) * static_cast<T>(0x1p-24);
  }

  // The polar method: a point drawn evenly from the unit disc yields two independent normal numbers.
  T NextNormal() {
    has_spare_ = !has_spare_;
    if (!has_spare_) return spare_;
    while (true) {
      const T x = 2 * NextUnit() - 1;
      const T y = 2 * NextUnit() - 1;
      const T radius_squared = x * x + y * y;
      if (radius_squared >= 1 || radius_squared == 0) continue;
      const T stretch = std::sqrt(-2 * std::log(radius_squared) / radius_squared);
      spare_ = y * stretch;
      return x * stretch;
    }
  }

  uint32_t seed_ = 0;
  uint32_t state_ = Scramble(0);
  T offset_ = 0;
  T scale_ = 1;
  T spare_ = 0;
  bool normal_ = false;
  bool has_spare_ = false;
};

/// One generator for each row, so that a result does not depend on how rows are spread over threads.
class JX_API VecRandomF : public std::vector<CXNRandom<float>> {
 public:
  using vector::vector;
  virtual ~VecRandomF();
};
