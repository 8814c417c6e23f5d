#include "jx/point/ranking.h"

#include <vector>

#include "support/accepted_formats.h"
#include "support/effect_contract.h"
#include "support/formats.h"
#include "support/frame.h"
#include "support/runs.h"
#include "support/slots_over_output.h"
#include "support/status.h"

namespace jxtest {
namespace {

Samples Rank(koJXRankingMode mode, const std::vector<Frame>& frames, unsigned channels = koJXModeAllChannels,
             const Frame* mask = nullptr) {
  std::vector<IWGImage*> inputs;
  for (const Frame& frame : frames) inputs.push_back(frame);
  const Frame out = frames.front().Blank();
  koJXRankingProc ranking;
  ranking.SetInputImages(inputs.data(), unsigned(inputs.size()));
  ranking.SetOutputImg(out);
  ranking.SetRankingMode(mode);
  ranking.SetProcessingMode(channels);
  if (mask) ranking.SetMask(mask->Bounds(), *mask, koJXImageChannelMono);
  EXPECT_TRUE(VerifiesAndExecutes(ranking));
  return out.Row();
}

Frame Bytes(const Samples& row) { return Frame::FromRow(OXELUID_MONO_RAW_8, row); }

TEST(Ranking, KeepsTheContractOnFourFormats) {
  EXPECT_EQ(AcceptedFormats<koJXRankingProc>().size(), 4u);
  for (const koJXRankingMode mode : {koJXRankingMinimum, koJXRankingMaximum, koJXRankingMedian}) {
    EXPECT_TRUE(KeepsContract<koJXRankingProc>([mode](auto& ranking) { ranking.SetRankingMode(mode); },
                                               {.input_count = 4, .in_place = true}));
  }
}

TEST(Ranking, TakesTheMinimumMaximumOrMedianOfEachChannel) {
  const std::vector<Frame> three = {Bytes({10}), Bytes({200}), Bytes({30})};
  EXPECT_EQ(Rank(koJXRankingMinimum, three), Samples(10));
  EXPECT_EQ(Rank(koJXRankingMaximum, three), Samples(200));
  EXPECT_EQ(Rank(koJXRankingMedian, three), Samples(30));
  EXPECT_EQ(Rank(koJXRankingMedian, {Bytes({30}), Bytes({10}), Bytes({200})}), Samples(30));
  EXPECT_EQ(Rank(koJXRankingMedian, {Bytes({5}), Bytes({9}), Bytes({1}), Bytes({7})}), Samples(6));
  EXPECT_EQ(Rank(koJXRankingMedian, {Bytes({10}), Bytes({13})}), Samples(11));
  EXPECT_EQ(Rank(koJXRankingMedian, {Bytes({10})}), Samples(10));

  // Each channel on its own, and alpha from the dominant input unless it is enabled.
  const std::vector<Frame> words = {Frame::FromRow(OXELUID_RGBA_RAW_64, {1, 60000, 5, 7}),
                                    Frame::FromRow(OXELUID_RGBA_RAW_64, {65535, 2, 6, 9})};
  EXPECT_EQ(Rank(koJXRankingMaximum, words, koJXModeColor), Samples(65535, 60000, 6, 7));
  EXPECT_EQ(Rank(koJXRankingMedian, words, koJXModeAllChannels), Samples(32768, 30001, 5, 8));
  EXPECT_EQ(Rank(koJXRankingMinimum, words, koJXModeChannel0), Samples(1, 60000, 5, 7));
}

TEST(Ranking, BothPathsAgree) {
  for (const _hmwUID& format : {OXELUID_RGBA_RAW_32, OXELUID_MONO_RAW_8}) {
    for (int count = 1; count <= 6; ++count) {
      std::vector<Frame> frames;
      for (int i = 0; i < count; ++i) frames.push_back(Frame::Noise(format, 37, 2, uint32_t(i + 1)));
      for (const koJXRankingMode mode : {koJXRankingMinimum, koJXRankingMaximum, koJXRankingMedian}) {
        // Green alone leaves mono as the dominant input, on either path.
        for (const unsigned channels : {unsigned{koJXModeColor}, unsigned{koJXModeChannel1}}) {
          Samples sse2, scalar;
          for (const Path path : kBothPaths) (path.scalar ? scalar : sse2) = Rank(mode, frames, channels);
          EXPECT_EQ(sse2, scalar) << FormatName(format) << " " << count << " " << mode << " " << channels;
          if (format == OXELUID_MONO_RAW_8 && channels == koJXModeChannel1) {
            EXPECT_EQ(scalar, frames.front().Row());
          }
        }
      }
    }
  }
}

TEST(Ranking, FillInSlotsCountAsOften) {
  const Frame a = Bytes({40}), b = Bytes({100});
  IWGImage* const inputs[] = {a, b};
  const Frame out = a.Blank();
  koJXRankingProc ranking;
  ranking.SetInputImages(inputs, 2);
  ranking.SetNbFillInImages(1, 0);
  ranking.SetFillInMode(koJXFillModeRepeat);
  ranking.SetOutputImg(out);
  ranking.SetRankingMode(koJXRankingMedian);
  ASSERT_TRUE(VerifiesAndExecutes(ranking));
  EXPECT_EQ(out.Row(), Samples(40));
}

TEST(Ranking, AMaskMixesWithTheDominantInputRoundedOnce) {
  const Frame mask = Bytes({128, 128, 0});
  EXPECT_EQ(Rank(koJXRankingMaximum, {Bytes({0, 255, 3}), Bytes({255, 0, 9})}, koJXModeAllChannels, &mask),
            Samples(128, 255, 3));
  EXPECT_EQ(Rank(koJXRankingMinimum, {Bytes({255, 0}), Bytes({0, 255})}, koJXModeAllChannels, &mask), Samples(127, 0));
}

// A run refused in a 4:2:2 or packed format, whose copies serve only slots in the same columns (packed, at the same
// place), once copied each slot of an image over the output's memory first: 300 fill-in slots at as many columns of a
// frame of 960 x 68 held 18.7 MB in 4:2:2 and 24.5 MB in V210. It now copies the dominant slot alone, 139 and 180 kB.
// A slot of V210 at an odd column, where no copy of it can start, made the run refuse with oxelErrOutOfMemory where
// Verify gives oxelErrFormatNotSupported.
TEST(Ranking, CopiesNoSlotForARunThatItRefuses) {
  for (const _hmwUID& format : {OXELUID_CbYCrY_16, OXELUID_CbYCrY_V210}) {
    SCOPED_TRACE(FormatName(format));
    const SlotsOverOutput run = RunSlotsAtManyColumns<koJXRankingProc>(format, 1, 300);
    EXPECT_EQ(run.code, oxelErrFormatNotSupported);
    EXPECT_TRUE(run.as_apart);
    EXPECT_LE(run.held, 400'000u);
  }
  const SlotsOverOutput odd_column = RunSlotsAtManyColumns<koJXRankingProc>(OXELUID_CbYCrY_V210, 1, 1);
  EXPECT_EQ(odd_column.code, oxelErrFormatNotSupported);
  EXPECT_TRUE(odd_column.as_apart);
}

// A host's class derived from the ranking may run a format or a mode that the ranking refuses with its own DoEffect,
// which reads the slots: over the output's memory they are copied for it, where it read them in place after its rows
// had written them.
TEST(Ranking, ADerivedClassReadsCopiesOfItsSlots) {
  EXPECT_TRUE(DerivedClassReadsAsApart<koJXRankingProc>());
  EXPECT_TRUE(DerivedClassReadsAsApart<koJXRankingProc>(
      OXELUID_RGBA_RAW_32, [](koJXRankingProc& rank) { rank.SetRankingMode(koJXRankingMode(7)); }));
}

TEST(Ranking, ReportsWhatIsWrong) {
  const Frame frame(OXELUID_RGBA_RAW_32, 2, 1), floats(OXELUID_RGBA_FLOAT, 2, 1);
  IWGImage* inputs[] = {frame};
  koJXRankingProc ranking;
  ranking.SetInputImages(inputs, 1);
  ranking.SetOutputImg(frame);
  ranking.SetRankingMode(koJXRankingMode(4));
  EXPECT_EQ(VerifyError(ranking), oxelErrInvalidRankingMode);
  EXPECT_EQ(ExecuteError(ranking), oxelErrInvalidRankingMode);
  inputs[0] = floats;
  ranking.SetInputImages(inputs, 1);
  ranking.SetOutputImg(floats);
  ranking.SetRankingMode(koJXRankingMedian);
  EXPECT_EQ(VerifyError(ranking), oxelErrFormatNotSupported);
}

}  // namespace
}  // namespace jxtest
