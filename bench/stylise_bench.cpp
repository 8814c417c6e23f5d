/*
 * Times five stylise calls on 8-bit BGRA video frames. TimeCall owns the frames and the common
 * record, and a job passes it a lambda that fills in the effect's own parameters and makes the
 * call. A result of kResultOk counts as success.
 */
#include "bench.h"
#include "jx/stylise/crystal.h"
#include "jx/stylise/film_grain.h"
#include "jx/stylise/kaleidoscope.h"
#include "jx/stylise/lightning.h"
#include "jx/stylise/motion_blur.h"

namespace jxbench {
namespace {

using namespace ZarnVexor;

/// Times one stylise call from a frame of noise into another, with the record made afresh for each call, since
/// anti-aliasing leaves it doubled.
void TimeCall(Timer& timer, int anti_alias, const std::function<int(IWGImage2*, CommonInfo&, IWGImage2*)>& call) {
  // Both frames are made once, before the timing starts, and serve all the iterations.
  const Frame input = NoiseFrame(OXELUID_BGRA_RAW_32_VIDEO), output = BlankFrame(OXELUID_BGRA_RAW_32_VIDEO);
  timer.Time([&] {
    CommonInfo info;
    info.antiAlias = anti_alias;
    // Init runs after antiAlias is set, so it sees the mode that the call will use.
    info.Init(output);
    return call(input, info, output) == kResultOk;
  });
}

const Job kCrystal("stylise_crystal", Threads::kParallel, [](Timer& timer) {
  TimeCall(timer, 0, [](IWGImage2* in, CommonInfo& info, IWGImage2* out) {
    CrystalInfo params{20, 50, 1};
    return Crystal(in, info, params, out);
  });
});

const Job kFilmGrain("stylise_film_grain", Threads::kParallel, [](Timer& timer) {
  TimeCall(timer, 0, [](IWGImage2* in, CommonInfo& info, IWGImage2* out) {
    FilmGrainInfo params{50, 2, 50, 50, 50, 0};
    return FilmGrain(in, info, params, out);
  });
});

// The one job here that asks for anti-aliasing, so it is the one that relies on TimeCall making a
// new record per iteration.
const Job kKaleidoscope("stylise_kaleidoscope_aa", Threads::kParallel, [](Timer& timer) {
  TimeCall(timer, 1, [](IWGImage2* in, CommonInfo& info, IWGImage2* out) {
    KaleidoscopeInfo params{6, 10, 100, 0, 0, 0, 0};
    return Kaleidoscope(in, info, params, out);
  });
});

const Job kLightning("stylise_lightning_glow", Threads::kParallel, [](Timer& timer) {
  TimeCall(timer, 0, [](IWGImage2* in, CommonInfo& info, IWGImage2* out) {
    // Fields not set here keep the defaults of LightningInfo; the seed is the same in all
    // iterations.
    LightningInfo params;
    params.mode = 2;
    params.glowWidth = 20;
    params.seed = 1;
    return Lightning(in, info, params, out);
  });
});

const Job kMotionBlur("stylise_motion_blur", Threads::kParallel, [](Timer& timer) {
  TimeCall(timer, 0, [](IWGImage2* in, CommonInfo& info, IWGImage2* out) {
    MotionBlurInfo params{20, 30};
    return MotionBlur(in, info, params, out);
  });
});

}  // namespace
}  // namespace jxbench
