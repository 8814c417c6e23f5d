/*
 * Checks a tool that moves a point onto the strongest edge near it, or leaves it in place where
 * there is none. Snap sets the image, start point, search radius, edge box radius and blur, runs
 * Verify and Execute, and only then reads the resulting point. Further tests pin how the work is
 * spread over threads and which settings are refused.
 */
#include "jx/analysis/edge_snapper.h"

#include <cmath>
#include <functional>

#include "support/frame.h"
#include "support/runs.h"
#include "support/status.h"

namespace jxtest {
namespace {

/// A dark ground, brighter from column 20 on.
Frame Step(const _hmwUID& format) {
  Frame frame(format, 41, 41);
  // The two levels scale with the format: in 8 bits 0.8 and 0.1 of 255 round to 204 and 26. Alpha
  // stays at full value, so the step lies in the colour channels alone.
  const double full = format == OXELUID_MONO_RAW_8 || format == OXELUID_RGBA_RAW_32 ? 255 : 65535;
  const bool mono = format == OXELUID_MONO_RAW_8 || format == OXELUID_MONO_RAW_16;
  frame.Paint([&](int x, int) {
    const double v = std::round(full * (x >= 20 ? 0.8 : 0.1));
    return mono ? Samples(v) : Samples(v, v, v, full);
  });
  return frame;
}

std::pair<int, int> Snap(const Frame& frame, int x, int y, int radius, int edge, float blur) {
  koJXEdgeSnapper snapper;
  snapper.SetInputImg(frame);
  snapper.SetCoordinates(x, y);
  snapper.SetSnappingRadius(radius);
  snapper.SetEdgeBboxRadiusSize(edge);
  snapper.SetBlurRadius(blur);
  EXPECT_TRUE(VerifiesAndExecutes(snapper));
  return {snapper.GetXPointToSnapTo(), snapper.GetYPointToSnapTo()};
}

TEST(EdgeSnapper, MovesOntoTheNearbyEdge) {
  for (const _hmwUID* format :
       {&OXELUID_MONO_RAW_8, &OXELUID_RGBA_RAW_32, &OXELUID_MONO_RAW_16, &OXELUID_RGBA_RAW_64}) {
    // A radius of 8 around column 17 reaches columns 9 to 25 and so includes the step at 20. The
    // step is the same in every row, so nothing should pull the point off row 20.
    const auto [x, y] = Snap(Step(*format), 17, 20, 8, 3, 2);
    EXPECT_LE(std::abs(x - 20), 1) << x;
    EXPECT_EQ(y, 20);
  }
}

TEST(EdgeSnapper, StaysOnAFlatImage) {
  const Frame flat = Frame::Solid(OXELUID_MONO_RAW_8, 30, 30, {77});
  EXPECT_EQ(Snap(flat, 12, 14, 5, 3, 0), std::pair(12, 14));
  EXPECT_EQ(Snap(flat, 12, 14, 5, 0, 1), std::pair(12, 14));
}

TEST(EdgeSnapper, ItsStagesShareTheirRowsUpToItsConcurrency) {
  // The luma of an RGBA box, its gradient, the copy of that and the blur, as its line on threads says.
  const Frame noise = Frame::Noise(OXELUID_RGBA_RAW_32, 96, 96);
  // The point (48, 48) with a radius of 40 stays inside the 96 x 96 frame, from 8 to 88, and gives
  // a box large enough to be shared between threads.
  koJXEdgeSnapper snapper;
  snapper.SetInputImg(noise);
  snapper.SetCoordinates(48, 48);
  snapper.SetSnappingRadius(40);
  snapper.SetEdgeBboxRadiusSize(3);
  snapper.SetBlurRadius(2);
  // With a single thread in the arena, parallel work can't be observed, so the check is skipped
  // there.
  if (s_oGlobalTBBManager.GetMaxArenaConcurrency() >= 2) {
    EXPECT_GT(MostThreads([&] { EXPECT_TRUE(VerifiesAndExecutes(snapper)); }), 1);
    // Its line says "in parallel", whatever the interrupt.
    snapper.SetInterruptFct([] { return 0; });
    EXPECT_GT(MostThreads([&] { EXPECT_TRUE(VerifiesAndExecutes(snapper)); }), 1);
    snapper.SetInterruptFct(nullptr);
  }
  snapper.SetProcessingConcurrency(1);
  EXPECT_TRUE(RunsOnOneThread([&] { EXPECT_TRUE(VerifiesAndExecutes(snapper)); }));
}

TEST(EdgeSnapper, RefusesWhatItCannotRun) {
  const Frame frame = Step(OXELUID_MONO_RAW_8);
  const Frame bgra = Frame::Noise(OXELUID_BGRA_RAW_32, 41, 41);
  // Each entry changes one setting of a valid setup. Column 0 and row 40 lie inside the 41 x 41
  // frame but are still refused, so the point must keep off the border. The edge box radius may
  // equal the search radius of 8 but not exceed it.
  const std::pair<std::function<void(koJXEdgeSnapper&)>, int> cases[] = {
      {[](auto&) {}, oxelErrNone},
      {[](auto& s) { s.SetProcessingMode(7); }, oxelWarnPartialChannelMask},
      {[](auto& s) { s.SetInputImg(nullptr); }, oxelErrNoInputImage},
      {[&](auto& s) { s.SetInputImg(bgra); }, oxelErrFormatNotSupported},
      {[](auto& s) { s.SetSnappingRadius(0); }, oxelErrInvalidSearchSize},
      {[](auto& s) { s.SetSnappingRadius(21); }, oxelErrInvalidSearchSize},
      {[](auto& s) { s.SetCoordinates(0, 20); }, oxelErrPointOutsideImage},
      {[](auto& s) { s.SetCoordinates(20, 40); }, oxelErrPointOutsideImage},
      {[](auto& s) { s.SetEdgeBboxRadiusSize(9); }, oxelErrInvalidSearchExtent},
      {[](auto& s) { s.SetEdgeBboxRadiusSize(8); }, oxelErrNone},
      {[](auto& s) { s.SetBlurRadius(-1); }, oxelErrInvalidBlurRadius},
      {[](auto& s) { s.SetBlurRadius(NAN); }, oxelErrInvalidBlurRadius},
      {[](auto& s) { s.SetBlurRadius(20.5f); }, oxelErrInvalidBlurRadius},
  };
  // A fresh snapper for each case keeps one bad setting from leaking into the next. Execute has to
  // give the same code as Verify.
  for (const auto& [set, code] : cases) {
    koJXEdgeSnapper snapper;
    snapper.SetInputImg(frame);
    snapper.SetCoordinates(17, 20);
    snapper.SetSnappingRadius(8);
    snapper.SetEdgeBboxRadiusSize(3);
    set(snapper);
    EXPECT_EQ(VerifyError(snapper), code);
    EXPECT_EQ(ExecuteError(snapper), code);
  }
}

}  // namespace
}  // namespace jxtest
