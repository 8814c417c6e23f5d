/*
 * Checks koJXNoiseImg, whose output depends on a seed, so most tests compare runs with each other
 * or test a property instead of listing expected samples. They cover repeatability, how one
 * pattern is shared among the channels, agreement between code paths, regions and thread counts,
 * and mixing through a mask. NoiseRun sets up the effect on one input; the thread test and the
 * error test connect it directly. Several tests also require that the output differs from the
 * input, because a run that added no noise would satisfy the equalities.
 */
#include "jx/point/noise.h"

#include <cmath>
#include <utility>
#include <vector>

#include "processor/host_image.h"
#include "support/accepted_formats.h"
#include "support/effect_contract.h"
#include "support/frame.h"
#include "support/runs.h"
#include "support/status.h"

namespace jxtest {
namespace {

// The default mode enables colour only, so alpha passes through unless a test asks for all
// channels.
struct NoiseRun : OneInputRun<koJXNoiseImg> {
  explicit NoiseRun(const Frame& in, unsigned mode = koJXModeColor) : OneInputRun(in, mode) {}
};

TEST(Noise, KeepsTheContractOnFourFormats) {
  EXPECT_EQ(AcceptedFormats<koJXNoiseImg>().size(), 4u);
  EXPECT_TRUE(KeepsContract<koJXNoiseImg>({.in_place = true}));
  EXPECT_TRUE(KeepsContract<koJXNoiseImg>([](auto& noise) {
    noise.SetColor(koJXNoiseMonochrome);
    noise.SetType(koJXNoiseNormal);
  }));
}

TEST(Noise, IsRepeatableAndFollowsItsSeed) {
  const Frame grey = Frame::Solid(OXELUID_RGBA_RAW_32, 9, 5, {128, 128, 128, 255});
  const auto run = [&](koJXNoiseState state, double seed) {
    // A new effect for each call shows that the noise comes from the seed settings and not from
    // state left by an earlier run.
    NoiseRun noise(grey);
    noise.SetNoiseSeed(state, seed);
    return noise.VerifyAndRun();
  };
  const Frame fixed = run(koJXNoiseFixedSeed, 77);
  // In the fixed state the number passed along has no effect: 1 gives the same frame as 77. In the
  // stored state it does count, as the run with 1.0 shows.
  EXPECT_EQ(run(koJXNoiseFixedSeed, 1), fixed);
  EXPECT_EQ(run(koJXNoiseStoredSeed, 0.0005), fixed);
  EXPECT_NE(run(koJXNoiseStoredSeed, 1.0), fixed);
  EXPECT_NE(fixed, grey);
}

TEST(Noise, MonochromeNoiseIsOneValueForEveryEnabledChannel) {
  NoiseRun noise(Frame::Solid(OXELUID_RGBA_RAW_64, 11, 3, {30000, 30000, 30000, 5}));
  noise.SetColor(koJXNoiseMonochrome);
  // Only the first level may count for monochrome noise. The others are set to 4 so that using one
  // of them could break the bound below: 0.25 * 65535 is about 16384, and 30000 plus or minus that
  // stays clear of both ends, so clamping hides nothing.
  noise.SetLevel(0.25f, 4, 4, 4);
  const Frame& out = noise.VerifyAndRun();
  // Guards against a constant offset, which would pass all the checks made on each pixel.
  bool varies = false;
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 11; ++x) {
      const Samples pixel = out.Pixel(x, y);
      EXPECT_EQ(pixel[1], pixel[0]);
      EXPECT_EQ(pixel[2], pixel[0]);
      EXPECT_EQ(pixel[3], 5);
      EXPECT_LE(std::abs(pixel[0] - 30000), 0.25 * 65535);
      varies |= pixel[0] != out.Sample(0, 0);
    }
  }
  EXPECT_TRUE(varies);
}

