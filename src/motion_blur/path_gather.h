// The gather of a blur along a path: the weighted sum of what the cells of the path hold.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>

#include "jx/base/geometry.h"
#include "motion_blur/path_gather_sse2.h"
#include "motion_blur/path_walk.h"

namespace kojx::motion_blur {

/// The weights of the trajectory and transform blurs: each length divided by the total, or 1 / entries each when the
/// total is below 0.001.
inline void WeightsByDivision(EntryList& entries) {
  float* weights = entries.Weights();
  const int64_t count = entries.size();
  const float total = entries.Total();
  if (Below(total)) {
    std::fill_n(weights, count, 1.0f / static_cast<float>(count));
    return;
  }
  for (int64_t k = 0; k < count; ++k) weights[k] = entries.Length(k) / total;
}

/// The weights of the shape's trail: each length times 1 / total, which can differ from a division in the last bit.
inline void WeightsByReciprocal(int64_t count, float total, const float* lengths, float* weights) {
  for (int64_t k = 0; k < count; ++k) {
    weights[k] = Below(total) ? 1.0f / static_cast<float>(count) : lengths[k] * (1 / total);
  }
}

/// Copies the pixels of a region between two buffers of `width` pixels a row.
inline void CopyRegion(const koJXBbox2l& region, int width, int channels, const float* src, float* dst) {
  for (int64_t y = region.offset.y; y < region.EndY(); ++y) {
    const int64_t start = (y * width + region.offset.x) * channels;
    std::copy_n(src + start, int64_t{region.size.x} * channels, dst + start);
  }
}

/// A float buffer of the picture, of one or four interleaved channels.
template <int kChannels>
struct BufferSource {
  const float* src;
  Picture picture;
  const int* blur_channel;  ///< Four flags; four channels only.
  bool use_sse2 = false;    ///< Four channels only: both paths give the same sums.

  /// dst = the weighted sum over the entries; cells outside add nothing on one channel, and the border's colour on
  /// four. On four channels a channel that is not blurred keeps the pixel's own value.
  void Gather(const EntryList& entries, int64_t pixel, float* dst) const {
    const float* weights = entries.Weights();
    if constexpr (kChannels == 1) {
      float sum = 0;
      for (int64_t k = 0; k < entries.size(); ++k) {
        const int column = entries.Column(k), row = entries.Row(k);
        if (picture.Contains(column, row)) sum += weights[k] * src[int64_t{row} * picture.width + column];
      }
      dst[pixel] = sum;
    } else {
      float sums[4] = {};
      if (use_sse2) {
        GatherFourChannelsSse2(entries, picture, src, sums);
      } else {
        for (int64_t k = 0; k < entries.size(); ++k) {
          const int column = entries.Column(k), row = entries.Row(k);
          float color[4];
          if (picture.Contains(column, row)) {
            const float* values = src + 4 * (int64_t{row} * picture.width + column);
            for (int q = 0; q < 4; ++q) color[q] = values[q];
          } else {
            picture.OutsideColor(column, row, src, color);
          }
          for (int q = 0; q < 4; ++q) sums[q] += weights[k] * color[q];
        }
      }
      for (int q = 0; q < 4; ++q) dst[4 * pixel + q] = blur_channel[q] ? sums[q] : src[4 * pixel + q];
    }
  }

  void Copy(int64_t pixel, float* dst) const {
    for (int q = 0; q < kChannels; ++q) dst[kChannels * pixel + q] = src[kChannels * pixel + q];
  }
};

/// Blurs one pixel along a polyline of `count` points held as pairs. A pixel whose path gives no entry keeps its own
/// value. False when memory runs out.
template <class Source>
[[nodiscard]] bool BlurPixel(const CellGrid& grid, const float* pairs, int64_t count,
                             std::span<const float> segment_weights, const Source& source, EntryList& entries,
                             int64_t pixel, float* dst) {
  if (!WalkPath(grid, pairs, count, segment_weights, entries)) return false;
  if (entries.size() == 0) {
    source.Copy(pixel, dst);
    return true;
  }
  WeightsByDivision(entries);
  source.Gather(entries, pixel, dst);
  return true;
}

}  // namespace kojx::motion_blur
