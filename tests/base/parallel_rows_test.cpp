/*
 * Checks how row ranges are divided among threads and how the shared manager lends out arenas and
 * records jobs. RunRows asks the manager for a concurrency and a grain, borrows an arena when more
 * than one thread is planned, and returns it afterwards. The manager and the core counts are
 * global, so the fixture resets them around each test.
 */
#include "jx/base/parallel_rows.h"

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <stdexcept>
#include <thread>
#include <vector>

#include "jx/base/globals.h"
#include "jx/base/thread_manager.h"

namespace jxtest {
namespace {

using kojx::RowRange;

koJXTBBManager& manager = s_oGlobalTBBManager;

template <class Body>
void Execute(int begin, int end, const Body& body) {
  kojx::RunRows(begin, end, koJXAutoConcurrency, koJXAnyProcessorGroup, body);
}

// Behaves as on a machine of eight cores, whatever this one has.
class ParallelRows : public testing::Test {
 protected:
  void SetUp() override { Reset(8); }
  void TearDown() override { Reset(g_nCores); }

  // Zero restores the limit derived from the core count and switches the override off. The final
  // PeakUsage discards what earlier work left in the statistics.
  static void Reset(int cores) {
    manager.Activate(0);
    manager.Enable(1);
    g_nGroupCores = cores;
    manager.SetMaxArenaConcurrency(0);
    manager.SetArenaConcurrencyOverride(0);
    PeakUsage();
  }

  static std::pair<int, int> Plan(int rows, int concurrency) {
    // The starting grain is arbitrary; deriveConcurrency must replace it.
    int grain = 31;
    int group = koJXAnyProcessorGroup;
    manager.deriveConcurrency(rows, concurrency, grain, group);
    return {concurrency, grain};
  }