// Channel 1 is channel 0 flipped top to bottom, channel 2 is turned by half a circle and channel 3
// is mirrored left to right. The value at (0, 0) in channel 0 thus reappears at (0, 3), (6, 3) and
// (6, 0). All four channels start at 128, so equal noise gives equal samples.
TEST(Noise, ColourNoiseTurnsOnePatternForTheOtherChannels) {
  constexpr int kWidth = 7, kHeight = 4;
  NoiseRun noise(Frame::Solid(OXELUID_RGBA_RAW_32, kWidth, kHeight, {128, 128, 128, 128}), koJXModeAllChannels);
  const Frame& out = noise.VerifyAndRun();
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const double first = out.Sample(x, y, 0);
      EXPECT_EQ(out.Sample(x, kHeight - 1 - y, 1), first);
      EXPECT_EQ(out.Sample(kWidth - 1 - x, kHeight - 1 - y, 2), first);
      EXPECT_EQ(out.Sample(kWidth - 1 - x, y, 3), first);
    }
  }
}

TEST(Noise, BothPathsAgree) {
  // The widths fall below, on and just past multiples of four, so both whole groups of four pixels
  // and leftovers of one to three occur.
  for (const int width : {1, 3, 4, 5, 8, 11}) {
    const Frame noise = Frame::Noise(OXELUID_RGBA_RAW_32, width, 3, uint32_t(width));
    for (const unsigned mode : {0x7u, 0xFu, 0x2u}) {
      std::vector<Frame> results;
      for (const Path path : kBothPaths) {
        NoiseRun run(noise, mode);
        run.SetLevel(0.3f, 1, 4, 0.01f);
        run.SetType(koJXNoiseNormal);
        // The vector keeps its own copy of the frame, since run ends with each pass of the loop.
        results.push_back(run.VerifyAndRun());
      }
      EXPECT_EQ(results[0], results[1]) << width << " " << mode;
    }
  }
}

TEST(Noise, ANarrowerRegionKeepsTheNoiseOfItsColumns) {
  const Frame grey = Frame::Solid(OXELUID_MONO_RAW_8, 12, 3, {100});
  NoiseRun whole(grey);
  NoiseRun part(grey);
  part.SetROI({3, 0, 5, 3});
  // The offset puts the region's result at the same columns as in the whole frame. The comparison
  // then shows that noise follows the image column and does not start afresh at the region's left
  // edge.
  part.SetOutputOffset({3, 0});
  EXPECT_TRUE(SamePixelsInside({3, 0, 5, 3}, part.VerifyAndRun(), whole.VerifyAndRun()));
}

TEST(Noise, ClampsAndMixesByTheMask) {
  NoiseRun noise(Frame::FromRow(OXELUID_MONO_RAW_8, {0, 255, 128, 128, 128}), 0);
  noise.SetLevel(4);
  // This is a copy and not a reference, because the same run object executes again through the
  // mask below.
  const Frame unmasked = noise.VerifyAndRun();
  // At level 4 the noise can far exceed the byte range. Its sign is not known here, so it is
  // enough that the pixel at 0 or the one at 255 stays at its limit.
  EXPECT_TRUE(unmasked.Sample(0, 0) == 0 || unmasked.Sample(1, 0) == 255);
  const Frame mask = Frame::FromRow(OXELUID_MONO_RAW_8, {0, 0, 0, 255, 128});
  const Frame& masked = noise.Through(mask);
  // The two shares are rounded separately and then added. The input's share is 128 * 127 / 255 =
  // 63.75, so 64; a noisy value of 3 would add 1.506, rounded to 2, and give 66, where rounding
  // the sum once would give 65.
  EXPECT_EQ(masked.Row(), Samples(0, 255, 128, unmasked.Sample(3, 0),
                                  std::round(unmasked.Sample(4, 0) * 128 / 255) + std::round(128.0 * 127 / 255)));
}

