// How a module adds its jobs to jx_bench:
//
//   const Job kDissolve("dissolve_rgba8", Threads::kParallel, [](Timer& timer) {
//     koJXBlendImg blend;
//     blend.SetAlpha(0.3);
//     timer.TimeEffect(blend, OXELUID_RGBA_RAW_32);
//   });
#pragma once

#include <functional>

#include "support/effect_contract.h"
#include "support/frame.h"

namespace benchmark {
class State;
}

namespace jxbench {

using jxtest::Frame;

/// The size of every frame that is timed.
inline constexpr int kWidth = 1920;
inline constexpr int kHeight = 1080;

inline Frame NoiseFrame(const _hmwUID& format, uint32_t seed = 1) {
  return Frame::Noise(format, kWidth, kHeight, seed);
}
inline Frame BlankFrame(const _hmwUID& format) { return Frame(format, kWidth, kHeight); }

/// How the frames of noise are marked. A composite reads the mark when it is given an image.
enum class Inputs { kStraight, kPremultiplied };

/// Times one call by the wall clock, and reports it in copies: multiples of one memcpy of an 8-bit RGBA frame.
class Timer {
 public:
  explicit Timer(benchmark::State& state) : state_(state) {}

  /// `call` returns whether it succeeded. A failure makes jx_bench fail.
  void Time(const std::function<bool()>& call);

  /// Gives the effect as many frames of noise in `format` as it has inputs, verifies it, and times its Execute on all
  /// four channels of the whole of `output`.
  template <class Effect>
  void TimeEffect(Effect& effect, const _hmwUID& format, const Frame& output, Inputs inputs = Inputs::kStraight) {
    const Frame a = NoiseFrame(format, 1), b = NoiseFrame(format, 2);
    for (IWGImage2* image : {a.Image2(), b.Image2()}) {
      image->SetAttribute(koJXImageAttrPremultiplied, inputs == Inputs::kPremultiplied);
    }
    jxtest::Stage(effect, {.roi = output.Bounds(), .inputs = {a, b}, .output = output});
    effect.SetProcessingMode(koJXModeAllChannels);
    const bool verified = effect.Verify() == oxelSuccess;
    Time([&] { return verified && effect.Execute() == oxelSuccess; });
  }

  /// The same, into a frame like the inputs.
  template <class Effect>
  void TimeEffect(Effect& effect, const _hmwUID& format) {
    TimeEffect(effect, format, BlankFrame(format));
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
