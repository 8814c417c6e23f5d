/*
 * Tests what the effects inherit from their base classes: the order of stages in Execute, class
 * names, copying, object sizes, and the pointer arithmetic of ExtractJumps. Stages records each
 * stage that Execute enters, so a run can be compared as one string. JumpsOf gathers the outputs
 * of ExtractJumps in a Jumps, and the tests compare them with addresses in a Frame and with row
 * sizes worked out by hand.
 */
#include "jx/processor/processor.h"

#include <gtest/gtest.h>

#include <new>
#include <string>

#include "jx/matte/generate_alpha.h"
#include "jx/processor/copy_image.h"
#include "jx/processor/dyadic_pixel.h"
#include "jx/processor/image_processor.h"
#include "jx/processor/source_processor.h"
#include "support/frame.h"

namespace jxtest {
namespace {

/// Records its stages.
struct Stages : kojx::Named<"Stages", koJXSrcImgProc> {
  int PrepareData() override {
    trace += "prepare ";
    return prepare_result;
  }
  int DoEffect() override {
    trace += "effect ";
    if (runs_out_of_memory) throw std::bad_alloc();
    return oxelSuccess;
  }
  int CleanData() override {
    trace += "clean";
    return oxelSuccess;
  }

  // Clears the trace first, so the string shows the stages of this call alone, followed by the
  // result of Execute.
  std::string Run() {
    trace.clear();
    const int result = Execute();
    return trace + (result == oxelSuccess ? ": succeeded" : ": failed");
  }

