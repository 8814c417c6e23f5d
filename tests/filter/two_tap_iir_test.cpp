/*
 * Checks a recursive filter that smooths each row and then each column, forward and back, with one
 * coefficient per direction. A small wrapper owns the input and output frames and connects them to
 * the filter; the tests then verify, execute and compare bytes or error codes. Beyond the
 * arithmetic they pin which fault is reported first, what an interrupted or memory-starved run
 * leaves in the output, and when the work may be split among threads.
 */
#include "jx/filter/two_tap_iir.h"

#include <vector>

#include "jx/image/image_tools.h"
#include "support/failing_allocation.h"
#include "support/runs.h"
#include "support/status.h"

namespace jxtest {
namespace {

// The frames are members, so the images connected in the constructor live as long as the wrapper.
// A test that sets another output must read that one, because `output` is then no longer written.
struct TwoTap : koJX2TapIIR {
  TwoTap(const Frame& source, double horizontal, double vertical) : input(source), output(source.Blank()) {
    Connect(*this, input, output);
    SetAlphas(horizontal, vertical);
  }

  Frame input;
  Frame output;
};

TEST(TwoTapIir, FiltersForwardAndBackAndTruncates) {
  // 0, 127.5, 63.75 forward, then 47.8125, 95.625, 63.75 back.
  TwoTap filter(Frame::FromRow(OXELUID_RGBA_RAW_32, {0, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 0}), 0.5, 0.5);
  EXPECT_TRUE(VerifiesAndExecutes(filter));
  EXPECT_EQ(filter.output.Row(), Samples(47, 47, 47, 47, 95, 95, 95, 95, 63, 63, 63, 63));
  // The same along a column.
  TwoTap column(Frame::FromRows(OXELUID_RGBA_RAW_32, {{0, 0, 0, 0}, {255, 255, 255, 255}, {0, 0, 0, 0}}), 0.3, 0.5);
  EXPECT_TRUE(VerifiesAndExecutes(column));
  EXPECT_EQ(column.output.Pixel(0, 0)[0], 47);
  EXPECT_EQ(column.output.Pixel(0, 1)[3], 95);
  EXPECT_EQ(column.output.Pixel(0, 2)[2], 63);
}

TEST(TwoTapIir, CoefficientsAtTheEnds) {
  const Frame in = Frame::Noise(OXELUID_RGBA_RAW_32, 7, 5);
  // At 1 the previous value has no weight, which makes a copy. At 0 the sample has none, so the
  // first pixel of each row fills the row and the first row then fills the frame.
  TwoTap copy(in, 1, 1);
  EXPECT_TRUE(VerifiesAndExecutes(copy));
  EXPECT_EQ(copy.output, in);
  TwoTap spread(in, 0, 0);
  EXPECT_TRUE(VerifiesAndExecutes(spread));
  EXPECT_EQ(spread.output, Frame::Solid(OXELUID_RGBA_RAW_32, 7, 5, in.Pixel(0, 0)));
  const Frame flat = Frame::Solid(OXELUID_RGBA_RAW_32, 6, 4, {9, 99, 199, 255});
  // Mixing equal values must give exactly that value: because results are truncated, an error just
  // below 9 would come out as 8.
  TwoTap smooth(flat, 0.2, 0.7);
  EXPECT_TRUE(VerifiesAndExecutes(smooth));
  EXPECT_EQ(smooth.output, flat);
}

TEST(TwoTapIir, WritesIntoTheCornerOfALargerOutput) {
  const Frame in = Frame::Noise(OXELUID_RGBA_RAW_32, 3, 2);
  Frame out = Frame::Solid(OXELUID_RGBA_RAW_32, 5, 4, {1, 2, 3, 4});
  TwoTap filter(in, 1, 1);
  // The output may be larger than the input. Only the top left 3 x 2 pixels are written, and the
  // rest keeps its fill.
  filter.SetOutputImg(out);
  EXPECT_TRUE(VerifiesAndExecutes(filter));
  EXPECT_EQ(out.Crop({0, 0, 3, 2}), in);
  EXPECT_EQ(out.Pixel(4, 3), Samples(1, 2, 3, 4));
}

TEST(TwoTapIir, RefusesWhatItCannotRun) {
  const Frame in(OXELUID_RGBA_RAW_32, 4, 4);
  // A coefficient above 1 shares its error code with an unsupported output format, while a wrong
  // input format has a code of its own.
  EXPECT_EQ(VerifyError(TwoTap(in, 1.5, 0)), oxelErrFormatNotSupported);
  EXPECT_EQ(VerifyError(TwoTap(Frame(OXELUID_RGBA_RAW_64, 4, 4), 1, 1)), oxelErrFormatNotRGB);

  TwoTap other_output(in, 1, 1);
  const Frame wide(OXELUID_RGBA_RAW_64, 4, 4);
  other_output.SetOutputImg(wide);
  EXPECT_EQ(VerifyError(other_output), oxelErrFormatNotSupported);
  EXPECT_EQ(ExecuteError(other_output), oxelErrFormatNotSupported);

  TwoTap small(in, 1, 1);
  const Frame smaller(OXELUID_RGBA_RAW_32, 4, 3);
  small.SetOutputImg(smaller);
  EXPECT_EQ(VerifyError(small), oxelErrRegionOutsideOutput);
  EXPECT_EQ(ExecuteError(small), oxelErrRegionOutsideOutput);

  // Execute, which takes any coefficient, records the code that Verify gives: for the input's format, and for a
  // coefficient out of range before the sizes.
  TwoTap deep(Frame(OXELUID_RGBA_RAW_64, 4, 4), 1, 1);
  EXPECT_EQ(ExecuteError(deep), oxelErrFormatNotRGB);
  TwoTap far_and_small(in, 1.5, 0);
  far_and_small.SetOutputImg(smaller);
  EXPECT_EQ(VerifyError(far_and_small), oxelErrFormatNotSupported);
  EXPECT_EQ(ExecuteError(far_and_small), oxelErrFormatNotSupported);

  // The missing input is reported before the missing output.
  koJX2TapIIR empty;
  EXPECT_EQ(VerifyError(empty), oxelErrNoInputImage);
  EXPECT_EQ(ExecuteError(empty), oxelErrNoInputImage);
  empty.SetInputImg(in);
  EXPECT_EQ(ExecuteError(empty), oxelErrNoOutputImage);
}

TEST(TwoTapIir, LooksAtTheImagesAsTheyAreWhenItRuns) {
  // The input grows after it was set: the run sees the new size, and refuses the output that is now too small.
  TwoTap filter(Frame(OXELUID_RGBA_RAW_32, 4, 4), 1, 1);
  iptr<IWGImage> image;
  ASSERT_EQ(koJXCreateAndAllocImage(nullptr, IID_IWGImage, 4, 4, OXELUID_RGBA_RAW_32, image.Receive()), 0);
  filter.SetInputImg(image.Get());
  EXPECT_EQ(VerifyError(filter), oxelErrNone);
  ASSERT_EQ(image->Allocate(6, 5), 0);
  EXPECT_EQ(VerifyError(filter), oxelErrRegionOutsideOutput);
  EXPECT_EQ(ExecuteError(filter), oxelErrRegionOutsideOutput);
}

TEST(TwoTapIir, WithoutMemoryItFailsAndWritesNothing) {
  TwoTap filter(Frame::Noise(OXELUID_RGBA_RAW_32, 4, 3), 0.5, 0.5);
  // Copied before allocations begin to fail, since the copy needs memory itself.
  const Frame before = filter.output;
  FailingAllocation failing(0);
  EXPECT_EQ(ExecuteError(filter), oxelErrOutOfMemory);
  EXPECT_TRUE(failing.HasFailed());
  EXPECT_EQ(filter.output, before);
}

TEST(TwoTapIir, AnInterruptedRunStillWrites) {
  // Stopped after its first row and its first column: the rows not reached count as 0.
  const Frame in = Frame::Solid(OXELUID_RGBA_RAW_32, 2, 2, {100, 100, 100, 100});
  TwoTap filter(in, 1, 1);
  // A nonzero return stops the run, yet Execute still reports no error, so the error code does not
  // tell that the output is incomplete.
  filter.SetInterruptFct([] { return 1; });
  EXPECT_EQ(ExecuteError(filter), oxelErrNone);
  EXPECT_EQ(filter.output.Pixel(0, 0), Samples(100, 100, 100, 100));
  EXPECT_EQ(filter.output.Pixel(1, 1), Samples(0, 0, 0, 0));
}

TEST(TwoTapIir, ManyThreadsGiveTheBytesOfOne) {
  // Neither 53 nor 41 divides by 7, so seven threads cannot get equal shares; the bytes must match
  // all the same.
  const Frame in = Frame::Noise(OXELUID_RGBA_RAW_32, 53, 41);
  const auto run = [&](unsigned concurrency) {
    TwoTap filter(in, 0.3, 0.7);
    filter.SetProcessingConcurrency(concurrency);
    EXPECT_TRUE(VerifiesAndExecutes(filter));
    return filter.output;
  };
  EXPECT_EQ(run(7), run(1));
}

TEST(TwoTapIir, RunsInParallelUnlessItsOrderCouldShow) {
  const Frame in = Frame::Noise(OXELUID_RGBA_RAW_32, 120, 96);
  const struct {
    unsigned concurrency;
    bool interrupt;
    bool shares;
  } cases[] = {{koJXAutoConcurrency, false, true}, {koJXAutoConcurrency, true, false}, {1, false, false}};
  for (const auto& c : cases) {
    TwoTap filter(in, 0.3, 0.7);
    filter.SetProcessingConcurrency(c.concurrency);
    // This callback never stops the run, but its mere presence must keep the work on one thread.
    if (c.interrupt) filter.SetInterruptFct([] { return 0; });
    const int most = MostThreads([&] { EXPECT_TRUE(VerifiesAndExecutes(filter)); });
    if (!c.shares) {
      EXPECT_EQ(most, 1) << c.concurrency << " " << c.interrupt;
    } else if (s_oGlobalTBBManager.GetMaxArenaConcurrency() >= 2) {
      // Asked only where the arena allows two threads, as a single one has nobody to share with.
      EXPECT_GT(most, 1);
    }
  }
}

}  // namespace
}  // namespace jxtest
