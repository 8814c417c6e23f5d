/*
 * Times motion estimation, frame interpolation and an affine warp. The motion jobs share
 * FramePair, whose second frame is a shifted copy of the first, so there is a known movement to
 * find. Flow objects write into vectors owned by the body, while the free functions write into a
 * blank frame. No separate Verify comes first, so each timed call is the whole operation.
 */
#include <algorithm>
#include <vector>

#include "bench.h"
#include "jx/flow/field_flow.h"
#include "jx/flow/motion_tools.h"
#include "jx/flow/optical_flow.h"
#include "jx/format/format_aliases.h"

namespace jxbench {
namespace {

/// A frame of noise and a copy of it moved two pixels right and one down.
struct FramePair {
  explicit FramePair(const _hmwUID& format) : first(NoiseFrame(format, 1)), second(BlankFrame(format)) {
    // Each pixel is fetched from two to the left and one up: (10, 5) takes (8, 4). The clamp to 0
    // repeats the first column and row at the edges, where (1, 0) would otherwise read (-1, -1).
    second.Paint([this](int x, int y) { return first.Pixel(std::max(x - 2, 0), std::max(y - 1, 0)); });
  }
  Frame first, second;
};

const Job kOpticalFlow("optical_flow_mono8", Threads::kParallel, [](Timer& timer) {
  const FramePair frames(QWIF_MONO_RAW_8);
  // One double per pixel for each direction. The vectors must keep their size while the flow holds
  // pointers to their data.
  std::vector<double> x(size_t{kWidth} * kHeight), y(x.size());
  koJXOpticalFlow flow;
  flow.SetInputImages(frames.first, frames.second);
  flow.SetFlow(x.data(), y.data());
  timer.Time([&] { return flow.Execute() == oxelSuccess; });
});

const Job kEstimateMotion("estimate_motion_ycca", Threads::kParallel, [](Timer& timer) {
  const FramePair frames(QWIF_CbYCrYA_24);
  const Frame out = BlankFrame(QWIF_MONO_FLOAT);
  timer.Time([&] { return koJXEstimateMotion(frames.first, frames.second, out, 1, 3, 0) == oxelResultOk; });
});

const Job kInterpolate("interpolate_frames_rgba8", Threads::kParallel, [](Timer& timer) {
  const FramePair frames(QWIF_RGBA_RAW_32);
  const Frame out = BlankFrame(QWIF_RGBA_RAW_32);
  timer.Time(
      [&] { return koJXMotionBasedInterpolateImages(frames.first, frames.second, out, 0.5, 0) == oxelResultOk; });
});

const Job kFieldFlow("field_flow_rgba8", Threads::kParallel, [](Timer& timer) {
  const FramePair frames(QWIF_RGBA_RAW_32);
  std::vector<double> x(size_t{kWidth} * kHeight), y(x.size());
  koJXOpticalFlowZarn flow;
  flow.SetInputImages(frames.first, frames.second);
  flow.SetFlow(x.data(), y.data());
  timer.Time([&] { return flow.Execute() == oxelSuccess; });
});

const Job kWarpAffine("warp_affine_luma16", Threads::kParallel, [](Timer& timer) {
  const Frame source = NoiseFrame(OXELUID_MONO_RAW_16_TD);
  const Frame out = BlankFrame(OXELUID_MONO_RAW_16_TD);
  // Two rows of three: cosine, minus sine and shift, then sine, cosine and shift. The point (100,
  // 0) becomes about (119.98, -13.25).
  const float turn[6] = {0.9998477f, -0.0174524f, 20, 0.0174524f, 0.9998477f, -15};  // one degree, and a shift
  timer.Time([&] {
    return ZarnOpticalFlow::WarpAffine(source, turn, koJXBbox2l(0, 0, kWidth, kHeight), out) == oxelResultOk;
  });
});

}  // namespace
}  // namespace jxbench
