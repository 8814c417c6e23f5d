#include <algorithm>

#include "bench.h"
#include "jx/scopes/vector_scope.h"

namespace jxbench {
namespace {

/// Draws the scopes of `info` from a frame of noise in `format` into a frame of the same format.
void TimeScope(Timer& timer, const _hmwUID& format, ZarnVectorScope::WaveformInfo info) {
  const Frame source = NoiseFrame(format);
  const Frame destination = BlankFrame(format);
  info.width = kWidth;
  info.height = kHeight;
  timer.Time([&] { return ZarnVectorScope::Waveform(source, info, destination) == 0; });
}

/// The record of a whole window at steps of 1, for the layouts of the 8-bit BGRA and the 4:2:2 formats.
ZarnVectorScope::WaveformInfo Whole(bool pairs, bool floats = false) {
  ZarnVectorScope::WaveformInfo info;
  info.colorSpaceMode = pairs ? 1 : 2;
  if (floats && !pairs) {
    const int8_t rgba[4] = {0, 1, 2, 3};
    std::copy_n(rgba, 4, info.rgbIndex);
  }
  if (floats) {
    info.lumaOffset = 0, info.lumaRange = 1, info.chromaOffset = 0.5f, info.chromaRange = 1;
  }
  return info;
}

const Job kWaveform("scope_waveform_bgra8", Threads::kParallel, [](Timer& timer) {
  ZarnVectorScope::WaveformInfo info = Whole(false);
  info.types[0] = 0;
  TimeScope(timer, OXELUID_BGRA_RAW_32_VIDEO, info);
});

const Job kParade("scope_rgb_parade_422", Threads::kParallel, [](Timer& timer) {
  ZarnVectorScope::WaveformInfo info = Whole(true);
  info.types[0] = 6;
  TimeScope(timer, OXELUID_CbYCrY_16, info);
});

const Job kVectorscope("scope_vectorscope_float", Threads::kParallel, [](Timer& timer) {
  ZarnVectorScope::WaveformInfo info = Whole(true, true);
  info.types[0] = 5;
  info.dither = 1;
  TimeScope(timer, OXELUID_CbYCrY_FLOAT, info);
});

const Job kQuad("scope_quad_bgra8", Threads::kParallel, [](Timer& timer) {
  ZarnVectorScope::WaveformInfo info = Whole(false);
  info.quad = 1;
  info.types[1] = 0, info.types[2] = 5, info.types[3] = 6, info.types[4] = 7;
  TimeScope(timer, OXELUID_BGRA_RAW_32, info);
});

}  // namespace
}  // namespace jxbench
