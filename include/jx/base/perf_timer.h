// Timing of one interval.
#pragma once

#include <chrono>

#include "jx/base/api.h"

/// A stopwatch with a resolution of one microsecond.
class JX_API koPerfTimer {
 public:
  virtual ~koPerfTimer();

  void start();
  void stop();
  /// Milliseconds from the last start() to the last stop(). It wraps after 2^32 microseconds, about 71 minutes.
  float value() const;

 private:
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point stop_;
};
