#include "jx/base/parallel_rows.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_group.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <new>

#include "base/arena.h"
#include "jx/base/thread_manager.h"

namespace kojx {
namespace {

// An arena on loan from the thread manager; none if the manager has been disabled meanwhile, or memory has run out.
class BorrowedArena {
 public:
  explicit BorrowedArena(int concurrency) : index_(concurrency - 1) {
    try {
      arena_ = s_oGlobalTBBManager.GetTBBArena(index_);
    } catch (const std::bad_alloc&) {
      arena_ = nullptr;
    }
  }
  BorrowedArena(const BorrowedArena&) = delete;
  BorrowedArena& operator=(const BorrowedArena&) = delete;
  ~BorrowedArena() { s_oGlobalTBBManager.ReleaseTBBArena(index_, arena_); }

  AnOXELTBBArena* Get() const { return arena_; }

 private:
  int index_;
  AnOXELTBBArena* arena_;
};

void RunInParallel(RowRange rows, int concurrency, int grain, RowBody body) {
  const BorrowedArena arena(concurrency);
  if (!arena.Get()) return body(rows);

  // The context captures the caller's floating-point modes, and must do so out here: inside the arena, a thread has the
  // modes of whichever thread built the arena.
  using Context = tbb::task_group_context;
  Context context(Context::isolated, Context::default_traits | Context::fp_settings);
  using Range = tbb::blocked_range<int64_t>;
  const auto run_share = [body](const Range& share) {
    body({static_cast<int>(share.begin()), static_cast<int>(share.end())});
  };
  arena.Get()->execute(
      [&] { tbb::parallel_for(Range(rows.begin(), rows.end(), grain), run_share, tbb::auto_partitioner(), context); });
}

}  // namespace

void ExecuteRows(RowRange rows, int concurrency, int group, RowBody body) {
  const int64_t count = int64_t{rows.end()} - rows.begin();
  if (count <= 0) return;

  int grain = 1;
  s_oGlobalTBBManager.deriveConcurrency(static_cast<int>(std::min<int64_t>(count, INT_MAX)), concurrency, grain, group);
  if (concurrency < 2) {
    body(rows);
  } else {
    RunInParallel(rows, concurrency, grain, body);
  }

  if (s_oGlobalTBBManager.IsStatsEnabled()) {
    const _TBBJobStatistics record{.concurrency = concurrency, .grain = grain};
    s_oGlobalTBBManager.UpdateLatestJobStatistics(&record);
  }
}

ScopedJobPriority::ScopedJobPriority() {
  if (!s_oGlobalTBBManager.IsEnabled()) return;
  previous_ = oxelGetThreadPriority();
  raised_ = previous_ < s_oGlobalTBBManager.GetInitPriority();
  if (raised_) oxelSetThreadPriority(s_oGlobalTBBManager.GetInitPriority());
}

ScopedJobPriority::~ScopedJobPriority() {
  if (raised_) oxelSetThreadPriority(previous_);
}

}  // namespace kojx
