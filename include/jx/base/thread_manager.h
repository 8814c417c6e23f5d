// The policy of parallel jobs: thread counts, task arenas and statistics.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "jx/base/api.h"
#include "jx/base/lock.h"
#include "jx/base/perf_timer.h"

JX_API extern int g_StatsArraySize;          ///< Records in the statistics ring: 512.
JX_API extern int g_MaxConcurrentObservers;  ///< Observers made when statistics are switched on: 32.
JX_API extern int g_nCores;                  ///< Hardware threads that the process may use.
JX_API extern int g_nProcessorGroups;        ///< Always 1.
JX_API extern int g_nGroupCores;             ///< Hardware threads in the processor group: all of them.
JX_API extern int g_nMinTBBPoolSize;         ///< The smallest thread count: 2.

/// Guards the thread manager's arenas, counters and statistics.
JX_API extern oxelLock g_lockArenas;

/// The processor group that every job is given: none.
inline constexpr int koJXNoProcessorGroup = -2;

/// What is recorded of one job. Its layout is fixed, and only the first two fields ever vary.
struct _TBBJobStatistics {
  int32_t concurrency = 0;
  int32_t grain = 0;
  int32_t reserved_a[2] = {};
  uint64_t affinity_mask = 0;
  int16_t processor_group = koJXNoProcessorGroup;
  int16_t reserved_b = 0;
  int32_t reserved_c[2] = {-1, -1};
  int32_t reserved_d[5] = {};
};
static_assert(sizeof(_TBBJobStatistics) == 56);

/// A job's record with a timer and counters, for a host that watches jobs of its own.
class JX_API AnOXELObserver : public _TBBJobStatistics {
 public:
  virtual ~AnOXELObserver();

  /// Resets the record and the counters for a job of this concurrency and grain.
  void Init(int job_concurrency, int job_grain);
  void InitParams() { Init(0, 0); }
  /// Does nothing.
  void Cleanup() {}

  koPerfTimer timer;
  int active_workers = 0;
  int in_use = 0;
};

/// A task arena of the scheduler, opaque outside the library.
class AnOXELTBBArena;

/// Decides how many threads a job gets, and keeps task arenas for reuse, since they are costly to build. There is one
/// instance, s_oGlobalTBBManager. Any operation may be called while jobs run.
class JX_API koJXTBBManager {
 public:
  koJXTBBManager();
  koJXTBBManager(const koJXTBBManager&) = delete;
  koJXTBBManager& operator=(const koJXTBBManager&) = delete;
  virtual ~koJXTBBManager();

  /// With 0, every job runs on its calling thread. The default is 1.
  void Enable(int enable);
  int IsEnabled() const { return m_bEnabled; }

  /// Non-zero prepares the arena cache, if the manager is enabled; the first parallel job does so too. 0 drops the
  /// cache and switches statistics off.
  void Activate(int activate);
  /// 1 when enabled and activated.
  int IsActivated() const;

  /// The most threads that work on one job, at least g_nMinTBBPoolSize, from the next activation on. 0 is the default,
  /// g_nCores.
  void SetNumberOfThreads(unsigned count);
  unsigned GetNumberOfThreads() const { return m_nThreads; }

  /// The largest concurrency that a job gets, at most g_nGroupCores. 0 is the default: half the cores, but 4 if there
  /// are that many.
  void SetMaxArenaConcurrency(unsigned concurrency);
  unsigned GetMaxArenaConcurrency() const { return m_nMaxArenaConcurrency; }

  /// Gives every job this concurrency, whatever it asks for; the maximum still limits its arena. 0 ends the override.
  void SetArenaConcurrencyOverride(int concurrency);

  /// Does nothing: there is one processor group.
  void SetDefaultProcessorGroup(int group);

  /// The priority that the thread which loaded the library had.
  int GetInitPriority() const { return m_nInitPriority; }

  /// Plans a job of `rows` rows. `concurrency` comes in as the wish (0 or less: rows^(1/2.41)) and leaves as the grant;
  /// `grain` becomes half of one thread's share, and `group` koJXNoProcessorGroup.
  void deriveConcurrency(int rows, int& concurrency, int& grain, int& group) const;

  /// Lends an arena for `index` + 1 threads, after fitting `index` to the override and the maximum. Null when disabled.
  AnOXELTBBArena* GetTBBArena(int& index);
  /// Takes an arena back, with the index that GetTBBArena left. With an index out of range the arena is destroyed.
  void ReleaseTBBArena(int index, AnOXELTBBArena* arena);
  /// Destroys the idle arenas, which leaves the manager not activated.
  void freeArenas();
  /// The most arenas, and the most threads, that were lent at once. A non-zero `reset` starts both counts afresh.
  void GetArenaUsageStatistics(int& max_arenas, int& max_threads, int reset);

  /// Non-zero records every job in a ring of g_StatsArraySize records, if the manager is enabled. 0 drops the ring.
  void EnableStats(int enable);
  int IsStatsEnabled() const { return m_bStatsEnabled; }
  /// The ring, or null while statistics are off. Read it while no job runs.
  _TBBJobStatistics* GetStatsArray();
  /// One past the slot written last.
  unsigned GetStatsIndex() const { return m_nStatsIndex; }
  void SetStatsIndex(unsigned index);
  /// Copies the newest record and returns 1, or returns 0 when there is none.
  int GetLatestJobStatistics(_TBBJobStatistics& record) const;
  /// Appends a record. Does nothing for null, or while statistics are off.
  void UpdateLatestJobStatistics(const _TBBJobStatistics* record);
  /// The first observer that is not in use; null when there is none or statistics are off.
  AnOXELObserver* GetOXELObserver();

 private:
  struct Usage {
    int arenas = 0;
    int threads = 0;
  };

  // Jobs read these without the lock.
  std::atomic<int> m_bEnabled = 1;
  std::atomic<unsigned> m_nThreads = 1;
  std::atomic<unsigned> m_nMaxArenaConcurrency = 1;
  std::atomic<int> m_nArenaConcurrencyOverride = -1;  // As a list index: the concurrency less one.
  std::atomic<int> m_bStatsEnabled = 0;
  std::atomic<unsigned> m_nStatsIndex = 0;
  const int m_nInitPriority;

  // List i holds the idle arenas for i + 1 threads. There are no lists until activation.
  std::vector<std::unique_ptr<AnOXELTBBArena>> m_pArenaLists;
  unsigned threads_at_activation_ = 1;
  Usage lent_;
  Usage most_lent_;
  std::vector<_TBBJobStatistics> m_pStatsArray;
  std::vector<AnOXELObserver> m_ppObservers;
};

JX_API extern koJXTBBManager s_oGlobalTBBManager;
