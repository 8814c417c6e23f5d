#include "jx/maths/random.h"

#include <atomic>
#include <chrono>

uint32_t kojx::FreshRandomSeed() {
  // The clock tells runs apart, and the count the calls of one run. The generator scrambles the sum.
  static std::atomic<uint32_t> next =
      static_cast<uint32_t>(std::chrono::system_clock::now().time_since_epoch().count());
  return next++;
}

VecRandomF::~VecRandomF() = default;
