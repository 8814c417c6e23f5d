// A mark that the calling thread holds while a scope runs.
#pragma once

#include <utility>

namespace kojx {

/// For its lifetime, `mark`, a thread-local pointer, points to `value`, and then again to what it pointed to before,
/// so that marks of one pointer nest: an effect run inside another's run marks itself and gives the outer one back.
template <class T>
class ThreadMark {
 public:
  ThreadMark(const T*& mark, const T& value) : mark_(mark), outer_(std::exchange(mark, &value)) {}
  ~ThreadMark() { mark_ = outer_; }
  ThreadMark(const ThreadMark&) = delete;
  ThreadMark& operator=(const ThreadMark&) = delete;

 private:
  const T*& mark_;
  const T* const outer_;
};

}  // namespace kojx
