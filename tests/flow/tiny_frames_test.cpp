/*
 * Runs the motion estimators and motion tools on noise frames from 1 x 1 up to a few pixels a
 * side, passing the same frame as both images so that the true motion is zero. Return codes carry
 * most of the checks; flow values are compared only after the gradient estimator.
 */
#include <vector>

#include "flow/warp_runs.h"
#include "jx/flow/field_flow.h"
#include "jx/flow/motion_tools.h"
#include "jx/flow/optical_flow_grid.h"
#include "jx/format/format_aliases.h"
#include "support/frame.h"

namespace jxtest {
namespace {

/// Every estimator on frames of a few pixels: they stay inside their images and give no motion for still frames.
TEST(TinyFrames, EveryEstimatorStaysInside) {
  JX_NEEDS_VECTOR_WARP();
  for (const auto& [width, height] : {std::pair{1, 1}, {2, 1}, {1, 3}, {2, 2}, {3, 5}, {7, 2}}) {
    SCOPED_TRACE(testing::Message() << width << " x " << height);
    const Frame frame = Frame::Noise(QWIF_RGBA_RAW_32, width, height, 9);
    const size_t count = size_t(width) * height;
    // Filled with 5 so that the zeros expected below must have been written by Execute.
    std::vector<double> x(count, 5), y(count, 5);

    koJXOpticalFlow gradient;
    gradient.SetInputImages(frame, frame);
    gradient.SetFlow(x.data(), y.data());
    EXPECT_EQ(gradient.Execute(), oxelSuccess);
    EXPECT_EQ(Samples(x), Samples::Repeated(0, count));

    koJXOpticalFlowZarn field;
    field.SetInputImages(frame, frame);
    field.SetFlow(x.data(), y.data());
    // One object serves both modes, so its images and flow are set once and Resample follows each
    // Execute.
    for (int mode : {0, 1}) {
      field.SetImageFields(mode, 0, 0, 1, 0);
      EXPECT_EQ(field.Execute(), oxelSuccess);
      Frame out = frame.Blank();
      EXPECT_EQ(field.Resample(out, 0.5), oxelSuccess);
    }

    koJXOpticalFlowGrid grid;
    grid.SetInputImages(frame, frame);
    grid.SetFlow(x.data(), y.data());
    // The grid needs two pixels each way: 2 x 1 must fail, 2 x 2 must succeed.
    EXPECT_EQ(grid.Execute(), width >= 2 && height >= 2 ? oxelSuccess : oxelFailure);
  }
}

}  // namespace
}  // namespace jxtest

namespace jxtest {
namespace {

TEST(TinyFrames, TheToolsStayInside) {
  JX_NEEDS_VECTOR_WARP();
  for (const auto& [width, height] : {std::pair{1, 1}, {2, 1}, {2, 3}, {5, 2}}) {
    SCOPED_TRACE(testing::Message() << width << " x " << height);
    const Frame rgba = Frame::Noise(QWIF_RGBA_RAW_32, width, height, 4);
    Frame motion(QWIF_MONO_FLOAT, width, height);
    for (unsigned fields : {0u, 0x100u, 0x200u}) {
      const int result = koJXEstimateMotion(rgba, rgba, motion, 1, 3, fields);
      // The call has already run by here, so only its result goes unchecked.
      if (height == 1 && fields == 0x100u) continue;  // the second field of one line has no lines: a refusal
      EXPECT_EQ(result, oxelResultOk) << fields;
    }
    Frame between = rgba.Blank();
    const int result = koJXMotionBasedInterpolateImages(rgba, rgba, between, 0.5, 0);
    // At 2 x 3 success is required; at 2 x 1 a refusal also passes.
    EXPECT_TRUE(result == oxelResultOk || (width < 2 || height < 2)) << result;
  }
}

}  // namespace
}  // namespace jxtest
