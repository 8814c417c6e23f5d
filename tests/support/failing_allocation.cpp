// A definition in the program comes before those of shared libraries, so the allocators below serve libjx.so too. Each
// passes its request on to the one that it hides, which keeps the address sanitizer's checks of new and delete.
#include "support/failing_allocation.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>
#include <set>
#include <thread>

#include "jx/base/memory.h"
#include "jx/base/thread_manager.h"
#include "jx/processor/row_runner.h"

namespace {

constexpr int kNoFailureDue = -1;
thread_local int allocations_before_failure = kNoFailureDue;

thread_local bool watches_sizes = false;
thread_local size_t refused_size = SIZE_MAX;
thread_local size_t largest_size = 0;

std::atomic<bool> fails_elsewhere = false;
std::thread::id sparing;
std::atomic<int> failures_elsewhere = 0;

bool FailsElsewhere() {
  if (!fails_elsewhere.load(std::memory_order_acquire) || std::this_thread::get_id() == sparing) return false;
  failures_elsewhere.fetch_add(1, std::memory_order_relaxed);
  return true;
}

std::atomic<int> allocations_anywhere_before_failure = kNoFailureDue;

bool FailsAnywhere() {
  int left = allocations_anywhere_before_failure.load(std::memory_order_relaxed);
  while (left >= 0) {
    if (allocations_anywhere_before_failure.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) {
      return left == 0;
    }
  }
  return false;
}

bool FailsNow() {
  return (allocations_before_failure != kNoFailureDue && allocations_before_failure-- == 0) || FailsAnywhere();
}

bool RefusesSize(size_t size) {
  if (!watches_sizes) return false;
  largest_size = std::max(largest_size, size);
  return size >= refused_size;
}

template <class... Arguments>
auto HiddenAllocator(const char* symbol) {
  return reinterpret_cast<void* (*)(Arguments...)>(dlsym(RTLD_NEXT, symbol));
}

}  // namespace

void* operator new(std::size_t size) {
  static const auto allocate = HiddenAllocator<std::size_t>("_Znwm");
  if (FailsNow() || RefusesSize(size)) throw std::bad_alloc();
  return allocate(size);
}

void* operator new(std::size_t size, const std::nothrow_t& tag) noexcept {
  static const auto allocate = HiddenAllocator<std::size_t, const std::nothrow_t&>("_ZnwmRKSt9nothrow_t");
  return FailsNow() ? nullptr : allocate(size, tag);
}

void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  static const auto allocate = HiddenAllocator<std::size_t, const std::nothrow_t&>("_ZnamRKSt9nothrow_t");
  return FailsNow() ? nullptr : allocate(size, tag);
}

void* koJXAlignedMalloc(std::size_t size, std::size_t alignment) {
  static const auto allocate = HiddenAllocator<std::size_t, std::size_t>("_Z17koJXAlignedMallocmm");
  return FailsNow() || FailsElsewhere() ? nullptr : allocate(size, alignment);
}

namespace jxtest {

FailingAllocation::FailingAllocation(int index) : threads_were_enabled_(s_oGlobalTBBManager.IsEnabled()) {
  s_oGlobalTBBManager.Enable(0);
  allocations_before_failure = index;
}

FailingAllocation::~FailingAllocation() {
  allocations_before_failure = kNoFailureDue;
  s_oGlobalTBBManager.Enable(threads_were_enabled_);
}

bool FailingAllocation::HasFailed() const { return allocations_before_failure == kNoFailureDue; }

LargeAllocations::LargeAllocations(size_t refused_from) : threads_were_enabled_(s_oGlobalTBBManager.IsEnabled()) {
  s_oGlobalTBBManager.Enable(0);
  watches_sizes = true;
  refused_size = refused_from;
  largest_size = 0;
}

LargeAllocations::~LargeAllocations() {
  watches_sizes = false;
  refused_size = SIZE_MAX;
  s_oGlobalTBBManager.Enable(threads_were_enabled_);
}

size_t LargeAllocations::Largest() const { return largest_size; }

FailingAllocationsElsewhere::FailingAllocationsElsewhere() {
  sparing = std::this_thread::get_id();
  failures_elsewhere = 0;
  fails_elsewhere.store(true, std::memory_order_release);
}

FailingAllocationsElsewhere::~FailingAllocationsElsewhere() { fails_elsewhere.store(false, std::memory_order_release); }

int FailingAllocationsElsewhere::Failures() const { return failures_elsewhere.load(); }

void StartThreads(unsigned concurrency) {
  static std::mutex lock;
  static std::set<unsigned> started;
  const std::lock_guard held(lock);
  if (!started.insert(concurrency).second) return;
  // Rows slow enough for every thread of the job to join in, again until all of them have.
  const kojx::RunSettings settings{.concurrency = concurrency};
  const koJXBbox2l region = {0, 0, 1, 512};
  const size_t threads = size_t(kojx::BandsAtOnce(settings, region));
  for (int attempt = 0; attempt < 50; ++attempt) {
    std::mutex seen_lock;
    std::set<std::thread::id> seen;
    static_cast<void>(kojx::WalkRows(settings, {.region = region}, {.parallel = true}, [&](const kojx::Row&) {
      {
        const std::lock_guard held_seen(seen_lock);
        seen.insert(std::this_thread::get_id());
      }
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }));
    if (seen.size() >= threads) return;
  }
}

FailingAllocationAnywhere::FailingAllocationAnywhere(int index) { allocations_anywhere_before_failure = index; }

FailingAllocationAnywhere::~FailingAllocationAnywhere() { allocations_anywhere_before_failure = kNoFailureDue; }

bool FailingAllocationAnywhere::HasFailed() const { return allocations_anywhere_before_failure.load() < 0; }

}  // namespace jxtest
