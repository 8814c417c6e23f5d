/*
 * Exercises the walks over image rows and bands: which rows they visit, in what order, on how many
 * threads, and how polls, failures and a lack of memory end them. The tests hand a walk its
 * region, settings and options, and learn what happened from a body that records row numbers or
 * raises flags. RowsVisited and Visit wrap the plain walk and expect it to report no error, even
 * where an interrupt cut it short. Bodies that may run on several threads record through a mutex
 * or atomics, and their rows are sorted or counted before they are compared.
 */
#include "jx/processor/row_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <new>
#include <set>
#include <thread>
#include <vector>

#include "jx/image/image_tools.h"
#include "jx/image/image_view.h"
#include "jx/processor/processor.h"
#include "support/failing_allocation.h"
#include "support/frame.h"

namespace jxtest {
namespace {

using namespace kojx;

// Walks rows 1 to 5 without any image. The vector has no lock, so the options passed here must not
// ask for a parallel run.
std::vector<int> RowsVisited(const RunSettings& settings, const RowOptions& options) {
  std::vector<int> rows;
  const RunStatus status =
      WalkRows(settings, {.region = {0, 1, 4, 5}}, options, [&](const Row& row) { rows.push_back(row.y); });
  EXPECT_EQ(status.error, oxelErrNone);
  return rows;
}

TEST(RowRunner, FollowsTheOrderAndTheFieldBits) {
  EXPECT_EQ(RowsVisited({}, {}), (std::vector{1, 2, 3, 4, 5}));
  // The field bits go by the row's own y, not by its place in the region: row 1 comes first here,
  // yet it counts as odd and is skipped.
  EXPECT_EQ(RowsVisited({.mode = koJXModeSkipOddLines}, {}), (std::vector{2, 4}));
  EXPECT_EQ(RowsVisited({.mode = koJXModeSkipEvenLines}, {.order = Order::kDescending}), (std::vector{5, 3, 1}));
  EXPECT_EQ(RowsVisited({.mode = koJXModeSkipAllLines}, {.ignore_field_bits = true}).size(), 5u);
}

// Where the order is free, the walk follows the input's memory: a top-down input is walked from
// the highest y down, a step of -1, though the output is bottom-up. An explicit order, or a poll
// of a flag after each row, makes the order visible and keeps the walk ascending.
TEST(RowRunner, FollowsMemoryWhereTheOrderCannotShow) {
  const Frame wide(OXELUID_CbYCrY_16, 2, 3), narrow(OXELUID_MONO_RAW_8, 2, 3);
  const koJXImageHelper top_down(wide), bottom_up(narrow);
  static constexpr int kLowered = 0;
  // A concurrency of 1 keeps the unlocked vector on one thread even where the options say
  // parallel. The flag stays at 0 and stops no run; that it could do so is what counts.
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

// An interrupt raised from the start shows where the poll sits: after each row one row still runs,
// before each row none does. The polls named for the function pass over the flag, so all five rows
// run under it.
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

/// The rows that a run visited, in the order of visits, and how many threads visited them.
struct Visits {
  std::vector<int> rows;
  size_t threads = 0;
  bool only_the_callers = true;
};

/// Runs a body that records its rows. Told to wait, the first rows hold their thread back for a while, so that the
/// others of a parallel run join in even on a busy machine.
Visits Visit(const RunSettings& settings, const RowImages& images, const RowOptions& options, bool wait = false) {
  std::mutex lock;
  Visits visits;
  std::set<std::thread::id> threads;
  const std::thread::id caller = std::this_thread::get_id();
  // Bounds the waiting of the whole run: if no second thread comes, the rows go on after five
  // seconds and an expectation fails instead of the test hanging.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  const RunStatus status = WalkRows(settings, images, options, [&](const Row& row) {
    std::unique_lock held(lock);
    visits.rows.push_back(row.y);
    threads.insert(std::this_thread::get_id());
    visits.only_the_callers &= std::this_thread::get_id() == caller;
    while (wait && threads.size() < 2 && std::chrono::steady_clock::now() < give_up) {
      // The lock is let go during the sleep, since another thread can add its id only while it
      // holds the lock. It is taken again before threads.size() is read.
      held.unlock();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      held.lock();
    }
  });
  EXPECT_EQ(status.error, oxelErrNone);
  visits.threads = threads.size();
  return visits;
}

std::vector<int> Descending(int first, int count) {
  std::vector<int> rows(count);
  for (int i = 0; i < count; ++i) rows[i] = first - i;
  return rows;
}

// The count lives outside the function so that a test can set it before each run. Set to 7, it
// lets seven calls return 0; the eighth takes it to -1 and returns 1.
std::atomic<int> g_calls_left = 0;
int StopsOnceCalledOut() { return --g_calls_left < 0; }
// Asks for no stop, yet the runner cannot tell: unlike koJXProcessor::AlwaysFalse, which it lets
// pass, this function keeps the run serial.
int NeverStops() { return 0; }

TEST(RowRunner, RunsRowsInParallelOnlyWhereNothingCanSeeTheirOrder) {
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one processor";
  constexpr int kHeight = 64;
  const Frame frame(OXELUID_RGBA_RAW_32, 4, kHeight), other(OXELUID_RGBA_RAW_32, 4, kHeight);
  const Frame planes(OXELUID_CbYCrYA_24, 4, kHeight);
  const koJXImageHelper out(frame), apart(other), with_alpha(planes);
  // The same memory, seen a few rows lower: no two row pointers are equal.
  koJXImageHelper shifted(frame);
  // Comparing the pointers of one row finds no match here, so the overlap has to be found from the
  // ranges of memory.
  shifted.m_OffsetY = 3;
  // Another image over the lower half of the output's memory.
  iptr<IWGImage2> half;
  ASSERT_EQ(koJXCreateImage(IID_IWGImage2, half.Receive()), oxelResultOk);
  void* memory = nullptr;
  frame.Image2()->GetPixelArray(&memory, nullptr);
  ASSERT_EQ(half->SetPixelArray(4, kHeight / 2, OXELUID_RGBA_RAW_32, frame.At<uint8_t>(0, kHeight / 2), nullptr, 0, 0),
            oxelResultOk);
  const koJXImageHelper inside(half.Get());
  ASSERT_TRUE(memory && inside.HasPixels());
  // And one over the output's alpha plane alone.
  iptr<IWGImage2> alpha;
  ASSERT_EQ(koJXCreateImage(IID_IWGImage2, alpha.Receive()), oxelResultOk);
  ASSERT_TRUE(planes.HasAlphaPlane());
  // This mono image covers the alpha samples and no colour, so the overlap shows only to a check
  // that takes in the output's alpha plane as well.
  ASSERT_EQ(alpha->SetPixelArray(4, kHeight, OXELUID_MONO_RAW_8, planes.AlphaAt<uint8_t>(0, 0), nullptr, 0, 0),
            oxelResultOk);
  const koJXImageHelper alpha_plane(alpha.Get());

  static constexpr int kLowered = 0;
  const RunSettings plain{.concurrency = 4};
  const RowOptions options{.poll = Poll::kAfterEachRow, .order = Order::kDescending, .parallel_unless_observed = true};
  const koJXBbox2l region = frame.Bounds();
  // The parallel cases have inputs apart from the output, or an interrupt known to do nothing; a
  // concurrency of 0 does not mean a single thread. The others carry one reason each for a serial
  // run: a function or flag that could stop it, a concurrency of 1, or an input or mask that
  // overlaps the output.
  const struct {
    RunSettings settings;
    RowImages images;
    bool parallel;
  } cases[] = {
      {plain, {.region = region, .out = &out, .in = &apart, .in_b = &with_alpha, .mask = &apart}, true},
      {{.concurrency = 0}, {.region = region, .out = &out}, true},
      {{.concurrency = 4, .interrupt = {.function = koJXProcessor::AlwaysFalse}}, {.region = region}, true},
      {{.concurrency = 4, .interrupt = {.function = NeverStops}}, {.region = region}, false},
      {{.concurrency = 4, .interrupt = {.flag = &kLowered}}, {.region = region}, false},
      {{.concurrency = 1}, {.region = region}, false},
      {plain, {.region = region, .out = &out, .in = &out}, false},
      {plain, {.region = region, .out = &out, .in = &shifted}, false},
      {plain, {.region = region, .out = &out, .in_b = &inside}, false},
      {plain, {.region = region, .out = &inside, .mask = &out}, false},
      {plain, {.region = region, .out = &with_alpha, .in = &alpha_plane}, false},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(&test - cases);
    EXPECT_EQ(RunsInParallel(test.settings, test.images, options), test.parallel);
    // ReadsWhatItWrites looks at the images alone, so it is compared only where neither the
    // concurrency nor an interrupt can decide the outcome.
    if (test.settings.concurrency == 4 && !test.settings.interrupt.function && !test.settings.interrupt.flag) {
      EXPECT_EQ(ReadsWhatItWrites(test.images), !test.parallel);
    }
    // Only a run that should share its rows waits for a second thread; a serial one would sit out
    // the five seconds.
    const Visits visits = Visit(test.settings, test.images, options, test.parallel);
    if (test.parallel) {
      EXPECT_GT(visits.threads, 1u);
      std::vector<int> sorted = visits.rows;
      // Threads interleave, so the order of visits means nothing here. Sorted, the list shows that
      // each of the 64 rows ran exactly once.
      std::sort(sorted.begin(), sorted.end(), std::greater<>());
      EXPECT_EQ(sorted, Descending(kHeight - 1, kHeight));
    } else {
      EXPECT_TRUE(visits.only_the_callers);
      EXPECT_EQ(visits.rows, Descending(kHeight - 1, kHeight));
    }
  }
}

TEST(RowRunner, StopsAnInterruptedRunWhereTheSerialOrderWould) {
  const RowImages images{.region = {0, 10, 3, 50}};
  for (const Poll poll : {Poll::kAfterEachRow, Poll::kFunctionBeforeEachRow}) {
    for (const bool parallel_unless_observed : {false, true}) {
      g_calls_left = 7;
      const RowOptions options{
          .poll = poll, .order = Order::kDescending, .parallel_unless_observed = parallel_unless_observed};
      const Visits visits = Visit({.interrupt = {.function = StopsOnceCalledOut}}, images, options);
      EXPECT_TRUE(visits.only_the_callers);
      // Polled after each row, the eighth row has run when the eighth call stops the walk, which
      // gives 59 to 52. Polled before, that call holds the eighth row back, which gives 59 to 53.
      EXPECT_EQ(visits.rows, Descending(59, poll == Poll::kAfterEachRow ? 8 : 7));
    }
  }
}

TEST(RowRunner, GivesEachBandStateOfItsOwn) {
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one processor";
  struct State {
    // Set while a row uses the state. An atomic can be neither copied nor moved, so the walk has
    // to leave each state where it was built.
    std::atomic<bool> held = false;
  };
  static constexpr int kLowered = 0;
  const RowImages images{.region = {0, 0, 1, 400}};
  const RowOptions options{.order = Order::kDescending, .parallel_unless_observed = true};
  // The first settings allow four threads; the second name a flag, which is enough to keep the run
  // on one state and in order.
  for (const RunSettings& settings : {RunSettings{.concurrency = 4}, RunSettings{.interrupt = {.flag = &kLowered}}}) {
    std::mutex lock;
    std::vector<int> rows;
    std::atomic<int> states = 0;
    std::atomic<bool> shared = false;
    const RunStatus status = WalkRowsWithState(
        settings, images, options,
        [&] {
          ++states;
          return State{};
        },
        [&](State& state, const Row& row) {
          // exchange gives the old value, so true means that another row is still using this
          // state.
          shared = shared || state.held.exchange(true);
          {
            const std::lock_guard held(lock);
            rows.push_back(row.y);
          }
          // Slow rows let the other threads join in.
          std::this_thread::sleep_for(std::chrono::microseconds(200));
          state.held = false;
        });
    EXPECT_EQ(status.error, oxelErrNone);
    EXPECT_FALSE(shared);
    if (settings.interrupt.flag) {
      EXPECT_EQ(states, 1);
      EXPECT_EQ(rows, Descending(399, 400));
    } else {
      EXPECT_GT(states, 1);
      std::sort(rows.begin(), rows.end(), std::greater<>());
      EXPECT_EQ(rows, Descending(399, 400));
    }
  }
}

TEST(RowRunner, AddressesEachImageThroughItsView) {
  const Frame top_down = Frame::Noise(OXELUID_CbYCrYA_24, 8, 4);
  const Frame bottom_up(OXELUID_RGBA_RAW_32, 8, 4);
  koJXImageHelper in(top_down);
  // The offsets move the input by (2, 1): the region's first pixel, (2, 1), is read at (4, 2), and
  // its last row, 2, at row 3, the last that the input has.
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
    // The mask samples point at byte 3 of a four-byte pixel, and From(1) goes on by one pixel,
    // from x 2 to x 3.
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
    // The two scratch rows get different values, and y is never -1. If they overlapped, or another
    // thread wrote to them meanwhile, fewer than 100 values would still equal y.
    std::fill_n(row.Scratch<int>(0), kCount, row.y);
    std::fill_n(row.Scratch<int>(1), kCount, -1);
    intact_rows += std::count(row.Scratch<int>(0), row.Scratch<int>(0) + kCount, row.y) == kCount;
  });
  EXPECT_EQ(status.error, oxelErrNone);
  EXPECT_EQ(intact_rows, 2000);
}

