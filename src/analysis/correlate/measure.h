// The tracker's correlation measure, from the sums of the target and of the window under it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "jx/base/api.h"
#include "jx/processor/processor.h"
#include "jx/processor/row_runner.h"

namespace kojx::correlate {

/// The no-match coefficient: -1.1 in single precision, compared for equality.
inline constexpr double kNoMatch = double{-1.1f};

/// The tracker's threads for work that its interrupt is looked at only after: the scoring of a pyramid level's
/// positions, the bounds of a region of transforms.
inline RunSettings ScoringThreads(const koJXProcessor& tracker) {
  RunSettings threads = tracker.GetRunSettings();
  threads.interrupt = {};
  return threads;
}

/// One channel's sums over the N pixels that take part: target values t, search values s.
struct ChannelSums {
  double t = 0;
  double tt = 0;
  double s = 0;
  double ss = 0;
  double st = 0;
};

/// The weighted coefficient of `channels` channels over `pixels` pixels: each channel whose target and window vary by
/// more than half a level squared per pixel adds its Pearson coefficient, with the contrast ratio held within 0.111111
/// and its inverse. kNoMatch when no channel counts. One channel's coefficient is not divided by its weight.
JX_LOCAL double Coefficient(const ChannelSums* sums, int channels, const double* weights, double pixels);

/// Whether no channel of non-zero weight varies by half a level squared over the target: then no position can match.
JX_LOCAL bool IsFlatTarget(const ChannelSums* sums, int channels, const double* weights, double pixels);

/// An 8-bit buffer of pixels `stride` bytes apart and rows `pitch` bytes apart, from the first correlated byte.
struct Plane {
  const uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int stride = 1;
  int pitch = 0;

  const uint8_t* At(int x, int y) const { return pixels + std::ptrdiff_t{y} * pitch + std::ptrdiff_t{x} * stride; }
};

/// The target of a correlation, its mask when `masked` (only the first byte of each mask pixel is read), and the
/// correlated channels with their weights.
struct Patch {
  Plane target;
  bool masked = false;
  Plane mask;
  int channels = 1;
  const double* weights = nullptr;
  bool sse2 = true;  ///< Whether the cross sums may use SSE2; the sums are the same.
};

/// Adds each channel's target sums over the pixels that take part into `sums`, and returns their count.
JX_LOCAL double SumTarget(const Patch& patch, ChannelSums* sums);

/// The coefficient at (x, y) of `search`, the target sums given. Without a mask the window sums are given as well and
/// only the cross sums are gathered; with one, every sum of the window is. kNoMatch when the target leaves `search`.
JX_LOCAL double CoefficientAt(const Plane& search, const Patch& patch, ChannelSums* sums, double pixels, int x, int y);

/// The coefficients of the positions x0 to x1 and y0 to y1 whose flag is set (all of them when `flags` is null),
/// row-major into `out`. Positions whose flag is 0 are not written; those that leave `search` get kNoMatch. Without a
/// mask the window sums run along the rows from column sums. Bands of rows of positions run on the threads that
/// `threads` allows; its interrupt is not polled. A failed allocation throws std::bad_alloc.
JX_LOCAL void CoefficientsOver(const Plane& search, const Patch& patch, int x0, int y0, int x1, int y1,
                               const uint8_t* flags, double* out, const RunSettings& threads);

}  // namespace kojx::correlate
