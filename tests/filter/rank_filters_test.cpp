#include "jx/filter/rank_filters.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <optional>
#include <random>
#include <tuple>
#include <typeinfo>
#include <vector>

#include "filter/filter_run.h"
#include "filter/rank/selection.h"
#include "jx/pixel/luma.h"
#include "jx/processor/edge_mode.h"
#include "support/accepted_formats.h"
#include "support/effect_contract.h"
#include "support/formats.h"
#include "support/paths.h"
#include "support/processor_time.h"
#include "support/refusal_codes.h"
#include "support/status.h"

namespace jxtest {
namespace {

/// The maximum and the minimum of one frame, each set up by `set_up`.
struct ExtremesOf {
  ExtremesOf(const Frame& in, const std::function<void(kojx::RankFilter&)>& set_up) : max(in), min(in) {
    set_up(max);
    set_up(min);
  }

  OneInputRun<koJXMaxRankImg> max;
  OneInputRun<koJXMinRankImg> min;
};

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

// Running the exchanges out names the key that they leave in the middle. Keys of few values tie at, above and below the
// middle one; keys that repeat a short pattern, as the cells of a neighbourhood far past a small frame do, move the
// same few values through many bands; counts cross the bytes of the sort and the 64 of the masks.
TEST(RankFilters, RunningTheExchangesOutNamesTheKeyTheyLeaveInTheMiddle) {
  std::mt19937 random(51);
  const auto expect_same = [](const auto& keys, const char* what, unsigned values) {
    using Key = typename std::decay_t<decltype(keys)>::value_type;
    const int count = int(keys.size());
    std::vector<Key> exchanged = keys;
    std::vector<int> pointers(keys.size());
    std::iota(pointers.begin(), pointers.end(), 0);
    const int expected = count == 0 ? -1 : kojx::filter::SelectMiddle(exchanged.data(), pointers.data(), count);
    std::vector<int32_t> places(keys.size()), ranks(keys.size()), scratch(keys.size());
    std::vector<Key> sorted(keys.size());
    const int chosen = kojx::filter::SelectMiddleOf(
        keys.data(), count,
        kojx::filter::MiddleWorkspace<Key>{places.data(), ranks.data(), scratch.data(), sorted.data()});
    EXPECT_EQ(chosen, expected) << what << ", " << count << " keys of " << values << " values";
  };
  for (int count = 0; count <= 700; count += count < 140 ? 1 : 37) {
    for (const unsigned values : {1u, 2u, 3u, 6u, 40u, 256u, 65536u}) {
      for (int trial = 0; trial < 6; ++trial) {
        std::vector<uint16_t> words(static_cast<size_t>(count));
        for (uint16_t& key : words) key = uint16_t(random() % values);
        expect_same(words, "words", values);
        if (values > 256) continue;
        std::vector<uint8_t> bytes(words.begin(), words.end());
        expect_same(bytes, "bytes", values);
        // A pattern of a few keys, repeated with a drift.
        const int period = 1 + int(random() % 9);
        for (int i = 0; i < count; ++i) bytes[size_t(i)] = uint8_t((i % period + i / 97) % values);
        expect_same(bytes, "a pattern", values);
      }
    }
  }
  // Long runs: one key over most of the cells, and two halves.
  for (const int count : {5000, 20001}) {
    std::vector<uint8_t> keys(static_cast<size_t>(count));
    for (uint8_t& key : keys) key = random() % 50 == 0 ? uint8_t(random() % 4) : 2;
    expect_same(keys, "mostly one key", 4);
    for (int i = 0; i < count; ++i) keys[size_t(i)] = uint8_t(i < count / 2 ? 9 : 3 + i % 2);
    expect_same(keys, "two halves", 3);
  }
}

// The scan of a line's keys names the first of the greatest and of the least, which std::max_element and
// std::min_element name, with vectors or without: counts either side of a vector's keys and of two, extremes that
// only the keys after the last whole vector hold, at its first and last key, and ties of few values.
TEST(RankFilters, TheScanOfALinesKeysNamesTheFirstOfTheExtremes) {
  std::mt19937 random(7);
  const auto expect_first = [](const auto& keys, unsigned values) {
    const auto* begin = keys.data();
    const int count = int(keys.size());
    for (const bool sse2 : {false, true}) {
      EXPECT_EQ(kojx::filter::FirstExtremeKey<true>(begin, count, sse2), std::max_element(begin, begin + count))
          << count << " keys of " << values << " values, sse2 " << sse2;
      EXPECT_EQ(kojx::filter::FirstExtremeKey<false>(begin, count, sse2), std::min_element(begin, begin + count))
          << count << " keys of " << values << " values, sse2 " << sse2;
    }
  };
  for (int count = 1; count <= 100; ++count) {
    for (const unsigned values : {1u, 2u, 5u, 256u, 65536u}) {
      for (int trial = 0; trial < 4; ++trial) {
        std::vector<uint16_t> words(static_cast<size_t>(count));
        for (uint16_t& key : words) key = uint16_t(1 + random() % std::min(values, 65534u));
        std::vector<uint8_t> bytes(static_cast<size_t>(count));
        for (uint8_t& key : bytes) key = uint8_t(1 + random() % std::min(values, 254u));
        expect_first(words, values);
        expect_first(bytes, values);
        // The extremes at one key alone, in turn at each end and past the last whole vector.
        for (const int at : {0, count - 1, count / 16 * 16, count / 8 * 8, int(random() % unsigned(count))}) {
          if (at >= count) continue;
          for (const auto& [word, byte] :
               {std::pair{uint16_t(65535), uint8_t(255)}, std::pair{uint16_t(0), uint8_t(0)}}) {
            std::vector<uint16_t> lone_word = words;
            std::vector<uint8_t> lone_byte = bytes;
            lone_word[size_t(at)] = word;
            lone_byte[size_t(at)] = byte;
            expect_first(lone_word, values);
            expect_first(lone_byte, values);
          }
        }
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

/// The least and the greatest sample of mono over every cell of the whole ellipse of `radius` around each pixel, read
/// through the edges, where `beyond` stands for the edge colour.
std::pair<Frame, Frame> ExtremesOverTheWholeEllipse(const Frame& in, koJXVector2f radius, koJXEdgeMode mode,
                                                    double beyond) {
  std::pair<Frame, Frame> out = {in.Blank(), in.Blank()};
  std::vector<double> samples;
  for (int y = 0; y < in.Height(); ++y) {
    for (const double sample : in.Row(y)) samples.push_back(sample);
  }
  const koJXVector2l whole = {int(radius.x), int(radius.y)};
  const float a = radius.x * radius.x, b = radius.y * radius.y;
  for (int y = 0; y < in.Height(); ++y) {
    for (int x = 0; x < in.Width(); ++x) {
      double least = INFINITY, greatest = -INFINITY;
      for (int64_t dy = -whole.y; dy <= whole.y; ++dy) {
        const int row = kojx::FoldIndex(mode, y + dy, in.Height());
        for (int64_t dx = -whole.x; dx <= whole.x; ++dx) {
          if (float(dx * dx) * b + float(dy * dy) * a > a * b) continue;
          const int column = kojx::FoldIndex(mode, x + dx, in.Width());
          const double value = row == kojx::kBeyondEdge || column == kojx::kBeyondEdge
                                   ? beyond
                                   : samples[size_t(row) * size_t(in.Width()) + size_t(column)];
          least = std::min(least, value);
          greatest = std::max(greatest, value);
        }
      }
      out.first.SetPixel(x, y, {least});
      out.second.SetPixel(x, y, {greatest});
    }
  }
  return out;
}

// Past the frame the minimum and maximum of mono read the ellipse cut to the box of the frame or of the edges' period,
// on frames of a few pixels at radii from within them to many times past them, wrapped, mirrored, repeated and at an
// edge colour: each run is held to the extreme over every cell of the whole ellipse. A cut that cuts the ellipse's
// radii rather than the box gives other values. (A mirror cut to one frame rather than its period of two gives the
// same extremes, since a mirrored frame shows every sample within one frame of any pixel.)
TEST(RankFilters, TheExtremesOfMonoPastTheFrameAreThoseOfTheWholeEllipse) {
  const koJXColor grey(0.4, 0.4, 0.4);
  const koJXVector2f radii[] = {{4, 3},    {5, 4},       {6.5f, 2},    {9, 7},      {10, 9.5f}, {13, 1},
                                {17, 11},  {23.9f, 0},   {0, 21},      {31, 29},    {2, 40},    {1000, 2},
                                {3, 1000}, {1 << 16, 0}, {0.5f, 1e4f}, {2e3f, 1.5f}};
  for (const _hmwUID& format : {OXELUID_MONO_RAW_8, OXELUID_MONO_RAW_16}) {
    for (const auto& [width, height] : {std::pair{5, 3}, std::pair{4, 6}, std::pair{1, 2}}) {
      Frame in = Frame::Noise(format, width, height, uint32_t(width * 7 + height));
      for (const koJXEdgeMode mode : {koJXEdgeModeColor, koJXEdgeModeWrap, koJXEdgeModeRepeat, koJXEdgeModeMirror}) {
        // The sample of the edge colour: the least of it and of a pixel of full scale.
        OneInputRun<koJXMinRankImg> edge(Frame::Solid(format, 1, 1, {format == OXELUID_MONO_RAW_8 ? 255 : 65535}));
        edge.SetEdgeMode(koJXEdgeModeColor);
        edge.SetEdgeColor(grey);
        edge.SetRadius(1);
        const double beyond = edge.Run().Sample(0, 0);
        for (const koJXVector2f radius : radii) {
          SCOPED_TRACE(testing::Message() << FormatName(format) << " " << width << " x " << height << " mode " << mode
                                          << " radius " << radius.x << ", " << radius.y);
          ExtremesOf extremes(in, [&](kojx::RankFilter& filter) {
            filter.SetEdgeMode(mode);
            filter.SetEdgeColor(grey);
            filter.SetRadius(radius);
          });
          const auto [least, greatest] = ExtremesOverTheWholeEllipse(in, radius, mode, beyond);
          EXPECT_TRUE(SamePixels(extremes.max.Run(), greatest));
          EXPECT_TRUE(SamePixels(extremes.min.Run(), least));
          // The run keeps the host's radius.
          EXPECT_EQ(extremes.max.GetRadius(), radius);
        }
      }
    }
  }
}

// A host's own run may build the kernel of the radius that it set before PrepareData cuts that radius to the frame:
// the rows take the cells of it that the cut one holds, as they did the whole kernel.
TEST(RankFilters, AHostsKernelBuiltBeforeThePreparationServesARadiusCutToTheFrame) {
  const Frame in = Frame::Noise(OXELUID_MONO_RAW_8, 6, 4);
  for (const bool built_first : {true, false}) {
    FilterRun<koJXMaxRankImg> max(in);
    max.SetEdgeMode(koJXEdgeModeMirror);
    max.SetRadius(3000, 2);
    if (built_first) {
      ASSERT_EQ(max.BuildKernel(), oxelSuccess);
    }
    ASSERT_EQ(max.PrepareData(), oxelSuccess);
    if (!built_first) {
      ASSERT_EQ(max.BuildKernel(), oxelSuccess);
    }
    EXPECT_EQ(ErrorOf(max, max.MaxRank8()), oxelErrNone) << built_first;
    max.CleanData();
    EXPECT_TRUE(SamePixels(max.output, ExtremesOverTheWholeEllipse(in, {3000, 2}, koJXEdgeModeMirror, 0).second));
  }
}

// The minimum and maximum of mono at a radius far past a small frame read every cell of the whole ellipse, 3.3
// million of them for each pixel at a radius of 1,024 and 2 million in a row at 2^20 by 0: 3 to 5 s on the library
// before, for what a radius just past the frame gives. They now cost about what that radius does.
TEST(RankFilters, TheExtremesOfMonoFarPastTheFrameCostWhatARadiusJustPastItDoes) {
  const Frame in = Frame::Noise(OXELUID_MONO_RAW_8, 40, 30);
  for (const koJXVector2f far : {koJXVector2f(1024, 1024), koJXVector2f(1 << 20, 0)}) {
    OneInputRun<koJXMaxRankImg> near_run(in), far_run(in);
    near_run.SetRadius(41, 31);
    far_run.SetRadius(far);
    for (kojx::RankFilter* filter :
         {static_cast<kojx::RankFilter*>(&near_run), static_cast<kojx::RankFilter*>(&far_run)}) {
      filter->SetEdgeMode(koJXEdgeModeRepeat);
    }
    const auto holds = [](const auto& best) { return best[1] <= 3 * best[0] + 0.05; };
    const auto best = BestProcessorSecondsInTurnWithin(
        2.0, 5, holds, [&] { near_run.Run(); }, [&] { far_run.Run(); });
    EXPECT_TRUE(holds(best)) << far.x << ", " << far.y << ": " << best[1] << " s against " << best[0] << " s";
  }
}

// The minimum and maximum took every cell of the ellipse for each pixel: a radius of 100 on 400 x 300 took 4.1 to 5.1
// s of processor time on mono bytes and 6.1 s on RGBA on the library before, and far past a frame of 119 x 276 of
// mono, mirrored, which the run cuts to what the frame can show, 20 s. They now take each line of the ellipse's windows
// along the row, and cost about the kernel's lines: a disc of 101 lines costs a few times the line of 101 cells down
// the centre, not the 78 times of its cells, within the frame and, on mono, past it.
TEST(RankFilters, TheExtremesCostTheLinesOfTheEllipseNotItsCells) {
#ifdef JX_SANITIZE
  // The sanitizers weigh more on the blocks of the ellipse's lines than on the one line: on 60 x 50 of mono words
  // the maximum and minimum took 0.027 and 0.028 s against 0.0015 s there, beyond 12 times and 0.01 s, where the
  // library that took every cell takes 0.39 to 0.45 s against 0.0012 s.
  constexpr double kTimes = 24, kSlack = 0.03;
#else
  constexpr double kTimes = 12, kSlack = 0.01;
#endif
  const struct {
    _hmwUID format;
    koJXVector2l frame;
    koJXVector2f disc;
    koJXEdgeMode mode;
  } cases[] = {
      {OXELUID_MONO_RAW_8, {160, 120}, {50, 50}, koJXEdgeModeRepeat},
      {OXELUID_MONO_RAW_16, {160, 120}, {50, 50}, koJXEdgeModeRepeat},
      {OXELUID_MONO_RAW_8, {60, 50}, {1e6f, 1e6f}, koJXEdgeModeMirror},
      {OXELUID_MONO_RAW_16, {60, 50}, {1e6f, 1e6f}, koJXEdgeModeMirror},
      {OXELUID_RGBA_RAW_32, {160, 120}, {50, 50}, koJXEdgeModeWrap},
      {OXELUID_RGBA_RAW_64, {160, 120}, {50, 50}, koJXEdgeModeMirror},
  };
  for (const auto& c : cases) {
    const Frame in = Frame::Noise(c.format, c.frame.x, c.frame.y, 9);
    OneInputRun<koJXMaxRankImg> line(in), max(in);
    OneInputRun<koJXMinRankImg> min(in);
    line.SetRadius(0, 50);
    max.SetRadius(c.disc);
    min.SetRadius(c.disc);
    for (kojx::RankFilter* filter : {static_cast<kojx::RankFilter*>(&line), static_cast<kojx::RankFilter*>(&max),
                                     static_cast<kojx::RankFilter*>(&min)}) {
      filter->SetEdgeMode(c.mode);
    }
    const auto holds = [](const auto& best) {
      return best[1] <= kTimes * best[0] + kSlack && best[2] <= kTimes * best[0] + kSlack;
    };
    const auto best = BestProcessorSecondsInTurnWithin(
        3.0, 5, holds, [&] { line.Run(); }, [&] { max.Run(); }, [&] { min.Run(); });
    EXPECT_TRUE(holds(best)) << FormatName(c.format) << " " << c.frame.x << " x " << c.frame.y << ": maximum "
                             << best[1] << " s and minimum " << best[2] << " s against " << best[0] << " s";
  }
}

/// The first neighbour in kernel order of the lowest and of the highest luma over every cell of the whole ellipse of
/// `radius` around each pixel of RGBA, read through the edges, which repeat the frame.
template <class T>
std::pair<Frame, Frame> RgbaExtremesOverTheWholeEllipse(const Frame& in, koJXVector2f radius, koJXEdgeMode mode) {
  std::pair<Frame, Frame> out = {in.Blank(), in.Blank()};
  std::vector<Samples> pixels;
  std::vector<int> lumas;
  for (int y = 0; y < in.Height(); ++y) {
    for (int x = 0; x < in.Width(); ++x) {
      pixels.push_back(in.Pixel(x, y));
      lumas.push_back(kojx::Luma601(T(pixels.back()[0]), T(pixels.back()[1]), T(pixels.back()[2])));
    }
  }
  const koJXVector2l whole = {int(radius.x), int(radius.y)};
  const float a = radius.x * radius.x, b = radius.y * radius.y;
  for (int y = 0; y < in.Height(); ++y) {
    for (int x = 0; x < in.Width(); ++x) {
      size_t least = SIZE_MAX, greatest = SIZE_MAX;
      for (int64_t dy = -whole.y; dy <= whole.y; ++dy) {
        const int row = kojx::FoldIndex(mode, y + dy, in.Height());
        for (int64_t dx = -whole.x; dx <= whole.x; ++dx) {
          if (float(dx * dx) * b + float(dy * dy) * a > a * b) continue;
          const size_t cell = size_t(row) * size_t(in.Width()) + size_t(kojx::FoldIndex(mode, x + dx, in.Width()));
          if (least == SIZE_MAX || lumas[cell] < lumas[least]) least = cell;
          if (greatest == SIZE_MAX || lumas[cell] > lumas[greatest]) greatest = cell;
        }
      }
      out.first.SetPixel(x, y, pixels[least]);
      out.second.SetPixel(x, y, pixels[greatest]);
    }
  }
  return out;
}

// The minimum and maximum of RGBA take the first neighbour of the best luma in kernel order, whether each pixel scans
// the keys of its lines (narrow frames, long lines: vectors of keys, and the ones after the last whole vector) or the
// lines' windows are taken along the row: on frames of few grey levels, where many neighbours tie, whose colours tell
// them apart, within the frame and far past it, each run is held to the scan of every cell of the whole ellipse.
TEST(RankFilters, TheExtremesOfRgbaTakeTheFirstNeighbourOfTheBestLumaOverTheWholeEllipse) {
  const koJXVector2f radii[] = {{2, 1}, {5, 4}, {9, 0}, {9, 9}, {17, 3}, {23.5f, 9}, {40, 20}, {3, 30}, {70, 70}};
  for (const _hmwUID& format : {OXELUID_RGBA_RAW_32, OXELUID_RGBA_RAW_64}) {
    const bool bytes = format == OXELUID_RGBA_RAW_32;
    for (const auto& [width, height, levels] : {std::tuple{1, 5, 16}, std::tuple{2, 60, 2}, std::tuple{2, 60, 16},
                                                std::tuple{37, 40, 2}, std::tuple{37, 40, 16}}) {
      // The colours take a few levels, and the alpha any: pixels of one luma that still differ.
      Frame in = Frame::Noise(format, width, height, uint32_t(width * 5 + height + levels));
      const double level = (bytes ? 256 : 65536) / levels;
      in.Paint([&](int x, int y) {
        const Samples pixel = in.Pixel(x, y);
        std::vector<double> samples(pixel.begin(), pixel.end());
        for (size_t c = 0; c < 3; ++c) samples[c] = std::floor(samples[c] / level) * level;
        return Samples(samples);
      });
      for (const koJXEdgeMode mode : {koJXEdgeModeWrap, koJXEdgeModeRepeat, koJXEdgeModeMirror}) {
        for (const koJXVector2f radius : radii) {
          const auto [least, greatest] = bytes ? RgbaExtremesOverTheWholeEllipse<uint8_t>(in, radius, mode)
                                               : RgbaExtremesOverTheWholeEllipse<uint16_t>(in, radius, mode);
          for (const Path path : kBothPaths) {
            SCOPED_TRACE(testing::Message() << FormatName(format) << " " << width << " x " << height << " of " << levels
                                            << " levels, mode " << mode << " radius " << radius.x << ", " << radius.y);
            ExtremesOf extremes(in, [&](kojx::RankFilter& filter) {
              filter.SetEdgeMode(mode);
              filter.SetRadius(radius);
            });
            EXPECT_TRUE(SamePixels(extremes.max.Run(), greatest));
            EXPECT_TRUE(SamePixels(extremes.min.Run(), least));
          }
        }
      }
    }
  }
}

// Past the frame the minimum and maximum of RGBA worked out the luma of each cell of every pixel: 1 x 32 at a radius
// of 1,023, whose bordered copy holds 4.3 million pixels, took 3.5 to 4 times the maximum of radius 1 by 0 over a frame
// as large as that copy. With the keys of the copy worked out once, each pixel scans its lines' keys, and takes about
// what that maximum does.
TEST(RankFilters, TheExtremesOfRgbaFarPastTheFrameWorkOutEachLumaOnce) {
  constexpr int kRadius = 1023;
  for (const _hmwUID& format : {OXELUID_RGBA_RAW_32, OXELUID_RGBA_RAW_64}) {
    const Frame narrow = Frame::Noise(format, 1, 32, 4);
    OneInputRun<koJXMaxRankImg> max(narrow), across(Frame::Noise(format, 2 * kRadius + 1, 2 * kRadius + 32, 4));
    OneInputRun<koJXMinRankImg> min(narrow);
    max.SetRadius(kRadius);
    min.SetRadius(kRadius);
    across.SetRadius(1, 0);
    for (kojx::RankFilter* filter : {static_cast<kojx::RankFilter*>(&max), static_cast<kojx::RankFilter*>(&min),
                                     static_cast<kojx::RankFilter*>(&across)}) {
      filter->SetEdgeMode(koJXEdgeModeRepeat);
      filter->SetProcessingConcurrency(1);
    }
    const auto holds = [](const auto& best) { return best[1] <= 2 * best[0] && best[2] <= 2 * best[0]; };
    const auto best = BestProcessorSecondsInTurnWithin(
        4.0, 5, holds, [&] { across.Run(); }, [&] { max.Run(); }, [&] { min.Run(); });
    EXPECT_TRUE(holds(best)) << FormatName(format) << ": maximum " << best[1] << " s and minimum " << best[2]
                             << " s against " << best[0] << " s";
  }
}

/// Over every cell of the whole ellipse of `radius` around each pixel of mono, read through the edges, where `beyond`
/// stands for the edge colour: the sample of middle rank, counted from the least, and the selective filter's pixel for
/// `limit`, that sample where the centre differs from it by more, else the centre.
std::pair<Frame, Frame> MiddlesOverTheWholeEllipse(const Frame& in, koJXVector2f radius, koJXEdgeMode mode,
                                                   double beyond, double limit) {
  std::pair<Frame, Frame> out = {in.Blank(), in.Blank()};
  const koJXVector2l whole = {int(radius.x), int(radius.y)};
  const float a = radius.x * radius.x, b = radius.y * radius.y;
  for (int y = 0; y < in.Height(); ++y) {
    for (int x = 0; x < in.Width(); ++x) {
      std::vector<double> cells;
      for (int64_t dy = -whole.y; dy <= whole.y; ++dy) {
        const int row = kojx::FoldIndex(mode, y + dy, in.Height());
        for (int64_t dx = -whole.x; dx <= whole.x; ++dx) {
          if (float(dx * dx) * b + float(dy * dy) * a > a * b) continue;
          const int column = kojx::FoldIndex(mode, x + dx, in.Width());
          cells.push_back(row == kojx::kBeyondEdge || column == kojx::kBeyondEdge ? beyond : in.Sample(column, row));
        }
      }
      std::sort(cells.begin(), cells.end());
      const double middle = cells[cells.size() / 2], centre = in.Sample(x, y);
      out.first.SetPixel(x, y, {middle});
      out.second.SetPixel(x, y, {std::abs(centre - middle) > limit ? middle : centre});
    }
  }
  return out;
}

// The median and the selective filter of mono select the sample of middle rank: on busy frames of bytes and words, at
// radii whose ellipses hold more cells than the network of bytes takes, within the frame and past it, at each edge
// mode, each run is held to that sample over the whole ellipse, and where a mask of 0 or full scale covers the frame,
// to the centre or to it.
TEST(RankFilters, TheMedianOfMonoIsTheSampleOfMiddleRankOverTheWholeEllipse) {
  const koJXColor grey(0.4, 0.4, 0.4);
  const koJXVector2f radii[] = {{5, 4}, {6.5f, 2}, {9, 7}, {13, 1}, {2, 17}, {21, 3.5f}};
  for (const _hmwUID& format : {OXELUID_MONO_RAW_8, OXELUID_MONO_RAW_16}) {
    const double unity = format == OXELUID_MONO_RAW_8 ? 255 : 65535;
    for (const auto& [width, height] : {std::pair{11, 7}, std::pair{4, 9}}) {
      // Few levels, so that many cells tie with the middle one.
      Frame in(format, width, height);
      in.Paint([&](int x, int y) { return Samples(double((x * 7 + y * 3) % 5) * (unity / 4)); });
      Frame mask(format, width, height);
      mask.Paint([&](int x, int y) { return Samples((x + y) % 3 == 0 ? 0.0 : unity); });
      for (const koJXEdgeMode mode : {koJXEdgeModeColor, koJXEdgeModeWrap, koJXEdgeModeRepeat, koJXEdgeModeMirror}) {
        OneInputRun<koJXMedianRankImg> edge(Frame::Solid(format, 1, 1, {0}));
        edge.SetEdgeMode(koJXEdgeModeColor);
        edge.SetEdgeColor(grey);
        edge.SetRadius(1.5f);
        const double beyond = edge.Run().Sample(0, 0);
        for (const koJXVector2f radius : radii) {
          for (const double threshold : {0.0, 0.3}) {
            SCOPED_TRACE(testing::Message()
                         << FormatName(format) << " " << width << " x " << height << " mode " << mode << " radius "
                         << radius.x << ", " << radius.y << " threshold " << threshold);
            const double limit = std::floor(unity * threshold + 0.5);
            const auto [middle, selected] = MiddlesOverTheWholeEllipse(in, radius, mode, beyond, limit);
            OneInputRun<koJXMedianRankImg> median(in);
            OneInputRun<koJXSelectiveRankImg> selective(in);
            selective.SetThreshold(threshold);
            for (kojx::RankFilter* filter :
                 {static_cast<kojx::RankFilter*>(&median), static_cast<kojx::RankFilter*>(&selective)}) {
              filter->SetEdgeMode(mode);
              filter->SetEdgeColor(grey);
              filter->SetRadius(radius);
            }
            EXPECT_TRUE(SamePixels(median.Run(), middle));
            EXPECT_TRUE(SamePixels(selective.Run(), selected));
            Frame masked = middle;
            masked.Paint([&](int x, int y) { return mask.Sample(x, y) == 0 ? in.Pixel(x, y) : middle.Pixel(x, y); });
            EXPECT_TRUE(SamePixels(median.Through(mask), masked));
          }
        }
      }
    }
  }
}

// The median and the selective filter of mono sorted the upper half of the cells' keys, which took time of the square
// of the cells in busy areas: 4 x 4 noise at a radius of 60, wrapped, 11,289 cells a pixel, took 0.46 s of processor
// time for bytes and 0.60 s for words on the library before, where the maximum took a few milliseconds. They now select
// the middle value, in time of the cells, and cost a few times the maximum.
/// Holds the median and the selective filter of 4 x 4 noise of `format` at a radius of 60, wrapped (11,289 cells a
/// pixel), to a few times the maximum's processor time.
void ExpectTheMedianCostsAFewTimesTheMaximum(const _hmwUID& format) {
  const Frame in = Frame::Noise(format, 4, 4, 3);
  OneInputRun<koJXMaxRankImg> max(in);
  OneInputRun<koJXMedianRankImg> median(in);
  OneInputRun<koJXSelectiveRankImg> selective(in);
  selective.SetThreshold(0);
  for (kojx::RankFilter* filter : {static_cast<kojx::RankFilter*>(&max), static_cast<kojx::RankFilter*>(&median),
                                   static_cast<kojx::RankFilter*>(&selective)}) {
    filter->SetEdgeMode(koJXEdgeModeWrap);
    filter->SetRadius(60);
  }
  const auto holds = [](const auto& best) { return best[1] <= 10 * best[0] + 0.03 && best[2] <= 10 * best[0] + 0.03; };
  const auto best = BestProcessorSecondsInTurnWithin(
      3.0, 5, holds, [&] { max.Run(); }, [&] { median.Run(); }, [&] { selective.Run(); });
  EXPECT_TRUE(holds(best)) << FormatName(format) << ": median " << best[1] << " s and selective " << best[2]
                           << " s against " << best[0] << " s";
}

TEST(RankFilters, TheMedianOfMonoCostsAFewTimesTheMaximum) {
  for (const _hmwUID& format : {OXELUID_MONO_RAW_8, OXELUID_MONO_RAW_16})
    ExpectTheMedianCostsAFewTimesTheMaximum(format);
}

/// Over every cell of the whole ellipse of `radius` around each pixel of RGBA, read through the edges, where `beyond`
/// stands for the edge colour, ranked by luma: the pixel that the exchanges leave in the middle, and the selective
/// filter's pixel for `limit`, that pixel where the centre's luma differs from its luma by more, else the centre.
std::pair<Frame, Frame> RgbaMiddlesOverTheWholeEllipse(const Frame& in, koJXVector2f radius, koJXEdgeMode mode,
                                                       const Samples& beyond, int limit) {
  std::pair<Frame, Frame> out = {in.Blank(), in.Blank()};
  const koJXVector2l whole = {int(radius.x), int(radius.y)};
  const float a = radius.x * radius.x, b = radius.y * radius.y;
  const auto luma = [&](const Samples& pixel) {
    return in.Format() == OXELUID_RGBA_RAW_32
               ? int(kojx::Luma601(uint8_t(pixel[0]), uint8_t(pixel[1]), uint8_t(pixel[2])))
               : int(kojx::Luma601(uint16_t(pixel[0]), uint16_t(pixel[1]), uint16_t(pixel[2])));
  };
  for (int y = 0; y < in.Height(); ++y) {
    for (int x = 0; x < in.Width(); ++x) {
      std::vector<Samples> cells;
      std::vector<int> keys, pointers;
      for (int64_t dy = -whole.y; dy <= whole.y; ++dy) {
        const int row = kojx::FoldIndex(mode, y + dy, in.Height());
        for (int64_t dx = -whole.x; dx <= whole.x; ++dx) {
          if (float(dx * dx) * b + float(dy * dy) * a > a * b) continue;
          const int column = kojx::FoldIndex(mode, x + dx, in.Width());
          cells.push_back(row == kojx::kBeyondEdge || column == kojx::kBeyondEdge ? beyond : in.Pixel(column, row));
          keys.push_back(luma(cells.back()));
          pointers.push_back(int(pointers.size()));
        }
      }
      const int count = int(keys.size());
      const int centre_key = keys[size_t(count / 2)];
      const int middle = kojx::filter::SelectMiddle(keys.data(), pointers.data(), count);
      out.first.SetPixel(x, y, cells[size_t(middle)]);
      out.second.SetPixel(
          x, y, std::abs(centre_key - luma(cells[size_t(middle)])) > limit ? cells[size_t(middle)] : in.Pixel(x, y));
    }
  }
  return out;
}

// The median and the selective filter of RGBA take the neighbour that the exchanges leave in the middle. Pixels of a
// few lumas, told apart by their alpha, tie in every neighbourhood; at radii whose ellipses hold more cells than the
// exchanges are left to, within the frame and past it, at each edge mode, each run is held to the exchanges over the
// whole ellipse.
TEST(RankFilters, TheMedianOfRgbaTakesTheNeighbourThatTheExchangesLeaveInTheMiddle) {
  const koJXColor grey(0.4, 0.4, 0.4, 0.8);
  const koJXVector2f radii[] = {{4, 3.5f}, {6.5f, 2}, {9, 7}, {13, 1}, {2, 17}, {17, 11}};
  for (const _hmwUID& format : {OXELUID_RGBA_RAW_32, OXELUID_RGBA_RAW_64}) {
    const double unity = format == OXELUID_RGBA_RAW_32 ? 255 : 65535;
    for (const auto& [width, height] : {std::pair{5, 3}, std::pair{2, 7}}) {
      Frame in(format, width, height);
      in.Paint([&](int x, int y) {
        const double level = double((x * 7 + y * 3) % 3) * (unity / 4);
        return Samples(level, level, level, double(1 + x + y * width) * (unity / 64));
      });
      for (const koJXEdgeMode mode : {koJXEdgeModeColor, koJXEdgeModeWrap, koJXEdgeModeRepeat, koJXEdgeModeMirror}) {
        OneInputRun<koJXMedianRankImg> edge(Frame::Solid(format, 1, 1, {0, 0, 0, 0}));
        edge.SetEdgeMode(koJXEdgeModeColor);
        edge.SetEdgeColor(grey);
        edge.SetRadius(1.5f);
        const Samples beyond = edge.Run().Pixel(0, 0);
        for (const koJXVector2f radius : radii) {
          for (const double threshold : {0.0, 0.3}) {
            SCOPED_TRACE(testing::Message()
                         << FormatName(format) << " " << width << " x " << height << " mode " << mode << " radius "
                         << radius.x << ", " << radius.y << " threshold " << threshold);
            const int limit = int(std::floor(unity * threshold + 0.5));
            const auto [middle, selected] = RgbaMiddlesOverTheWholeEllipse(in, radius, mode, beyond, limit);
            OneInputRun<koJXMedianRankImg> median(in);
            OneInputRun<koJXSelectiveRankImg> selective(in);
            selective.SetThreshold(threshold);
            for (kojx::RankFilter* filter :
                 {static_cast<kojx::RankFilter*>(&median), static_cast<kojx::RankFilter*>(&selective)}) {
              filter->SetEdgeMode(mode);
              filter->SetEdgeColor(grey);
              filter->SetRadius(radius);
            }
            EXPECT_TRUE(SamePixels(median.Run(), middle));
            EXPECT_TRUE(SamePixels(selective.Run(), selected));
          }
        }
      }
    }
  }
}

// The median and the selective filter of RGBA made the exchanges, which take time of the square of the cells in busy
// areas: 4 x 4 noise at a radius of 60, wrapped, 11,289 cells a pixel, took about half a second on the library before,
// where the maximum took a few milliseconds. They now run the exchanges out, and cost a few times the maximum.
TEST(RankFilters, TheMedianOfRgbaCostsAFewTimesTheMaximum) {
  for (const _hmwUID& format : {OXELUID_RGBA_RAW_32, OXELUID_RGBA_RAW_64})
    ExpectTheMedianCostsAFewTimesTheMaximum(format);
}

// The median, the selective filter and the extremes of RGBA depend on how often a sample comes or which of equal lumas
// comes first, and read the whole ellipse. Far past the frame they refuse a neighbourhood that would cost seconds or
// gigabytes, before anything is made and with the code of Verify where Verify refuses the call; one just within the
// bounds runs. The library before ran the refused calls for seconds (the median of a flat 40 x 30 frame at 2^20 by 0
// about 3 s, RGBA at 1,024 over 20 s).
TEST(RankFilters, FarPastTheFrameANeighbourhoodThatCostsMoreThanItCanGiveIsRefused) {
  struct Case {
    _hmwUID format;
    int width, height;
    koJXVector2f radius;
    int code;
  };
  const Case cases[] = {
      // Cells times pixels past 2^29, and within.
      {OXELUID_MONO_RAW_8, 40, 30, {1 << 20, 0}, oxelErrOutOfMemory},
      {OXELUID_RGBA_RAW_64, 40, 30, {1024, 1024}, oxelErrOutOfMemory},
      {OXELUID_MONO_RAW_16, 40, 30, {60, 40}, oxelErrNone},
      {OXELUID_RGBA_RAW_32, 2, 1, {1 << 20, 0}, oxelErrNone},
      // A rectangle of more than 2^24 cells.
      {OXELUID_MONO_RAW_8, 1, 1, {2048, 2048}, oxelErrOutOfMemory},
      // A bordered copy past 512 MiB and 64 times the input.
      {OXELUID_RGBA_RAW_64, 1, 40, {1 << 22, 0}, oxelErrOutOfMemory},
  };
  for (const Case& c : cases) {
    const bool rgba = c.format == OXELUID_RGBA_RAW_32 || c.format == OXELUID_RGBA_RAW_64;
    const Frame in = Frame::Solid(c.format, c.width, c.height, rgba ? Samples(100, 50, 25, 200) : Samples(100));
    const auto run = [&](auto& filter, int expected) {
      SCOPED_TRACE(testing::Message() << FormatName(c.format) << " " << c.width << " x " << c.height << " radius "
                                      << c.radius.x << ", " << c.radius.y << " " << typeid(filter).name());
      filter.SetEdgeMode(koJXEdgeModeWrap);
      filter.SetRadius(c.radius);
      const Frame before = filter.output;
      const double start = ProcessorSeconds();
      EXPECT_EQ(ExecuteError(filter), expected);
      if (expected != oxelErrNone) {
        EXPECT_LT(ProcessorSeconds() - start, 0.05);
        EXPECT_EQ(filter.output, before);
      }
    };
    OneInputRun<koJXMedianRankImg> median(in);
    OneInputRun<koJXSelectiveRankImg> selective(in);
    run(median, c.code);
    run(selective, c.code);
    if (rgba) {
      OneInputRun<koJXMaxRankImg> max(in);
      OneInputRun<koJXMinRankImg> min(in);
      run(max, c.code);
      run(min, c.code);
    }
    // Where Verify refuses the call first, its code stands.
    OneInputRun<koJXSelectiveRankImg> out_of_range(in);
    out_of_range.SetThreshold(2);
    run(out_of_range, c.code == oxelErrNone ? oxelErrNone : oxelErrInvalidRange);
  }
}

// A format that no rank filter takes is refused before the bordered copy is made. The library before made it first,
// widened by the radius: at 2^20 by 0 on 40 x 30 floats a gigabyte, filled for about 0.4 s, and far beyond, a copy
// that no memory holds, whose want of memory it recorded where Verify names the format. A run that computes no pixel
// still succeeds.
TEST(RankFilters, AFormatThatNoRowTakesIsRefusedBeforeTheBorderedCopy) {
  struct Case {
    _hmwUID format;
    koJXVector2f radius;
  };
  const Case cases[] = {
      {OXELUID_RGBA_FLOAT, {1 << 20, 0}},
      {OXELUID_MONO_FLOAT, {0, 1 << 21}},
      {OXELUID_RGBA_FLOAT, {1 << 29, 1 << 29}},
      {OXELUID_YCCA_RAW_32, {1 << 28, 1 << 28}},
  };
  for (const Case& c : cases) {
    const Frame in = Frame::Noise(c.format, 40, 30);
    const auto run = [&](auto& filter) {
      SCOPED_TRACE(testing::Message() << FormatName(c.format) << " radius " << c.radius.x << ", " << c.radius.y << " "
                                      << typeid(filter).name());
      filter.SetEdgeMode(koJXEdgeModeWrap);
      filter.SetRadius(c.radius);
      const Frame before = filter.output;
      const double start = ProcessorSeconds();
      EXPECT_EQ(ExecuteError(filter), oxelErrFormatNotSupported);
      EXPECT_LT(ProcessorSeconds() - start, 0.05);
      EXPECT_EQ(filter.output, before);
      // Over a region of no pixels nothing is computed, and the call succeeds.
      filter.SetROI(koJXBbox2l(0, 0, 0, 0));
      EXPECT_EQ(ExecuteError(filter), oxelErrNone);
    };
    OneInputRun<koJXMedianRankImg> median(in);
    OneInputRun<koJXSelectiveRankImg> selective(in);
    OneInputRun<koJXMaxRankImg> max(in);
    OneInputRun<koJXMinRankImg> min(in);
    run(median);
    run(selective);
    run(max);
    run(min);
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