TEST(Noise, LevelsOfZeroCopyTheInputWhateverTheMask) {
  const Frame in = Frame::Noise(OXELUID_RGBA_RAW_32, 5, 2);
  NoiseRun noise(in);
  noise.SetLevel(0);
  // This type is not a valid one, but with all levels at zero the input is copied before the type
  // could matter.
  noise.SetType(koJXNoiseType(9));
  EXPECT_EQ(noise.Through(Frame::Solid(OXELUID_MONO_RAW_8, 5, 2, {128})), in);
}

TEST(Noise, GivesTheSameRowsOnManyThreadsWhereTheLinesRunDownThroughMemory) {
  // Rows in parallel may be taken from the highest down; each still takes the noise of its own line.
  for (const _hmwUID& format : {OXELUID_RGBA_RAW_32, OXELUID_MONO_RAW_16}) {
    SCOPED_TRACE(FormatName(format));
    const Frame in_memory = Frame::Noise(format, 301, 64, 1);
    Frame serial_memory = in_memory.Blank(), parallel_memory = in_memory.Blank();
    LinesReversedImage in(in_memory), serial(serial_memory), parallel(parallel_memory);
    // The same settings run once on one thread and once with a concurrency of 8, each into its own
    // memory, so the results can be compared afterwards.
    for (const auto& [out, concurrency] : {std::pair{&serial, 1u}, std::pair{&parallel, 8u}}) {
      koJXNoiseImg noise;
      Connect(noise, in.Unknown(), out->Unknown());
      noise.SetLevel(0.3f, 0.3f, 0.3f, 0.3f);
      noise.SetProcessingConcurrency(concurrency);
      EXPECT_TRUE(VerifiesAndExecutes(noise));
    }
    EXPECT_EQ(parallel.Picture(), serial.Picture());
    EXPECT_NE(serial.Picture(), in.Picture());
  }
}

// One effect is carried through all the steps, so each fault has to be repaired before the next is
// set, or the earlier one could be reported instead. Both ends of the level range are tried: 4 is
// accepted, 4.01 and -0.01 are not.
TEST(Noise, ReportsWhatIsWrong) {
  const Frame frame(OXELUID_RGBA_RAW_32, 2, 1);
  koJXNoiseImg noise;
  Connect(noise, frame, frame);
  EXPECT_EQ(VerifyError(noise), oxelErrNone);
  noise.SetLevel(4);
  EXPECT_EQ(VerifyError(noise), oxelErrNone);
  noise.SetLevel(0, 0, 4.01f, 0);
  EXPECT_EQ(VerifyError(noise), oxelErrNoiseLevelOutOfRange);
  noise.SetLevel(-0.01f);
  EXPECT_EQ(VerifyError(noise), oxelErrNoiseLevelOutOfRange);
  // A single argument also replaces the other levels: the 4.01 set earlier for the third is gone,
  // as the later Verify without an error requires.
  noise.SetLevel(1);
  // A negative seed is refused even in the fixed state, where the number has no influence on the
  // noise.
  noise.SetNoiseSeed(koJXNoiseFixedSeed, -0.001);
  EXPECT_EQ(VerifyError(noise), oxelErrInvalidNoiseSeed);
  noise.SetNoiseSeed(koJXNoiseState(4), 1);
  EXPECT_EQ(VerifyError(noise), oxelErrInvalidNoiseSeed);
  noise.SetNoiseSeed(koJXNoiseStoredSeed, 2147483.647);
  EXPECT_EQ(VerifyError(noise), oxelErrNone);
  noise.SetColor(koJXNoiseColor(0));
  EXPECT_EQ(VerifyError(noise), oxelErrInvalidNoiseColor);
  noise.SetColor(koJXNoiseColored);
  noise.SetType(koJXNoiseType(3));
  EXPECT_EQ(VerifyError(noise), oxelErrInvalidNoiseType);
  const Frame floats(OXELUID_RGBA_FLOAT, 2, 1);
  Connect(noise, floats, floats);
  // The invalid type is still set at this point, so Execute must look at the format before it
  // looks at the type.
  EXPECT_EQ(ExecuteError(noise), oxelErrFormatNotSupported);
}

}  // namespace
}  // namespace jxtest
