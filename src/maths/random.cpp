#include "jx/maths/random.h"

#include <array>
#include <atomic>
#include <chrono>

uint32_t kojx::FreshRandomSeed() {
  // The clock tells runs apart, and the count the calls of one run. The generator scrambles the sum.
  static std::atomic<uint32_t> next =
      static_cast<uint32_t>(std::chrono::system_clock::now().time_since_epoch().count());
  return next++;
}

namespace {

// A step is linear in the bits of the state, and so is a run of steps: a jump holds what it makes of each bit.
struct Jump {
  std::array<uint32_t, 32> of_bit;

  constexpr uint32_t Apply(uint32_t state) const {
    uint32_t result = 0;
    // Without a branch: the bits of a state follow no pattern to predict.
    for (int bit = 0; bit < 32; ++bit) result ^= of_bit[bit] & (0u - (state >> bit & 1));
    return result;
  }
};

// Jumps of 1, 2, 4, ... 2^63 steps, each the one before taken twice.
constexpr std::array<Jump, 64> MakeJumps() {
  std::array<Jump, 64> jumps{};
  for (int bit = 0; bit < 32; ++bit) jumps[0].of_bit[bit] = kojx::Xorshift32Step(uint32_t{1} << bit);
  for (size_t power = 1; power < jumps.size(); ++power) {
    for (int bit = 0; bit < 32; ++bit) jumps[power].of_bit[bit] = jumps[power - 1].Apply(jumps[power - 1].of_bit[bit]);
  }
  return jumps;
}
constexpr std::array<Jump, 64> kJumps = MakeJumps();

}  // namespace

uint32_t kojx::Xorshift32Jump(uint32_t state, uint64_t steps) {
  for (size_t power = 0; steps != 0; ++power, steps >>= 1) {
    if ((steps & 1) != 0) state = kJumps[power].Apply(state);
  }
  return state;
}

kojx::Xorshift32Leap::Xorshift32Leap(uint64_t steps) {
  for (size_t part = 0; part < tables_.size(); ++part) {
    std::array<uint32_t, 256>& table = tables_[part];
    table[0] = 0;
    // Each entry is the one without its highest bit, and what the jump makes of that bit alone.
    for (int bit = 0; bit < 8; ++bit) {
      const size_t high = size_t{1} << bit;
      const uint32_t of_bit = Xorshift32Jump(uint32_t(high) << (8 * part), steps);
      for (size_t bits = high; bits < 2 * high; ++bits) table[bits] = table[bits ^ high] ^ of_bit;
    }
  }
}

VecRandomF::~VecRandomF() = default;
