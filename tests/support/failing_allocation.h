#pragma once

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

}  // namespace jxtest