// The scratch rows of a walk in parallel, and the states of a walk of bands, are made on the calling thread before any
// band runs, as many as run at once, and go to one band at a time: where no other thread can have memory, every row
// still runs. Bands took them as they began, on the thread that ran them, and so stopped the run for want of memory
// after other bands had written.
TEST(RowRunner, HoldsTheScratchOfEveryBandThatRunsAtOnceBeforeTheFirst) {
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one processor";
  const RunSettings settings{.concurrency = 4};
  const koJXBbox2l region{0, 0, 1, 400};
  const auto slowly = [] { std::this_thread::sleep_for(std::chrono::microseconds(100)); };
  {
    std::atomic<int> rows = 0;
    // While this object lives, allocations on other threads fail, so the body uses nothing but its
    // scratch row and atomics.
    const FailingAllocationsElsewhere elsewhere;
    const RowOptions options{.parallel = true, .scratch_bytes = 64};
    EXPECT_EQ(WalkRows(settings, {.region = region}, options,
                       [&](const Row& row) {
                         *row.Scratch<int>() = row.y;
                         slowly();
                         // The pause between the write and this check gives a band on the same
                         // scratch time to overwrite it; such a row would not count, and the total
                         // would fall below 400.
                         rows += *row.Scratch<int>() == row.y;
                       })
                  .error,
              oxelErrNone);
    EXPECT_EQ(rows, 400);
  }

  struct State {
    std::atomic<bool> held = false;
  };
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<int> made = 0, bands = 0;
  std::atomic<bool> made_elsewhere = false, made_late = false, shared = false;
  const auto make = [&] {
    made_elsewhere = made_elsewhere || std::this_thread::get_id() != caller;
    made_late = made_late || bands > 0;
    ++made;
    return State{};
  };
  const RunStatus status = WalkBandsWithState(settings, region, make, [&](State& state, const koJXBbox2l& band) {
    ++bands;
    shared = shared || state.held.exchange(true);
    for (int i = 0; i < band.size.y; ++i) slowly();
    state.held = false;
  });
  EXPECT_EQ(status.error, oxelErrNone);
  EXPECT_GT(bands, 1);
  EXPECT_EQ(made, BandsAtOnce(settings, region));
  EXPECT_LE(made, 4);
  EXPECT_FALSE(made_elsewhere || made_late || shared);

  // A state that cannot be had stops the run before any band runs.
  made = bands = 0;
  const auto make_all_but_last = [&] {
    // If four bands run at once, three states are made and the fourth throws, so states already
    // built must not let a band begin.
    if (++made == BandsAtOnce(settings, region)) throw std::bad_alloc();
    return State{};
  };
  EXPECT_EQ(WalkBandsWithState(settings, region, make_all_but_last, [&](State&, const koJXBbox2l&) { ++bands; }).error,
            oxelErrOutOfMemory);
  EXPECT_EQ(bands, 0);

  // A walk of rows with a state for each band holds the states and their scratch rows alike, and a state that says it
  // lacks its memory stops the run as one that cannot be had does.
  struct RowState {
    bool has_memory = true;
    std::atomic<bool> held = false;
    bool HasMemory() const { return has_memory; }
  };
  const RowOptions options{.parallel = true, .scratch_bytes = 64};
  for (const bool short_of_memory : {false, true}) {
    SCOPED_TRACE(short_of_memory ? "short of memory" : "with memory");
    made = 0;
    made_elsewhere = made_late = shared = false;
    std::atomic<int> rows = 0;
    const FailingAllocationsElsewhere elsewhere;
    const auto make_rows = [&] {
      made_elsewhere = made_elsewhere || std::this_thread::get_id() != caller;
      made_late = made_late || rows > 0;
      // made counts only when short_of_memory is set: then the last state reports that it has no
      // memory, and those before it report that they have.
      return RowState{.has_memory = !short_of_memory || ++made < BandsAtOnce(settings, region)};
    };
    const RunStatus walked =
        WalkRowsWithState(settings, {.region = region}, options, make_rows, [&](RowState& state, const Row& row) {
          shared = shared || state.held.exchange(true);
          *row.Scratch<int>() = row.y;
          slowly();
          rows += *row.Scratch<int>() == row.y;
          state.held = false;
        });
    EXPECT_EQ(walked.error, short_of_memory ? oxelErrOutOfMemory : oxelErrNone);
    EXPECT_EQ(rows, short_of_memory ? 0 : 400);
    EXPECT_FALSE(made_elsewhere || made_late || shared);
  }
}

TEST(RowRunner, ReportsAFailureInAnyRow) {
  const RowImages images{.region = {0, 0, 1, 500}};
  for (const bool parallel : {false, true}) {
    // A body may return a RunStatus, and the error of a single row becomes the error of the walk.
    const auto refuse = [](const Row& row) { return RunStatus{row.y == 77 ? oxelErrInvalidMode : oxelErrNone}; };
    EXPECT_EQ(WalkRows({}, images, {.parallel = parallel}, refuse).error, oxelErrInvalidMode);

    const auto run_out = [](const Row& row) {
      // An exception that left a worker thread would end the process, so the walk has to catch it
      // there and turn it into a code.
      if (row.y == 77) throw std::bad_alloc();
    };
    EXPECT_EQ(WalkRows({}, images, {.parallel = parallel}, run_out).error, oxelErrOutOfMemory);

    // No allocation of SIZE_MAX bytes can succeed, and the body fails the test if a row runs
    // before that is found.
    const RowOptions too_much{.parallel = parallel, .scratch_bytes = SIZE_MAX};
    EXPECT_EQ(WalkRows({}, images, too_much, [](const Row&) { FAIL(); }).error, oxelErrOutOfMemory);
  }
}

}  // namespace
}  // namespace jxtest