  std::string trace;
  int prepare_result = oxelSuccess;
  bool runs_out_of_memory = false;
};

TEST(Processor, AlwaysCleansUp) {
  const Frame output(OXELUID_MONO_RAW_8, 2, 2);
  volatile int interrupt = 0;
  Stages stages;
  stages.SetOutputImg(output);
  stages.SetInterruptFct(nullptr, &interrupt);
  EXPECT_EQ(stages.Run(), "prepare effect clean: succeeded");

  // The bad_alloc thrown in DoEffect must not leave Execute: it becomes a failure with
  // oxelErrOutOfMemory, and CleanData still runs.
  stages.runs_out_of_memory = true;
  EXPECT_EQ(stages.Run(), "prepare effect clean: failed");
  EXPECT_EQ(stages.GetLastError(), oxelError(oxelErrOutOfMemory));

  // runs_out_of_memory is still set, so success here also depends on DoEffect not being entered.
  // An interrupt counts as success, while a failed PrepareData fails the run; both still clean up.
  interrupt = 1;
  EXPECT_EQ(stages.Run(), "prepare clean: succeeded");
  stages.prepare_result = oxelFailure;
  EXPECT_EQ(stages.Run(), "prepare clean: failed");
}

TEST(Processor, KnowsItsNameAtEachLevel) {
  const koJXCopyImg copy;
  const koJXImgProc& base = copy;
  EXPECT_STREQ(koJXCopyImg::m_ClassName, "koJXCopyImg");
  // Called through the base, GetJxClassName answers for the static type and GetActualClassName for
  // the object's own.
  EXPECT_STREQ(base.GetJxClassName(), "koJXImgProc");
  EXPECT_STREQ(base.GetActualClassName(), "koJXCopyImg");
}

TEST(Processor, CopiesCarryNoSettings) {
  koJXCopyImg configured;
  configured.SetProcessingMode(koJXModeAllChannels);
  configured.SetROI({1, 2, 3, 4});
  configured.SetLastError(oxelError(oxelErrInvalidMode));

  const koJXCopyImg copy = configured;
  EXPECT_EQ(copy.GetProcessingMode(), koJXModeColor);
  EXPECT_EQ(copy.GetROI(), koJXBbox2l(0, 0, -1, -1));
  EXPECT_TRUE(copy.GetLastError().IsNoError());

  // Assignment leaves the target's settings alone: the region stays as configured, not the default
  // that the copy holds.
  configured = copy;
  EXPECT_EQ(configured.GetROI(), koJXBbox2l(1, 2, 3, 4));
}

// A jump is the bytes from the end of one row's run to the start of the next run.
struct Jumps {
  void* start = nullptr;
  int jump = -1;
  int field_jump = -1;
  unsigned pixel_size = 0;
  void* alpha_start = nullptr;
  int alpha_jump = -1;
};

/// For four pixels from column 2 of row `y`.
Jumps JumpsOf(const Frame& frame, int y, unsigned mode) {
  Jumps jumps;
  koJXProcessor::ExtractJumps(frame.Image(), 2, y, 4, &jumps.start, nullptr, nullptr, &jumps.pixel_size, &jumps.jump,
                              &jumps.field_jump, &jumps.alpha_start, &jumps.alpha_jump, mode);
  return jumps;
}

// Hosts derive their own effects from these classes and build them against the headers of their time, so their size
// is that of the builds that hosts have: what the library keeps for its own runs lives outside them.
#if defined(__x86_64__) && defined(__linux__)
TEST(Processor, ThePublicBasesKeepTheirSize) {
  EXPECT_EQ(sizeof(koJXImgProc), 312u);
  EXPECT_EQ(sizeof(koJXDyadicPixelProcBase), 944u);
  EXPECT_EQ(sizeof(koJXGenerateAlphaImg), 1080u);
}
#endif

// Rows take 10 * 4 = 40 bytes and the run 4 * 4 = 16, so the jump is 24, or 64 when every other
// row is skipped. A start on a skipped row moves to the next one: row 1 becomes 2 under
// koJXModeSkipOddLines.
TEST(ExtractJumps, StepsOverSkippedRows) {
  const Frame frame(OXELUID_RGBA_RAW_32, 10, 6);
  const struct {
    int y;
    unsigned mode;
    int first_row;
    int jump;
  } cases[] = {{1, 0, 1, 40 - 16},
               {1, koJXModeSkipOddLines, 2, 80 - 16},
               {0, koJXModeSkipOddLines, 0, 80 - 16},
               {0, koJXModeSkipEvenLines, 1, 80 - 16}};
  for (const auto& [y, mode, first_row, jump] : cases) {
    const Jumps jumps = JumpsOf(frame, y, mode);
    EXPECT_EQ(jumps.start, frame.At<void>(2, first_row));
    EXPECT_EQ(jumps.jump, jump);
    EXPECT_EQ(jumps.field_jump, 80 - 16);
    EXPECT_EQ(jumps.alpha_jump, -1);
  }
}

TEST(ExtractJumps, WalksBothPlanesOfATopDownImageBackwards) {
  const Frame frame(OXELUID_CbYCrYA_24, 10, 6);
  const Jumps jumps = JumpsOf(frame, 1, 0);
  EXPECT_EQ(jumps.pixel_size, 2u);
  // The next row lies at a lower address: back over the 8 bytes just walked, then a row of 20. The
  // alpha plane does the same at one byte a pixel.
  EXPECT_EQ(jumps.jump, -20 - 8);
  EXPECT_EQ(jumps.alpha_start, frame.AlphaAt<void>(2, 1));
  EXPECT_EQ(jumps.alpha_jump, -10 - 4);
}

TEST(ExtractJumps, SplitFieldImages) {
  const Frame frame(OXELUID_CbYCrY_16_SF_TFF, 10, 6, {.padding = 12});
  EXPECT_EQ(JumpsOf(frame, 2, koJXModeSkipEvenLines).start, frame.At<void>(2, 3));
  // With no field skipped, the walk starts at column 0 of row 5 whatever column and row were asked
  // for, and the jump is the padding alone, as for whole rows.
  EXPECT_EQ(JumpsOf(frame, 2, 0).start, frame.At<void>(0, 5));
  EXPECT_EQ(JumpsOf(frame, 2, 0).jump, 12);
  EXPECT_EQ(JumpsOf(frame, 2, koJXModeSkipAllLines).start, nullptr);
}

TEST(ExtractJumps, RawBuffer) {
  uint8_t pixels[3 * 4 * 2];
  Jumps jumps;
  koJXProcessor::ExtractJumps(pixels, OXELUID_CbYCrY_16, 4, 3, 2, 0, 2, &jumps.start, nullptr, nullptr, nullptr,
                              &jumps.jump, nullptr, nullptr, nullptr, 0);
  // Row 0 is the last of three 8-byte rows, so column 2 starts at byte 20. After two pixels, at
  // byte 24, the jump of -12 gives byte 12, column 2 of the row before it in memory.
  EXPECT_EQ(jumps.start, pixels + 2 * 8 + 4);
  EXPECT_EQ(jumps.jump, -8 - 4);
}

}  // namespace
}  // namespace jxtest
