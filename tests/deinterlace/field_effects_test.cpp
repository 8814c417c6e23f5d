/*
 * Checks three effects that work on interlaced lines: one exchanges or shifts rows, one blends
 * each row with its neighbours, one weaves rows of two inputs together. A typical test builds
 * small frames, hands them to an effect, sets the region and offset, then compares the codes of
 * Verify and Execute and the pixels written. Most frames hold one value per row, so an expected
 * result reads as a short list of row numbers or levels. The region is set after the output image,
 * because the first output an effect receives sets its region.
 */
#include <cstdint>
#include <limits>
#include <vector>

#include "jx/deinterlace/field_merge.h"
#include "jx/deinterlace/field_swap.h"
#include "jx/deinterlace/interlace.h"
#include "jx/format/format.h"
#include "support/accepted_formats.h"
#include "support/effect_contract.h"
#include "support/paths.h"
#include "support/runs.h"
#include "support/status.h"

namespace jxtest {
namespace {

/// A mono frame whose row y holds the value `row_value[y]` in every pixel.
Frame RowsOf(const _hmwUID& format, int width, const std::vector<double>& row_value) {
  Frame frame(format, width, int(row_value.size()));
  // The painter ignores x, so all columns of a row are equal and RowValues can let column 0 speak
  // for the row. A fault confined to other columns does not show in tests that compare through
  // RowValues.
  frame.Paint([&](int, int y) { return Samples(row_value[y]); });
  return frame;
}

/// The value in each row of a frame that RowsOf made, read at column 0.
std::vector<double> RowValues(const Frame& frame) {
  std::vector<double> values;
  for (int y = 0; y < frame.Height(); ++y) values.push_back(frame.Sample(0, y));
  return values;
}

// ---- The base

TEST(FieldBase, AcceptsItsThirtyFiveFormats) { EXPECT_EQ(AcceptedFormats<koJXFieldSwap>().size(), 35u); }

// A fresh effect starts in the all-channels mode. A mode that covers fewer channels is reported by
// Verify with a warning code, even for a mono image.
TEST(FieldBase, WantsEveryChannel) {
  const Frame in = RowsOf(OXELUID_MONO_RAW_8, 4, {1, 2}), out = in.Blank();
  koJXFieldSwap swap;
  Connect(swap, in, out);
  EXPECT_EQ(swap.GetProcessingMode(), unsigned(koJXModeAllChannels));
  swap.SetProcessingMode(7);
  EXPECT_EQ(VerifyError(swap), oxelWarnPartialChannelMask);
}

// The second, larger output leaves the region at 4 by 2. Code that gives an effect a new output of
// another size therefore has to set the region itself.
TEST(FieldBase, TakesTheRoiFromTheFirstOutputOnly) {
  const Frame in = RowsOf(OXELUID_MONO_RAW_8, 4, {1, 2}), out = in.Blank(), larger(OXELUID_MONO_RAW_8, 8, 8);
  koJXFieldSwap swap;
  swap.SetOutputImg(out);
  swap.SetOutputImg(larger);
  EXPECT_EQ(swap.GetROI(), koJXBbox2l(0, 0, 4, 2));
}

TEST(FieldBase, ExecuteRefusesWhatItCannotRunAndWritesNothing) {
  const Frame in = RowsOf(OXELUID_MONO_RAW_8, 4, {1, 2, 3, 4}), out = in.Blank(), rgba(OXELUID_RGBA_RAW_32, 4, 4);
  // This frame serves as both input and output in its case, so the formats agree and the format
  // list is the only ground for refusal.
  const Frame v210(OXELUID_CbYCrY_V210, 6, 4);
  struct Case {
    const char* name;
    IHMWUnknown* input;
    IHMWUnknown* output;
    koJXBbox2l roi;
    int code;
  } cases[] = {
      {"no input", nullptr, out, {0, 0, 4, 4}, oxelErrNoInputImage},
      {"no output", in, nullptr, {0, 0, 4, 4}, oxelErrNoOutputImage},
      {"another format", in, rgba, {0, 0, 4, 4}, oxelErrFormatsDiffer},
      {"a format outside the list", v210, v210, {0, 0, 6, 4}, oxelErrFormatRefused},
      {"a ROI beyond the output", in, out, {0, 0, 5, 4}, oxelErrRegionOutsideOutput},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int swap_or_merge = 0; swap_or_merge < 2; ++swap_or_merge) {
      koJXFieldSwap swap;
      koJXFieldMerge merge;
      // The cast is needed because the two effects are sibling classes: a conditional expression
      // finds no common type for them unless one side is already the base.
      koJXFieldBasedImgProc& effect = swap_or_merge ? static_cast<koJXFieldBasedImgProc&>(merge) : swap;
      effect.SetInputImg(c.input);
      effect.SetOutputImg(c.output);
      // This follows SetOutputImg, which would otherwise replace the region with the size of the
      // first output.
      effect.SetROI(c.roi);
      const Frame before = out;
      EXPECT_EQ(VerifyError(effect), c.code);
      EXPECT_EQ(ExecuteError(effect), c.code);
      EXPECT_EQ(out, before);
    }
  }
}

// The rows move and mix whole lines of pairs: a 4:2:2 region that lands on an odd column would give Cr for Cb, and one
// that ends inside a pair would leave it half written. Execute refuses those as Verify does, with its code, writing
// nothing, and runs a region that keeps its pairs.
TEST(FieldBase, ExecuteRefusesThePlacementsThatCutPairsAsVerifyDoes) {
  // Pairs start at even columns. The cases break that in turn: an odd origin in the input, an odd
  // column in the output, an odd width that ends inside a pair, and an origin of -1, which is odd
  // although it lies outside the input. The last case has an even origin, offset and width, and
  // runs.
  const Frame in = Frame::Noise(OXELUID_CbYCrY_16, 8, 4), out = in.Blank();
  const struct {
    koJXBbox2l roi;
    koJXVector2l output_offset;
    int code;
  } cases[] = {
      {{1, 0, 6, 4}, {0, 0}, oxelErrInvalidYCCRegion},
      {{0, 0, 6, 4}, {1, 0}, oxelErrInvalidYCCRegion},
      {{0, 0, 5, 4}, {0, 0}, oxelErrInvalidYCCRegion},
      {{-1, 0, 6, 4}, {0, 0}, oxelErrInvalidYCCRegion},
      {{2, 0, 6, 4}, {0, 0}, oxelErrNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    for (int swap_or_merge = 0; swap_or_merge < 2; ++swap_or_merge) {
      koJXFieldSwap swap;
      koJXFieldMerge merge;
      koJXFieldBasedImgProc& effect = swap_or_merge ? static_cast<koJXFieldBasedImgProc&>(merge) : swap;
      Frame output = out;
      effect.SetInputImg(in);
      effect.SetOutputImg(output);
      effect.SetROI(c.roi);
      effect.SetOutputOffset(c.output_offset);
      EXPECT_EQ(VerifyError(effect), c.code);
      EXPECT_EQ(ExecuteError(effect), c.code);
      // One check covers both outcomes: the output still equals the blank frame exactly when a
      // code was returned. The input is noise so that a successful run shows up as a change.
      EXPECT_EQ(output == out, c.code != oxelErrNone);
    }
  }
}

TEST(FieldBase, FillsWhatOverhangsTheInput) {
  const Frame in = RowsOf(OXELUID_MONO_RAW_8, 2, {10, 20}), out = Frame::Solid(OXELUID_MONO_RAW_8, 3, 3, {7});
  koJXFieldMerge merge;
  Connect(merge, in, out);
  // The region covers input columns 1 and 2 and rows 0 to 2, while the input ends at column 1 and
  // row 1. Both merged rows give (20 + 10 + 1) / 2 = 15, since each edge row sees its one
  // neighbour on both sides. Output column 2 is outside the region and keeps its 7.
  merge.SetROI({1, 0, 2, 3});
  merge.SetDefaultColor({1, 1, 1, 1});
  ASSERT_TRUE(VerifiesAndExecutes(merge));
  // Input column 1 lands on output column 0; rows 0 and 1 merge to 15 and 15, and the overhang is white.
  EXPECT_EQ(out, Frame::FromRows(OXELUID_MONO_RAW_8, {{15, 255, 7}, {15, 255, 7}, {255, 255, 7}}));
}

TEST(FieldBase, FillsARoiFarOutsideTheInput) {
  // The ROI's origin is further from the output offset than an int reaches.
  const Frame in = RowsOf(OXELUID_MONO_RAW_8, 2, {10, 20}), out = Frame::Solid(OXELUID_MONO_RAW_8, 3, 3, {7});
  koJXFieldMerge merge;
  Connect(merge, in, out);
  // Vertically, the distance from origin to offset is 1 - (-2147483648) = 2147483649, two more
  // than a 32-bit int holds, so placement arithmetic in int would overflow. Horizontally, origin
  // plus width is 2147483647, which just fits.
  merge.SetROI({std::numeric_limits<int>::max() - 2, std::numeric_limits<int>::min(), 2, 2});
  merge.SetOutputOffset({1, 1});
  merge.SetDefaultColor({1, 1, 1, 1});
  ASSERT_EQ(ExecuteError(merge), oxelErrNone);
  EXPECT_EQ(out, Frame::FromRows(OXELUID_MONO_RAW_8, {{7, 7, 7}, {7, 255, 255}, {7, 255, 255}}));
}

TEST(FieldBase, RunsColourThenAlphaOfYccaFrames) {
  Frame in(OXELUID_CbYCrYA_24, 2, 4);
  // The second and third samples change from row to row, so a row fetched from the wrong source
  // shows in either of them.
  in.Paint([](int x, int y) { return Samples(100 + x, 16 + 10 * y, 200 + y); });
  Frame out = Frame::Solid(OXELUID_CbYCrYA_24, 2, 6, {1, 2, 3});
  koJXFieldSwap swap;
  Connect(swap, in, out);
  swap.SetROI({0, 0, 2, 4});
  swap.SetOutputOffset({0, 1});
  swap.SetDefaultColor({0, 0, 0, 0.5});
  ASSERT_TRUE(VerifiesAndExecutes(swap));
  // Output row i holds input row (i - 1) ^ 1, alpha included; rows 0 and 5 lie outside the output region.
  const int sources[] = {1, 0, 3, 2};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(out.Pixel(1, i + 1), in.Pixel(1, sources[i])) << "row " << i + 1;
  EXPECT_EQ(out.Pixel(0, 0), Samples(1, 2, 3));
  // The fill reaches the alpha plane only in the second pass, with the default colour's alpha.
  koJXFieldSwap outside;
  Connect(outside, in, out);
  // The region begins at row 10 of a 4-row input, so nothing is copied and all of it is fill. An
  // alpha of 0.5 becomes 0.5 * 255 = 127.5, stored as 128.
  outside.SetROI({0, 10, 2, 4});
  outside.SetDefaultColor({0, 0, 0, 0.5});
  ASSERT_TRUE(VerifiesAndExecutes(outside));
  EXPECT_EQ(out.Alpha(0, 1), 128);
}

TEST(FieldBase, SkipsTheAlphaPassOnceInterrupted) {
  const Frame in = Frame::Noise(OXELUID_CbYCrYA_24, 4, 4);
  Frame out = in.Blank();
  koJXFieldMerge merge;
  Connect(merge, in, out);
  InterruptOnceStarted(merge);
  ASSERT_EQ(ExecuteError(merge), oxelErrNone);
  // Row 0 of the colour is finished before the interruption takes effect. The remaining colour
  // rows and the whole alpha plane stay blank, so an interrupted run can leave colour and alpha
  // out of step.
  EXPECT_NE(out.Row(0), in.Blank().Row(0));
  for (int y = 1; y < 4; ++y) EXPECT_EQ(out.Row(y), in.Blank().Row(y));
  for (int y = 0; y < 4; ++y) EXPECT_EQ(out.AlphaRow(y), Samples(0, 0, 0, 0));
  // The effect holds the caller's images again, and runs them whole.
  merge.SetInterruptFct(nullptr);
  ASSERT_EQ(ExecuteError(merge), oxelErrNone);
  EXPECT_NE(out.AlphaRow(3), Samples(0, 0, 0, 0));
}

// ---- The swap

TEST(FieldSwap, SwapsOrMovesLines) {
  // With swap_lines 1, row y reads row y ^ 1; in the five-row case row 4 has no partner 5 and
  // reads row 3 instead. With 0, row y reads row y - 1, and row 0 reads row 1. A single row has no
  // neighbour and keeps its own value.
  struct Case {
    int swap_lines;
    std::vector<double> in, out;
  } cases[] = {
      {1, {0, 1, 2, 3}, {1, 0, 3, 2}},
      {1, {0, 1, 2, 3, 4}, {1, 0, 3, 2, 3}},
      {0, {0, 1, 2, 3}, {1, 0, 1, 2}},
      {1, {5}, {5}},
      {0, {5}, {5}},
  };
  for (const Case& c : cases) {
    // Running in place demands that a source row is still intact when it is read. Moving {0, 1, 2,
    // 3} from the top down with plain copies would put 1 in row 0 and then carry that 1 into every
    // later row, instead of giving {1, 0, 1, 2}.
    for (const bool in_place : {false, true}) {
      SCOPED_TRACE(testing::Message() << "swap lines " << c.swap_lines << ", in place " << in_place);
      const Frame in = RowsOf(OXELUID_MONO_RAW_8, 3, c.in);
      Frame out = in_place ? in : in.Blank();
      koJXFieldSwap swap;
      Connect(swap, out, out);
      // Connect has bound out to both ends, which is all the in-place run needs; the other run
      // replaces the input alone.
      if (!in_place) swap.SetInputImg(in);
      swap.SetSwapLines(c.swap_lines);
      ASSERT_TRUE(VerifiesAndExecutes(swap));
      EXPECT_EQ(RowValues(out), c.out);
    }
  }
}

// With an offset of 1 the input row and the output row differ in parity, which tells the two rules
// apart. Pairing by output row would put other values in rows 2 and 4, and skipping by input row
// would write rows 1 and 3 instead.
TEST(FieldSwap, FindsTheSourceFromTheInputRowAndSkipsByTheOutputRow) {
  const Frame in = RowsOf(OXELUID_MONO_RAW_8, 2, {0, 1, 2, 3});
  Frame out = RowsOf(OXELUID_MONO_RAW_8, 2, {9, 9, 9, 9, 9});
  koJXFieldSwap swap;
  Connect(swap, in, out);
  swap.SetROI({0, 0, 2, 4});
  swap.SetOutputOffset({0, 1});
  swap.SetProcessingMode(koJXModeAllChannels | koJXModeSkipOddLines);
  ASSERT_TRUE(VerifiesAndExecutes(swap));
  // Even output rows 2 and 4 hold input rows 1 and 3, whose partners are 0 and 2.
  EXPECT_EQ(RowValues(out), (std::vector<double>{9, 9, 0, 9, 2}));
}

TEST(FieldSwap, KeepsTheContract) {
  EXPECT_TRUE(KeepsContract<koJXFieldSwap>({.in_place = true}));
  // The first call runs the default, which exchanges pairs; this one covers the mode that moves
  // lines down by one.
  EXPECT_TRUE(KeepsContract<koJXFieldSwap>([](koJXFieldSwap& swap) { swap.SetSwapLines(0); }, {.in_place = true}));
}

// The mode is left at its default here, so the mode check passes and the missing output is what
// Verify reports.
TEST(FieldSwap, NeedsAnOutput) {
  const Frame in = RowsOf(OXELUID_MONO_RAW_8, 2, {0, 1});
  koJXFieldSwap swap;
  swap.SetInputImg(in);
  EXPECT_EQ(VerifyError(swap), oxelErrNoOutputImage);
}

// Verify looks at the mode before it asks for an output; Execute runs a mode without every channel, and refuses a
// missing output with Verify's code.
TEST(FieldSwap, RefusesAMissingOutputUnderAModeWithoutEveryChannelWithTheModesCode) {
  const Frame in = Frame::Noise(OXELUID_RGBA_RAW_32, 2, 2);
  koJXFieldSwap swap;
  koJXFieldMerge merge;
  for (koJXFieldBasedImgProc* effect : std::vector<koJXFieldBasedImgProc*>{&swap, &merge}) {
    SCOPED_TRACE(effect == &swap ? "swap" : "merge");
    effect->SetInputImg(in);
    effect->SetProcessingMode(koJXModeColor);
    EXPECT_EQ(VerifyError(*effect), oxelWarnPartialChannelMask);
    EXPECT_EQ(ExecuteError(*effect), oxelWarnPartialChannelMask);
  }
}

// ---- The merge

/// Merges three rows of one sample each through the public kernel.
template <class T>
T MergeOf(const _hmwUID& format, T above, T current, T below, bool scalar) {
  // The guard has to live until Merge returns, because it selects the path for its own scope.
  const ScalarPathGuard guard(scalar);
  // The frame supplies only the sample format, which has to match T; the samples themselves come
  // through the pointers.
  const Frame in(format, 1, 1);
  koJXFieldMerge merge;
  merge.SetInputImg(in);
  T out = 0;
  merge.Merge(&above, &current, &below, &out, 1);
  return out;
}

// The neighbours are averaged first, then that result with the current sample, and integer halves
// round up each time. For 10, 12, 11 this gives (10 + 11 + 1) / 2 = 11, then (11 + 12 + 1) / 2 =
// 12, whereas rounding the exact 11.25 once would give 11. For -3, -1, 0 both steps give -1, where
// a final division that truncates toward zero would give 0. Floats are not rounded.
TEST(FieldMerge, FiltersOneTwoOneWithTwoRoundings) {
  for (const bool scalar : {false, true}) {
    SCOPED_TRACE(scalar ? "scalar" : "SSE2");
    EXPECT_EQ(MergeOf<uint8_t>(OXELUID_MONO_RAW_8, 0, 255, 0, scalar), 128);
    EXPECT_EQ(MergeOf<uint8_t>(OXELUID_MONO_RAW_8, 10, 12, 11, scalar), 12);
    EXPECT_EQ(MergeOf<uint16_t>(OXELUID_MONO_RAW_16, 65535, 65534, 65535, scalar), 65535);
    EXPECT_EQ(MergeOf<int16_t>(OXELUID_MONO_S2_14, -3, -1, 0, scalar), -1);
    EXPECT_EQ(MergeOf<int16_t>(OXELUID_MONO_S2_14, 1, 2, 1, scalar), 2);
    EXPECT_EQ(MergeOf<float>(OXELUID_MONO_FLOAT, 1, 0, 3, scalar), 1.0f);
  }
}

TEST(FieldMerge, VectorAndScalarKernelsAgreeAtEveryTail) {
  std::vector<uint8_t> above(70), current(70), below(70);
  for (size_t i = 0; i < above.size(); ++i) {
    above[i] = uint8_t(i * 37 + 11);
    current[i] = uint8_t(i * 101 + 3);
    below[i] = uint8_t(i * 13 + 200);
  }
  const Frame in(OXELUID_MONO_RAW_8, 1, 1);
  koJXFieldMerge vector_merge;
  vector_merge.SetInputImg(in);
  // The counts sit around multiples of 16, the number of bytes in an SSE2 register: nothing at
  // all, a tail only, exactly one register, and registers followed by tails of 1 and 5.
  for (unsigned count : {0u, 15u, 16u, 17u, 33u, 69u}) {
    // An unaligned destination takes ordinary stores, with the same values.
    std::vector<uint8_t> expected(71, 0), actual(71, 0);
    for (unsigned i = 0; i < count; ++i)
      expected[i + 1] = uint8_t(((above[i] + below[i] + 1) / 2 + current[i] + 1) / 2);
    vector_merge.Merge_Intrinsics(above.data(), current.data(), below.data(), actual.data() + 1, count);
    // Whole buffers are compared, so a write before the destination or past its last sample fails
    // too: byte 0 and the bytes after count must still be zero.
    EXPECT_EQ(actual, expected) << count;
  }
  // The vector kernel leaves other sample types alone.
  const Frame floats(OXELUID_MONO_FLOAT, 1, 1);
  koJXFieldMerge float_merge;
  float_merge.SetInputImg(floats);
  float a = 1, b = 2, c = 3, out = 9;
  float_merge.Merge_Intrinsics(&a, &b, &c, &out, 1);
  EXPECT_EQ(out, 9);
}

// A missing neighbour is replaced by the one on the other side, and a single row by itself. For
// {0, 100, 40}, row 0 blends 0 with 100 and 100 to 50, row 1 blends 100 with the average 20 to 60,
// and row 2 blends 40 with 100 to 70. In place, row 1 must still see the original 0 above it;
// reading the new 50 would give 73.
TEST(FieldMerge, ReadsTheMirroredNeighboursAtTheEdges) {
  struct Case {
    std::vector<double> in, out;
  } cases[] = {
      {{8}, {8}},
      {{0, 100}, {50, 50}},
      {{0, 100, 40}, {50, 60, 70}},
  };
  for (const Case& c : cases) {
    for (const bool in_place : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.in.size() << " rows, in place " << in_place);
      const Frame in = RowsOf(OXELUID_MONO_RAW_8, 20, c.in);
      Frame out = in_place ? in : in.Blank();
      koJXFieldMerge merge;
      Connect(merge, in_place ? out : in, out);
      ASSERT_TRUE(VerifiesAndExecutes(merge));
      EXPECT_EQ(RowValues(out), c.out);
    }
  }
}

// Row 0 mixes 0 with 100 on both sides and gives 50; the 9s show that no later row was written.
// Success alone therefore does not tell a caller that the output is complete.
TEST(FieldMerge, StopsAfterTheRowThatIsInterrupted) {
  const Frame in = RowsOf(OXELUID_MONO_RAW_8, 4, {0, 100, 40, 60});
  Frame out = Frame::Solid(OXELUID_MONO_RAW_8, 4, 4, {9});
  koJXFieldMerge merge;
  Connect(merge, in, out);
  InterruptOnceStarted(merge);
  // The run stops after its first row and still succeeds.
  ASSERT_EQ(ExecuteError(merge), oxelErrNone);
  EXPECT_EQ(RowValues(out), (std::vector<double>{50, 9, 9, 9}));
}

TEST(FieldMerge, KeepsTheContract) {
  EXPECT_TRUE(KeepsContract<koJXFieldMerge>({.in_place = true, .paths_agree = true}));
}

// ---- The interlace

Subject InterlaceSubject() {
  return {.make =
              [](const Scene& scene) {
                auto interlace = std::make_unique<koJXInterlace>();
                interlace->SetInputImg(scene.inputs[0]);
                interlace->SetInputImgB(scene.inputs[1]);
                interlace->SetOutputImg(scene.output);
                interlace->SetROI(scene.roi);
                interlace->SetOutputOffset(scene.output_offset);
                return std::unique_ptr<koJXProcessor>(std::move(interlace));
              },
          .input_count = 2,
          .takes_mask = false};
}

// The parity that picks the source is that of the input row, not the output row. With an offset of
// 1, output row 1 still holds row 0 of A and output row 2 holds row 1 of B. The row outside the
// region keeps 99.
TEST(Interlace, TakesEvenRowsFromAAndOddRowsFromB) {
  const Frame a = RowsOf(OXELUID_MONO_RAW_8, 3, {0, 1, 2, 3}), b = RowsOf(OXELUID_MONO_RAW_8, 3, {10, 11, 12, 13});
  struct Case {
    const char* name;
    int offset_y;
    std::vector<double> out;
  } cases[] = {
      {"no shift", 0, {0, 11, 2, 13, 99}},
      {"an odd shift", 1, {99, 0, 11, 2, 13}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Frame out = RowsOf(OXELUID_MONO_RAW_8, 3, {99, 99, 99, 99, 99});
    koJXInterlace interlace;
    interlace.SetInputImg(a);
    interlace.SetInputImgB(b);
    interlace.SetOutputImg(out);
    interlace.SetROI({0, 0, 3, 4});
    interlace.SetOutputOffset({0, c.offset_y});
    ASSERT_TRUE(VerifiesAndExecutes(interlace));
    EXPECT_EQ(RowValues(out), c.out);
  }
}

TEST(Interlace, RunsIntoEitherInput) {
  // A shift of 1 makes writes run ahead of reads when the output is also an input. Going down the
  // rows with plain copies, writing row 0 of A to output row 1 would destroy row 1 of B before
  // output row 2 needs it.
  for (const int shift : {0, 1}) {
    SCOPED_TRACE(testing::Message() << "shift " << shift);
    const Frame a = Frame::Noise(OXELUID_CbYCrYA_24, 6, 7, 1), b = Frame::Noise(OXELUID_CbYCrYA_24, 6, 7, 2);
    Frame expected = a.Blank();
    const auto run = [&](const Frame& input_a, const Frame& input_b, const Frame& out) {
      koJXInterlace interlace;
      interlace.SetInputImg(input_a);
      interlace.SetInputImgB(input_b);
      interlace.SetOutputImg(out);
      // The region loses as many rows as the offset adds, so it ends exactly at the last of the 7
      // output rows.
      interlace.SetROI({0, 0, 6, 7 - shift});
      interlace.SetOutputOffset({0, shift});
      EXPECT_TRUE(VerifiesAndExecutes(interlace));
    };
    run(a, b, expected);
    Frame into_a = a, into_b = b;
    run(into_a, b, into_a);
    run(a, into_b, into_b);
    // Only the written region is compared: with a shift of 1, row 0 is blank in expected but keeps
    // the input's pixels in the other two.
    EXPECT_TRUE(SamePixelsInside({0, shift, 6, 7 - shift}, into_a, expected));
    EXPECT_TRUE(SamePixelsInside({0, shift, 6, 7 - shift}, into_b, expected));
  }
}

// B has to match A in size and format, and a missing B gives the same code as a missing first
// input.
TEST(Interlace, ChecksInputB) {
  const Frame a(OXELUID_MONO_RAW_8, 4, 4), out = a.Blank(), small(OXELUID_MONO_RAW_8, 4, 2),
                                           rgba(OXELUID_RGBA_RAW_32, 4, 4);
  struct Case {
    const char* name;
    IHMWUnknown* b;
    int code;
  } cases[] = {
      {"none", nullptr, oxelErrNoInputImage},
      {"another size", small, oxelErrImageSizesDiffer},
      {"another format", rgba, oxelErrFormatsDiffer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    koJXInterlace interlace;
    interlace.SetInputImg(a);
    interlace.SetInputImgB(c.b);
    interlace.SetOutputImg(out);
    EXPECT_EQ(VerifyError(interlace), c.code);
    EXPECT_EQ(ExecuteError(interlace), c.code);
  }
}

TEST(Interlace, RefusesInputBWithTheCodeThatVerifyFindsFirst) {
  // Execute runs an empty ROI placed beside the output and a mode without every channel, which Verify refuses first.
  const Frame a(OXELUID_MONO_RAW_8, 4, 4), small(OXELUID_MONO_RAW_8, 4, 2);
  struct Case {
    const char* name;
    koJXBbox2l roi;
    koJXVector2l offset;
    unsigned mode;
    int code;
  } cases[] = {
      {"an empty ROI beside the output", {0, 0, 0, 4}, {9, 0}, koJXModeAllChannels, oxelErrRegionOutsideOutput},
      {"a mode without alpha", {0, 0, 4, 4}, {}, koJXModeColor, oxelWarnPartialChannelMask},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Frame out = Frame::Noise(OXELUID_MONO_RAW_8, 4, 4, 3);
    const Frame before = Frame::CopyOf(out);
    koJXInterlace interlace;
    interlace.SetInputImg(a);
    interlace.SetInputImgB(small);
    interlace.SetOutputImg(out);
    interlace.SetROI(c.roi);
    interlace.SetOutputOffset(c.offset);
    interlace.SetProcessingMode(c.mode);
    EXPECT_EQ(VerifyError(interlace), c.code);
    EXPECT_EQ(ExecuteError(interlace), c.code);
    EXPECT_TRUE(SameBytes(out, before));
  }
}

TEST(Interlace, KeepsTheContract) { EXPECT_TRUE(KeepsContract(InterlaceSubject(), {.in_place = true})); }

}  // namespace
}  // namespace jxtest
