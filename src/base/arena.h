#pragma once

#include <tbb/task_arena.h>

#include <memory>

/// A task arena that can wait in one of the thread manager's lists.
class AnOXELTBBArena : public tbb::task_arena {
 public:
  /// One of the `threads` slots is kept for the thread that submits a job.
  explicit AnOXELTBBArena(int threads) : task_arena(threads, 1) { initialize(); }

  std::unique_ptr<AnOXELTBBArena> next_idle;
};
