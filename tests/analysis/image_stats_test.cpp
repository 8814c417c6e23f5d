#include "jx/analysis/image_stats.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "jx/analysis/difference_stats.h"
#include "jx/format/format_info.h"
#include "support/formats.h"
#include "support/frame.h"
#include "support/runs.h"
#include "support/status.h"

namespace jxtest {
namespace {

using Getter = int (koJXImageStats::*)(double*, double*, double*, double*);

Samples Measure(koJXImageStats& stats, Getter getter) {
  double c[4] = {-7, -7, -7, -7};
  EXPECT_EQ((stats.*getter)(&c[0], &c[1], &c[2], &c[3]), oxelSuccess);
  return Samples(c[0], c[1], c[2], c[3]);
}

TEST(ImageStats, MeasuresEachChannel) {
  // Channel 0: 100 pixels of 10 and 100 of 200. Channel 1 spans 3 to 250, channel 2 holds 0 and 2, alpha is 9.
  Frame frame(OXELUID_RGBA_RAW_32, 20, 10);
  frame.Paint([](int x, int y) {
    const int i = y * 20 + x;
    return Samples(i < 100 ? 10 : 200, i == 0 ? 3 : i == 1 ? 250 : 100, i % 2 ? 2 : 0, 9);
  });
  koJXImageStats stats;
  stats.SetImage(frame);
  EXPECT_EQ(VerifyError(stats), oxelErrNone);
  const Samples mean = Measure(stats, &koJXImageStats::GetMean);
  EXPECT_EQ(mean[0], 105);
  EXPECT_EQ(mean[2], 1);
  EXPECT_EQ(mean[3], 9);
  EXPECT_EQ(Measure(stats, &koJXImageStats::GetMode), Samples(10, 100, 0, 9));
  EXPECT_EQ(Measure(stats, &koJXImageStats::GetMedian), Samples(105, 100, 1, 9));
  EXPECT_EQ(Measure(stats, &koJXImageStats::GetMidRange), Samples(105, 126.5, 1, 9));
  const Samples variance = Measure(stats, &koJXImageStats::GetVariance);
  EXPECT_DOUBLE_EQ(variance[0], 9070.35175879397);
  EXPECT_DOUBLE_EQ(variance[2], 200.0 / 199);
  EXPECT_EQ(variance[3], 0);
  const Samples deviation = Measure(stats, &koJXImageStats::GetStandardDeviation);
  EXPECT_DOUBLE_EQ(deviation[0], std::sqrt(9070.35175879397));
  EXPECT_EQ(Measure(stats, &koJXImageStats::Variance8), variance);
}

TEST(ImageStats, OnePixelAndOddCounts) {
  const Frame one = Frame::FromRow(OXELUID_RGBA_RAW_32, {1, 2, 3, 4});
  koJXImageStats stats;
  stats.SetImage(one);
  EXPECT_EQ(Measure(stats, &koJXImageStats::GetMean), Samples(1, 2, 3, 4));
  EXPECT_EQ(Measure(stats, &koJXImageStats::GetMedian), Samples(1, 2, 3, 4));
  EXPECT_EQ(Measure(stats, &koJXImageStats::GetMidRange), Samples(1, 2, 3, 4));
  EXPECT_EQ(Measure(stats, &koJXImageStats::GetStandardDeviation), Samples(0, 0, 0, 0));

  const Frame three = Frame::FromRow(OXELUID_RGBA_RAW_32, {0, 0, 0, 0, 2, 7, 0, 0, 9, 8, 0, 0});
  stats.SetImage(three);
  EXPECT_EQ(Measure(stats, &koJXImageStats::GetMedian), Samples(2, 7, 0, 0));
}

TEST(ImageStats, RefusesWhatItCannotRead) {
  koJXImageStats stats;
  double c[4];
  EXPECT_EQ(VerifyError(stats), oxelErrNoInputImage);
  EXPECT_EQ(ErrorOf(stats, stats.GetMedian(&c[0], &c[1], &c[2], &c[3])), oxelErrNoInputImage);
  EXPECT_EQ(ErrorOf(stats, stats.Mode8(&c[0], &c[1], &c[2], &c[3])), oxelErrNoInputImage);

  // Every getter and worker refuses 16-bit RGBA, with or without pixels, and Verify with them.
  for (const int height : {2, 0}) {
    const Frame wide = Frame::Noise(OXELUID_RGBA_RAW_64, 3, height);
    stats.SetImage(wide);
    EXPECT_EQ(VerifyError(stats), oxelErrFormatRefused);
    for (const Getter getter :
         {&koJXImageStats::GetMean, &koJXImageStats::GetMedian, &koJXImageStats::GetMode, &koJXImageStats::GetMidRange,
          &koJXImageStats::GetVariance, &koJXImageStats::GetStandardDeviation, &koJXImageStats::Mean8,
          &koJXImageStats::Median8, &koJXImageStats::Mode8, &koJXImageStats::MidRange8, &koJXImageStats::Variance8}) {
      EXPECT_EQ(ErrorOf(stats, (stats.*getter)(&c[0], &c[1], &c[2], &c[3])), oxelErrFormatRefused);
    }
  }

  const Frame mono = Frame::Noise(OXELUID_MONO_RAW_8, 3, 2);
  stats.SetImage(mono);
  EXPECT_EQ(VerifyError(stats), oxelErrFormatRefused);
  EXPECT_EQ(ErrorOf(stats, stats.MidRange8(&c[0], &c[1], &c[2], &c[3])), oxelErrFormatRefused);
  const Frame bgra = Frame::Noise(OXELUID_BGRA_RAW_32, 3, 2);
  stats.SetImage(bgra);
  EXPECT_EQ(VerifyError(stats), oxelErrFormatRefused);
  EXPECT_EQ(ErrorOf(stats, stats.GetVariance(&c[0], &c[1], &c[2], &c[3])), oxelErrFormatRefused);
  // BGRA has 4-byte pixels, which the workers read without asking.
  EXPECT_EQ(ErrorOf(stats, stats.Mode8(&c[0], &c[1], &c[2], &c[3])), oxelErrNone);
  EXPECT_EQ(stats.Execute(), oxelFailure);
  // Without a pixel they give Verify's code, where Verify refuses the format.
  const Frame no_rows(OXELUID_BGRA_RAW_32, 3, 0);
  stats.SetImage(no_rows);
  EXPECT_EQ(VerifyError(stats), oxelErrFormatRefused);
  EXPECT_EQ(ErrorOf(stats, stats.Mean8(&c[0], &c[1], &c[2], &c[3])), oxelErrFormatRefused);
  EXPECT_EQ(ErrorOf(stats, stats.Variance8(&c[0], &c[1], &c[2], &c[3])), oxelErrFormatRefused);
  const Frame rgba_no_rows(OXELUID_RGBA_RAW_32, 3, 0);
  stats.SetImage(rgba_no_rows);
  EXPECT_EQ(ErrorOf(stats, stats.GetMean(&c[0], &c[1], &c[2], &c[3])), oxelErrNoInputImage);
  EXPECT_EQ(ErrorOf(stats, stats.Variance8(&c[0], &c[1], &c[2], &c[3])), oxelErrNoInputImage);
}

// The workers read four bytes of each line for each pixel. Where four bytes are the size of a group of three packed
// pixels, or of a pixel with its alpha in a plane apart, that is more than a line holds: a packed mono line of 68
// pixels on exactly its memory is 92 bytes, of which the workers would read 272.
TEST(ImageStats, TheWorkersRefuseLinesShorterThanTheirReads) {
  const std::vector<_hmwUID> four_bytes = FormatsWhere([](const _hmwUID& format) {
    return kojx::FindFormat(format).pixel_size == 4 && kojx::FindFormat(format).storage == kojx::PixelStorage::kSamples;
  });
  int refused = 0;
  for (const _hmwUID& format : four_bytes) {
    SCOPED_TRACE(FormatName(format));
    const kojx::FormatInfo& info = kojx::FindFormat(format);
    const bool own_pixels = info.PixelGroup() == 1 && !info.HasAlphaPlane();
    const Frame frame = Frame::Noise(format, 68, 2);
    koJXImageStats stats;
    stats.SetImage(frame);
    double c[4];
    for (const Getter worker : {&koJXImageStats::Mean8, &koJXImageStats::Median8, &koJXImageStats::Mode8,
                                &koJXImageStats::MidRange8, &koJXImageStats::Variance8}) {
      EXPECT_EQ(ErrorOf(stats, (stats.*worker)(&c[0], &c[1], &c[2], &c[3])),
                own_pixels ? oxelErrNone : oxelErrFormatRefused);
    }
    refused += !own_pixels;
  }
  EXPECT_GT(refused, 0);
}

// Where a line's pitch holds the four bytes a pixel that the workers read, they stay in the image's memory and read
// those bytes as ever, line padding and all; only lines too short for them are refused.
TEST(ImageStats, TheWorkersReadPackedLinesWhosePitchHoldsThem) {
  struct Case {
    _hmwUID format;
    int width;
    int padding;
    bool read;
  };
  const Case cases[] = {
      {OXELUID_MONO_10LE, 1, 0, true},      // one word, the pixel's own
      {OXELUID_MONO_10LE, 2, 0, false},     // 8 bytes of a 4-byte line
      {OXELUID_MONO_10BE, 68, 180, true},   // 92 bytes and 180 of padding: just the 272 read
      {OXELUID_MONO_10BE, 68, 176, false},  // 4 bytes short
      {OXELUID_MONO_V210, 6, 16, true},     // 8 bytes and 16 of padding
      {OXELUID_MONO_V210, 6, 12, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(FormatName(c.format) + " " + std::to_string(c.width) + " + " + std::to_string(c.padding));
    Frame frame(c.format, c.width, 3, {.padding = c.padding});
    frame.FillNoise();
    koJXImageStats stats;
    stats.SetImage(frame);
    double c0 = -1, c1 = -1, c2 = -1, c3 = -1;
    EXPECT_EQ(ErrorOf(stats, stats.MidRange8(&c0, &c1, &c2, &c3)), c.read ? oxelErrNone : oxelErrFormatRefused);
    if (!c.read) continue;
    std::array<int, 4> low = {255, 255, 255, 255}, high = {0, 0, 0, 0};
    for (int y = 0; y < frame.Height(); ++y) {
      for (int i = 0; i < 4 * c.width; ++i) {
        const int byte = frame.At<uint8_t>(0, y)[i];
        low[size_t(i % 4)] = std::min(low[size_t(i % 4)], byte);
        high[size_t(i % 4)] = std::max(high[size_t(i % 4)], byte);
      }
    }
    EXPECT_EQ(Samples(c0, c1, c2, c3), Samples((low[0] + high[0]) * 0.5, (low[1] + high[1]) * 0.5,
                                               (low[2] + high[2]) * 0.5, (low[3] + high[3]) * 0.5));
    EXPECT_TRUE(frame.PaddingIsIntact());
  }
}

TEST(ImageStats, TheStatisticsRunOnTheCallingThread) {
  // As their lines on threads say, on frames tall enough to be shared.
  const Frame first = Frame::Noise(OXELUID_RGBA_RAW_32, 320, 240, 1),
              second = Frame::Noise(OXELUID_RGBA_RAW_32, 320, 240, 2);
  koJXImageStats stats;
  stats.SetImage(first);
  for (const Getter getter :
       {&koJXImageStats::GetMean, &koJXImageStats::GetMedian, &koJXImageStats::GetMode, &koJXImageStats::GetMidRange,
        &koJXImageStats::GetVariance, &koJXImageStats::GetStandardDeviation}) {
    EXPECT_TRUE(RunsOnOneThread([&] { Measure(stats, getter); }));
  }
  oxelImageDifferenceStats record;
  EXPECT_TRUE(RunsOnOneThread([&] { koJXGetImageDifferenceStats(first, second, &record, nullptr, nullptr, 0xF); }));
  EXPECT_GT(record.GetMaxDiff(), 0);
  double mean_absolute = 0;
  EXPECT_TRUE(RunsOnOneThread([&] {
    koJXGetImageDifferenceStatistics(first, second, &mean_absolute, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, 0xF);
  }));
  EXPECT_GT(mean_absolute, 0);
}

}  // namespace
}  // namespace jxtest
