/*
 * Checks the weaving of two views into a board of cells, where each sample comes from the view
 * whose cell holds its column and row. Columns count from the left plus an offset, rows count from
 * the bottom, and the first cell belongs to the first view. The tests pin how odd sizes and
 * offsets are turned into whole pixels, and how swap, mask and mode pick the background.
 */
#include "jx/blend/checkerboard.h"

#include <cmath>

#include "support/accepted_formats.h"
#include "support/pairs_422.h"
#include "support/runs.h"

namespace jxtest {
namespace {

using Board = TwoInputRun<koJXCheckerBoard>;

TEST(CheckerBoard, KeepsTheContractOnSixteenFormats) {
  EXPECT_EQ(AcceptedFormats<koJXCheckerBoard>().size(), 16u);
  const auto set_up = [](koJXCheckerBoard& board) {
    board.SetSizeX(3);
    board.SetOffsetX(-4);
    board.SetProcessingMode(koJXModeAllChannels);
  };
  EXPECT_TRUE(KeepsContract<koJXCheckerBoard>(set_up, {.in_place = true}));
}

TEST(CheckerBoard, RefusesCellsBelowOnePixel) {
  Board board(FlatRow(OXELUID_RGBA_RAW_32, 1, 0), FlatRow(OXELUID_RGBA_RAW_32, 1, 0));
  board.SetSizeY(0.5);
  EXPECT_EQ(board.Verify(), oxelFailure);
  // Verify fails without a specific code: the value read back is all ones, not one of the named
  // errors.
  EXPECT_EQ(board.GetLastError().GetErrorCode(), 0xFFFFFFFFu);
}

// The view is the parity of (column + offset) / size in whole numbers, with size and offset cut
// towards zero: 2.9 acts as 2 and -7.5 as -7. The division is cut the same way, so with size 2 and
// offset -3 the positions -1, 0 and 1 all fall in cell 0, which is three pixels wide. NaN acts as
// size 1 and offset 0, and a size of 0 as 1.
TEST(CheckerBoard, CellsAlongARow) {
  const struct {
    double size, offset;
    Samples row;
  } cases[] = {
      {2.9, 0, {0, 0, 1, 1, 0, 0, 1, 1}},     {2, -3, {1, 1, 0, 0, 0, 1, 1, 0}},
      {2, -7.5, {1, 1, 0, 0, 1, 1, 0, 0}},    {NAN, NAN, {0, 1, 0, 1, 0, 1, 0, 1}},
      {1e99, 1e99, {1, 1, 1, 1, 1, 1, 1, 1}}, {0, -1e99, {0, 1, 0, 1, 0, 1, 0, 1}},
  };
  for (const auto& [size, offset, row] : cases) {
    Board board(FlatRow(OXELUID_RGBA_FLOAT, 8, 0), FlatRow(OXELUID_RGBA_FLOAT, 8, 1));
    board.SetSizeX(size);
    board.SetOffsetX(offset);
    EXPECT_EQ(board.Run().AlphaRow(), row) << size << " " << offset;
  }
}

// With three rows and cells two rows high, the bottom two rows share a cell and the top row starts
// the next. Cells are one pixel wide, so Cb goes with the first pixel of a pair and Cr with the
// second.
TEST(CheckerBoard, StartsAtTheLastRowInColorAndAlpha) {
  const Frame second = Frame::Solid(OXELUID_CbYCrYA_24, 2, 3, {1, 2, 3, 4, 5});
  Board board(second.Blank(), second);
  board.SetSizeY(2);
  EXPECT_EQ(board.Run(),
            Frame::FromRows(OXELUID_CbYCrYA_24, {{1, 2, 0, 0}, {0, 0, 3, 4}, {0, 0, 3, 4}}, {{5, 0}, {0, 5}, {0, 5}}));
}

TEST(CheckerBoard, AHostCanRunAPathItself) {
  Board board(FlatRow(OXELUID_MONO_RAW_8, 2, 1), FlatRow(OXELUID_MONO_RAW_8, 2, 2));
  // No Execute runs in this test, so the data must be prepared before the path is called.
  ASSERT_EQ(board.PrepareData(), oxelSuccess);
  EXPECT_EQ(board.ProcessMono<koJXImageMath<koJXFormatUByte_SSE2>>(nullptr), oxelSuccess);
  EXPECT_EQ(board.output.Row(), Samples(1, 2));
}

TEST(CheckerBoard, TheBackgroundFollowsTheSwap) {
  Board board(FlatRow(OXELUID_RGBA_RAW_32, 2, 0), FlatRow(OXELUID_RGBA_RAW_32, 2, 100), koJXModeColor);
  board.SetSwapImages(1);
  EXPECT_EQ(board.Run().Row(), Samples(100, 100, 100, 100, 0, 0, 0, 100));
  // After the swap b is the background. Pixel 1 is black in the board, and a mask of 0.2 gives 100
  // - 0.2 * 100 = 80. Alpha is not processed and stays 100.
  EXPECT_EQ(board.Through(FlatRow(OXELUID_MONO_RAW_8, 2, 51)).Pixel(1), Samples(80, 80, 80, 100));
}

/// The board takes each sample from the view whose cell holds its column, and reads each input's chroma sample where
/// the output has its own: Execute refuses each placement that Verify refuses for cutting pairs, with its code and
/// before it writes, and keeps whole the pairs of each one that it takes.
TEST(CheckerBoard, ExecuteRefusesThePlacementsThatCutPairsAsVerifyDoes) {
  const PairSweep sweep = ExpectExecuteKeepsThePairsThatVerifyKeeps<koJXCheckerBoard>(
      {OXELUID_CbYCrY_16, OXELUID_CbYCrYA_S2_14, OXELUID_CbYCrY709_FLOAT}, [](koJXCheckerBoard&) {});
  EXPECT_GT(sweep.accepted, 0);
  EXPECT_GT(sweep.refused, sweep.accepted);
}

}  // namespace
}  // namespace jxtest
