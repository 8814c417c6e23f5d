/*
 * Checks how koJXQuantizeImg replaces samples by evenly spaced levels, plainly and with dither, by
 * comparing exact output codes. Plain cases go through the Quantize helper, which gives four
 * channels one level and returns the output samples; Levels turns a count of levels into that
 * setting. The dither tests look at averages and at repeatability instead, since single dithered
 * samples are not fixed by their input alone. Several of them keep one effect object across runs,
 * because its generator state passes from one run to the next.
 */
#include "jx/point/quantize.h"

#include <utility>

#include "processor/host_image.h"
#include "support/accepted_formats.h"
#include "support/effect_contract.h"
#include "support/frame.h"
#include "support/runs.h"
#include "support/status.h"

namespace jxtest {
namespace {

Samples Quantize(const Frame& in, double level, bool dither = false, const Frame* mask = nullptr) {
  OneInputRun<koJXQuantizeImg> quantize(in, koJXModeAllChannels);
  quantize.SetNbLevels(level, level, level, level);
  quantize.SetDither(dither);
  if (mask) quantize.UseMask(*mask);
  return quantize.VerifyAndRun().Row();
}

/// The level at which a frame of `codes` codes gets `levels` levels.
double Levels(int levels, int codes = 256) { return double(levels) / codes; }

TEST(Quantize, KeepsTheContractOnFourFormats) {
  EXPECT_EQ(AcceptedFormats<koJXQuantizeImg>().size(), 4u);
  const auto set_up = [](koJXQuantizeImg& quantize) { quantize.SetNbLevels(0.02, 0.5, 0.01, 1); };
  EXPECT_TRUE(KeepsContract<koJXQuantizeImg>(set_up, {.in_place = true}));
  // The dithered contract covers the two RGBA formats only. Dithered mono rows take their starts
  // in turn from the generator, so their result depends on what the object ran before.
  EXPECT_TRUE(KeepsContract<koJXQuantizeImg>(
      [&](koJXQuantizeImg& quantize) {
        set_up(quantize);
        quantize.SetDither(true);
      },
      {.formats = {OXELUID_RGBA_RAW_32, OXELUID_RGBA_RAW_64}, .in_place = true}));
}

// With n levels, a code v of 8 bits falls in step floor(v * n / 256), and step i gives i * 255 /
// (n - 1). For n = 3, 85 gives step 0 (255 / 256) and 86 gives step 1 (258 / 256), whose 127.5 is
// written as 128. For n = 51, codes 126 and 130 share step 25, whose 127.5 is expected as 127, so
// halves do not all go the same way. One level has no step above 0 and blackens the row, while 256
// levels change nothing.
TEST(Quantize, SpreadsTheLevelsEvenly) {
  struct Case {
    int levels;
    Samples in, out;
  };
  const Case cases[] = {
      {2, {0, 127, 128, 255}, {0, 0, 255, 255}},
      {3, {0, 85, 86, 170, 171, 255}, {0, 0, 128, 128, 255, 255}},
      {4, {63, 64, 127, 128, 191, 192}, {0, 85, 85, 170, 170, 255}},
      {51, {125, 126, 130, 131}, {122, 127, 127, 133}},
      {1, {0, 255}, {0, 0}},
      {256, {0, 17, 255}, {0, 17, 255}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Quantize(Frame::FromRow(OXELUID_MONO_RAW_8, c.in), Levels(c.levels)), c.out) << c.levels;
  }
  // Half of 65536 codes is 32768 levels, so codes pair up: 0 and 1 give 0, 2 gives step 1 at 65535
  // / 32767, about 2, and the last pair gives 65535.
  EXPECT_EQ(Quantize(Frame::FromRow(OXELUID_MONO_RAW_16, {0, 1, 2, 65534, 65535}), 0.5),
            Samples(0, 0, 2, 65535, 65535));
  // 1.4 levels count as one, which sends the whole range to 0.
  EXPECT_EQ(Quantize(Frame::FromRow(OXELUID_MONO_RAW_16, {0, 40000, 65535}), 1.4 / 65536), Samples(0, 0, 0));
}

TEST(Quantize, KeepsDisabledChannelsAndMixesByTheMask) {
  // No level is set here, and the enabled colours come out as 0; alpha is outside the mode and
  // keeps its 40.
  OneInputRun<koJXQuantizeImg> defaults(Frame::FromRow(OXELUID_RGBA_RAW_32, {10, 20, 30, 40}), koJXModeColor);
  EXPECT_EQ(defaults.VerifyAndRun().Row(), Samples(0, 0, 0, 40));

  // Mono is quantized only under bit 0x1, at the first level.
  for (const bool dither : {false, true}) {
    OneInputRun<koJXQuantizeImg> mono(Frame::FromRow(OXELUID_MONO_RAW_8, {10, 200}), koJXModeAllChannels & ~1u);
    mono.SetDither(dither);
    EXPECT_EQ(mono.VerifyAndRun().Row(), Samples(10, 200)) << dither;
  }

  const Frame mask = Frame::FromRow(OXELUID_MONO_RAW_8, {128, 0, 255});
  // Level 0 quantizes 200 to 0, so the mask alone decides: 128 leaves 200 * 127 / 255 = 99.6,
  // rounded to 100, 0 keeps the input and 255 gives 0. Dither must give the same, as there is no
  // level above 0 for it to choose.
  EXPECT_EQ(Quantize(Frame::FromRow(OXELUID_MONO_RAW_8, {200, 200, 200}), 0, false, &mask), Samples(100, 200, 0));
  EXPECT_EQ(Quantize(Frame::FromRow(OXELUID_MONO_RAW_8, {200, 200, 200}), 0, true, &mask), Samples(100, 200, 0));
}

TEST(Quantize, DitherKeepsTheMeanOfAFlatArea) {
  // Three levels: 0, 128 and 255. A flat 100 becomes a mixture of them that averages close to it.
  const Frame flat = Frame::Solid(OXELUID_MONO_RAW_8, 400, 1, {100});
  const Samples dithered = Quantize(flat, Levels(3), true);
  double sum = 0;
  for (const double sample : dithered) {
    EXPECT_TRUE(sample == 0 || sample == 128 || sample == 255) << sample;
    sum += sample;
  }
  EXPECT_NEAR(sum / 400, 100, 1);
  // At level 1 each of the 256 codes is a level of its own, so there is no error to spread and
  // dither returns the input.
  EXPECT_EQ(Quantize(flat, 1, true), flat.Row());
}

TEST(Quantize, DitheredRgbaRowsRepeatAndDependOnlyOnTheirLine) {
  const Frame noise = Frame::Noise(OXELUID_RGBA_RAW_32, 23, 6);
  OneInputRun<koJXQuantizeImg> quantize(noise, koJXModeAllChannels);
  quantize.SetNbLevels(0.02, 0.03, 0.04, 0.05);
  quantize.SetDither(true);
  const Frame first = quantize.VerifyAndRun();
  // A second run of the same object must not depend on where the first one left the generator.
  EXPECT_EQ(quantize.VerifyAndRun(), first);
  quantize.SetROI({0, 2, 23, 4});
  quantize.SetOutputOffset({0, 2});
  EXPECT_TRUE(SamePixelsInside({0, 2, 23, 4}, quantize.VerifyAndRun(), first));
}

TEST(Quantize, DithersTheSameRowsOnManyThreadsWhereTheLinesRunDownThroughMemory) {
  // Rows in parallel may be taken from the highest down; each still seeds from its own line.
  const Frame in_memory = Frame::Noise(OXELUID_RGBA_RAW_32, 301, 64);
  Frame serial_memory = in_memory.Blank(), parallel_memory = in_memory.Blank();
  LinesReversedImage in(in_memory), serial(serial_memory), parallel(parallel_memory);
  for (const auto& [out, concurrency] : {std::pair{&serial, 1u}, std::pair{&parallel, 8u}}) {
    koJXQuantizeImg quantize;
    Connect(quantize, in.Unknown(), out->Unknown());
    quantize.SetNbLevels(0.02, 0.03, 0.04, 0.05);
    quantize.SetDither(true);
    quantize.SetProcessingConcurrency(concurrency);
    EXPECT_TRUE(VerifiesAndExecutes(quantize));
  }
  EXPECT_EQ(parallel.Picture(), serial.Picture());
}

TEST(Quantize, AnRgbaRunLeavesTheGeneratorAsItsLastRowSeededIt) {
  // Mono rows draw their starts in turn from the generator, which the last RGBA row seeded, on whatever thread.
  const Frame rgba = Frame::Noise(OXELUID_RGBA_RAW_32, 40, 300), mono = Frame::Noise(OXELUID_MONO_RAW_8, 40, 3);
  // One object makes both runs, since the generator that links them belongs to it. An empty box
  // skips the RGBA run and shows the generator untouched by one.
  const auto mono_after = [&](const koJXBbox2l& rgba_rows, unsigned concurrency) {
    koJXQuantizeImg quantize;
    quantize.SetNbLevels(0.02, 0.03, 0.04, 0.05);
    quantize.SetDither(true);
    quantize.SetProcessingConcurrency(concurrency);
    const Frame rgba_out = rgba.Blank();
    if (!rgba_rows.IsEmpty()) {
      quantize.SetROI(rgba_rows);
      quantize.SetOutputOffset(rgba_rows.offset);
      EXPECT_EQ(Connect(quantize, rgba, rgba_out).Execute(), oxelSuccess);
    }
    const Frame mono_out = mono.Blank();
    quantize.SetROI(mono.Bounds());
    quantize.SetOutputOffset({0, 0});
    EXPECT_EQ(Connect(quantize, mono, mono_out).Execute(), oxelSuccess);
    return mono_out;
  };
  const Frame after_all = mono_after(rgba.Bounds(), 0);
  EXPECT_EQ(after_all, mono_after({0, 299, 40, 1}, 1));
  // Without this the equality above would also hold if RGBA runs never touched the generator.
  EXPECT_NE(after_all, mono_after({}, 1));
}

TEST(Quantize, AnAllZeroTableStaysZeroHoweverLargeTheError) {
  // Each sample misses its level by 65535. Summed over 40000 samples that is about 2.6 billion,
  // more than a signed 32-bit integer holds, so an error carried along in full could wrap and
  // select a wrong entry.
  const Frame white = Frame::Solid(OXELUID_MONO_RAW_16, 40000, 1, {65535});
  EXPECT_EQ(Quantize(white, 0, true), Samples::Repeated(0, 40000));
}

TEST(Quantize, RefusesLevelsOutsideTheUnit) {
  const Frame mono(OXELUID_MONO_RAW_8, 2, 1);
  koJXQuantizeImg quantize;
  Connect(quantize, mono, mono);
  // Only the fourth level is out of range here and only the first one below, so checking a single
  // channel would not pass.
  quantize.SetNbLevels(1, 1, 1, 1.01);
  EXPECT_EQ(VerifyError(quantize), oxelErrSettingOutOfRange);
  quantize.SetNbLevels(-0.1, 0, 0, 0);
  EXPECT_EQ(VerifyError(quantize), oxelErrSettingOutOfRange);
  EXPECT_EQ(quantize.GetLastError().GetErrorCode(), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace jxtest
