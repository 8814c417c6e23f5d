/*
 * Checks a function that finds how far the first image exceeds the second, as a fraction of the
 * sample range, and merges the result into an optional record. The record keeps its largest excess
 * with position and channel over several calls, also from several threads, and a successful call
 * that is given one returns the merged maximum. A refused call returns 42.0, which no normalised
 * excess here can reach, and leaves the record as it was.
 */
#include "jx/analysis/difference_stats.h"

#include <thread>

#include "support/frame.h"

namespace jxtest {
namespace {

double Stats(const Frame& first, const Frame& second, oxelImageDifferenceStats* stats = nullptr, unsigned flags = 15,
             const Frame* mask = nullptr, const koJXBbox2l* roi = nullptr) {
  return koJXGetImageDifferenceStats(first, second, stats, mask ? mask->Image2() : nullptr, roi, flags);
}

// Both pixels exceed by 10 of 255, about 0.0392, so the record has to keep the earlier one in row
// order: row 7, not row 8.
TEST(DifferenceStats, RecordsTheFirstLargestExcess) {
  const Frame second = Frame::Noise(OXELUID_RGBA_RAW_32, 8, 9, 3);
  Frame first = second;
  const Samples pixel = second.Pixel(5, 7), later = second.Pixel(6, 8);
  if (pixel[2] > 245 || later[1] > 245) GTEST_SKIP() << "the noise leaves no room";
  first.SetPixel(5, 7, {pixel[0], pixel[1], pixel[2] + 10, pixel[3]});
  first.SetPixel(6, 8, {later[0], later[1] + 10, later[2], later[3]});
  oxelImageDifferenceStats stats;
  EXPECT_EQ(Stats(first, second, &stats), 0.03921568766236305);
  EXPECT_EQ(std::tuple(stats.GetPosXError(), stats.GetPosYError(), stats.GetChannelError()), std::tuple(5, 7, 2));
  // Channels 0 and 1 leave out the excess at (5, 7) but still include channel 1 of (6, 8), which
  // has the same size. Channel 0 alone holds no difference.
  EXPECT_EQ(Stats(first, second, nullptr, 0x3), 0.03921568766236305);
  EXPECT_EQ(Stats(first, second, nullptr, 0x1), 0);
  EXPECT_EQ(Stats(second, first), 0);  // only the excess of the first counts
  EXPECT_EQ(Stats(first, second, nullptr, 0x300), 42.0);
  EXPECT_EQ(Stats(first, second, nullptr, 0x204), 0);
  EXPECT_EQ(Stats(first, second, nullptr, 0x20F), 0.03921568766236305);

  const Frame everything(OXELUID_MONO_RAW_8, 8, 9);
  Frame nothing = everything;
  nothing.Fill({1});
  // The mask excludes every pixel, so this call finds nothing itself and returns the maximum that
  // the record still holds from the first call.
  EXPECT_EQ(Stats(first, second, &stats, 15, &nothing), stats.GetMaxDiff());
  // The box is x, y, width and height. Columns 6 and 7 leave out the excess in column 5, so the
  // one at (6, 8) is found.
  const koJXBbox2l band(6, 0, 2, 9);
  EXPECT_EQ(Stats(first, second, nullptr, 15, &everything, &band), 0.03921568766236305);
}

TEST(DifferenceStats, PairsScaleLumaAndChromaApart) {
  const Frame second = Frame::FromRows(OXELUID_CbYCrY_16, {{100, 100, 100, 100}, {100, 100, 100, 100}});
  const Frame first = Frame::FromRows(OXELUID_CbYCrY_16, {{150, 100, 100, 120}, {100, 140, 100, 100}});
  oxelImageDifferenceStats stats;
  // The Cb sample of the first pair exceeds by 50, and 50 / 224 is about 0.2232. That outweighs
  // the luma excesses of 20 and 40, and chroma Cb is reported as channel 1.
  EXPECT_EQ(Stats(first, second, &stats), 0.2232142835855484);
  EXPECT_EQ(std::tuple(stats.GetPosXError(), stats.GetPosYError(), stats.GetChannelError()), std::tuple(0, 0, 1));

  const Frame floats = Frame::FromRow(OXELUID_CbYCrYA_FLOAT, {0.5, 0.25, 0.5, 0.25}, {0.5, 0.25});
  const Frame more_alpha = Frame::FromRow(OXELUID_CbYCrYA_FLOAT, {0.5, 0.25, 0.5, 0.25}, {0.5, 0.75});
  oxelImageDifferenceStats alpha;
  EXPECT_EQ(Stats(more_alpha, floats, &alpha), 0.5);
  // The alpha plane is compared as an image of one channel, so its excess of 0.75 - 0.25 at pixel
  // 1 is reported as channel 0.
  EXPECT_EQ(std::tuple(alpha.GetPosXError(), alpha.GetChannelError()), std::tuple(1, 0));
}

TEST(DifferenceStats, BandsMergeFromThreads) {
  const Frame second = Frame::Noise(OXELUID_MONO_RAW_8, 64, 64, 2);
  const Frame first = Frame::Noise(OXELUID_MONO_RAW_8, 64, 64, 4);
  const double whole = Stats(first, second);
  oxelImageDifferenceStats shared, single;
  Stats(first, second, &single);
  std::vector<std::thread> threads;
  for (int band = 0; band < 4; ++band) {
    // The band number is captured by value, because the loop changes it while earlier threads may
    // still be reading it.
    threads.emplace_back([&, band] {
      const koJXBbox2l rows(0, 16 * band, 64, 16);
      Stats(first, second, &shared, 15, nullptr, &rows);
    });
  }
  // All bands must be merged before the record is read, and destroying a thread that was not
  // joined would end the program.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(shared.GetMaxDiff(), whole);
  EXPECT_EQ(shared.GetMaxDiff(), single.GetMaxDiff());
}

TEST(DifferenceStats, RefusesWhatItCannotRead) {
  const Frame rgba = Frame::Noise(OXELUID_RGBA_RAW_32, 4, 4);
  const Frame wider = Frame::Noise(OXELUID_RGBA_RAW_32, 5, 4);
  const Frame bgra = Frame::Noise(OXELUID_BGRA_RAW_32, 4, 4);
  const Frame small_mask(OXELUID_MONO_RAW_8, 4, 3);
  const Frame float_mask(OXELUID_MONO_FLOAT, 4, 4);
  const koJXBbox2l outside(2, 0, 3, 4);
  oxelImageDifferenceStats stats;
  // The record starts with recognisable values, so a refused call that wrote to it would show in
  // the comparisons below.
  stats.Combine(0.5f, 1, 2, 3);
  EXPECT_EQ(Stats(rgba, wider, &stats), 42.0);
  EXPECT_EQ(Stats(rgba, rgba, &stats, 15, &small_mask), 42.0);
  EXPECT_EQ(Stats(rgba, rgba, &stats, 15, &float_mask), 42.0);
  // Columns 2 to 4 reach one past the last column, 3, and the region is refused, not clipped.
  EXPECT_EQ(Stats(rgba, rgba, &stats, 15, nullptr, &outside), 42.0);
  EXPECT_EQ(Stats(bgra, bgra, &stats), 42.0);
  EXPECT_EQ(koJXGetImageDifferenceStats(nullptr, rgba, &stats, nullptr, nullptr, 15), 42.0);
  EXPECT_EQ(std::tuple(stats.GetMaxDiff(), stats.GetPosXError(), stats.GetPosYError(), stats.GetChannelError()),
            std::tuple(0.5f, 1, 2, 3));
  // Colour and alpha are compared apart, and a pair of another size is refused there too.
  const Frame pairs = Frame::Noise(OXELUID_CbYCrYA_24, 4, 4);
  const Frame wider_pairs = Frame::Noise(OXELUID_CbYCrYA_24, 6, 4);
  const Frame pairs_14 = Frame::Noise(OXELUID_CbYCrYA_S2_14, 4, 4);
  EXPECT_EQ(Stats(pairs, wider_pairs, &stats), 42.0);
  EXPECT_EQ(Stats(wider_pairs, pairs, &stats), 42.0);
  EXPECT_EQ(Stats(pairs, pairs_14, &stats), 42.0);
  EXPECT_EQ(std::tuple(stats.GetMaxDiff(), stats.GetPosXError(), stats.GetPosYError(), stats.GetChannelError()),
            std::tuple(0.5f, 1, 2, 3));
  stats.Reset();
  EXPECT_EQ(stats.GetMaxDiff(), 0);
}

TEST(DifferenceStats, ARegionOfNoWidthComparesItsRowsAndFindsNothing) {
  const Frame first = Frame::Noise(OXELUID_RGBA_RAW_32, 4, 4, 1);
  const Frame second = Frame::Noise(OXELUID_RGBA_RAW_32, 4, 4, 2);
  oxelImageDifferenceStats stats;
  stats.Combine(0.25f, 1, 1, 0);
  // No width is accepted and returns the 0.25 already in the record; no height is refused with 42.
  const koJXBbox2l narrow(1, 0, 0, 4), flat(1, 0, 4, 0);
  EXPECT_EQ(Stats(first, second, &stats, 15, nullptr, &narrow), 0.25);
  EXPECT_EQ(Stats(first, second, &stats, 15, nullptr, &flat), 42.0);
  EXPECT_EQ(stats.GetMaxDiff(), 0.25f);
}

}  // namespace
}  // namespace jxtest
