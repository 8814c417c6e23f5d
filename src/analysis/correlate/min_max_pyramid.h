// The minima and maxima of a search image over aligned blocks, and the range of its bilinear interpolant in a box.
#pragma once

#include <cstdint>
#include <vector>

#include "bilinear14.h"
#include "jx/base/api.h"

namespace kojx::correlate {

/// Level k holds, for each used channel, the minimum and the maximum of every aligned block of 2^k x 2^k base pixels;
/// level 0 is the search image itself. Levels from 1 on are packed: `channels` bytes a pixel, rows back to back.
class JX_LOCAL koJXImageMinMax {
 public:
  static constexpr int kMostLevels = 16;

  /// Over `width` x `height` pixels `stride` bytes and rows `pitch` bytes apart, from the first used channel's byte of
  /// pixel (0, 0). As many levels as there are halvings of the larger side plus one, at most 16; when memory runs out
  /// only the base level is kept.
  koJXImageMinMax(const uint8_t* base, int width, int height, int stride, int pitch, int channels);

  int Levels() const { return levels_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  int Channels() const { return channels_; }
  /// Channel `channel` of the base at pixel (x, y).
  Samples8 Base(int channel) const { return {base_ + channel, stride_, pitch_}; }
  /// The minimum (or maximum) of channel `channel` over the block of level `level` at (x, y).
  int Minimum(int level, int x, int y, int channel) const { return At(minima_, level, x, y, channel); }
  int Maximum(int level, int x, int y, int channel) const { return At(maxima_, level, x, y, channel); }

 private:
  int At(const std::vector<std::vector<uint8_t>>& levels, int level, int x, int y, int channel) const;

  const uint8_t* base_;
  int width_, height_, stride_, pitch_, channels_;
  int levels_ = 0;
  std::vector<int> widths_;
  std::vector<std::vector<uint8_t>> minima_, maxima_;  // from level 1 on
};

/// What a range query answers for each channel: its minimum when `search_minimum`, else its maximum. A channel stops
/// being looked into once its answer reaches `reference` (at or below it for a minimum, at or above for a maximum).
struct RangeQuery {
  int search_minimum[4] = {};
  uint8_t reference[4] = {};
  uint8_t minimum[4] = {};
  uint8_t maximum[4] = {};
  int64_t offers = 0;  ///< Added to by each query: the values that it looked at, each over every open channel.
};

/// The range of the 14-bit bilinear interpolant of the base over the box x0 to x1, y0 to y1: at its corners, at the
/// grid points inside, through the largest aligned blocks that fit, and where its border crosses the grid lines. 1,
/// or 0 when the box lies wholly outside the image (nothing written). The base is at least 2 x 2 pixels.
JX_LOCAL int GetImageRange(const koJXImageMinMax& pyramid, double x0, double x1, double y0, double y1,
                           RangeQuery& query);

}  // namespace kojx::correlate
