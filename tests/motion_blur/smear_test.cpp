#include "jx/motion_blur/smear.h"

#include <gtest/gtest.h>

#include <cmath>

#include "jx/processor/edge_mode.h"
#include "support/accepted_formats.h"
#include "support/effect_contract.h"
#include "support/formats.h"
#include "support/frame.h"
#include "support/paths.h"
#include "support/processor_time.h"
#include "support/refusal_codes.h"
#include "support/runs.h"
#include "support/status.h"

namespace jxtest {
namespace {

Samples Smear(const Frame& in, koJXVector2l direction, double opacity, unsigned mode = koJXModeAllChannels,
              const Frame* mask = nullptr) {
  OneInputRun<koJXSmear> smear(in, mode);
  smear.SetDirection(direction);
  smear.SetAlpha(opacity);
  if (mask) smear.UseMask(*mask);
  return smear.VerifyAndRun().Row();
}

TEST(Smear, KeepsTheContract) {
  EXPECT_TRUE(KeepsContract<koJXSmear>(
      [](koJXSmear& smear) {
        smear.SetDirection({2, -1});
        smear.SetAlpha(0.4);
      },
      {.in_place = true}));
}

TEST(Smear, BlendsWithThePixelOneOffsetBack) {
  // 16 bits: opacity 0.5 is 32768 of 65535, and a quarter rounds once.
  EXPECT_EQ(Smear(Frame::FromRow(OXELUID_MONO_RAW_16, {65535, 0}), {1, 0}, 0.5)[1], 32768);
  EXPECT_EQ(Smear(Frame::FromRow(OXELUID_MONO_RAW_16, {1000, 3000}), {-1, 0}, 0.25)[0], 1500);
  // 8 bits: 64 of 255, each term rounded.
  EXPECT_EQ(Smear(Frame::FromRow(OXELUID_MONO_RAW_8, {200, 40}), {-1, 0}, 0.25)[0], 160);
  // Both ends are exact, and so is no direction.
  for (const _hmwUID* format : {&OXELUID_RGBA_RAW_32, &OXELUID_RGBA_RAW_64}) {
    const Frame noise = Frame::Noise(*format, 7, 1);
    const Samples row = noise.Row();
    EXPECT_EQ(Smear(noise, {0, 0}, 0.3), row);
    EXPECT_EQ(Smear(noise, {3, 0}, 0), row);
    const Samples moved = Smear(noise, {3, 0}, 1);
    for (int i = 12; i < 28; ++i) EXPECT_EQ(moved[i], row[i - 12]);
  }
}

TEST(Smear, ChannelBitsAndTheMask) {
  const Frame in = Frame::FromRow(OXELUID_RGBA_RAW_32, {0, 0, 0, 0, 200, 100, 50, 250});
  EXPECT_EQ(Smear(in, {-1, 0}, 1, koJXModeChannel0 | koJXModeChannel2),
            Samples(200, 0, 50, 0, 0, 100, 0, 250));  // Beyond the edge: the default colour.
  // Where the mask is 0 the pixel passes whole; at 128 the smear is about half faded.
  const Frame mask = Frame::FromRow(OXELUID_MONO_RAW_8, {0, 128});
  const Frame two = Frame::FromRow(OXELUID_RGBA_RAW_32, {200, 200, 200, 200, 0, 0, 0, 0});
  EXPECT_EQ(Smear(two, {1, 0}, 1, koJXModeAllChannels, &mask), Samples(200, 200, 200, 200, 100, 100, 100, 100));
}

TEST(Smear, TheVectorPathGivesTheScalarBytes) {
  // Widths either side of a block, opacities with either rounding, channel bits, and a mask, which sends rows to the
  // scalar path.
  for (const _hmwUID* format : {&OXELUID_RGBA_RAW_32, &OXELUID_MONO_RAW_8}) {
    for (const int width : {1, 3, 4, 5, 15, 16, 17, 33, 70}) {
      const Frame noise = Frame::Noise(*format, width, 5, width);
      for (const double opacity : {0.0, 0.25, 0.5, 0.77, 1.0}) {
        for (const unsigned mode : {unsigned{koJXModeAllChannels}, koJXModeAllChannels & ~2u}) {
          for (const bool masked : {false, true}) {
            const auto smear = [&](bool scalar) {
              const ScalarPathGuard guard(scalar);
              OneInputRun<koJXSmear> run(noise, mode);
              run.SetDirection({3, -1});
              run.SetAlpha(opacity);
              if (masked) run.UseMask(Frame::Noise(OXELUID_MONO_RAW_8, width, 5, 7));
              return run.VerifyAndRun();
            };
            EXPECT_EQ(smear(false), smear(true)) << width << " " << opacity << " " << mode << " " << masked;
          }
        }
      }
    }
  }
}

// A class of the host's that lengthens the direction once PrepareData has made the bordered copy, and then runs a
// kernel, read the displaced pixels past that copy, which holds the old direction around the region, and reported
// success. It is refused, with nothing written; a direction that shrank still runs, as it did.
TEST(Smear, AKernelOfAHostsOwnRunRefusesADirectionLongerThanTheBorderedCopy) {
  struct Case {
    _hmwUID format;
    koJXVector2l later;
    int (koJXSmear::*kernel)();
    int expected;
  };
  const Case cases[] = {
      {OXELUID_RGBA_RAW_32, {9, 0}, &koJXSmear::Process8, oxelErrInputHasNoPixels},
      {OXELUID_MONO_RAW_8, {0, -7}, &koJXSmear::DoEffect, oxelErrInputHasNoPixels},
      {OXELUID_RGBA_RAW_64, {-3, 8}, &koJXSmear::Process16, oxelErrInputHasNoPixels},
      {OXELUID_MONO_RAW_16, {2, 1}, &koJXSmear::DoEffect, oxelErrNone},
  };
  for (const Case& test : cases) {
    for (const Path path : kBothPaths) {
      SCOPED_TRACE(testing::Message() << FormatName(test.format) << " " << test.later.x << ", " << test.later.y);
      OneInputRun<koJXSmear> smear(Frame::Noise(test.format, 6, 5));
      smear.SetDirection({3, -2});
      smear.SetAlpha(0.6);
      const Frame before = smear.output;
      ASSERT_EQ(smear.PrepareData(), oxelSuccess);
      smear.SetDirection(test.later);
      EXPECT_EQ(ErrorOf(smear, (smear.*test.kernel)()), test.expected);
      smear.CleanData();
      if (test.expected != oxelErrNone) {
        EXPECT_EQ(smear.output, before);
      }
    }
  }
}

// A direction past 2^24 that a float cannot hold came out one pixel longer than the radius of the bordered copy,
// whose radius was the float nearest below it, and the displaced pixels were read from before that copy. The copy now
// holds the whole direction: the pixel beyond the edge is the edge's.
TEST(Smear, ADirectionThatAFloatCannotHoldStaysInsideTheBorderedCopy) {
  for (const koJXVector2l direction : {koJXVector2l{(1 << 24) + 1, 0}, koJXVector2l{0, -(1 << 24) - 1}}) {
    SCOPED_TRACE(testing::Message() << direction.x << ", " << direction.y);
    OneInputRun<koJXSmear> smear(Frame::FromRow(OXELUID_MONO_RAW_8, {77}));
    smear.SetDirection(direction);
    smear.SetAlpha(1);
    smear.SetEdgeMode(koJXEdgeModeRepeat);
    EXPECT_EQ(ExecuteError(smear), oxelErrNone);
    EXPECT_EQ(smear.output.Row(), Samples(77));
  }
}

// A direction past the frame's width or height shows each pixel what the edges show there: the run reads it from a
// copy bordered by the displacement that shows the same. At an opacity of 1 each pixel is the displaced one, held here
// to the input read through the edges at the whole direction, on frames of a few pixels, at directions from within
// them to 2^20 past them either way, at every edge mode.
TEST(Smear, ADirectionPastTheFrameShowsWhatTheEdgesShowThere) {
  const koJXColor grey(0.4, 0.6, 0.2, 0.8);
  const int far = 1 << 20;
  const koJXVector2l directions[] = {{4, 0},        {5, -3},      {-6, 2},         {7, 7},    {-9, -11},
                                     {10, 1},       {13, -14},    {far, 0},        {0, -far}, {far + 3, far + 1},
                                     {-far - 5, 2}, {3, far + 2}, {123457, -98765}};
  for (const _hmwUID& format : {OXELUID_MONO_RAW_8, OXELUID_RGBA_RAW_64}) {
    for (const auto& [width, height] : {std::pair{5, 3}, std::pair{4, 6}, std::pair{1, 2}}) {
      const Frame in = Frame::Noise(format, width, height, uint32_t(width + 3 * height));
      for (const koJXEdgeMode mode : {koJXEdgeModeColor, koJXEdgeModeWrap, koJXEdgeModeRepeat, koJXEdgeModeMirror}) {
        const auto smear = [&](koJXVector2l direction) {
          OneInputRun<koJXSmear> run(in);
          run.SetDirection(direction);
          run.SetAlpha(1);
          run.SetEdgeMode(mode);
          run.SetEdgeColor(grey);
          return run.Run();
        };
        // The edge colour's pixel, which a direction of the frame's width shows its first column.
        const Samples beyond = smear({width, 0}).Pixel(0, 0);
        for (const koJXVector2l direction : directions) {
          SCOPED_TRACE(testing::Message() << FormatName(format) << " " << width << " x " << height << " mode " << mode
                                          << " direction " << direction.x << ", " << direction.y);
          Frame expected = in.Blank();
          expected.Paint([&](int x, int y) {
            const int column = kojx::FoldIndex(mode, int64_t{x} - direction.x, width);
            const int row = kojx::FoldIndex(mode, int64_t{y} - direction.y, height);
            return column == kojx::kBeyondEdge || row == kojx::kBeyondEdge ? beyond : in.Pixel(column, row);
          });
          EXPECT_TRUE(SamePixels(smear(direction), expected));
        }
      }
    }
  }
}

// A direction far past a small frame made a bordered copy as wide as twice the direction: 2^22 on 40 x 30 mono took
// 2.6 s and 250 MB on the library before, for what a direction just past the frame shows. It now costs what that does.
TEST(Smear, ADirectionFarPastTheFrameCostsWhatOneJustPastItDoes) {
  const Frame in = Frame::Noise(OXELUID_MONO_RAW_8, 40, 30);
  OneInputRun<koJXSmear> near_run(in), far_run(in);
  near_run.SetDirection({41, -31});
  far_run.SetDirection({1 << 22, 0});
  for (koJXSmear* smear : {&near_run, &far_run}) {
    smear->SetAlpha(0.5);
    smear->SetEdgeMode(koJXEdgeModeMirror);
  }
  const auto holds = [](const auto& best) { return best[1] <= 3 * best[0] + 0.02; };
  const auto best = BestProcessorSecondsInTurnWithin(
      2.0, 5, holds, [&] { near_run.Run(); }, [&] { far_run.Run(); });
  EXPECT_TRUE(holds(best)) << best[1] << " s against " << best[0] << " s";
}

// A direction whose bordered copy would be wider or taller than an image can be is refused with a want of memory, as
// ever; where Verify, asked with the radius that the host set, refuses the call, that code stands. The run recorded
// its own code whatever Verify found.
TEST(Smear, ADirectionNoCopyCanHoldRefusesWithTheCodeOfVerify) {
  const Frame rgba(OXELUID_RGBA_RAW_32, 3, 2), wrong(OXELUID_RGBA_FLOAT, 3, 2);
  const struct {
    const Frame* frame;
    koJXVector2l direction;
    double opacity;
    int code;
  } cases[] = {
      {&rgba, {INT32_MIN, 0}, 0.5, oxelErrOutOfMemory},      {&rgba, {0, INT32_MAX}, 0.5, oxelErrOutOfMemory},
      {&rgba, {1 << 30, 0}, 0.5, oxelErrOutOfMemory},        {&rgba, {INT32_MIN, 0}, 1.5, oxelErrParameterOutOfRange},
      {&rgba, {0, 1 << 30}, -1, oxelErrParameterOutOfRange}, {&wrong, {INT32_MIN, 5}, 0.5, oxelErrFormatNotSupported},
  };
  for (const auto& c : cases) {
    koJXSmear smear;
    Frame out = c.frame->Blank();
    Connect(smear, *c.frame, out);
    smear.SetDirection(c.direction);
    smear.SetAlpha(c.opacity);
    EXPECT_EQ(ExecuteError(smear), c.code) << c.direction.x << ", " << c.direction.y << " at " << c.opacity;
  }
}

TEST(Smear, ReportsWhatIsWrong) {
  EXPECT_EQ(AcceptedFormats<koJXSmear>([](koJXSmear& smear) { smear.SetAlpha(0.5); }).size(), 4u);
  const Frame rgba(OXELUID_RGBA_RAW_32, 2, 1), wrong(OXELUID_RGBA_FLOAT, 2, 1);
  koJXSmear smear;
  Connect(smear, rgba, rgba);
  EXPECT_EQ(VerifyError(smear), oxelErrParameterOutOfRange);
  EXPECT_EQ(ExecuteError(smear), oxelErrParameterOutOfRange);
  smear.SetAlpha(1.5);
  EXPECT_EQ(ExecuteError(smear), oxelErrParameterOutOfRange);
  smear.SetAlpha(0.5);
  EXPECT_EQ(VerifyError(Connect(smear, wrong, wrong)), oxelErrFormatNotSupported);
  smear.SetDirection({INT32_MIN, 0});
  EXPECT_EQ(ExecuteError(Connect(smear, rgba, rgba)), oxelErrOutOfMemory);
}

TEST(Smear, RefusesWithTheCodeOfVerify) {
  // The smear's radius comes from its direction as it prepares.
  ExpectAFilterRefusesWithTheCodeOfVerify<koJXSmear>(
      {OXELUID_RGBA_RAW_32, OXELUID_MONO_RAW_8},
      [](koJXSmear& smear) {
        smear.SetDirection({2, 1});
      },
      1, false);
}

TEST(Smear, RefusesAFormatWithTheCodeThatVerifyGivesTheHostsRadius) {
  // The run takes its radius from the direction before it finds a format that it does not take: the refusal records
  // the code that Verify gives the radius that the host set, as Verify gives it before the call.
  const auto made = [](float radius) {
    return [=] {
      auto smear = std::make_unique<koJXSmear>();
      smear->SetDirection({2, 1});
      smear->SetRadius(radius);
      return smear;
    };
  };
  ExpectExecuteRefusesWithTheCodeOfVerify<koJXSmear>({
      .formats = {OXELUID_RGBA_FLOAT, OXELUID_MONO_FLOAT},
      .makes = {made(3.4e38f), made(2.5e9f), made(INFINITY)},
      .set_ups = {RefusalCases<koJXSmear>::AsConnected},
      .connect = [](koJXSmear& smear, const RefusalFrames& f, IHMWUnknown* out) { Connect(smear, f.a, out); },
      .every_call_refused = true,
  });
}

}  // namespace
}  // namespace jxtest
