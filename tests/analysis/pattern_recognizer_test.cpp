#include "jx/analysis/pattern_recognizer.h"

#include "support/failing_allocation.h"
#include "support/frame.h"
#include "support/paths.h"
#include "support/runs.h"
#include "support/status.h"

namespace jxtest {
namespace {

std::pair<double, double> Match(koJXPatternRecognizer& recognizer) {
  double x = 0, y = 0;
  recognizer.GetBestMatch(&x, &y);
  return {x, y};
}

TEST(PatternRecognizer, FindsAModelCutFromTheSearchImage) {
  for (const _hmwUID* format : {&OXELUID_MONO_RAW_8, &OXELUID_RGBA_RAW_32}) {
    const Frame frame = Frame::Noise(*format, 60, 40, 9);
    for (const unsigned norm : {1u, 2u, 3u, 5u}) {
      for (const bool scalar : {false, true}) {
        const ScalarPathGuard path(scalar);
        koJXLPMetric metric;
        metric.SetNorm(norm);
        metric.SetModel(30.5, 20.25, 19, 6, frame);
        metric.SetSearchArea(3, 2, 55, 37, frame);
        EXPECT_TRUE(VerifiesAndExecutes(metric));
        EXPECT_EQ(Match(metric), std::pair(30.5, 20.25)) << norm;
      }
    }
  }
}

TEST(PatternRecognizer, CrossCorrelationPrefersTheBrightest) {
  Frame search = Frame::Solid(OXELUID_MONO_RAW_8, 30, 20, {0});
  koJXCrossCorrelation correlation;
  const Frame model = Frame::Solid(OXELUID_MONO_RAW_8, 4, 4, {10});
  correlation.SetModel(0, 0, 4, 4, model);
  correlation.SetSearchArea(2, 3, 20, 12, search);
  EXPECT_TRUE(VerifiesAndExecutes(correlation));
  EXPECT_EQ(correlation.GetMaximumCrossCorrelationValue(), 0u);
  EXPECT_EQ(Match(correlation), std::pair(2.0, 3.0));

  search.Fill({200}, {12, 8, 3, 3});
  for (const bool scalar : {false, true}) {
    const ScalarPathGuard path(scalar);
    koJXCrossCorrelation again;
    again.SetModel(0, 0, 4, 4, model);
    again.SetSearchArea(2, 3, 20, 12, search);
    EXPECT_TRUE(VerifiesAndExecutes(again));
    EXPECT_EQ(again.GetMaximumCrossCorrelationValue(), 9u * 200 * 10);
    EXPECT_EQ(Match(again), std::pair(11.0, 7.0));
  }
}

// Rows of placements are scored in bands on several threads; of equal best sums the first in raster order still wins:
// of three copies of the model the leftmost of the upper row, and of the equal products of a flat search area the
// first placement.
TEST(PatternRecognizer, KeepsTheFirstOfEqualBestsOnAnyNumberOfThreads) {
  const Frame model = Frame::Noise(OXELUID_MONO_RAW_8, 8, 6, 3);
  Frame search = Frame::Noise(OXELUID_MONO_RAW_8, 60, 40, 4);
  for (const auto& [x, y] : {std::pair{5, 20}, {40, 5}, {20, 5}}) search.Paste(model, x, y);
  const Frame flat = Frame::Solid(OXELUID_MONO_RAW_8, 60, 40, {100});
  for (const unsigned concurrency : {1u, 0u, 3u}) {
    for (const unsigned norm : {1u, 2u, 3u}) {
      koJXLPMetric metric;
      metric.SetProcessingConcurrency(concurrency);
      metric.SetNorm(norm);
      metric.SetModel(0, 0, 8, 6, model);
      metric.SetSearchArea(0, 0, 60, 40, search);
      // Its line says "in parallel", whatever the interrupt.
      if (concurrency == 3) metric.SetInterruptFct([] { return 0; });
      const int most = MostThreads([&] { EXPECT_TRUE(VerifiesAndExecutes(metric)); });
      if (concurrency == 1) {
        EXPECT_EQ(most, 1);
      } else if (s_oGlobalTBBManager.GetMaxArenaConcurrency() >= 2) {
        EXPECT_GT(most, 1) << concurrency;
      }
      EXPECT_EQ(Match(metric), std::pair(20.0, 5.0)) << concurrency << " " << norm;
    }
    koJXCrossCorrelation correlation;
    correlation.SetProcessingConcurrency(concurrency);
    correlation.SetModel(0, 0, 8, 6, model);
    correlation.SetSearchArea(3, 2, 50, 30, flat);
    EXPECT_TRUE(VerifiesAndExecutes(correlation));
    EXPECT_EQ(Match(correlation), std::pair(3.0, 2.0)) << concurrency;
  }
}

// A run that fails for want of memory, whichever allocation it is, keeps the result of the last run that succeeded.
TEST(PatternRecognizer, ARunThatRunsOutOfMemoryKeepsTheLastResult) {
  Frame search = Frame::Solid(OXELUID_MONO_RAW_8, 30, 20, {0});
  search.Fill({200}, {12, 8, 3, 3});
  const Frame model = Frame::Solid(OXELUID_MONO_RAW_8, 4, 4, {10});
  koJXCrossCorrelation correlation;
  correlation.SetModel(0, 0, 4, 4, model);
  correlation.SetSearchArea(2, 3, 20, 12, search);
  ASSERT_TRUE(VerifiesAndExecutes(correlation));
  for (int index = 0;; ++index) {
    const FailingAllocation allocation(index);
    const int result = correlation.Execute();
    if (!allocation.HasFailed()) {
      EXPECT_EQ(result, oxelSuccess);
      break;
    }
    EXPECT_EQ(result, oxelFailure) << index;
    EXPECT_EQ(correlation.GetMaximumCrossCorrelationValue(), 9u * 200 * 10) << index;
    EXPECT_EQ(Match(correlation), std::pair(11.0, 7.0)) << index;
  }
}

TEST(PatternRecognizer, BoxesAndFailures) {
  const Frame frame = Frame::Noise(OXELUID_MONO_RAW_8, 30, 20);
  const Frame rgba = Frame::Noise(OXELUID_RGBA_RAW_32, 30, 20);
  koJXLPMetric metric;
  EXPECT_EQ(VerifyError(metric), oxelErrNoInputImageA);
  metric.SetModel(10, 5, 8, 6, frame);
  metric.SetSearchArea(0, 0, 30, 20, frame);
  EXPECT_EQ(metric.Verify(), oxelFailure);  // no norm yet, and no code of its own
  EXPECT_EQ(metric.GetLastError().GetErrorCode(), unsigned(oxelErrNoInputImageA));
  EXPECT_EQ(metric.Execute(), oxelFailure);
  metric.SetNorm(1);
  EXPECT_EQ(VerifyError(metric), oxelErrNone);

  // A box reaching past the image is cut to it.
  koJXBbox2l box(25, -3, 10, 30);
  koJXPatternRecognizer::RestrictBoxToImageBoundary(&box, frame);
  EXPECT_EQ(box, koJXBbox2l(25, 0, 5, 20));
  metric.SetModel(25, 15, 10, 10, frame);
  EXPECT_TRUE(VerifiesAndExecutes(metric));
  EXPECT_EQ(Match(metric), std::pair(25.0, 15.0));

  metric.SetModel(-2, 0, 4, 4, frame);
  EXPECT_EQ(VerifyError(metric), oxelErrFormatsDiffer);
  metric.SetModel(31, 0, 4, 4, frame);
  EXPECT_EQ(VerifyError(metric), oxelErrFormatsDiffer);
  EXPECT_EQ(ExecuteError(metric), oxelErrFormatsDiffer);
  metric.SetModel(0, 0, 4, 4, rgba);
  EXPECT_EQ(VerifyError(metric), oxelErrFormatsDiffer);
  EXPECT_EQ(metric.Execute(), oxelSuccess);  // each image is read by its own format
  metric.SetModel(0, 0, 4, 4, frame);
  metric.SetProcessingMode(7);
  EXPECT_EQ(VerifyError(metric), oxelWarnPartialChannelMask);
  // Without a norm, a call that Verify refuses for another cause gets Verify's code, and one that it does not, none.
  for (const unsigned mode : {7u, unsigned{koJXModeAllChannels}}) {
    koJXLPMetric unset;
    unset.SetModel(0, 0, 4, 4, frame);
    unset.SetSearchArea(0, 0, 30, 20, frame);
    unset.SetProcessingMode(mode);
    EXPECT_EQ(ExecuteError(unset), mode == 7 ? oxelWarnPartialChannelMask : kNoCode);
  }
}

}  // namespace
}  // namespace jxtest