  static std::pair<int, int> PeakUsage() {
    std::pair<int, int> peak;
    // The last argument clears the peaks, so each call reports what happened since the previous
    // one.
    manager.GetArenaUsageStatistics(peak.first, peak.second, 1);
    return peak;
  }
};

TEST_F(ParallelRows, PlansConcurrencyAndGrain) {
  const struct {
    // The grain is the rows divided by twice the concurrency, but at least 1: 1080 / (2 * 4) =
    // 135, and 3 / 8 becomes 1. A wish of 100 is cut to the limit of 4.
    int rows, wish, concurrency, grain;
  } cases[] = {{0, 3, 1, 1},      {5, 0, 1, 2},      {6, -1, 2, 1},       {16, 0, 3, 2},
               {1080, 0, 4, 135}, {1000, 2, 2, 250}, {1000, 100, 4, 125}, {3, 4, 4, 1}};
  for (const auto& c : cases) EXPECT_EQ(Plan(c.rows, c.wish), std::pair(c.concurrency, c.grain)) << c.rows;

  manager.SetArenaConcurrencyOverride(6);
  // The override beats both the wish of 1 and the limit of 4, giving 1200 / 12 = 100.
  EXPECT_EQ(Plan(1200, 1), std::pair(6, 100));
  manager.Enable(0);
  EXPECT_EQ(Plan(1200, 4), std::pair(1, 1));
}

TEST_F(ParallelRows, LimitsFollowTheCores) {
  // The limits fit half the cores, raised to four where that many exist, as with six cores.
  for (const auto& [cores, limit] : {std::pair{1, 1u}, {2, 2u}, {6, 4u}, {8, 4u}, {12, 6u}}) {
    Reset(cores);
    EXPECT_EQ(koJXProcessorGlobalInitializer::GetMaxTBBTaskConcurrency(), limit);
  }
  koJXProcessorGlobalInitializer::SetMaxTBBTaskConcurrency(64);
  // The loop ended with 12 cores, and the request for 64 is cut to that.
  EXPECT_EQ(manager.GetMaxArenaConcurrency(), 12u);
  koJXProcessorGlobalInitializer::SetNumberOfTBBThreads(1);
  // One thread is raised to two, while zero means the number of cores.
  EXPECT_EQ(manager.GetNumberOfThreads(), 2u);
  koJXProcessorGlobalInitializer::SetNumberOfTBBThreads(0);
  EXPECT_EQ(static_cast<int>(manager.GetNumberOfThreads()), g_nCores);
}

TEST_F(ParallelRows, VisitsEachRowOnceForSeveralHostsAtOnce) {
  static constexpr int kJobs = 50;
  manager.EnableStats(1);
  const auto host = [] {
    std::vector<int> visits(1000);
    for (int job = 0; job < kJobs; ++job) {
      Execute(-100, 900, [&](const RowRange& rows) {
        // Plain ints suffice because the ranges of a job do not overlap and a host's jobs follow
        // one another.
        for (int row = rows.begin(); row < rows.end(); ++row) ++visits[row + 100];
      });
    }
    EXPECT_EQ(std::ranges::count(visits, kJobs), 1000);
  };
  { const std::jthread hosts[] = {std::jthread(host), std::jthread(host), std::jthread(host)}; }
  // The hosts were joined at the end of the block above, so the count is final.
  EXPECT_EQ(manager.GetStatsIndex(), 3u * kJobs);
}

TEST_F(ParallelRows, TakesRangesOfEveryLength) {
  const struct {
    int begin, end;
    int64_t rows;
    int arenas;
  } cases[] = {{10, 10, 0, 0}, {10, 5, 0, 0}, {10, 15, 5, 0}, {INT_MIN, INT_MAX, UINT_MAX, 1}};
  for (const auto& c : cases) {
    std::atomic<int64_t> total = 0;
    Execute(c.begin, c.end, [&](const RowRange& rows) { total += int64_t{rows.end()} - rows.begin(); });
    EXPECT_EQ(total, c.rows);
    EXPECT_EQ(PeakUsage().first, c.arenas);
  }
}

TEST_F(ParallelRows, RowsRunUnderTheCallersFloatingPointModes) {
  constexpr unsigned kFlushBits = 0x8040;
  const unsigned saved = _mm_getcsr();
  // The modes alternate so that a worker keeping those of the previous job would be noticed.
  for (const unsigned modes : {kFlushBits, 0u, kFlushBits}) {
    _mm_setcsr((saved & ~kFlushBits) | modes);
    Execute(0, 64, [&](const RowRange&) {
      // The pause gives other workers time to take a share of the rows.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      EXPECT_EQ(_mm_getcsr() & kFlushBits, modes);
    });
  }
  _mm_setcsr(saved);
}

TEST_F(ParallelRows, GivesItsArenaBackWhateverTheBodyDoes) {
  EXPECT_THROW(Execute(0, 100, [](const RowRange&) { throw std::runtime_error("row"); }), std::runtime_error);
  Execute(0, 100, [](const RowRange&) { manager.Activate(0); });
  Execute(0, 100, [](const RowRange&) {});
  // A peak of one arena shows that neither the exception nor the deactivation inside a body left
  // one on loan.
  EXPECT_EQ(PeakUsage(), std::pair(1, 4));
}

TEST_F(ParallelRows, ReusesArenasLastInFirstOut) {
  int index = 7;
  AnOXELTBBArena* first = manager.GetTBBArena(index);
  // The index is lowered from 7 to 3 to suit the limit of four threads; two such arenas account
  // for the peak of 8.
  EXPECT_EQ(index, 3);
  AnOXELTBBArena* second = manager.GetTBBArena(index);
  manager.ReleaseTBBArena(index, first);
  manager.ReleaseTBBArena(index, second);
  EXPECT_EQ(PeakUsage(), std::pair(2, 8));
  // second was released last, so it is handed out first.
  EXPECT_EQ(manager.GetTBBArena(index), second);
  manager.ReleaseTBBArena(index, second);

  EXPECT_EQ(manager.IsActivated(), 1);
  manager.Enable(0);
  EXPECT_EQ(manager.GetTBBArena(index), nullptr);
  EXPECT_EQ(manager.IsActivated(), 0);
}

TEST_F(ParallelRows, RecordsJobsInARing) {
  _TBBJobStatistics record;
  manager.EnableStats(1);
  EXPECT_EQ(manager.GetLatestJobStatistics(record), 0);

  manager.SetStatsIndex(511);
  Execute(0, 1080, [](const RowRange&) {});
  ASSERT_EQ(manager.GetLatestJobStatistics(record), 1);
  EXPECT_EQ(std::pair(record.concurrency, record.grain), std::pair(4, 135));
  Execute(0, 4, [](const RowRange&) {});
  // The first job fills slot 511, the last one, and the next goes to slot 0, so the index is 1
  // again. Its 4 rows run on one thread with a grain of 4 / 2 = 2.
  EXPECT_EQ(manager.GetStatsIndex(), 1u);
  EXPECT_EQ(manager.GetStatsArray()[0].grain, 2);

  manager.SetStatsIndex(513);
  // An index beyond the 512 slots yields no record.
  EXPECT_EQ(manager.GetLatestJobStatistics(record), 0);
  manager.Activate(0);
  manager.Enable(0);
  manager.EnableStats(1);
  // A disabled manager has no statistics array, even when statistics are requested.
  EXPECT_EQ(manager.GetStatsArray(), nullptr);
}

}  // namespace
}  // namespace jxtest
