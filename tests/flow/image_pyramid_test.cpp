#include "jx/flow/image_pyramid.h"

#include <climits>
#include <utility>

#include "jx/format/format_aliases.h"
#include "jx/image/image_tools.h"
#include "support/frame.h"
#include "support/runs.h"
#include "support/status.h"

namespace jxtest {
namespace {

/// The levels of a pyramid of `input`, smallest first.
std::vector<Frame> Levels(const Frame& input, long count, volatile int* flag = nullptr) {
  koJXImagePyramid pyramid(count);
  pyramid.SetInputImg(input);
  pyramid.SetInterruptFct(nullptr, flag);
  EXPECT_EQ(pyramid.Execute(), oxelSuccess);
  std::vector<Frame> levels;
  for (long i = 0; i < count; ++i) levels.push_back(Frame::CopyOf(pyramid[i]));
  return levels;
}

TEST(ImagePyramid, AveragesSquaresWithHalvesRoundedUp) {
  const auto levels = Levels(Frame::FromRows(QWIF_MONO_RAW_8, {{10, 20, 30, 40}, {50, 60, 70, 81}}), 2);
  EXPECT_EQ(levels[0].Row(), Samples(35, 55));
  EXPECT_EQ(levels[1].Row(1), Samples(50, 60, 70, 81));
  EXPECT_EQ(Levels(Frame::FromRows(QWIF_MONO_RAW_8, {{1, 2}, {2, 2}}), 2)[0].Row(), Samples(2));
}

TEST(ImagePyramid, OddEdgesAverageInPairsAndTheCornerIsCopied) {
  const Frame input = Frame::FromRows(QWIF_MONO_RAW_8, {{1, 2, 3, 4, 5}, {11, 12, 13, 14, 16}, {21, 23, 25, 27, 29}});
  const auto levels = Levels(input, 3);
  ASSERT_EQ(levels[0].Width(), 2);
  ASSERT_EQ(levels[0].Height(), 1);
  ASSERT_EQ(levels[1].Width(), 3);
  ASSERT_EQ(levels[1].Height(), 2);
  // (1 + 2 + 11 + 12 + 2) >> 2, (3 + 4 + 13 + 14 + 2) >> 2, (5 + 16 + 1) >> 1; then (21 + 23 + 1) >> 1, 26 and a copy
  // of 29.
  EXPECT_EQ(levels[1].Row(0), Samples(7, 9, 11));
  EXPECT_EQ(levels[1].Row(1), Samples(22, 26, 29));
  EXPECT_EQ(levels[0].Row(0), Samples(16, 20));
  EXPECT_EQ(Levels(Frame::FromRow(QWIF_MONO_RAW_8, {1, 2}), 2)[0].Row(), Samples(2));
}

TEST(ImagePyramid, AOnePixelImageStaysOnePixel) {
  for (const Frame& level : Levels(Frame::FromRow(QWIF_MONO_RAW_8, {77}), 3)) EXPECT_EQ(level.Row(), Samples(77));
}

TEST(ImagePyramid, LevelsArePackedMonoImages) {
  koJXImagePyramid pyramid(2);
  const Frame input(QWIF_MONO_RAW_8, 7, 5);
  pyramid.SetInputImg(input);
  ASSERT_EQ(pyramid.Execute(), oxelSuccess);
  for (long i = 0; i < 2; ++i) {
    const iptr<IWGImage2> level = kojx::Query<IWGImage2>(pyramid[i]);
    EXPECT_EQ(level->GetFormat(), QWIF_MONO_RAW_8);
    EXPECT_EQ(level->GetVideoPitch(), unsigned(level->GetResX()));
  }
  EXPECT_STREQ(pyramid.GetActualClassName(), "koJXProcessor");
  EXPECT_STREQ(pyramid.GetJxClassName(), "koJXImagePyramid");
}

TEST(ImagePyramid, CopiesItsInputOnSeveralThreadsUpToItsConcurrency) {
  // As its line on threads says: the copy into the last level is shared, the averaging is not.
  const Frame input = Frame::Noise(QWIF_MONO_RAW_8, 128, 128);
  // It says "in parallel", so the copy is shared with an interrupt set too.
  for (const auto& [concurrency, polled] : {std::pair{0u, false}, {0u, true}, {1u, false}}) {
    koJXImagePyramid pyramid(3);
    pyramid.SetInputImg(input);
    pyramid.SetProcessingConcurrency(concurrency);
    if (polled) pyramid.SetInterruptFct([] { return 0; });
    const int most = MostThreads([&] { ASSERT_EQ(pyramid.Execute(), oxelSuccess); });
    if (concurrency == 1 || s_oGlobalTBBManager.GetMaxArenaConcurrency() < 2) {
      EXPECT_EQ(most, 1);
    } else {
      EXPECT_GT(most, 1) << polled;
    }
  }
}

TEST(ImagePyramid, AnInterruptLeavesTheSmallerLevelsUnreduced) {
  Frame input = Frame::Solid(QWIF_MONO_RAW_8, 4, 4, {100});
  volatile int flag = 1;
  const auto levels = Levels(input, 3, &flag);
  EXPECT_EQ(levels[2], input);
  EXPECT_EQ(levels[1].Row(0), Samples(100, 100));  // the first row pair is done before the poll
}

TEST(ImagePyramid, NoLevelsBuildNothing) {
  koJXImagePyramid pyramid(2);
  const Frame input(QWIF_MONO_RAW_8, 4, 4);
  pyramid.SetInputImg(input);
  ASSERT_EQ(pyramid.Execute(), oxelSuccess);
  pyramid.SetNumLevels(0);
  EXPECT_EQ(VerifyError(pyramid), oxelErrNone);
  EXPECT_EQ(pyramid.Execute(), oxelSuccess);
  EXPECT_EQ(pyramid.GetPyramid(), nullptr);
}

// A host that skips Verify gets a failure, not a crash, and the code that Verify gives the call where a step of the run
// refuses it, or where the count of levels is more than the memory could hold, which the run finds before it
// allocates; a want of memory gives way to -1, and so does such a count that Verify takes.
TEST(ImagePyramid, ReportsWhatIsWrong) {
  koJXImagePyramid pyramid(1);
  EXPECT_EQ(VerifyError(pyramid), oxelErrNoInputImage);
  EXPECT_EQ(ExecuteError(pyramid), oxelErrNoInputImage);
  iptr<IWGImage> hollow;
  ASSERT_EQ(koJXCreateImage(IID_IWGImage, hollow.Receive()), oxelResultOk);
  pyramid.SetInputImg(hollow);
  EXPECT_EQ(ExecuteError(pyramid), oxelErrFormatNotSupported);  // a format without pixel sizes is refused at once
  ASSERT_EQ(hollow->SetFormat(QWIF_MONO_RAW_8), oxelResultOk);
  EXPECT_EQ(VerifyError(pyramid), oxelErrInputHasNoPixels);
  EXPECT_EQ(ExecuteError(pyramid), oxelErrInputHasNoPixels);
  const Frame rgba(QWIF_RGBA_RAW_32, 2, 2);
  pyramid.SetInputImg(rgba);
  EXPECT_EQ(VerifyError(pyramid), oxelErrFormatRefused);
  EXPECT_EQ(ExecuteError(pyramid), oxelErrFormatRefused);  // the copy refuses the format
  pyramid.SetNumLevels(LONG_MAX);
  EXPECT_EQ(ExecuteError(pyramid), oxelErrFormatRefused);
  const Frame mono(QWIF_MONO_RAW_8, 2, 2);
  pyramid.SetInputImg(mono);
  EXPECT_EQ(VerifyError(pyramid), oxelErrNone);
  EXPECT_EQ(ExecuteError(pyramid), -1);
}

}  // namespace
}  // namespace jxtest
