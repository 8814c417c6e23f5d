#include "jx/matte/wand_fill.h"

#include <functional>
#include <random>

#include "support/effect_contract.h"
#include "support/failing_allocation.h"
#include "support/frame.h"
#include "support/over_input.h"
#include "support/runs.h"
#include "support/status.h"

namespace jxtest {
namespace {

using Settings = std::function<void(koJXFillImg&)>;

/// Runs the fill into a mask that starts as 7.
Frame Selection(const Frame& in, koJXVector2l seed, const Settings& set_up) {
  const _hmwUID& format = oxelIsFormat8Bit(in.Format()) ? OXELUID_MONO_RAW_8 : OXELUID_MONO_RAW_16;
  Frame out = Frame::Solid(format, in.Width(), in.Height(), {7});
  koJXFillImg effect;
  Connect(effect, in, out);
  effect.SetSeed(seed.x, seed.y);
  set_up(effect);
  EXPECT_TRUE(VerifiesAndExecutes(effect));
  return out;
}

int IsRed(const uint8_t* pixel, uint64_t red) { return pixel[0] == red; }

void Flood(const Frame& in, Frame& out, int x, int y) {
  if (!in.Bounds().Contains(x, y) || in.Sample(x, y) != 200 || out.Sample(x, y) == 255) return;
  out.SetPixel(x, y, {255});
  for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) Flood(in, out, x + dx, y + dy);
}

TEST(WandFill, KeepsTheContract) {
  for (const koJXFillOption option : {koJXFillOptionWand, koJXFillOptionGlobal}) {
    EXPECT_TRUE(KeepsContract<koJXFillImg>([&](koJXFillImg& effect) {
      effect.SetLevel(0.8f);
      effect.SetOption(option);
    }));
  }
}

TEST(WandFill, BothConnectedFillsFindWhatAPlainFloodFinds) {
  std::minstd_rand random;
  for (unsigned trial = 0; trial < 300; ++trial) {
    Frame in(OXELUID_RGBA_RAW_32, 23, 17);
    in.Paint([&](int, int) { return Samples(random() % 100 < 55 + trial % 45 ? 200 : 0, 0, 0, random() % 256); });
    const koJXVector2l seed(random() % 23, random() % 17);
    in.SetPixel(seed.x, seed.y, {200, 0, 0, 0});
    Frame expected = Frame::Solid(OXELUID_MONO_RAW_8, 23, 17, {7});
    Flood(in, expected, seed.x, seed.y);

    ASSERT_EQ(Selection(in, seed, [](koJXFillImg&) {}), expected);
    const auto by_function = [](koJXFillImg& effect) {
      effect.m_pfnSelection = IsRed;
      effect.m_nSelectionUserData = 200;
    };
    ASSERT_EQ(Selection(in, seed, by_function), expected);
  }
}

// Thin lines across rows far wider than the blocks that the marks pass over where they take no pixel, and a few
// pixels between them: a block may hold one taken pixel at either end, or none.
TEST(WandFill, ThinShapesOnWideRowsFindWhatAPlainFloodFinds) {
  std::minstd_rand random;
  for (unsigned trial = 0; trial < 100; ++trial) {
    const int width = 130 + int(random() % 140), height = 3 + int(random() % 10);
    const int row = int(random() % height), column = int(random() % width), other = int(random() % width);
    Frame in(OXELUID_MONO_RAW_8, width, height);
    in.Paint([&](int x, int y) {
      const bool on = y == row || x == column || x == other || random() % 100 < trial % 7;
      return Samples(on ? 200 : 0);
    });
    Frame expected = Frame::Solid(OXELUID_MONO_RAW_8, width, height, {7});
    Flood(in, expected, column, row);
    ASSERT_EQ(Selection(in, {column, row}, [](koJXFillImg&) {}), expected) << "trial " << trial;
  }
}

TEST(WandFill, MarksByDistanceFromTheSeed) {
  const Frame gray = Frame::FromRow(OXELUID_MONO_RAW_8, {68, 100, 132, 133, 90});
  const std::pair<Settings, Samples> cases[] = {
      {[](koJXFillImg&) {}, {223, 255, 223, 7, 7}},
      {[](koJXFillImg& e) { e.SetOption(koJXFillOptionGlobal); }, {223, 255, 223, 7, 245}},
      {[](koJXFillImg& e) { e.SetAliasing(0); }, {255, 255, 255, 7, 7}},
      {[](koJXFillImg& e) { e.SetType(koJXFillTypeClear); }, {0, 0, 0, 7, 7}},
      {[](koJXFillImg& e) { e.SetLevel(0); }, {7, 255, 7, 7, 7}},
      {[](koJXFillImg& e) {
         e.SetROI({1, 0, 4, 1});
       },
       {255, 223, 7, 7, 7}},
  };
  for (const auto& [set_up, row] : cases) EXPECT_EQ(Selection(gray, {1, 0}, set_up).Row(), row);

  const Frame color = Frame::FromRow(OXELUID_RGBA_RAW_64, {0, 0, 0, 0, 8192, 0, 0, 9, 0, 0, 8193, 0});
  EXPECT_EQ(Selection(color, {0, 0}, [](koJXFillImg&) {}).Row(), Samples(65535, 65535 - 2449, 7));
}

// Beyond the region's rows a span is its one pixel, and one that starts beside the region runs on into it: the seed
// above the region reaches every pixel of it through the column to its left.
TEST(WandFill, ASpanFromBesideTheRegionRunsIntoIt) {
  const Frame out = Selection(Frame(OXELUID_MONO_RAW_8, 5, 3), {0, 0}, [](koJXFillImg& effect) {
    effect.SetAliasing(0);
    effect.SetROI({1, 1, 3, 2});
    effect.SetOutputOffset({1, 1});
  });
  EXPECT_EQ(out, Frame::FromRows(out.Format(), {{7, 7, 7, 7, 7}, {7, 255, 255, 255, 7}, {7, 255, 255, 255, 7}}));
}

TEST(WandFill, ASkippedFieldStillConnects) {
  const Frame out = Selection(Frame(OXELUID_MONO_RAW_8, 1, 5), {0, 0}, [](koJXFillImg& effect) {
    effect.SetProcessingMode(koJXModeAllChannels | koJXModeSkipOddLines);
  });
  EXPECT_EQ(out, Frame::FromRows(out.Format(), {{255}, {7}, {255}, {7}, {255}}));
}

TEST(WandFill, TheSelectionFunctionWritesOnlyInsideASmallerOutput) {
  Frame in(OXELUID_RGBA_RAW_32, 5, 5);
  in.SetPixel(1, 0, {1, 0, 0, 0});
  for (const koJXFillOption option : {koJXFillOptionWand, koJXFillOptionGlobal}) {
    const Frame out(OXELUID_MONO_RAW_8, 3, 1);
    koJXFillImg effect;
    Connect(effect, in, out);
    effect.SetOption(option);
    effect.m_pfnSelection = IsRed;
    ASSERT_EQ(effect.Execute(), oxelSuccess);
    EXPECT_EQ(out.Row(), Samples(255, 0, 255));
  }
}

TEST(WandFill, ReportsWhatIsWrong) {
  const Frame in(OXELUID_RGBA_RAW_32, 4, 4), out(OXELUID_MONO_RAW_8, 4, 4), deep(OXELUID_RGBA_RAW_64, 4, 4);
  const std::pair<Settings, int> cases[] = {
      {[&](koJXFillImg& e) { e.SetInputImg(deep); }, oxelErrFormatNotSupported},
      {[](koJXFillImg& e) { e.SetSeed(4, 0); }, oxelErrSeedOutsideImage},
      {[](koJXFillImg& e) { e.SetLevel(1.5f); }, oxelErrFillLevelOutOfRange},
      {[](koJXFillImg& e) { e.SetLevelIncrement(0.31f); }, oxelErrFillLevelOutOfRange},
      {[](koJXFillImg& e) { e.SetType(koJXFillType(3)); }, oxelErrInvalidFillType},
      {[](koJXFillImg& e) { e.SetOption(koJXFillOption(0)); }, oxelErrInvalidFillOption},
      {[](koJXFillImg& e) { e.SetAliasing(2); }, oxelErrInvalidAliasing},
      {[](koJXFillImg& e) { e.m_pfnSelection = IsRed, e.SetLevel(2); }, oxelErrNone},
      {[](koJXFillImg& e) { e.m_pfnSelection = IsRed, e.SetOption(koJXFillOptionWandByLevel); },
       oxelErrInvalidFillOption},
  };
  for (const auto& [set_up, error] : cases) {
    koJXFillImg effect;
    Connect(effect, in, out);
    set_up(effect);
    EXPECT_EQ(VerifyError(effect), error);
    const bool is_unsafe = error == oxelErrFormatNotSupported || error == oxelErrSeedOutsideImage;
    EXPECT_EQ(effect.Execute(), is_unsafe ? oxelFailure : oxelSuccess);
  }
}

TEST(WandFill, AGlobalFillOverItsInputGivesTheBytesOfOneThread) {
  EXPECT_TRUE(
      OverItsInputGivesOneThreadsBytes<koJXFillImg>({OXELUID_RGBA_RAW_32, 40}, {OXELUID_MONO_RAW_8, 160},
                                                    [](koJXFillImg& fill) { fill.SetOption(koJXFillOptionGlobal); }));
}

// A connected fill whose output is its input, or lies on its memory a line on, reads the input as the host gave it, as
// if from a copy: it read the marks that it had written, so that its spans stopped at them and pixels that it met
// again took a second mark.
TEST(WandFill, AConnectedFillOverItsInputReadsItAsIfFromACopy) {
  std::minstd_rand random;
  for (const _hmwUID& format : {OXELUID_MONO_RAW_8, OXELUID_MONO_RAW_16}) {
    const int unity = format == OXELUID_MONO_RAW_8 ? 255 : 65535;
    for (const int lines : {0, 1}) {
      for (const unsigned char aliasing : {0, 1}) {
        SCOPED_TRACE(testing::Message() << FormatName(format) << ", " << lines << " lines on, aliasing "
                                        << int(aliasing));
        Frame memory(format, 23, 17);
        memory.Paint([&](int, int) { return Samples(random() % 100 < 70 ? unity * 0.4 : unity * 0.9); });
        memory.SetPixel(5, 8, {unity * 0.4});
        const iptr<IWGImage2> over = OnMemoryOf(memory, lines, 0, format, 23);
        const auto fill = [&](IHMWUnknown* input, IHMWUnknown* output) {
          Connected<koJXFillImg> effect(input, output);
          effect.SetSeed(5, 8);
          effect.SetLevel(0.1f);
          effect.SetAliasing(aliasing);
          return effect.Execute();
        };
        // The input itself, or another image a line on.
        IHMWUnknown* const output = lines == 0 ? memory.Image2() : over.Get();
        const Frame input = memory;
        Frame expected = Frame::CopyOf(output);
        ASSERT_EQ(fill(input, expected), oxelSuccess);
        ASSERT_EQ(fill(memory, output), oxelSuccess);
        EXPECT_EQ(Frame::CopyOf(output), expected);
      }
    }
  }
}

// Any one allocation of a connected fill may fail, on any thread: the run then refuses with nothing written, or gives
// the bytes of an ordinary run. The fills took their map of the pixels seen, their queue and their records of spans
// as they went, after the base had filled the output around the region.
TEST(WandFill, ARunShortOfMemoryRefusesBeforeItWrites) {
  struct Case {
    _hmwUID format;
    bool by_function;
    bool in_place;
  };
  std::minstd_rand random;
  for (const Case c : {Case{OXELUID_RGBA_RAW_32, false, false}, Case{OXELUID_RGBA_RAW_32, true, false},
                       Case{OXELUID_MONO_RAW_8, false, true}}) {
    SCOPED_TRACE(testing::Message() << FormatName(c.format) << (c.by_function ? ", by the function" : "")
                                    << (c.in_place ? ", in place" : ""));
    Frame in(c.format, 40, 30);
    in.Paint([&](int, int) {
      const double value = random() % 100 < 65 ? 200 : 0;
      return c.format == OXELUID_RGBA_RAW_32 ? Samples(value, 0, 0, 255) : Samples(value);
    });
    in.SetPixel(20, 15, c.format == OXELUID_RGBA_RAW_32 ? Samples(200, 0, 0, 255) : Samples(200));
    EXPECT_TRUE(RefusesEachAllocationBeforeItWrites([&](unsigned concurrency, const FailingExecution& execute) {
      Frame out = c.in_place ? in : Frame::Solid(OXELUID_MONO_RAW_8, 40, 30, {7});
      koJXFillImg effect;
      Connect(effect, c.in_place ? out : in, out);
      effect.SetSeed(20, 15);
      effect.SetLevel(0.1f);
      effect.SetROI({3, 2, 30, 24});
      if (c.by_function) {
        effect.m_pfnSelection = IsRed;
        effect.m_nSelectionUserData = 200;
      }
      return RunWritten(effect, concurrency, execute, out);
    }));
  }
}

}  // namespace
}  // namespace jxtest
