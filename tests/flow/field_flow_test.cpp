#include "jx/flow/field_flow.h"

#include <cmath>
#include <cstring>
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

/// The flow of `first` to `second` and the picture half way, and the most threads that a job of the estimation had.
struct FieldRunResult {
  std::vector<double> x, y;
  Frame between;
  int most_threads = 0;
};

/// How a run is set up.
struct FieldRunSettings {
  bool field_mode = false;
  int zero_outside = 1;
  unsigned concurrency = 0;
  int (*interrupt)() = nullptr;
};

/// The polls that the interrupts below have seen.
int g_polls = 0;

FieldRunResult RunFieldFlow(const Frame& first, const Frame& second, const FieldRunSettings& settings) {
  const int width = first.Width(), height = first.Height();
  FieldRunResult result{std::vector<double>(size_t(width) * height, 7), std::vector<double>(size_t(width) * height, 7),
                        first.Blank()};
  koJXOpticalFlowZarn flow;
  flow.SetInputImages(first, second);
  flow.SetFlow(result.x.data(), result.y.data());
  flow.SetStaticBorder(3, 5, 2, 4);
  flow.SetMaxItersPerLevel(3);
  flow.SetImageFields(settings.field_mode, 1, 0, 1, 0);
  flow.SetZeroOutsideDerivs(settings.zero_outside);
  flow.SetProcessingConcurrency(settings.concurrency);
  if (settings.interrupt) flow.SetInterruptFct(settings.interrupt);
  g_polls = 0;
  result.most_threads = MostThreads([&] { EXPECT_TRUE(VerifiesAndExecutes(flow)); });
  EXPECT_EQ(flow.Resample(result.between, 0.5), oxelSuccess);
  return result;
}

void ExpectSameResults(const FieldRunResult& one, const FieldRunResult& other) {
  EXPECT_EQ(0, std::memcmp(one.x.data(), other.x.data(), one.x.size() * sizeof(double)));
  EXPECT_EQ(0, std::memcmp(one.y.data(), other.y.data(), one.y.size() * sizeof(double)));
  EXPECT_TRUE(SameBytes(other.between, one.between));
}

TEST(FieldFlow, GivesTheSameBytesOnOneThreadAndMany) {
  // Its line on threads: in parallel unless its order could show, on frames big enough to be shared.
  struct Case {
    int width, height;
    bool field_mode;
    int zero_outside;
  };
  for (const Case& c :
       {Case{160, 120, false, 1}, Case{131, 97, true, 1}, Case{67, 301, false, 1}, Case{160, 120, true, 0}}) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << (c.field_mode ? " fields" : "")
                                    << (c.zero_outside ? "" : ", samples outside kept"));
    const Frame first = MovedTexture(c.width, c.height, 0), second = MovedTexture(c.width, c.height, 2.25);
    const FieldRunSettings serial = {.field_mode = c.field_mode, .zero_outside = c.zero_outside, .concurrency = 1};
    const FieldRunResult one = RunFieldFlow(first, second, serial);
    EXPECT_EQ(one.most_threads, 1);
    for (const unsigned concurrency : {2u, 0u}) {
      SCOPED_TRACE(testing::Message() << "concurrency " << concurrency);
      FieldRunSettings settings = serial;
      settings.concurrency = concurrency;
      const FieldRunResult many = RunFieldFlow(first, second, settings);
      ExpectSameResults(one, many);
      // The automatic concurrency shares the rows where the machine gives the thread manager two cores or more.
      if (concurrency == 0 && s_oGlobalTBBManager.GetMaxArenaConcurrency() >= 2) {
        EXPECT_GT(many.most_threads, 1);
      }
    }
  }
}

TEST(FieldFlow, KeepsToOneThreadWhileAnInterruptIsSet) {
  const Frame first = MovedTexture(160, 120, 0), second = MovedTexture(160, 120, 2.25);
  const FieldRunResult free = RunFieldFlow(first, second, {.concurrency = 1});
  // One that never stops the run, and one that stops it in the middle of a level finer than the coarsest.
  const auto never = [] { return ++g_polls, 0; };
  const auto part_way = [] { return int{++g_polls > 24}; };
  for (int (*interrupt)() : {+never, +part_way}) {
    SCOPED_TRACE(interrupt == +never ? "never stops" : "stops part of the way");
    const FieldRunResult serial = RunFieldFlow(first, second, {.concurrency = 1, .interrupt = interrupt});
    const FieldRunResult watched = RunFieldFlow(first, second, {.concurrency = 0, .interrupt = interrupt});
    EXPECT_EQ(watched.most_threads, 1);
    ExpectSameResults(serial, watched);
    EXPECT_EQ(interrupt == +never, serial.x == free.x && serial.y == free.y);
  }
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
