#include "jx/filter/rank_filters.h"

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "filter/filter_run.h"
#include "filter/rank/selection.h"
#include "support/accepted_formats.h"
#include "support/effect_contract.h"
#include "support/formats.h"
#include "support/paths.h"
#include "support/refusal_codes.h"
#include "support/status.h"

namespace jxtest {
namespace {

/// A 3x3 frame of `ground` with the given pixels.
Frame Pixels(const _hmwUID& format, const Samples& ground, std::vector<std::pair<koJXVector2l, Samples>> pixels) {
  Frame frame = Frame::Solid(format, 3, 3, ground);
  for (const auto& [at, value] : pixels) frame.SetPixel(at.x, at.y, value);
  return frame;
}

template <class Filter>
testing::AssertionResult RankFilterKeepsTheContract() {
  for (const float radius : {1.0f, 2.5f}) {
    const auto set_up = [radius](Filter& filter) { filter.SetRadius(radius, 1.5f); };
    if (auto result = KeepsContract<Filter>(set_up, {.in_place = true, .paths_agree = true}); !result) return result;
  }
  if (AcceptedFormats<Filter>().size() != 4) return testing::AssertionFailure() << "not four formats";
  return testing::AssertionSuccess();
}

TEST(RankFilters, KeepTheContract) {
  EXPECT_TRUE(RankFilterKeepsTheContract<koJXMedianRankImg>());
  EXPECT_TRUE(RankFilterKeepsTheContract<koJXMaxRankImg>());
  EXPECT_TRUE(RankFilterKeepsTheContract<koJXMinRankImg>());
  EXPECT_TRUE(RankFilterKeepsTheContract<koJXSelectiveRankImg>());
}

TEST(RankFilters, TheKernelIsTheEllipseOfTheRadii) {
  const struct {
    float x, y;
    int cells;
  } cases[] = {{1, 1, 5},  {1.5f, 1.5f, 9}, {1.9f, 1.9f, 9},  {0.9f, 0.9f, 1}, {0, 3, 7},   {1, 0, 3},
               {2, 2, 13}, {3, 3, 29},      {2.9f, 2.9f, 25}, {4, 4, 49},      {2.5f, 1, 7}};
  for (const auto& c : cases) {
    koJXMedianRankImg median;
    median.SetRadius(c.x, c.y);
    ASSERT_EQ(median.BuildKernel(), oxelSuccess);
    EXPECT_EQ(median.GetCellCount(), c.cells) << c.x << " " << c.y;
    EXPECT_EQ(median.GetKernel().size(), size_t(2 * int(c.x) + 1) * (2 * int(c.y) + 1));
  }
  // The cross of radius 1, from the lowest line up.
  koJXMedianRankImg median;
  ASSERT_EQ(median.BuildKernel(), oxelSuccess);
  EXPECT_EQ(median.GetKernel(), std::vector<uint8_t>({0, 1, 0, 1, 1, 1, 0, 1, 0}));
}

TEST(RankFilters, TheSelectionDecidesBetweenEqualKeys) {
  // Worked through the exchanges: the middle key is 5 in both, held by different pointers.
  const struct {
    std::vector<uint8_t> keys;
    int chosen;
  } cases[] = {{{5, 3, 5, 1, 5}, 2}, {{5, 5, 1, 5, 3}, 1}, {{10, 50, 30, 20, 40}, 2}, {{7, 7, 7, 7, 7}, 2}};
  uint8_t pixels[5] = {};
  for (const auto& c : cases) {
    koJXMedianRankImg median;
    ASSERT_EQ(median.BuildKernel(), oxelSuccess);
    std::vector<uint8_t> keys = c.keys;
    std::vector<uint8_t*> pointers = {pixels, pixels + 1, pixels + 2, pixels + 3, pixels + 4};
    EXPECT_EQ(median.FindMedian8(keys.data(), pointers.data()), pixels + c.chosen);
  }
}

TEST(RankFilters, KnowingTheMiddleKeyMakesTheSameExchanges) {
  // The median of bytes knows its middle key from the network, and finds each largest key from where the keys at and
  // above it lie. Few values make many keys equal, at, above and below the middle one.
  std::mt19937 random(38);
  for (int count = 1; count <= 64; ++count) {
    for (const unsigned values : {2u, 3u, 6u, 256u}) {
      for (int trial = 0; trial < 30; ++trial) {
        std::vector<uint8_t> keys(static_cast<size_t>(count));
        for (uint8_t& key : keys) key = uint8_t(random() % values);
        std::vector<uint8_t> sorted = keys;
        std::nth_element(sorted.begin(), sorted.begin() + count / 2, sorted.end());
        std::vector<uint8_t> scanned = keys, masked = keys;
        std::vector<int> pointers(static_cast<size_t>(count)), cells(static_cast<size_t>(count));
        std::iota(pointers.begin(), pointers.end(), 0);
        std::iota(cells.begin(), cells.end(), 0);
        const int expected = kojx::filter::SelectMiddle(scanned.data(), pointers.data(), count);
        EXPECT_EQ(kojx::filter::MiddleCell(masked.data(), cells.data(), count, sorted[size_t(count / 2)]), expected)
            << count << " " << values;
        EXPECT_EQ(cells, pointers) << count << " " << values;
      }
    }
  }
}

TEST(RankFilters, BothPathsTakeTheSameNeighbourAmongEqualKeys) {
  // Few grey levels make many neighbours share the middle key; the colours tell them apart.
  for (const _hmwUID format : {OXELUID_RGBA_RAW_32, OXELUID_MONO_RAW_8}) {
    Frame in = Frame::Noise(format, 53, 9, 5);
    in.Paint([&](int x, int y) {
      Samples pixel = in.Pixel(x, y);
      std::vector<double> samples(pixel.begin(), pixel.end());
      for (size_t c = 0; c < std::min<size_t>(3, samples.size()); ++c) samples[c] = double(int(samples[c]) / 64 * 64);
      if (samples.size() == 4) samples[0] += (x + y) % 3;  // colours of one luma that still differ
      return Samples(samples);
    });
    for (const float radius : {1.0f, 1.5f, 2.0f, 2.9f, 4.4f}) {
      std::vector<Frame> results;
      for (const Path path : kBothPaths) {
        OneInputRun<koJXMedianRankImg> median(in, koJXModeAllChannels);
        median.SetEdgeMode(koJXEdgeModeRepeat);
        median.SetRadius(radius);
        results.push_back(median.VerifyAndRun());
      }
      EXPECT_EQ(results[0], results[1]) << FormatName(format) << " " << radius;
    }
  }
}

TEST(RankFilters, TheMedianOfTheCross) {
  const Frame in =
      Pixels(OXELUID_MONO_RAW_8, {0},
             {{{1, 1}, {10}}, {{0, 1}, {20}}, {{2, 1}, {50}}, {{1, 0}, {40}}, {{1, 2}, {30}}, {{0, 0}, {30}}});
  OneInputRun<koJXMedianRankImg> median(in);
  EXPECT_EQ(median.VerifyAndRun().Sample(1, 1), 30);
}

TEST(RankFilters, ExtremesTakeTheFirstOfEqualLumas) {
  // (100, 0, 0) and (0, 51, 0) both have luma 30. The cell below comes first.
  const Samples red(100, 0, 0, 1), green(0, 51, 0, 2);
  OneInputRun<koJXMaxRankImg> maximum(Pixels(OXELUID_RGBA_RAW_32, {0, 0, 0, 9}, {{{1, 0}, red}, {{1, 2}, green}}));
  EXPECT_EQ(maximum.VerifyAndRun().Pixel(1, 1), red);
  OneInputRun<koJXMaxRankImg> upside(Pixels(OXELUID_RGBA_RAW_32, {0, 0, 0, 9}, {{{1, 0}, green}, {{1, 2}, red}}));
  EXPECT_EQ(upside.VerifyAndRun().Pixel(1, 1), green);
  OneInputRun<koJXMinRankImg> minimum(Pixels(OXELUID_RGBA_RAW_64, {900, 900, 900, 9}, {{{0, 1}, green}, {{2, 1}, red}}),
                                      koJXModeColor);
  EXPECT_EQ(minimum.VerifyAndRun().Pixel(1, 1), Samples(0, 51, 0, 9));
  // The corner is outside the cross.
  OneInputRun<koJXMaxRankImg> corner(Pixels(OXELUID_MONO_RAW_16, {5}, {{{2, 2}, {9}}}));
  EXPECT_EQ(corner.VerifyAndRun().Sample(1, 1), 5);
}

TEST(RankFilters, SmallRadiiChangeNothing) {
  const Frame in = Frame::Noise(OXELUID_RGBA_RAW_32, 9, 4);
  OneInputRun<koJXMedianRankImg> median(in);
  median.SetRadius(0.99f);
  EXPECT_EQ(median.VerifyAndRun(), in);
}

TEST(RankFilters, AMaskMixesTheWinnerWithTheCentre) {
  const Frame in = Pixels(OXELUID_MONO_RAW_8, {100}, {{{1, 0}, {255}}});
  for (const auto& [mask, expected] : std::vector<std::pair<double, double>>{{0, 100}, {255, 255}, {128, 178}}) {
    OneInputRun<koJXMaxRankImg> maximum(in);
    EXPECT_EQ(maximum.Through(Frame::Solid(OXELUID_MONO_RAW_8, 3, 3, {mask})).Sample(1, 1), expected) << mask;
  }
}

TEST(RankFilters, TheSelectiveFilterReplacesOnlyOutliers) {
  const struct {
    _hmwUID format;
    double threshold, ground, centre, expected;
  } cases[] = {
      {OXELUID_MONO_RAW_8, 0.1, 50, 255, 50},      {OXELUID_MONO_RAW_8, 0.1, 50, 70, 70},
      {OXELUID_MONO_RAW_8, 0.1, 50, 76, 76},       {OXELUID_MONO_RAW_8, 0.1, 50, 77, 50},
      {OXELUID_MONO_RAW_8, 0.5, 0, 128, 128},      {OXELUID_MONO_RAW_8, 0.5, 0, 129, 0},
      {OXELUID_MONO_RAW_16, 0.5, 0, 32768, 32768}, {OXELUID_MONO_RAW_16, 0.5, 0, 32769, 0},
      {OXELUID_MONO_RAW_8, 1, 0, 255, 255},        {OXELUID_MONO_RAW_8, 0, 50, 51, 50},
  };
  for (const auto& c : cases) {
    OneInputRun<koJXSelectiveRankImg> selective(Pixels(c.format, {c.ground}, {{{1, 1}, {c.centre}}}));
    selective.SetThreshold(c.threshold);
    EXPECT_EQ(selective.VerifyAndRun().Sample(1, 1), c.expected) << c.threshold << " " << c.centre;
  }
  // RGBA outliers are replaced whole, but for the channels that the mode leaves out.
  OneInputRun<koJXSelectiveRankImg> rgba(Pixels(OXELUID_RGBA_RAW_32, {10, 20, 30, 40}, {{{1, 1}, {250, 250, 250, 7}}}),
                                         koJXModeColor);
  EXPECT_EQ(rgba.VerifyAndRun().Pixel(1, 1), Samples(10, 20, 30, 7));
}

TEST(RankFilters, TheSelectiveThresholdIsVerified) {
  for (const double threshold : {1.5, -0.1}) {
    OneInputRun<koJXSelectiveRankImg> selective(Frame(OXELUID_MONO_RAW_8, 3, 3));
    selective.SetThreshold(threshold);
    EXPECT_EQ(VerifyError(selective), oxelErrInvalidRange);
  }
  OneInputRun<koJXMedianRankImg> median(Frame(OXELUID_MONO_FLOAT, 3, 3));
  EXPECT_EQ(VerifyError(median), oxelErrFormatNotSupported);
}

TEST(RankFilters, AnInterruptedRunLeavesTheSameRowsOnManyThreads) {
  const auto run = [](auto& effect) {
    effect.SetRadius(2);
    return effect.VerifyAndRun();
  };
  for (const _hmwUID& format : {OXELUID_RGBA_RAW_32, OXELUID_MONO_RAW_16}) {
    const Frame in = Frame::Noise(format, 20, 16);
    EXPECT_TRUE(LeavesTheSameRowsWhenInterrupted<koJXMedianRankImg>(in, run));
    EXPECT_TRUE(LeavesTheSameRowsWhenInterrupted<koJXMaxRankImg>(in, run));
    EXPECT_TRUE(LeavesTheSameRowsWhenInterrupted<koJXSelectiveRankImg>(in, run));
  }
}

TEST(RankFilters, RefuseWithTheCodeOfVerify) {
  // Execute checks the formats and the radius before the mask and the region, which Verify checks first.
  const std::vector<_hmwUID> formats = {OXELUID_RGBA_RAW_32, OXELUID_MONO_RAW_8, OXELUID_RGBA_FLOAT};
  ExpectAFilterRefusesWithTheCodeOfVerify<koJXMedianRankImg>(formats);
  ExpectAFilterRefusesWithTheCodeOfVerify<koJXMinRankImg>(formats);
  ExpectAFilterRefusesWithTheCodeOfVerify<koJXMaxRankImg>(formats);
  ExpectAFilterRefusesWithTheCodeOfVerify<koJXSelectiveRankImg>(formats);
}

}  // namespace
}  // namespace jxtest
