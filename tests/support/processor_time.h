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
#include <vector>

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
/// an array, or once the rounds so far have taken `budget` seconds in all: a fault whose runs take seconds where sound
/// ones take a tenth then fails in a round or two, where every round would take minutes. The budget is only looked at
/// once `holds` has failed, so where `holds` is the bound that the caller then checks, rounds that end on the budget
/// end on a bound that has not held, and no fault gets through; with kEveryRound they end whatever the times, and the
/// bound is held against fewer rounds. With `holds`, a round on a quiet machine is enough, while one that a spell of
/// load lengthened is taken again, and a fault, whose times never satisfy it, takes every round that the budget allows.
template <class Holds, class... Runs>
std::array<double, sizeof...(Runs)> BestProcessorSecondsInTurnWithin(double budget, int rounds, const Holds& holds,
                                                                     const Runs&... runs) {
  std::array<double, sizeof...(Runs)> best;
  best.fill(INFINITY);
  double spent = 0;
  for (int round = 0; round < rounds; ++round) {
    size_t i = 0;
    const auto time = [&](const auto& run) {
      const double start = ProcessorSeconds();
      run();
      const double seconds = ProcessorSeconds() - start;
      best[i] = std::min(best[i], seconds);
      spent += seconds;
      ++i;
    };
    (time(runs), ...);
    if (holds(std::as_const(best)) || spent >= budget) break;
  }
  return best;
}

/// As BestProcessorSecondsInTurnWithin, with no budget. A first round whose reference the load lengthened loosens the
/// bound for it, so this suits bounds that stand many times below the faults, not those that a reference half as long
/// again would let a fault through.
template <class Holds, class... Runs>
std::array<double, sizeof...(Runs)> BestProcessorSecondsInTurnUntil(int rounds, const Holds& holds,
                                                                    const Runs&... runs) {
  return BestProcessorSecondsInTurnWithin(INFINITY, rounds, holds, runs...);
}

/// For BestProcessorSecondsInTurnWithin: take every round, or as many as the budget allows. A bound that stands close
/// to a fault's figure is then held against a reference that the load lengthened no more than the run held to it.
constexpr auto kEveryRound = [](const auto&) { return false; };

/// The least processor time of `rounds` runs of each of `runs`, taken in turn, every round.
template <class... Runs>
std::array<double, sizeof...(Runs)> BestProcessorSecondsInTurn(int rounds, const Runs&... runs) {
  return BestProcessorSecondsInTurnWithin(INFINITY, rounds, kEveryRound, runs...);
}

/// The median over `rounds` rounds of the processor time of `run` over that of `reference`, the two taken in turn in
/// each round and each called with the round's number, from 0 (so that each round can run, say, a kernel that the
/// library has not seen). Under load the processor time of the same work changes by half again and more from one
/// spell to the next, so that the least times of each, which may come from rounds apart, can set a slow spell of one
/// against a quick one of the other, either way; a round whose two times a change of spell parts gives a ratio far off
/// in either direction, and the median passes over such rounds. Suits bounds that stand close to a fault's figure.
template <class Run, class Reference>
double MedianProcessorSecondsRatio(int rounds, const Run& run, const Reference& reference) {
  std::vector<double> ratios;
  for (int round = 0; round < rounds; ++round) {
    const double start = ProcessorSeconds();
    run(round);
    const double middle = ProcessorSeconds();
    reference(round);
    ratios.push_back((middle - start) / (ProcessorSeconds() - middle));
  }
  std::sort(ratios.begin(), ratios.end());
  return ratios.empty() ? NAN : ratios[ratios.size() / 2];
}

/// MedianProcessorSecondsRatio as far as `bound` tells it: the rounds end once more than half of `rounds` lie below
/// `bound`, or more than half do not, which settles on which side of it the median of every round would lie, and the
/// median of the rounds taken lies on that side too. So it is below `bound` exactly where that of every round would be,
/// and a run whose rounds agree takes only a few more than half of them.
template <class Run, class Reference>
double MedianProcessorSecondsRatioAgainst(int rounds, double bound, const Run& run, const Reference& reference) {
  std::vector<double> ratios;
  int below = 0;
  for (int round = 0; round < rounds && 2 * below <= rounds && 2 * (round - below) <= rounds; ++round) {
    const double start = ProcessorSeconds();
    run(round);
    const double middle = ProcessorSeconds();
    reference(round);
    ratios.push_back((middle - start) / (ProcessorSeconds() - middle));
    below += ratios.back() < bound ? 1 : 0;
  }
  std::sort(ratios.begin(), ratios.end());
  return ratios.empty() ? NAN : ratios[ratios.size() / 2];
}

}  // namespace jxtest
