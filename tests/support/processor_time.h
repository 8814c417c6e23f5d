// The processor time of the whole process, for tests that hold a call to a time: other work on the machine does not
// lengthen it as it does the wall clock.
#pragma once

#include <gtest/gtest.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <utility>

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

/// The least processor time of up to `rounds` runs of each of `runs`, taken in turn: a spell of other work on the
/// machine then weighs on each of them alike, so that a figure held against another measured here is held against one
/// taken under the same load. The rounds end early once the least times so far satisfy `holds`, which is given them as
/// an array: a round on a quiet machine is then enough, while one that a spell of load lengthened is taken again, and
/// a fault, whose times never satisfy it, takes every round. A first round whose reference the load lengthened loosens
/// the bound for it, so this suits bounds that stand many times below the faults, not those that a reference half as
/// long again would let a fault through.
template <class Holds, class... Runs>
std::array<double, sizeof...(Runs)> BestProcessorSecondsInTurnUntil(int rounds, const Holds& holds,
                                                                    const Runs&... runs) {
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
    if (holds(std::as_const(best))) break;
  }
  return best;
}

/// The least processor time of `rounds` runs of each of `runs`, taken in turn, every round.
template <class... Runs>
std::array<double, sizeof...(Runs)> BestProcessorSecondsInTurn(int rounds, const Runs&... runs) {
  return BestProcessorSecondsInTurnUntil(
      rounds, [](const auto&) { return false; }, runs...);
}

}  // namespace jxtest
