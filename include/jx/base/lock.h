// The library's lock, and questions about the calling thread.
#pragma once

#include <pthread.h>

#include <mutex>

#include "jx/base/api.h"

/// A recursive mutex. Hold it with kojx::ScopedLock.
class JX_API oxelLock {
 public:
  void Lock() const { mutex_.lock(); }
  void Unlock() const { mutex_.unlock(); }

 private:
  mutable std::recursive_mutex mutex_;
};

namespace kojx {

/// Holds an oxelLock for its own lifetime.
class ScopedLock {
 public:
  explicit ScopedLock(const oxelLock& lock) : lock_(lock) { lock_.Lock(); }
  ScopedLock(const ScopedLock&) = delete;
  ScopedLock& operator=(const ScopedLock&) = delete;
  ~ScopedLock() { lock_.Unlock(); }

 private:
  const oxelLock& lock_;
};

}  // namespace kojx

JX_API pthread_t oxelGetCurrentThreadId();

/// The calling thread's POSIX scheduling priority.
JX_API int oxelGetThreadPriority();
/// Changes it within the thread's scheduling policy. A priority that the system refuses is ignored.
JX_API void oxelSetThreadPriority(int priority);

/// Always 0.
JX_API unsigned oxelGetCurrentProcessID();
/// Always 0: the library pins no threads.
JX_API unsigned oxelGetThreadAffinityMask();
/// Does nothing.
JX_API void oxelSetThreadAffinityMask(unsigned mask);

/// Returns oxelGetThreadPriority(). A host calls it to keep a reference to the thread helpers.
JX_API int ToExportOxelBaseSympols();
