#include "jx/blend/average.h"

#include <functional>

#include "support/accepted_formats.h"
#include "support/formats.h"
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
  int verify_first = 0;
  for (const _hmwUID& format : {OXELUID_CbYCrY_16, OXELUID_CbYCrY_V210, OXELUID_RGB_RAW_24, OXELUID_RGBA_HALF}) {
    const Frame a = Frame::Noise(format, 6, 2, 1), b = Frame::Noise(format, 6, 2, 2);
    const Frame mask(MaskFormatFor(format), 6, 2);
    const Frame other_depth(MaskFormatFor(format) == OXELUID_MONO_RAW_8 ? OXELUID_MONO_FLOAT : OXELUID_MONO_RAW_8, 6,
                            2);
    const std::function<void(koJXAverageProc&)> set_ups[] = {
        [](koJXAverageProc&) {},
        [&](koJXAverageProc& e) {
          e.SetMask({0, 0, 6, 2}, mask, koJXImageChannelMono);
        },
        [&](koJXAverageProc& e) {
          e.SetMask({0, 0, 6, 2}, other_depth, koJXImageChannelMono);
        },
        [](koJXAverageProc& e) { e.SetProcessingMode(koJXModeAlpha); },
        [](koJXAverageProc& e) {
          e.SetROI({20, 20, 4, 2});
        },
    };
    for (const auto& set_up : set_ups) {
      Frame out = Frame::Noise(format, 6, 2, 3);
      const Frame before = out;
      koJXAverageProc verified, executed;
      for (koJXAverageProc* effect : {&verified, &executed}) {
        IWGImage* inputs[] = {a, b};
        effect->SetInputImages(inputs, 2);
        effect->SetOutputImg(out);
        effect->SetProcessingMode(koJXModeAllChannels);
        set_up(*effect);
      }
      SCOPED_TRACE(testing::Message() << FormatName(format) << ", case " << &set_up - set_ups);
      // A run that only fills the output around inputs that it does not reach succeeds, as on any format.
      const int code = ExecuteError(executed);
      if (code == oxelErrNone) continue;
      EXPECT_EQ(code, VerifyError(verified));
      EXPECT_TRUE(SameBytes(out, before));
      verify_first += code != oxelErrFormatNotSupported;
    }
  }
  EXPECT_GT(verify_first, 6);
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
