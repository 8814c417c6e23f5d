#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <utility>

#include "jx/base/error_codes.h"
#include "support/frame.h"
#include "support/status.h"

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
/// koJXAlignedMalloc on any thread, in the library too, but the thread library's own. The thread manager stays as it
/// is, so which allocation of a run in parallel that is may vary from run to run. The thread library's pool starts its
/// threads as jobs first want them, and a thread that wakes may start others, taking memory on its own thread outside
/// any run, where a failure could only end the program: those allocations are neither counted nor failed.
class FailingAllocationAnywhere {
 public:
  explicit FailingAllocationAnywhere(int index);
  ~FailingAllocationAnywhere();
  FailingAllocationAnywhere(const FailingAllocationAnywhere&) = delete;
  FailingAllocationAnywhere& operator=(const FailingAllocationAnywhere&) = delete;

  /// Whether that allocation has been asked for.
  bool HasFailed() const;
};

/// Executes an effect with one allocation failing, as FailingAllocationAnywhere fails it: the one with number `index`,
/// or none where the index is below 0.
class FailingExecution {
 public:
  explicit FailingExecution(int index) : index_(index) {}

  template <class Effect>
  int operator()(Effect& effect) const {
    if (index_ < 0) return ExecuteError(effect);
    const FailingAllocationAnywhere allocation(index_);
    const int error = ExecuteError(effect);
    failed_ = allocation.HasFailed();
    return error;
  }

  /// Whether the allocation failed in the last execution.
  bool Failed() const { return failed_; }

 private:
  int index_;
  mutable bool failed_ = false;
};

/// What a run gives: its code, and the image that it writes, as it was before and after.
struct WrittenRun {
  int error;
  Frame before;
  Frame after;
};

/// Runs `effect` at `concurrency` by `execute`, noting `output`, the image that it writes, before and after.
template <class Effect>
WrittenRun RunWritten(Effect& effect, unsigned concurrency, const FailingExecution& execute, const Frame& output) {
  effect.SetProcessingConcurrency(concurrency);
  Frame before = output;
  const int error = execute(effect);
  return {error, std::move(before), output};
}

/// Whether a run, at each of `concurrencies`, either gives the bytes of an ordinary run or refuses with
/// oxelErrOutOfMemory having written nothing, whichever one allocation fails, on any thread: each is failed in turn
/// until the run asks for none that fails. `run(concurrency, execute)` sets up an effect of its own, notes its output,
/// runs it by `execute(effect)` and returns what it gave.
template <class Run>
testing::AssertionResult RefusesEachAllocationBeforeItWrites(const Run& run,
                                                             std::initializer_list<unsigned> concurrencies = {1, 2, 4,
                                                                                                              8}) {
  int wrote = 0, other_codes = 0, other_bytes = 0, refusals = 0;
  testing::Message first;
  for (const unsigned concurrency : concurrencies) {
    const WrittenRun usual = run(concurrency, FailingExecution(-1));
    if (usual.error != 0) return testing::AssertionFailure() << "an ordinary run gave " << usual.error;
    for (int index = 0, failed = true; failed; ++index) {
      const FailingExecution execute(index);
      const WrittenRun result = run(concurrency, execute);
      failed = execute.Failed();
      refusals += result.error != 0;
      const bool wrong_code = result.error != 0 && result.error != oxelErrOutOfMemory;
      const bool wrong_bytes = result.error != 0 ? !(result.before == result.after) : !(result.after == usual.after);
      if (!wrong_code && !wrong_bytes) continue;
      if (wrote + other_codes + other_bytes == 0) {
        first << "; the first at concurrency " << concurrency << ", allocation " << index << ", code " << result.error;
      }
      wrote += wrong_bytes && result.error != 0;
      other_bytes += wrong_bytes && result.error == 0;
      other_codes += wrong_code;
    }
  }
  if (wrote + other_codes + other_bytes == 0) return testing::AssertionSuccess() << refusals << " refused";
  return testing::AssertionFailure() << refusals << " refused, " << wrote << " of them having written and "
                                     << other_codes << " with another code than oxelErrOutOfMemory; " << other_bytes
                                     << " succeeded with other bytes" << first;
}

}  // namespace jxtest
