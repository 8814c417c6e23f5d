#include "jx/processor/row_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <vector>

#include "jx/image/image_view.h"
#include "support/frame.h"

namespace jxtest {
namespace {

using namespace kojx;

std::vector<int> RowsVisited(const RunSettings& settings, const RowOptions& options) {
  std::vector<int> rows;
  const RunStatus status =
      WalkRows(settings, {.region = {0, 1, 4, 5}}, options, [&](const Row& row) { rows.push_back(row.y); });
  EXPECT_EQ(status.error, oxelErrNone);
  return rows;
}

TEST(RowRunner, FollowsTheOrderAndTheFieldBits) {
  EXPECT_EQ(RowsVisited({}, {}), (std::vector{1, 2, 3, 4, 5}));
  EXPECT_EQ(RowsVisited({.mode = koJXModeSkipOddLines}, {}), (std::vector{2, 4}));
  EXPECT_EQ(RowsVisited({.mode = koJXModeSkipEvenLines}, {.order = Order::kDescending}), (std::vector{5, 3, 1}));
  EXPECT_EQ(RowsVisited({.mode = koJXModeSkipAllLines}, {.ignore_field_bits = true}).size(), 5u);
}

TEST(RowRunner, FollowsMemoryWhereTheOrderCannotShow) {
  const Frame wide(OXELUID_CbYCrY_16, 2, 3), narrow(OXELUID_MONO_RAW_8, 2, 3);
  const koJXImageHelper top_down(wide), bottom_up(narrow);
  static constexpr int kLowered = 0;
  const RunSettings plain{.concurrency = 1}, watched{.concurrency = 1, .interrupt = {.flag = &kLowered}};
  const struct {
    const koJXImageHelper* in;
    RunSettings settings;
    RowOptions options;
    int y_step;
  } cases[] = {{&top_down, plain, {}, 1},
               {&top_down, plain, {.order = Order::kAny}, -1},
               {&bottom_up, plain, {.order = Order::kAny}, 1},
               {&top_down, plain, {.poll = Poll::kAfterEachRow, .parallel = true}, -1},
               {&top_down, plain, {.order = Order::kAscending, .parallel = true}, 1},
               {&top_down, watched, {.parallel = true}, -1},
               {&top_down, watched, {.poll = Poll::kAfterEachRow, .parallel = true}, 1}};
  for (const auto& test : cases) {
    SCOPED_TRACE(&test - cases);
    std::vector<int> rows;
    const RowImages images{.region = wide.Bounds(), .out = &bottom_up, .in = test.in};
    const RunStatus status = WalkRows(test.settings, images, test.options, [&](const Row& row) {
      rows.push_back(row.y);
      EXPECT_EQ(row.y_step, test.y_step);
    });
    EXPECT_EQ(status.error, oxelErrNone);
    EXPECT_EQ(rows, (std::vector{1 - test.y_step, 1, 1 + test.y_step}));
  }
}

TEST(RowRunner, PollsOnlyWhatItIsToldTo) {
  static constexpr int kRaised = 1;
  const RunSettings flag{.interrupt = {.flag = &kRaised}};
  const RunSettings function{.interrupt = {.function = [] { return 1; }}};
  const struct {
    Poll poll;
    size_t rows_under_flag;
    size_t rows_under_function;
  } cases[] = {{Poll::kNever, 5, 5},
               {Poll::kAfterEachRow, 1, 1},
               {Poll::kBeforeEachRow, 0, 0},
               {Poll::kFunctionAfterEachRow, 5, 1},
               {Poll::kFunctionBeforeEachRow, 5, 0}};
  for (const auto& [poll, rows_under_flag, rows_under_function] : cases) {
    EXPECT_EQ(RowsVisited(flag, {.poll = poll}).size(), rows_under_flag);
    EXPECT_EQ(RowsVisited(function, {.poll = poll}).size(), rows_under_function);
  }
}

TEST(RowRunner, AddressesEachImageThroughItsView) {
  const Frame top_down = Frame::Noise(OXELUID_CbYCrYA_24, 8, 4);
  const Frame bottom_up(OXELUID_RGBA_RAW_32, 8, 4);
  koJXImageHelper in(top_down);
  in.m_OffsetX = 2;
  in.m_OffsetY = 1;
  const koJXImageHelper out(bottom_up);
  koJXImageHelper mask(bottom_up);
  mask.m_ChannelIndex = 3;

  const RowImages images{.region = {2, 1, 4, 2}, .out = &out, .in = &in, .mask = &mask};
  const RunStatus status = WalkRows({}, images, {}, [&](const Row& row) {
    EXPECT_EQ(row.in, top_down.At<uint8_t>(4, row.y + 1));
    EXPECT_EQ(row.in_alpha, top_down.AlphaAt<uint8_t>(4, row.y + 1));
    EXPECT_EQ(row.out, bottom_up.At<uint8_t>(2, row.y));
    EXPECT_EQ(row.mask.From(1).samples, bottom_up.At<uint8_t>(3, row.y) + 3);
    EXPECT_FALSE(row.out_alpha || row.in_b);
  });
  EXPECT_EQ(status.error, oxelErrNone);
}

TEST(RowRunner, GivesEachThreadItsOwnScratchRows) {
  constexpr int kCount = 100;
  std::atomic<int> intact_rows = 0;
  const RowOptions options{.parallel = true, .scratch_bytes = kCount * sizeof(int), .scratch_rows = 2};
  const RunStatus status = WalkRows({.concurrency = 4}, {.region = {0, 0, 1, 2000}}, options, [&](const Row& row) {
    std::fill_n(row.Scratch<int>(0), kCount, row.y);
    std::fill_n(row.Scratch<int>(1), kCount, -1);
    intact_rows += std::count(row.Scratch<int>(0), row.Scratch<int>(0) + kCount, row.y) == kCount;
  });
  EXPECT_EQ(status.error, oxelErrNone);
  EXPECT_EQ(intact_rows, 2000);
}

TEST(RowRunner, ReportsAFailureInAnyRow) {
  const RowImages images{.region = {0, 0, 1, 500}};
  for (const bool parallel : {false, true}) {
    const auto refuse = [](const Row& row) { return RunStatus{row.y == 77 ? oxelErrInvalidMode : oxelErrNone}; };
    EXPECT_EQ(WalkRows({}, images, {.parallel = parallel}, refuse).error, oxelErrInvalidMode);

    const auto run_out = [](const Row& row) {
      if (row.y == 77) throw std::bad_alloc();
    };
    EXPECT_EQ(WalkRows({}, images, {.parallel = parallel}, run_out).error, oxelErrOutOfMemory);

    const RowOptions too_much{.parallel = parallel, .scratch_bytes = SIZE_MAX};
    EXPECT_EQ(WalkRows({}, images, too_much, [](const Row&) { FAIL(); }).error, oxelErrOutOfMemory);
  }
}

}  // namespace
}  // namespace jxtest
