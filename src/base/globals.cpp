/*
 * Defines the state shared by the whole process: the lock over the arenas, the thread manager, the
 * image memory pool, the colour-conversion flags and the processor features found at load. The
 * flags live in one atomic word and need no lock. The TBB methods of the initializer keep nothing
 * themselves; each forwards to s_oGlobalTBBManager, whose rules on ranges and locking apply.
 */
#include "jx/base/globals.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "jx/base/cpu_support.h"
#include "jx/base/memory_pool.h"
#include "jx/base/thread_manager.h"

// The library's only objects that need constructing at load. They are built in this order, before any other static
// object, and destroyed after all others.
[[gnu::init_priority(101)]] oxelLock g_lockArenas;
// Its methods take g_lockArenas, so the lock has to exist before the manager and outlive it.
[[gnu::init_priority(102)]] koJXTBBManager s_oGlobalTBBManager;
[[gnu::init_priority(103)]] koJXMemoryPool kojx::image_memory_pool;
[[gnu::init_priority(104)]] koJXProcessorGlobalInitializer s_oGlobalInitializer;

namespace {

// Constant initialization gives the word its value before any constructor runs, so code running at
// load can already read it.
constinit std::atomic<unsigned> s_ulJXFlags = koJXFlagFilterRGBToYCC | koJXFlagFilterYCCToRGB;

// Just the exact text "0" forbids AVX2; an unset variable, an empty one or "00" leaves it allowed.
bool EnvironmentForbidsAvx2() {
  const char* setting = std::getenv("JX_AVX2");  // NOLINT(concurrency-mt-unsafe): read once, at load.
  return setting && std::strcmp(setting, "0") == 0;
}

}  // namespace

// Yields 1 when all bits of the mask are set, not just some; an empty mask therefore yields 1.
int oxelGetFlags(unsigned mask) { return (s_ulJXFlags & mask) == mask; }

void oxelSetFlags(unsigned mask, int on) {
  if (on) {
    // A single atomic read-modify-write, so threads that change different bits at once do not undo
    // each other's change.
    s_ulJXFlags |= mask;
  } else {
    s_ulJXFlags &= ~mask;
  }
}

unsigned koJXGetAllFlags() { return s_ulJXFlags; }

void oxelSetAllFlags(unsigned flags) { s_ulJXFlags = flags; }

// The enabled flags are computed from the supported ones, so the class must declare each supported
// flag before its enabled one: members are initialized in order of declaration.
koJXProcessorGlobalInitializer::koJXProcessorGlobalInitializer()
    : m_bSSE2Supported(koJXIsSupported(koJXProcSupportSSE2)),
      m_bSSE2Enabled(m_bSSE2Supported),
      m_bAVX2Supported(kojx::ProcessorHasAvx2()),
      m_bAVX2Enabled(m_bAVX2Supported && !EnvironmentForbidsAvx2()) {
  // These floating-point modes belong to a thread, so the call affects the thread that loads the
  // library, not others already running.
  koJXEnableFTZAndDAZModesIfSupported();
}

void koJXProcessorGlobalInitializer::EnableTBB(int enable) { s_oGlobalTBBManager.Enable(enable); }

int koJXProcessorGlobalInitializer::IsTBBEnabled() { return s_oGlobalTBBManager.IsEnabled(); }

void koJXProcessorGlobalInitializer::ActivateTBB(int activate) { s_oGlobalTBBManager.Activate(activate); }

int koJXProcessorGlobalInitializer::IsTBBActivated() { return s_oGlobalTBBManager.IsActivated(); }

void koJXProcessorGlobalInitializer::SetNumberOfTBBThreads(unsigned count) {
  s_oGlobalTBBManager.SetNumberOfThreads(count);
}

unsigned koJXProcessorGlobalInitializer::GetNumberOfTBBThreads() { return s_oGlobalTBBManager.GetNumberOfThreads(); }

void koJXProcessorGlobalInitializer::SetMaxTBBTaskConcurrency(unsigned concurrency) {
  s_oGlobalTBBManager.SetMaxArenaConcurrency(concurrency);
}

unsigned koJXProcessorGlobalInitializer::GetMaxTBBTaskConcurrency() {
  return s_oGlobalTBBManager.GetMaxArenaConcurrency();
}

void koJXProcessorGlobalInitializer::SetTBBStatsEnabled(int enable) { s_oGlobalTBBManager.EnableStats(enable); }

int koJXProcessorGlobalInitializer::IsTBBStatsEnabled() { return s_oGlobalTBBManager.IsStatsEnabled(); }

_TBBJobStatistics* koJXProcessorGlobalInitializer::GetStatsArray() { return s_oGlobalTBBManager.GetStatsArray(); }

void koJXProcessorGlobalInitializer::SetStatsIndex(unsigned index) { s_oGlobalTBBManager.SetStatsIndex(index); }

unsigned koJXProcessorGlobalInitializer::GetStatsIndex() { return s_oGlobalTBBManager.GetStatsIndex(); }
