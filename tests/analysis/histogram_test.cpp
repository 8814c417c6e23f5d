/*
 * Checks a histogram with equal bins and an effect that fills several of them from the pixels of
 * an image. The effect holds plain pointers to histograms owned by the fixture, each with four
 * bins over 0 to 1, and after a run the bins hold shares of the counted pixels. Measure attaches a
 * frame and runs Verify before Execute; the tests then read the fixture's histograms directly.
 */
#include "jx/analysis/histogram.h"

#include <cmath>
#include <numeric>

#include "jx/analysis/histogram_effect.h"
#include "support/accepted_formats.h"
#include "support/effect_contract.h"
#include "support/frame.h"
#include "support/status.h"

namespace jxtest {
namespace {

koJXHistogram Quarters() {
  koJXHistogram histogram;
  histogram.SetHistoRange(0.25, 0, 1);
  return histogram;
}

Samples Bins(const koJXHistogram& histogram) { return histogram.GetBins(); }

TEST(Histogram, RangesAreRoundedUpToWholeBins) {
  // The count is the range divided by the width, rounded up: 1 / 0.3 = 3.33 gives 4. Accepted
  // counts here reach 65535; 65536 bins, a single bin, and zero, negative or NaN widths fail and
  // leave a histogram without bins that Verify refuses.
  const std::pair<double, size_t> cases[] = {
      {0.1, 10}, {0.3, 4}, {1 / 65534.5, 65535}, {1.0 / 65536, 0}, {1, 0}, {0, 0}, {-1, 0}, {NAN, 0}};
  for (const auto& [width, count] : cases) {
    koJXHistogram histogram;
    EXPECT_EQ(histogram.SetHistoRange(width, 0, 1), count ? oxelSuccess : oxelFailure);
    EXPECT_EQ(histogram.GetBins().size(), count);
    EXPECT_EQ(histogram.Verify(), count ? oxelSuccess : oxelFailure);
  }
}

TEST(Histogram, BinsNormalizesAndCopies) {
  koJXHistogram histogram = Quarters();
  // Values outside the range go into the end bins, and NaN into the first. The bins become 2, 1,
  // 1, 2: -3 and NaN, 0.25, 0.74, then 1.0 and 1e300.
  for (const double value : {-3.0, double{NAN}, 0.25, 0.74, 1.0, 1e300}) histogram.Add(value);
  histogram.CalHistStats();
  EXPECT_EQ(Samples(histogram.GetLargest(), histogram.GetSecondLargest()), Samples(2, 2));

  histogram.Add(0);
  // A divisor of 0 is refused and leaves the counts as they were. With the added 0 they are 3, 1,
  // 1, 2, which the divisor 4 turns into 0.75, 0.25, 0.25, 0.5.
  EXPECT_EQ(histogram.Normalize(0), oxelFailure);
  EXPECT_EQ(histogram.Normalize(4), oxelSuccess);
  const std::unique_ptr<koJXHistogram> clone(histogram.Clone());
  EXPECT_EQ(clone->Copy(*clone), oxelSuccess);
  // Copying an empty histogram succeeds but leaves this one failing Verify. The clone has bins of
  // its own and keeps them.
  EXPECT_EQ(histogram.Copy(koJXHistogram()), oxelSuccess);
  EXPECT_EQ(histogram.Verify(), oxelFailure);
  EXPECT_EQ(Bins(*clone), Samples(0.75, 0.25, 0.25, 0.5));
  EXPECT_EQ(Samples(clone->GetLargest(), clone->GetSecondLargest()), Samples(0.75, 0.5));
}

class HistogramEffect : public testing::Test {
 protected:
  HistogramEffect() {
    effect_.m_pRedHistogram = &red_;
    effect_.m_pAlphaHistogram = &alpha_;
    effect_.m_pMeanHistogram = &mean_;
    effect_.m_pLumaHistogram = &luma_;
    effect_.m_pCompositeHistogram = &composite_;
  }

  // The assertion returns from this helper only, so a test goes on to its bin checks after a
  // failed run.
  void Measure(const Frame& frame) {
    effect_.SetInputImg(frame);
    ASSERT_TRUE(VerifiesAndExecutes(effect_));
  }

