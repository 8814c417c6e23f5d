/*
 * Decides how many threads a row job gets and lends out the TBB arenas that such jobs run in. A
 * job calls deriveConcurrency, borrows with GetTBBArena and gives back with ReleaseTBBArena.
 * m_pArenaLists keeps idle arenas by size, index n for n + 1 threads, and is empty while the
 * manager is inactive. g_lockArenas guards the lists, the loan counts and the statistics; methods
 * that hold it call others that take it, so it must be recursive.
 */
#include "jx/base/thread_manager.h"

#include <tbb/info.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/arena.h"

using kojx::ScopedLock;

constinit int g_StatsArraySize = 512;
constinit int g_MaxConcurrentObservers = 32;
constinit int g_nCores = 1;
constinit int g_nProcessorGroups = 1;
constinit int g_nGroupCores = 1;
constinit int g_nMinTBBPoolSize = 2;

namespace {

// Row jobs are mostly bound by memory, so the second thread of each core adds little.
unsigned DefaultMaxConcurrency() {
  // Half of the group's threads, but no fewer than 4 where there are that many: 16 gives 8, 6
  // gives 4 and 2 gives 2.
  const int share = g_nProcessorGroups < 2 ? g_nGroupCores / 2 : g_nGroupCores;
  return std::max({share, std::min(g_nGroupCores, 4), 1});
}

int AutomaticConcurrency(int rows) {
  constexpr double kExponent = 0.41493775933609955;  // 1 / 2.41
  // Grows much more slowly than the rows: 100 rows ask for 6 threads and 1080 for 18, before the
  // limit is applied.
  return static_cast<int>(std::pow(rows, kExponent));
}

}  // namespace

AnOXELObserver::~AnOXELObserver() = default;

void AnOXELObserver::Init(int job_concurrency, int job_grain) {
  // Assigns just the statistics part of the observer; fields not named here return to their
  // defaults.
  static_cast<_TBBJobStatistics&>(*this) = {.concurrency = job_concurrency, .grain = job_grain};
  active_workers = 0;
  in_use = 0;
}

koJXTBBManager::koJXTBBManager() : m_nInitPriority(oxelGetThreadPriority()) {
  g_nCores = g_nGroupCores = std::max(tbb::info::default_concurrency(), 1);
  m_nThreads = g_nCores;
  // Reads g_nGroupCores, so it must follow the assignment above.
  m_nMaxArenaConcurrency = DefaultMaxConcurrency();
}

koJXTBBManager::~koJXTBBManager() { m_bEnabled = 0; }

void koJXTBBManager::Enable(int enable) {
  const ScopedLock lock(g_lockArenas);
  m_bEnabled = enable;
}

// Turning on makes one empty list per core, and arenas are built when first borrowed. It changes
// nothing if the manager is disabled or already active. Turning off frees the idle arenas and
// drops the statistics.
void koJXTBBManager::Activate(int activate) {
  const ScopedLock lock(g_lockArenas);
  if (!activate) {
    freeArenas();
    EnableStats(0);
  } else if (m_bEnabled && m_pArenaLists.empty()) {
    m_pArenaLists.resize(g_nGroupCores);
    // New arenas are capped by this copy, so a later SetNumberOfThreads takes effect at the next
    // activation.
    threads_at_activation_ = m_nThreads;
  }
}

int koJXTBBManager::IsActivated() const {
  const ScopedLock lock(g_lockArenas);
  return m_bEnabled && !m_pArenaLists.empty();
}

void koJXTBBManager::SetNumberOfThreads(unsigned count) {
  // Zero means one thread per core; other counts are raised to the minimum, so 1 becomes 2.
  m_nThreads = count == 0 ? static_cast<unsigned>(g_nCores) : std::max<unsigned>(count, g_nMinTBBPoolSize);
}

void koJXTBBManager::SetMaxArenaConcurrency(unsigned concurrency) {
  const ScopedLock lock(g_lockArenas);
  m_nMaxArenaConcurrency =
      concurrency == 0 ? DefaultMaxConcurrency() : std::min<unsigned>(concurrency, std::max(g_nGroupCores, 1));
}

void koJXTBBManager::SetArenaConcurrencyOverride(int concurrency) {
  // Stored as an arena index: 4 becomes 3, while zero or less becomes -1, which means no override.
  m_nArenaConcurrencyOverride = std::max(concurrency, 0) - 1;
}

void koJXTBBManager::SetDefaultProcessorGroup(int) {}

// `concurrency` carries the caller's wish in, with zero or less for automatic, and the decision
// out. A result of 1 makes ExecuteRows run the job on the calling thread.
void koJXTBBManager::deriveConcurrency(int rows, int& concurrency, int& grain, int& group) const {
  group = koJXNoProcessorGroup;
  if (!m_bEnabled || rows <= 0) {
    concurrency = 1;
    grain = 1;
    return;
  }
  if (const int forced_index = m_nArenaConcurrencyOverride; forced_index >= 0) {
    concurrency = forced_index + 1;
  } else {
    const int wish = concurrency > 0 ? concurrency : AutomaticConcurrency(rows);
    concurrency = std::min(wish, static_cast<int>(m_nMaxArenaConcurrency));
  }
  // Aims at about two shares per thread, so that uneven rows can balance out: 1080 rows on 8
  // threads give a grain of 67.
  grain = std::max(rows / concurrency / 2, 1);
}

