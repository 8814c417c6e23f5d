#include "jx/processor/copy_image.h"

#include <gtest/gtest.h>

#include <cstring>

#include "jx/image/image_tools.h"
#include "jx/image/region_copy.h"
#include "jx/processor/frame_copy.h"
#include "support/effect_contract.h"
#include "support/runs.h"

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

}  // namespace
}  // namespace jxtest
