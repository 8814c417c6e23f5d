// Rasterises a rising line two pixels at a time, from both ends at once.
#pragma once

#include <cstdint>
#include <utility>

#include "jx/base/geometry.h"

namespace kojx::image {

/// Chooses, for each double step along the major axis, how far each of its two pixels has risen on the minor axis.
class DoubleStepper {
 public:
  struct Pattern {
    int first;
    int second;
  };

  /// Needs run >= rise >= 0.
  DoubleStepper(int64_t run, int64_t rise)
      : run_(run), rise_(rise), shallow_(2 * rise < run), decision_(4 * rise - (shallow_ ? run : 3 * run)) {}

  Pattern Current() const {
    if (shallow_ && decision_ < 0) return {0, 0};
    if (!shallow_ && decision_ > 0) return {1, 2};
    return {decision_ < Threshold() ? 0 : 1, 1};
  }

  /// The first rise seen from the far end, for a last pixel in the middle. A steep line breaks the tie the other way.
  int LastRise() const { return !shallow_ && decision_ == Threshold() ? 0 : Current().first; }

  void Advance() { decision_ += 4 * rise_ - 2 * run_ * Current().second; }

 private:
  int64_t Threshold() const { return shallow_ ? 2 * rise_ : 2 * (rise_ - run_); }

  int64_t run_;
  int64_t rise_;
  bool shallow_;
  int64_t decision_;
};

/// Calls `plot(x, y)` for each pixel of the line. `to` must lie neither left of `from` nor below it.
template <class Plot>
void WalkLine(koJXVector2l from, koJXVector2l to, Plot plot) {
  // From here on x is the major axis.
  const bool transposed = to.y - from.y > to.x - from.x;
  if (transposed) {
    std::swap(from.x, from.y);
    std::swap(to.x, to.y);
  }
  const auto set = [&](koJXVector2l point) { transposed ? plot(point.y, point.x) : plot(point.x, point.y); };
  set(from);
  set(to);

  DoubleStepper stepper(to.x - from.x, to.y - from.y);
  int remaining = to.x - from.x - 1;
  for (; remaining >= 4; remaining -= 4, stepper.Advance()) {
    const auto [first, second] = stepper.Current();
    set(from + koJXVector2l(1, first));
    set(to - koJXVector2l(1, first));
    from = from + koJXVector2l(2, second);
    to = to - koJXVector2l(2, second);
    set(from);
    set(to);
  }
  if (remaining >= 1) set(from + koJXVector2l(1, stepper.Current().first));
  if (remaining >= 2) set(from + koJXVector2l(2, stepper.Current().second));
  if (remaining >= 3) set(to - koJXVector2l(1, stepper.LastRise()));
}

}  // namespace kojx::image
