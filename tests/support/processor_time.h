// The processor time of the whole process, for tests that hold a call to a time: other work on the machine does not
// lengthen it as it does the wall clock.
#pragma once

#include <gtest/gtest.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

namespace jxtest {

/// The processor time of the process, of all its threads, in seconds.
inline double ProcessorSeconds() {
  timespec now{};
  EXPECT_EQ(clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now), 0);
  return double(now.tv_sec) + 1e-9 * double(now.tv_nsec);
}

/// The least processor time of three runs of `run`.
inline double BestProcessorSeconds(const std::function<void()>& run) {
  double best = INFINITY;
  for (int n = 0; n < 3; ++n) {
    const double start = ProcessorSeconds();
    run();
    best = std::min(best, ProcessorSeconds() - start);
  }
  return best;
}

/// The least processor time of `rounds` runs of each of `runs`, taken in turn: a spell of other work on the machine
/// then weighs on each of them alike, so that a figure held against another measured here is held against one taken
/// under the same load.
template <class... Runs>
std::array<double, sizeof...(Runs)> BestProcessorSecondsInTurn(int rounds, const Runs&... runs) {
  std::array<double, sizeof...(Runs)> best;
  best.fill(INFINITY);
  for (int round = 0; round < rounds; ++round) {
    size_t i = 0;
    const auto time = [&](const auto& run) {
      const double start = ProcessorSeconds();
      run();
      best[i] = std::min(best[i], ProcessorSeconds() - start);
      ++i;
    };
    (time(runs), ...);
  }
  return best;
}

}  // namespace jxtest