// May change `index`, and the caller must return the arena under the changed value, or it lands in
// the wrong list. The caller owns the arena until then. Null means that the manager is disabled.
AnOXELTBBArena* koJXTBBManager::GetTBBArena(int& index) {
  const ScopedLock lock(g_lockArenas);
  Activate(1);
  if (const int forced_index = m_nArenaConcurrencyOverride; forced_index >= 0) index = forced_index;
  const int last_index = static_cast<int>(m_nMaxArenaConcurrency) - 1;
  if (index < 0 || index > last_index) index = last_index;
  if (!m_bEnabled || index >= std::ssize(m_pArenaLists)) return nullptr;

  std::unique_ptr<AnOXELTBBArena> arena = std::move(m_pArenaLists[index]);
  if (arena) {
    m_pArenaLists[index] = std::move(arena->next_idle);
  } else {
    arena = std::make_unique<AnOXELTBBArena>(std::min<unsigned>(index + 1, threads_at_activation_));
  }
  // Counted after the arena exists, so a failed construction leaves the counts right.
  lent_ = {lent_.arenas + 1, lent_.threads + index + 1};
  most_lent_ = {std::max(most_lent_.arenas, lent_.arenas), std::max(most_lent_.threads, lent_.threads)};
  return arena.release();
}

void koJXTBBManager::ReleaseTBBArena(int index, AnOXELTBBArena* arena) {
  // Takes ownership first, so that every early return destroys the arena. Being declared before
  // the lock, it is also destroyed after the lock is released.
  std::unique_ptr<AnOXELTBBArena> returned(arena);
  if (!returned || index < 0 || index >= g_nGroupCores) return;

  const ScopedLock lock(g_lockArenas);
  lent_ = {lent_.arenas - 1, lent_.threads - index - 1};
  if (index >= std::ssize(m_pArenaLists)) return;  // Deactivated while the job ran.
  returned->next_idle = std::move(m_pArenaLists[index]);
  m_pArenaLists[index] = std::move(returned);
}

void koJXTBBManager::freeArenas() {
  const ScopedLock lock(g_lockArenas);
  // Frees idle arenas only; one on loan is destroyed when ReleaseTBBArena finds no list for it.
  m_pArenaLists.clear();
}

void koJXTBBManager::GetArenaUsageStatistics(int& max_arenas, int& max_threads, int reset) {
  const ScopedLock lock(g_lockArenas);
  max_arenas = most_lent_.arenas;
  max_threads = most_lent_.threads;
  // Clears the peaks but not the current loans, which still have to be counted down.
  if (reset) most_lent_ = {};
}

void koJXTBBManager::EnableStats(int enable) {
  const ScopedLock lock(g_lockArenas);
  if (!enable) {
    m_bStatsEnabled = 0;
    m_nStatsIndex = 0;
    // Pointers obtained from GetStatsArray or GetOXELObserver must not be used after this.
    m_pStatsArray.clear();
    m_ppObservers.clear();
  } else if (m_bEnabled && !m_bStatsEnabled) {
    m_pStatsArray.resize(g_StatsArraySize);
    m_ppObservers.resize(g_MaxConcurrentObservers);
    m_bStatsEnabled = 1;
  }
}

_TBBJobStatistics* koJXTBBManager::GetStatsArray() {
  const ScopedLock lock(g_lockArenas);
  return m_pStatsArray.empty() ? nullptr : m_pStatsArray.data();
}

void koJXTBBManager::SetStatsIndex(unsigned index) {
  const ScopedLock lock(g_lockArenas);
  m_nStatsIndex = index;
}

int koJXTBBManager::GetLatestJobStatistics(_TBBJobStatistics& record) const {
  const ScopedLock lock(g_lockArenas);
  // The index is one past the latest record, so zero means that there is none.
  if (m_nStatsIndex == 0 || m_nStatsIndex > m_pStatsArray.size()) return 0;
  record = m_pStatsArray[m_nStatsIndex - 1];
  return 1;
}

void koJXTBBManager::UpdateLatestJobStatistics(const _TBBJobStatistics* record) {
  const ScopedLock lock(g_lockArenas);
  if (!record || m_pStatsArray.empty()) return;
  // Wraps before writing rather than after, so the index stays one past the latest record. After
  // slot 511 it rests at 512, and the next record goes to slot 0.
  if (m_nStatsIndex >= m_pStatsArray.size()) m_nStatsIndex = 0;
  m_pStatsArray[m_nStatsIndex++] = *record;
}

AnOXELObserver* koJXTBBManager::GetOXELObserver() {
  const ScopedLock lock(g_lockArenas);
  const auto idle = std::ranges::find(m_ppObservers, 0, &AnOXELObserver::in_use);
  // Null if all observers are busy or statistics are off. The one found is not marked as in use
  // here.
  return idle == m_ppObservers.end() ? nullptr : &*idle;
}
