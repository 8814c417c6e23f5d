#include "jx/point/negative.h"

#include "support/accepted_formats.h"
#include "support/effect_contract.h"
#include "support/frame.h"
#include "support/runs.h"
#include "support/slots_over_output.h"
#include "support/status.h"

namespace jxtest {
namespace {

/// The negative of `first`, with `second` as the dominant input.
Samples Negative(const Frame& first, const Frame& second, unsigned mode, const Frame* mask = nullptr) {
  const Frame out = first.Blank();
  IWGImage* const inputs[] = {first, second};
  koJXNegativeProc negative;
  negative.SetInputImages(inputs, 2);
  negative.SetDominantInput(second);
  negative.SetOutputImg(out);
  negative.SetProcessingMode(mode);
  if (mask) negative.SetMask(mask->Bounds(), *mask, koJXImageChannelMono);
  EXPECT_EQ(ExecuteError(negative), oxelErrNone);
  return out.Row();
}

TEST(Negative, KeepsTheContractOnFourFormats) {
  EXPECT_EQ(AcceptedFormats<koJXNegativeProc>().size(), 4u);
  EXPECT_TRUE(KeepsContract<koJXNegativeProc>({.in_place = true}));
}

TEST(Negative, ComplementsTheFirstSlotOnly) {
  const Frame first = Frame::FromRow(OXELUID_RGBA_RAW_32, {10, 20, 30, 40});
  const Frame other = Frame::FromRow(OXELUID_RGBA_RAW_32, {1, 2, 3, 4});
  EXPECT_EQ(Negative(first, other, koJXModeColor), Samples(245, 235, 225, 40));
  EXPECT_EQ(Negative(first, other, koJXModeAllChannels), Samples(245, 235, 225, 215));
  EXPECT_EQ(Negative(Frame::FromRow(OXELUID_MONO_RAW_16, {0, 65535}), Frame(OXELUID_MONO_RAW_16, 2, 1), 0),
            Samples(65535, 0));
}

// The run reads the first slot alone, and none in a format that it refuses. Each other slot of an image over the
// output's memory in 4:2:2, whose copies serve only slots in the same columns, was copied first, and the run then
// refused the format: 300 fill-in slots at as many columns of a frame of 960 x 68 held 18.7 MB, where the dominant one
// alone is now copied, 139 kB. A first slot of V210 at an odd column, where no copy of it can start, was still copied,
// and the run refused with oxelErrOutOfMemory where Verify gives oxelErrFormatNotSupported.
TEST(Negative, CopiesNoSlotButTheDominantOneInAFormatThatItRefuses) {
  const SlotsOverOutput run = RunSlotsAtManyColumns<koJXNegativeProc>(OXELUID_CbYCrY_16, 2, 300);
  EXPECT_EQ(run.code, oxelErrFormatNotSupported);
  EXPECT_TRUE(run.as_apart);
  EXPECT_LE(run.held, 400'000u);
  const SlotsOverOutput odd_column = RunSlotsAtManyColumns<koJXNegativeProc>(OXELUID_CbYCrY_V210, 1, 1);
  EXPECT_EQ(odd_column.code, oxelErrFormatNotSupported);
  EXPECT_TRUE(odd_column.as_apart);
}

// A host's class derived from the negative may read other slots with its own DoEffect: over the output's memory they
// are copied for it, where it read them in place after its rows had written them.
TEST(Negative, ADerivedClassReadsCopiesOfItsSlots) { EXPECT_TRUE(DerivedClassReadsAsApart<koJXNegativeProc>()); }

TEST(Negative, AMaskMixesByTable) {
  const Frame bytes = Frame::FromRow(OXELUID_MONO_RAW_8, {128, 128, 0});
  EXPECT_EQ(Negative(Frame::FromRow(OXELUID_MONO_RAW_8, {0, 100, 100}), Frame(OXELUID_MONO_RAW_8, 3, 1), 0, &bytes),
            Samples(128, 128, 100));
  const Frame words = Frame::FromRow(OXELUID_MONO_RAW_16, {32768, 32768});
  EXPECT_EQ(Negative(Frame::FromRow(OXELUID_MONO_RAW_16, {0, 65535}), Frame(OXELUID_MONO_RAW_16, 2, 1), 0, &words),
            Samples(32768, 32767));
}

TEST(Negative, TwiceGivesTheInputBack) {
  const Frame noise = Frame::Noise(OXELUID_RGBA_RAW_64, 7, 3);
  Frame once = noise.Blank(), twice = noise.Blank();
  for (const auto& [in, out] :
       {std::pair<const Frame*, Frame*>{&noise, &once}, std::pair<const Frame*, Frame*>{&once, &twice}}) {
    IWGImage* const inputs[] = {*in};
    koJXNegativeProc negative;
    negative.SetInputImages(inputs, 1);
    negative.SetOutputImg(*out);
    negative.SetProcessingMode(koJXModeAllChannels);
    ASSERT_EQ(negative.Execute(), oxelSuccess);
  }
  EXPECT_EQ(twice, noise);
}

}  // namespace
}  // namespace jxtest
