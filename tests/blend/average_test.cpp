#include "jx/blend/average.h"

#include "support/accepted_formats.h"
#include "support/formats.h"
#include "support/refusal_codes.h"
#include "support/slots_over_output.h"
#include "support/status.h"

namespace jxtest {
namespace {

TEST(Average, KeepsTheContractOnFourFormats) {
  EXPECT_EQ(AcceptedFormats<koJXAverageProc>().size(), 4u);
  EXPECT_TRUE(KeepsContract<koJXAverageProc>({.in_place = true}));
}

TEST(Average, RefusesAFormatThatItDoesNotTakeWithTheCodeOfVerify) {
  // Where Verify finds a mask, a region or a mode before the format, Execute records its code, and a refused run writes
  // nothing.
  using Cases = RefusalCases<koJXAverageProc>;
  const RefusalTally tally = ExpectExecuteRefusesWithTheCodeOfVerify<koJXAverageProc>({
      .formats = {OXELUID_CbYCrY_16, OXELUID_CbYCrY_V210, OXELUID_RGB_RAW_24, OXELUID_RGBA_HALF},
      .makes = {[] { return std::make_unique<koJXAverageProc>(); }},
      .set_ups = {Cases::AsConnected, Cases::UnderTheMask, Cases::UnderAMaskOfAnotherDepth, Cases::OnAlphaAlone,
                  Cases::OverARegionOffTheFrames},
      .connect =
          [](koJXAverageProc& effect, const RefusalFrames& f, IHMWUnknown* out) {
            IWGImage* inputs[] = {f.a, f.b};
            effect.SetInputImages(inputs, 2);
            effect.SetOutputImg(out);
          },
  });
  EXPECT_GT(tally.before_the_format, 6);
}

// A run refused in a 4:2:2 format, whose copies serve only slots in the same columns, once copied each slot of an image
// over the output's memory first: 300 fill-in slots at as many columns of a frame of 960 x 68 held 18.7 MB. It now
// copies the dominant slot alone, 139 kB. A slot of V210 at an odd column, where no copy of it can start, made the run
// refuse with oxelErrOutOfMemory where Verify gives oxelErrFormatNotSupported.
TEST(Average, CopiesNoSlotInAFormatThatItRefuses) {
  const SlotsOverOutput run = RunSlotsAtManyColumns<koJXAverageProc>(OXELUID_CbYCrY_16, 1, 300);
  EXPECT_EQ(run.code, oxelErrFormatNotSupported);
  EXPECT_TRUE(run.as_apart);
  EXPECT_LE(run.held, 400'000u);
  const SlotsOverOutput odd_column = RunSlotsAtManyColumns<koJXAverageProc>(OXELUID_CbYCrY_V210, 1, 1);
  EXPECT_EQ(odd_column.code, oxelErrFormatNotSupported);
  EXPECT_TRUE(odd_column.as_apart);
}

// A host's class derived from the average may run a format that the average refuses with its own DoEffect, which reads
// the slots: over the output's memory they are copied for it, where it read them in place after its rows had written
// them.
TEST(Average, ADerivedClassReadsCopiesOfItsSlots) { EXPECT_TRUE(DerivedClassReadsAsApart<koJXAverageProc>()); }

TEST(Average, RoundsDownAndKeepsDisabledChannels) {
  const Frame first = Frame::FromRow(OXELUID_RGBA_RAW_64, {1, 65535, 0, 10});
  const Frame third = Frame::FromRow(OXELUID_RGBA_RAW_64, {2, 65535, 2, 40});
  const Frame output = first.Blank();
  IWGImage* const inputs[] = {first, first, third};
  koJXAverageProc average;
  average.SetInputImages(inputs, 3);
  average.SetDominantInput(third);
  average.SetOutputImg(output);
  ASSERT_EQ(average.Execute(), oxelSuccess);
  EXPECT_EQ(output.Row(), Samples(1, 65535, 0, 40));
}

}  // namespace
}  // namespace jxtest
