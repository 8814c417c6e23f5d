#include "jx/flow/field_flow.h"

#include <cmath>
#include <vector>

#include "jx/format/format_aliases.h"
#include "support/frame.h"
#include "support/runs.h"
#include "support/status.h"

namespace jxtest {
namespace {

/// An RGBA frame whose memory row r holds a smooth texture moved down by `shift` rows.
Frame MovedTexture(int width, int height, double shift) {
  Frame frame(QWIF_RGBA_RAW_32, width, height);
  void* pixels = nullptr;
  frame.Image2()->GetPixelArray(&pixels, nullptr);
  const int64_t pitch = frame.Image2()->GetVideoPitch();
  for (int r = 0; r < height; ++r) {
    unsigned char* row = static_cast<unsigned char*>(pixels) + pitch * r;
    for (int x = 0; x < width; ++x) {
      const double y = r - shift;
      const double value = 128 + 60 * std::sin(y * 0.33) + 40 * std::cos(x * 0.29 + y * 0.1);
      row[4 * x] = row[4 * x + 1] = row[4 * x + 2] = static_cast<unsigned char>(value);
      row[4 * x + 3] = 255;
    }
  }
  return frame;
}

TEST(FieldFlow, ReportsMotionDownTheRowsAsPositive) {
  const Frame first = MovedTexture(64, 48, 0), second = MovedTexture(64, 48, 1.5);
  std::vector<double> x(64 * 48, 9), y(64 * 48, 9);
  koJXOpticalFlowZarn flow;
  flow.SetInputImages(first, second);
  flow.SetFlow(x.data(), y.data());
  flow.SetStaticBorder(4, 4, 4, 4);
  flow.SetMaxItersPerLevel(2);
  ASSERT_TRUE(VerifiesAndExecutes(flow));
  double sum_x = 0, sum_y = 0;
  int count = 0;
  for (int r = 12; r < 36; ++r) {
    for (int c = 12; c < 52; ++c, ++count) {
      sum_x += x[r * 64 + c];
      sum_y += y[r * 64 + c];
    }
  }
  EXPECT_NEAR(sum_y / count, 1.5, 0.25);
  EXPECT_NEAR(sum_x / count, 0.0, 0.25);
  EXPECT_STREQ(flow.GetActualClassName(), "koJXOpticalFlow");
  EXPECT_STREQ(flow.GetJxClassName(), "koJXOpticalFlowZarn");
}

TEST(FieldFlow, RunsOnTheCallingThread) {
  // As its line on threads says, on frames big enough to be shared.
  const Frame first = MovedTexture(256, 192, 0), second = MovedTexture(256, 192, 1.5);
  std::vector<double> x(256 * 192), y(256 * 192);
  koJXOpticalFlowZarn flow;
  flow.SetInputImages(first, second);
  flow.SetFlow(x.data(), y.data());
  flow.SetMaxItersPerLevel(2);
  EXPECT_TRUE(RunsOnOneThread([&] { ASSERT_TRUE(VerifiesAndExecutes(flow)); }));
}

TEST(FieldFlow, ResamplesTheFramesAtTheEnds) {
  const Frame first = Frame::Noise(QWIF_RGBA_RAW_32, 24, 10, 1), second = Frame::Noise(QWIF_RGBA_RAW_32, 24, 10, 2);
  std::vector<double> x(240, 0.0), y(240, 0.0);
  koJXOpticalFlowZarn flow;
  flow.SetInputImages(first, second);
  flow.SetFlow(x.data(), y.data());
  Frame out = first.Blank();
  ASSERT_EQ(flow.Resample(out, 0.0), oxelSuccess);
  EXPECT_EQ(out, first);
  ASSERT_EQ(flow.Resample(out, 1.0), oxelSuccess);
  EXPECT_EQ(out, second);

  // In field mode only the lines of the output's field are written: every second memory row from the last.
  Frame kept = Frame::Solid(QWIF_RGBA_RAW_32, 24, 10, {1, 2, 3, 4});
  flow.SetImageFields(1, 0, 0, 0, 0);
  ASSERT_EQ(flow.Resample(kept, 0.0), oxelSuccess);
  void* pixels = nullptr;
  kept.Image2()->GetPixelArray(&pixels, nullptr);
  const int64_t pitch = kept.Image2()->GetVideoPitch();
  for (int r = 0; r < 10; ++r) {
    const unsigned char* row = static_cast<const unsigned char*>(pixels) + pitch * r;
    EXPECT_EQ(row[3] == 4 && row[0] == 1, r % 2 == 0) << r;
  }
  Frame small(QWIF_RGBA_RAW_32, 23, 10);
  EXPECT_EQ(flow.Resample(small, 0.5), oxelFailure);
  Frame mono(QWIF_MONO_RAW_8, 24, 10);  // the frames' size, but a byte a pixel where four would be written
  EXPECT_EQ(flow.Resample(mono, 0.5), oxelFailure);
}

TEST(FieldFlow, RefusesMonoFrames) {
  const Frame mono(QWIF_MONO_RAW_8, 8, 8);
  double x[64], y[64];
  koJXOpticalFlowZarn flow;
  flow.SetInputImages(mono, mono);
  flow.SetFlow(x, y);
  EXPECT_EQ(VerifyError(flow), oxelErrFormatRefused);
  EXPECT_EQ(ExecuteError(flow), oxelErrFormatRefused);
  Frame out = mono.Blank();
  EXPECT_EQ(flow.Resample(out, 0.5), oxelFailure);
  ZarnOpticalFlow engine(8, 8, static_cast<koOF_FIELD_TYPE>(7), 1, nullptr);  // taken as a whole frame
  EXPECT_TRUE(engine.getStatus());
}

}  // namespace
}  // namespace jxtest
