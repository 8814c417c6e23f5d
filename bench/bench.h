// How a module adds its jobs to jx_bench:
//
//   const Job kDissolve("dissolve_rgba8", Threads::kParallel, [](Timer& timer) {
//     const auto a = jxtest::Frame::Noise(OXELUID_RGBA_RAW_32, kWidth, kHeight);
//     koJXBlendImg effect;
//     ...
//     timer.TimeEffect(effect);
//   });
#pragma once

#include <functional>

namespace benchmark {
class State;
}

namespace jxbench {

/// The size of every frame that is timed.
inline constexpr int kWidth = 1920;
inline constexpr int kHeight = 1080;

/// Times one call by the wall clock, and reports it in copies: multiples of one memcpy of an 8-bit RGBA frame.
class Timer {
 public:
  explicit Timer(benchmark::State& state) : state_(state) {}

  /// `call` returns whether it succeeded. A failure makes jx_bench fail.
  void Time(const std::function<bool()>& call);

  /// Verifies the effect and times its Execute on all four channels.
  template <class Effect>
  void TimeEffect(Effect& effect) {
    effect.SetProcessingMode(0xF);
    const bool verified = effect.Verify() == 1;
    Time([&] { return verified && effect.Execute() == 1; });
  }

 private:
  benchmark::State& state_;
};

enum class Threads {
  kSerial,    ///< Registers `<name>/single`.
  kParallel,  ///< Registers `<name>/single`, with the thread manager switched off, and `<name>/auto`.
};

/// Constructing one registers a job. `body` sets the job up and hands the call to the timer.
struct Job {
  Job(const char* name, Threads threads, std::function<void(Timer&)> body);
};

}  // namespace jxbench
