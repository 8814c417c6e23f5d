// A definition in the program comes before those of shared libraries, so the allocators below serve libjx.so too. Each
// passes its request on to the one that it hides, which keeps the address sanitizer's checks of new and delete; what
// that one asks of the others meanwhile is the same request, and is neither counted nor failed again.
#include "support/failing_allocation.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string_view>
#include <thread>

#include "jx/base/memory.h"
#include "jx/base/thread_manager.h"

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

/// Where the thread library's code is loaded: from `begin` to before `end`, or nowhere.
struct CodeSpan {
  uintptr_t begin = 0;
  uintptr_t end = 0;
};

CodeSpan ThreadLibraryCode() {
  CodeSpan span;
  dl_iterate_phdr(
      [](dl_phdr_info* object, size_t, void* found) {
        const std::string_view path = object->dlpi_name ? object->dlpi_name : "";
        if (!path.substr(path.rfind('/') + 1).starts_with("libtbb.")) return 0;
        CodeSpan& code = *static_cast<CodeSpan*>(found);
        for (int i = 0; i < object->dlpi_phnum; ++i) {
          const ElfW(Phdr)& segment = object->dlpi_phdr[i];
          if (segment.p_type != PT_LOAD || (segment.p_flags & PF_X) == 0) continue;
          const uintptr_t begin = object->dlpi_addr + segment.p_vaddr;
          code = {code.end == 0 ? begin : std::min(code.begin, begin), std::max(code.end, begin + segment.p_memsz)};
        }
        return 1;
      },
      &span);
  return span;
}

/// Whether the code at `caller` is the thread library's. Its pool starts its threads as jobs first want them, and a
/// thread that wakes may start others, taking memory for each on its own thread: outside any run, where no failure can
/// be caught, or deep in the pool's handing out of a run's rows. A run's own allocations are the library's and the
/// standard library's.
bool IsTheThreadLibrarys(const void* caller) {
  static const CodeSpan code = ThreadLibraryCode();
  const auto address = reinterpret_cast<uintptr_t>(caller);
  return address >= code.begin && address < code.end;
}

bool FailsAnywhere(const void* caller) {
  int left = allocations_anywhere_before_failure.load(std::memory_order_relaxed);
  if (left < 0 || IsTheThreadLibrarys(caller)) return false;
  while (left >= 0) {
    if (allocations_anywhere_before_failure.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) {
      return left == 0;
    }
  }
  return false;
}

thread_local bool passing_on = false;

bool FailsNow(const void* caller) {
  if (passing_on) return false;
  return (allocations_before_failure != kNoFailureDue && allocations_before_failure-- == 0) || FailsAnywhere(caller);
}

bool RefusesSize(size_t size) {
  if (!watches_sizes || passing_on) return false;
  largest_size = std::max(largest_size, size);
  return size >= refused_size;
}

template <class... Arguments>
auto HiddenAllocator(const char* symbol) {
  return reinterpret_cast<void* (*)(Arguments...)>(dlsym(RTLD_NEXT, symbol));
}

/// Hands a request on to the allocator that `allocate` hides.
template <class Allocator, class... Arguments>
void* PassOn(Allocator allocate, const Arguments&... arguments) {
  struct Passing {
    Passing() { passing_on = true; }
    ~Passing() { passing_on = false; }
  } const passing;
  return allocate(arguments...);
}

}  // namespace

void* operator new(std::size_t size) {
  static const auto allocate = HiddenAllocator<std::size_t>("_Znwm");
  if (FailsNow(__builtin_return_address(0)) || RefusesSize(size)) throw std::bad_alloc();
  return PassOn(allocate, size);
}

void* operator new[](std::size_t size) {
  static const auto allocate = HiddenAllocator<std::size_t>("_Znam");
  if (FailsNow(__builtin_return_address(0)) || RefusesSize(size)) throw std::bad_alloc();
  return PassOn(allocate, size);
}

void* operator new(std::size_t size, std::align_val_t alignment) {
  static const auto allocate = HiddenAllocator<std::size_t, std::align_val_t>("_ZnwmSt11align_val_t");
  if (FailsNow(__builtin_return_address(0)) || RefusesSize(size)) throw std::bad_alloc();
  return PassOn(allocate, size, alignment);
}

void* operator new[](std::size_t size, std::align_val_t alignment) {
  static const auto allocate = HiddenAllocator<std::size_t, std::align_val_t>("_ZnamSt11align_val_t");
  if (FailsNow(__builtin_return_address(0)) || RefusesSize(size)) throw std::bad_alloc();
  return PassOn(allocate, size, alignment);
}

void* operator new(std::size_t size, const std::nothrow_t& tag) noexcept {
  static const auto allocate = HiddenAllocator<std::size_t, const std::nothrow_t&>("_ZnwmRKSt9nothrow_t");
  return FailsNow(__builtin_return_address(0)) || RefusesSize(size) ? nullptr : PassOn(allocate, size, tag);
}

void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  static const auto allocate = HiddenAllocator<std::size_t, const std::nothrow_t&>("_ZnamRKSt9nothrow_t");
  return FailsNow(__builtin_return_address(0)) || RefusesSize(size) ? nullptr : PassOn(allocate, size, tag);
}

void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t& tag) noexcept {
  static const auto allocate =
      HiddenAllocator<std::size_t, std::align_val_t, const std::nothrow_t&>("_ZnwmSt11align_val_tRKSt9nothrow_t");
  return FailsNow(__builtin_return_address(0)) || RefusesSize(size) ? nullptr : PassOn(allocate, size, alignment, tag);
}

void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t& tag) noexcept {
  static const auto allocate =
      HiddenAllocator<std::size_t, std::align_val_t, const std::nothrow_t&>("_ZnamSt11align_val_tRKSt9nothrow_t");
  return FailsNow(__builtin_return_address(0)) || RefusesSize(size) ? nullptr : PassOn(allocate, size, alignment, tag);
}

void* koJXAlignedMalloc(std::size_t size, std::size_t alignment) {
  static const auto allocate = HiddenAllocator<std::size_t, std::size_t>("_Z17koJXAlignedMallocmm");
  return FailsNow(__builtin_return_address(0)) || FailsElsewhere() ? nullptr : PassOn(allocate, size, alignment);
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

FailingAllocationAnywhere::FailingAllocationAnywhere(int index) { allocations_anywhere_before_failure = index; }

FailingAllocationAnywhere::~FailingAllocationAnywhere() { allocations_anywhere_before_failure = kNoFailureDue; }

bool FailingAllocationAnywhere::HasFailed() const { return allocations_anywhere_before_failure.load() < 0; }

}  // namespace jxtest