  // red_ comes first because the others are copied from it, and all of them come before effect_,
  // so they outlive the effect that points to them.
  koJXHistogram red_ = Quarters(), alpha_ = red_, mean_ = red_, luma_ = red_, composite_ = red_;
  koJXHistoImg effect_;
};

TEST_F(HistogramEffect, KeepsTheContract) {
  EXPECT_TRUE(KeepsContract<koJXHistoImg>([&](koJXHistoImg& effect, const Scene& scene) {
    effect.m_pAlphaHistogram = &alpha_;
    if (oxelIsFormatYCC(scene.format)) effect.m_eColorModel = oxelColorModelNone;
  }));
}

TEST_F(HistogramEffect, CountsRgbPixelsThatTheMaskDoesNotExclude) {
  const Frame in = Frame::FromRow(OXELUID_RGBA_FLOAT, {0.2, 0.4, 0.6, 1, 1, 1, 1, 0});
  Measure(in);
  EXPECT_EQ(Bins(red_), Samples(0.5, 0, 0, 0.5));
  EXPECT_EQ(Bins(alpha_), Samples(0.5, 0, 0, 0.5));
  EXPECT_EQ(Bins(mean_), Samples(0, 0.5, 0, 0.5));
  // The first pixel has level 39.8 and amplitude 19.4, which give 0.36 and 0.64. White is 108.4 without chroma.
  EXPECT_EQ(Bins(composite_), Samples(0, 0.5, 0.5, 1));

  // Channel 1 of the mask is -1 for the first pixel and 0 for the second: anything other than 0
  // excludes, negative values too. The other channels are nonzero in both pixels, so reading one
  // of them would exclude both.
  const Frame mask = Frame::FromRow(OXELUID_RGBA_FLOAT, {1, -1, 1, 1, -1, 0, -1, -1});
  effect_.SetMask(mask.Bounds(), mask, koJXImageChannel1);
  Measure(in);
  // The earlier shares of 0.5 are gone, so each run starts its bins afresh.
  EXPECT_EQ(Bins(red_), Samples(0, 0, 0, 1));
}

TEST_F(HistogramEffect, TheModelChoosesTheLuma) {
  const Frame red = Frame::FromRow(OXELUID_RGB_FLOAT, {1, 0, 0});
  Measure(red);
  // Pure red has a luma of 0.299 by the default weights, in the second bin, and 0.2126 by the 709
  // weights, in the first. The format has no alpha, so that histogram stays empty.
  EXPECT_EQ(Bins(luma_), Samples(0, 1, 0, 0));
  EXPECT_EQ(Bins(alpha_), Samples(0, 0, 0, 0));
  effect_.m_eColorModel = oxelColorModelYCC709;
  Measure(red);
  EXPECT_EQ(Bins(luma_), Samples(1, 0, 0, 0));
}

TEST_F(HistogramEffect, CountsWholePairsAndInterpolatesAllButTheLastTwo) {
  // With no luma, red is 1.402 times Cr.
  Frame in(OXELUID_CbYCrYA_FLOAT, 11, 1);
  in.SetRow(0, {9, 9, 9, 9, 0, 0, 0, 0, 0, 0, 0.5, 0, 0, 0, 0.5, 0, 0, 0, 0, 0, 9, 9});
  in.SetAlphaRow(0, {1, 1, 0, 0, 0, 0, 0, 0, 0.3, 0.6, 1});
  // The box covers pixels 1 to 10, but only the whole pairs from 2 to 9 count; the 9s outside
  // would land in the last bin.
  effect_.SetMask({1, 0, 10, 1}, nullptr, koJXImageChannelMono);
  Measure(in);
  // Pixel 3 takes Cr halfway between 0 and 0.5, so red is 0.35. Pixel 7 lies in the last two pairs
  // and keeps its pair's 0.5, so red is 0.70 for pixels 4 to 7. That makes 3, 1 and 4 of 8 pixels.
  EXPECT_EQ(Bins(red_), Samples(0.375, 0.125, 0.5, 0));
  EXPECT_EQ(Bins(alpha_), Samples(0.75, 0.125, 0.125, 0));
  EXPECT_EQ(std::reduce(composite_.GetBins().begin(), composite_.GetBins().end()), 1);
}

TEST_F(HistogramEffect, ReportsWhatIsWrong) {
  const auto set_input = [](koJXHistoImg& effect, const Frame& frame) {
    effect.SetInputImg(frame);
    effect.m_eColorModel = oxelIsFormat709(frame.Format()) ? oxelColorModelYCC709 : oxelColorModelYCC;
  };
  EXPECT_EQ(CountFormatsThatRun(effect_, set_input), 6);

  const Frame rgb(OXELUID_RGB_FLOAT, 2, 1), ycc(OXELUID_CbYCrY_FLOAT, 2, 1), mask(OXELUID_MONO_RAW_8, 2, 1);
  effect_.SetInputImg(ycc);
  effect_.m_eColorModel = oxelColorModelYCC709;
  EXPECT_EQ(VerifyError(effect_), oxelErrColorModelMismatch);
  effect_.SetInputImg(rgb);
  effect_.SetMask(mask.Bounds(), mask, koJXImageChannelMono);
  EXPECT_EQ(ExecuteError(effect_), oxelErrMaskFormatNotSupported);
  EXPECT_EQ(effect_.Verify(), oxelFailure);

  effect_.SetMask(mask.Bounds(), nullptr, koJXImageChannelMono);
  // A histogram without bins makes the effect fail even though its input and mask settings are now
  // valid.
  red_.Reset();
  EXPECT_EQ(effect_.Verify(), oxelFailure);
  EXPECT_EQ(effect_.Execute(), oxelFailure);
}

// Execute refused the input's format and the mask where Verify finds another fault of the mask first.
TEST_F(HistogramEffect, RefusesWithTheCodeOfVerify) {
  const Frame rgb(OXELUID_RGB_FLOAT, 2, 1), bytes(OXELUID_RGBA_RAW_32, 2, 1), floats(OXELUID_RGBA_FLOAT, 2, 1);
  const Frame packed(OXELUID_MONO_RAW_8_TD, 2, 1);
  const struct {
    const Frame* input;
    const Frame* mask;
    koJXImageChannel channel;
    int code;
  } cases[] = {
      {&rgb, &bytes, koJXImageChannelMono, oxelErrInvalidMaskChannel},
      {&rgb, &packed, koJXImageChannelAlpha, oxelErrMaskFormatNotSupported},
      {&bytes, &floats, koJXImageChannelMono, oxelErrInvalidMaskChannel},
  };
  for (const auto& c : cases) {
    // The trace carries the index of the case, as the codes alone would not tell which one failed.
    SCOPED_TRACE(&c - cases);
    effect_.SetInputImg(*c.input);
    effect_.SetMask(c.mask->Bounds(), *c.mask, c.channel);
    EXPECT_EQ(VerifyError(effect_), c.code);
    EXPECT_EQ(ExecuteError(effect_), c.code);
  }
}

}  // namespace
}  // namespace jxtest
