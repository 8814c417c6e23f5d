/*
 * Measures the time between start and stop on the steady clock, in milliseconds with microsecond
 * resolution.
 */
#include "jx/base/perf_timer.h"

#include <cstdint>

koPerfTimer::~koPerfTimer() = default;

void koPerfTimer::start() { start_ = std::chrono::steady_clock::now(); }

void koPerfTimer::stop() { stop_ = std::chrono::steady_clock::now(); }

float koPerfTimer::value() const {
  const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(stop_ - start_);
  // The count is reduced to 32 bits, which covers spans up to about 71 minutes; 2500 microseconds
  // give 2.5.
  return static_cast<float>(static_cast<uint32_t>(elapsed.count())) / 1000.0f;
}
