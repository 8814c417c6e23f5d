#include "jx/processor/copy_image.h"

#include <gtest/gtest.h>

#include <cstring>

#include "jx/format/format.h"
#include "jx/image/image_tools.h"
#include "jx/image/region_copy.h"
#include "jx/processor/frame_copy.h"
#include "support/effect_contract.h"
#include "support/pairs_422.h"
#include "support/runs.h"
#include "support/status.h"

namespace jxtest {
namespace {

TEST(CopyImage, KeepsTheContract) { EXPECT_TRUE(KeepsContract<koJXCopyImg>({.in_place = true, .paths_agree = true})); }

TEST(CopyImage, CopiesEveryPlaneOfEveryFormatWhateverTheChannelBits) {
  for (const _hmwUID& format : FrameFormats()) {
    const Frame input = Frame::Noise(format, 14, 3);
    const Frame output = input.Blank();
    koJXCopyImg copy;
    Connect(copy, input, output);
    copy.SetProcessingMode(koJXModeChannel0);
    EXPECT_EQ(copy.Execute(), oxelSuccess) << FormatName(format);
    EXPECT_TRUE(SamePixels(output, input)) << FormatName(format);
  }
}

TEST(CopyImage, AShiftedCopyInPlaceOfAPackedRegionInsideAWordReadsNoMemoryThatNothingWrote) {
  // From a column inside a word of a line cut short by its pitch, a region's lines are copied as far as the pitch
  // reaches; the temporary image through which a copy in place goes holds nothing beyond that, whatever the memory
  // held before.
  const auto run = [](uint8_t left_in_memory, bool effect) {
    {
      iptr<IWGImage2> used;
      koJXCreateAndAllocImage(IID_IWGImage2, 2, 30, OXELUID_MONO_V210, koJXAllocContigAlpha, used.Receive());
      void* memory = nullptr;
      used->GetPixelArray(&memory, nullptr);
      std::memset(memory, left_in_memory, size_t{used->GetVideoPitch()} * 30);
    }
    Frame frame = Frame::Noise(OXELUID_MONO_V210, 3, 40);
    const koJXBbox2l region = {1, 2, 2, 30};
    if (effect) {
      koJXCopyImg copy;
      Connect(copy, frame, frame);
      copy.SetROI(region);
      EXPECT_EQ(copy.Execute(), oxelSuccess);
    } else {
      const koJXVector2l origin;
      EXPECT_EQ(koJXCopyImage(frame, frame, &region, &origin, koJXModeAllChannels, 1), oxelResultOk);
    }
    return frame;
  };
  for (const bool effect : {true, false}) EXPECT_TRUE(SameBytes(run(0xFF, effect), run(0, effect))) << effect;
}

TEST(CopyImage, AShiftedCopyInPlaceOfAPackedRegionGivesWhatACopyBetweenTwoImagesGives) {
  // Where a region starts inside a word of a line that its pitch cuts short, its lines reach less far than the copy of
  // a line writes: the destination keeps its own bytes there, which hold pixels outside the region.
  const struct {
    _hmwUID format;
    int width;
    koJXBbox2l region;
    koJXVector2l offset;
  } cases[] = {
      {OXELUID_MONO_V210, 3, {1, 2, 2, 8}, {0, 0}},    {OXELUID_MONO_V210, 6, {4, 0, 2, 9}, {2, 1}},
      {OXELUID_MONO_V210, 4, {0, 1, 3, 9}, {1, 0}},    {OXELUID_CbYCrY_V210, 4, {2, 0, 2, 9}, {0, 1}},
      {OXELUID_CbYCrYA_V210, 6, {4, 1, 2, 9}, {1, 0}}, {OXELUID_CbYCrYA_V210, 6, {4, 1, 2, 9}, {2, 0}},
      {OXELUID_RGBA_10BE, 6, {2, 0, 4, 9}, {0, 1}},
  };
  for (const auto& c : cases) {
    for (const uint8_t left_in_memory : {0, 0xFF}) {
      {
        iptr<IWGImage2> used;
        koJXCreateAndAllocImage(IID_IWGImage2, c.region.size.x, c.region.size.y, c.format, koJXAllocContigAlpha,
                                used.Receive());
        void *video = nullptr, *alpha = nullptr;
        used->GetPixelArray(&video, &alpha);
        std::memset(video, left_in_memory, size_t{used->GetVideoPitch()} * c.region.size.y);
        if (alpha) std::memset(alpha, left_in_memory, size_t{used->GetAlphaPitch()} * c.region.size.y);
      }
      const Frame before = Frame::Noise(c.format, c.width, 10, 7);
      Frame expected = before, in_place = before;
      EXPECT_EQ(koJXCopyImage(before, expected, &c.region, &c.offset, koJXModeAllChannels, 1), oxelResultOk);
      EXPECT_EQ(koJXCopyImage(in_place, in_place, &c.region, &c.offset, koJXModeAllChannels, 1), oxelResultOk);
      EXPECT_TRUE(SameBytes(in_place, expected)) << FormatName(c.format) << " " << c.width;

      Frame effect_expected = before, effect_in_place = before;
      for (const Frame* output : {&effect_expected, &effect_in_place}) {
        koJXCopyImg copy;
        Connect(copy, output == &effect_expected ? before : effect_in_place, *output);
        copy.SetROI(c.region);
        copy.SetOutputOffset(c.offset);
        // The effect refuses, as its Verify does, a 4:2:2 region that it would place on an odd column.
        const bool cuts_pairs = oxelIsFormatYCC422(c.format) && c.offset.x % 2 != 0;
        EXPECT_EQ(ExecuteError(copy), cuts_pairs ? oxelErrInvalidYCCRegion : oxelErrNone);
      }
      EXPECT_TRUE(SameBytes(effect_in_place, effect_expected)) << FormatName(c.format) << " " << c.width;
    }
  }
}

TEST(FrameCopy, CopiesAroundTheInnerBoxAndClipsToTheSource) {
  const Frame source = Frame::FromRows(OXELUID_MONO_RAW_8, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
  const Frame destination(OXELUID_MONO_RAW_8, 5, 3);
  const koJXVector2l offset(0, 0);
  EXPECT_EQ(koJXCopyImage(source, destination, {1, 1, 1, 1}, {-1, 0, 5, 3}, &offset, 0, 0, 0), oxelResultOk);
  EXPECT_EQ(destination, Frame::FromRows(OXELUID_MONO_RAW_8, {{0, 1, 2, 3, 0}, {0, 4, 0, 6, 0}, {0, 7, 8, 9, 0}}));
}

TEST(FrameCopy, TriesEveryPieceAndReportsTheFirstFailure) {
  const Frame source = Frame::FromRow(OXELUID_MONO_RAW_8, {1, 2, 3});
  const Frame narrow(OXELUID_MONO_RAW_8, 2, 1);
  EXPECT_EQ(koJXCopyImage(source, narrow, {1, 0, 1, 1}, source.Bounds(), nullptr, 0, 0, 0), oxelResultInvalidArgument);
  EXPECT_EQ(narrow.Row(), Samples(1, 0));
}

TEST(FrameCopy, OverColorPremultipliesOrFails) {
  const Frame source = Frame::Solid(OXELUID_RGBA_RAW_32, 2, 1, {255, 100, 0, 51});
  const Frame destination = source.Blank();
  EXPECT_EQ(koJXCopyImage(source, destination, {0, 0, 1, 1}, source.Bounds(), nullptr, 1, koJXModeAllChannels, 0),
            oxelResultOk);
  EXPECT_EQ(destination.Row(), Samples(0, 0, 0, 0, 51, 20, 0, 51));

  const Frame mono(OXELUID_MONO_RAW_8, 2, 1);
  EXPECT_EQ(koJXCopyImage(mono, mono, {}, mono.Bounds(), nullptr, 1, koJXModeAllChannels, 0), oxelResultFailed);
}

/// The copy, which every effect runs as a stage, pairs a region's pixels from its first column: run by a host, Execute
/// refuses each 4:2:2 placement that Verify refuses for cutting pairs, with its code and before it writes, and keeps
/// whole the pairs of each one that it takes. Run as another effect's stage, it takes them, as the tests of those
/// effects hold.
TEST(CopyImage, ExecuteRefusesThePlacementsThatCutPairsAsVerifyDoes) {
  const PairSweep sweep = ExpectOneInputKeepsThePairsThatVerifyKeeps<koJXCopyImg>();
  EXPECT_GT(sweep.accepted, 0);
  EXPECT_GT(sweep.refused, sweep.accepted);
}

/// 4:4:4 has no pairs that a column could cut: Verify takes a region or a mask rectangle at any column, as Execute runs
/// it.
TEST(CopyImage, Takes444RegionsAtAnyColumnAsItRunsThem) {
  for (const _hmwUID& format : {OXELUID_CbYCrA_8_4444, OXELUID_CbYCr709A_FLOAT_4444, OXELUID_YCCA_RAW_32}) {
    SCOPED_TRACE(FormatName(format));
    OneInputRun<koJXCopyImg> copy(Frame::Noise(format, 9, 3));
    copy.SetROI({1, 0, 5, 3});
    copy.SetOutputOffset({2, 0});
    copy.SetMask({2, 0, 9, 3}, nullptr, koJXImageChannelMono);
    EXPECT_EQ(VerifyError(copy), oxelErrNone);
    EXPECT_EQ(ExecuteError(copy), oxelErrNone);
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 9; ++x) {
        const bool inside = x >= 2 && x < 7;
        EXPECT_EQ(copy.output.Pixel(x, y), inside ? copy.input.Pixel(x - 1, y) : copy.input.Blank().Pixel(x, y));
      }
    }
  }
}

}  // namespace
}  // namespace jxtest
