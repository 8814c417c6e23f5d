// Running a range of rows on several threads.
#pragma once

#include <concepts>

#include "jx/base/api.h"

/// The concurrency that lets the thread manager decide.
inline constexpr int koJXAutoConcurrency = 0;
/// The processor group that callers pass when they have no wish. There is one group, so no value has any effect.
inline constexpr int koJXAnyProcessorGroup = -3;

namespace kojx {

/// The rows begin() to end() - 1: one thread's share of a job.
class RowRange {
 public:
  constexpr RowRange(int begin, int end) : begin_(begin), end_(end) {}

  constexpr int begin() const { return begin_; }
  constexpr int end() const { return end_; }

  /// Lets a host's body take a `tbb::blocked_range<int>`, without this header knowing that type.
  template <class BlockedRange>
  requires requires(const BlockedRange& range) { range.grainsize(); }
  operator BlockedRange() const { return BlockedRange(begin_, end_); }

 private:
  int begin_;
  int end_;
};

/// A borrowed reference to the body of a job. Erasing its type keeps the scheduler's templates out of every effect.
class RowBody {
 public:
  template <std::invocable<const RowRange&> Body>
  explicit RowBody(const Body& body)
      : body_(&body),
        call_([](const void* erased, const RowRange& rows) { (*static_cast<const Body*>(erased))(rows); }) {}

  void operator()(const RowRange& rows) const { call_(body_, rows); }

 private:
  const void* body_;
  void (*call_)(const void*, const RowRange&);
};

/// What koJXTBBExecute forwards to.
JX_API void ExecuteRows(RowRange rows, int concurrency, int group, RowBody body);

/// While it lives, the calling thread runs at no lower a priority than the thread that loaded the library had. It does
/// nothing while the thread manager is disabled.
class JX_API ScopedJobPriority {
 public:
  ScopedJobPriority();
  ScopedJobPriority(const ScopedJobPriority&) = delete;
  ScopedJobPriority& operator=(const ScopedJobPriority&) = delete;
  ~ScopedJobPriority();

 private:
  int previous_ = 0;
  bool raised_ = false;
};

}  // namespace kojx

/// Calls `body(range)` on disjoint ranges that together are the rows `begin` to `end` - 1, from up to `concurrency`
/// threads at once (0 or less: automatic), and returns when all are done. Every call runs under the caller's
/// floating-point modes. An exception that leaves the body reaches the caller.
template <class Body>
void koJXTBBExecute(int begin, int end, int concurrency, int group, const Body& body) {
  kojx::ExecuteRows({begin, end}, concurrency, group, kojx::RowBody(body));
}

namespace kojx {

/// koJXTBBExecute as effects call it: with the caller's priority raised for the length of the job.
template <class Body>
void RunRows(int begin, int end, int concurrency, int group, const Body& body) {
  const ScopedJobPriority priority;
  koJXTBBExecute(begin, end, concurrency, group, body);
}

}  // namespace kojx
