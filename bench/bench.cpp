/*
 * Turns jobs into Google Benchmark runs and reports each as a multiple of one frame's memcpy. Job
 * constructors register their bodies before main starts, and RunSpecifiedBenchmarks calls them
 * later, each with the thread switch set and a Timer of its own. Timer::Time records a failure in
 * g_any_job_failed, which main reads last to choose the exit code.
 */
#include "bench.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "jx/base/globals.h"

namespace jxbench {
namespace {

using Clock = std::chrono::steady_clock;

bool g_any_job_failed = false;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

/// The unit of every figure. The median, so that neither page faults nor a stray interruption count.
double MeasureCopySeconds() {
  const std::vector<char> source(size_t{kWidth} * kHeight * 4, 1);
  std::vector<char> destination(source.size());
  // An odd count leaves a single middle sample, index 100 once sorted.
  std::vector<double> seconds(201);
  for (double& sample : seconds) {
    const auto start = Clock::now();
    std::memcpy(destination.data(), source.data(), source.size());
    benchmark::DoNotOptimize(destination.data());
    benchmark::ClobberMemory();
    sample = SecondsSince(start);
  }
  std::ranges::sort(seconds);
  return seconds[seconds.size() / 2];
}

double CopySeconds() {
  static const double seconds = MeasureCopySeconds();
  return seconds;
}

void Register(const std::string& name, bool use_threads, const std::function<void(Timer&)>& body) {
  // Captures by value, since the run starts after the constructor's arguments are gone. The thread
  // switch is global, so every run sets it again and does not inherit the last job's setting.
  const auto run = [=](benchmark::State& state) {
    s_oGlobalInitializer.EnableTBB(use_threads);
    Timer timer(state);
    body(timer);
  };
  // Real time, because work done on other threads is missing from the main thread's CPU time.
  benchmark::RegisterBenchmark(name.c_str(), run)->UseRealTime()->Unit(benchmark::kMillisecond);
}

}  // namespace

void Timer::Time(const std::function<bool()>& call) {
  const double copy_seconds = CopySeconds();
  bool succeeded = call();  // Untimed: it touches the pages and wakes the workers.
  const auto start = Clock::now();
  // The &= does not short-circuit, so one failure is remembered while the remaining iterations
  // still run.
  for ([[maybe_unused]] auto iteration : state_) succeeded &= call();
  // For example, 10 iterations in 0.04 s with a copy of 0.002 s give 0.004 / 0.002 = 2 copies.
  state_.counters["copies"] = SecondsSince(start) / double(state_.iterations()) / copy_seconds;

  if (!succeeded) {
    g_any_job_failed = true;
    state_.SkipWithError("the call failed");
  }
}

Job::Job(const char* name, Threads threads, std::function<void(Timer&)> body) {
  Register(std::string(name) + "/single", false, body);
  if (threads == Threads::kParallel) Register(std::string(name) + "/auto", true, body);
}

}  // namespace jxbench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Measures the copy before the first job runs; later calls reuse the stored value.
  benchmark::AddCustomContext("copy", std::to_string(jxbench::CopySeconds() * 1000) + " ms");
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return jxbench::g_any_job_failed ? 1 : 0;
}
