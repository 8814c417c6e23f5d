#pragma once

#include <cstddef>
#include <cstdint>

namespace jxtest {

/// While it lives, one allocation of this thread fails: the one with number `index`, counting from 0 every call of
/// operator new and of koJXAlignedMalloc, in the library too. The thread manager is off meanwhile, so that the whole of
/// a run is on this thread.
class FailingAllocation {
 public:
  explicit FailingAllocation(int index);
  ~FailingAllocation();
  FailingAllocation(const FailingAllocation&) = delete;
  FailingAllocation& operator=(const FailingAllocation&) = delete;

  /// Whether that allocation has been asked for.
  bool HasFailed() const;

 private:
  int threads_were_enabled_;
};

/// While it lives, each allocation of this thread by operator new of `refused_from` bytes or more fails, in the
/// library too, and the largest that operator new is asked for is kept. The thread manager is off meanwhile.
class LargeAllocations {
 public:
  explicit LargeAllocations(size_t refused_from = SIZE_MAX);
  ~LargeAllocations();
  LargeAllocations(const LargeAllocations&) = delete;
  LargeAllocations& operator=(const LargeAllocations&) = delete;

  /// The most bytes asked for at once so far.
  size_t Largest() const;

 private:
  int threads_were_enabled_;
};

/// While it lives, every koJXAlignedMalloc of the library's scratch memory on a thread other than this one fails, and
/// the thread manager stays as it is: the bands of a run that other threads take cannot have their memory, where the
/// calling thread's can.
class FailingAllocationsElsewhere {
 public:
  FailingAllocationsElsewhere();
  ~FailingAllocationsElsewhere();
  FailingAllocationsElsewhere(const FailingAllocationsElsewhere&) = delete;
  FailingAllocationsElsewhere& operator=(const FailingAllocationsElsewhere&) = delete;

  /// How many allocations have failed so far.
  int Failures() const;
};

/// While it lives, one allocation fails: the one with number `index`, counting from 0 every call of operator new and of
/// koJXAlignedMalloc on any thread, in the library too. The thread manager stays as it is, so which allocation of a
/// run in parallel that is may vary from run to run.
class FailingAllocationAnywhere {
 public:
  explicit FailingAllocationAnywhere(int index);
  ~FailingAllocationAnywhere();
  FailingAllocationAnywhere(const FailingAllocationAnywhere&) = delete;
  FailingAllocationAnywhere& operator=(const FailingAllocationAnywhere&) = delete;

  /// Whether that allocation has been asked for.
  bool HasFailed() const;
};

}  // namespace jxtest
