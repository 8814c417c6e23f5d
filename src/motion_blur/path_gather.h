// The gather of a blur along a path: the weighted sum of what the cells of the path hold.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>

#include "jx/base/geometry.h"
#include "motion_blur/path_gather_avx2.h"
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

/// Copies what lies outside `region` of a `width` by `height` buffer of pixels.
inline void CopyOutsideRegion(const koJXBbox2l& region, int width, int height, int channels, const float* src,
                              float* dst) {
  for (int y = 0; y < height; ++y) {
    if (y < region.offset.y || y >= region.EndY()) {
      CopyRegion({0, y, width, 1}, width, channels, src, dst);
    } else {
      CopyRegion({0, y, region.offset.x, 1}, width, channels, src, dst);
      const int end = static_cast<int>(region.EndX());  // The region lies inside the buffer.
      CopyRegion({end, y, width - end, 1}, width, channels, src, dst);
    }
  }
}

/// A float buffer of the picture, of one or four interleaved channels.
template <int kChannels>
struct BufferSource {
  const float* src;
  Picture picture;
  const int* blur_channel;  ///< Four flags; four channels only.
  bool use_sse2 = false;    ///< Four channels only: both paths give the same sums.
  bool use_avx2 = false;    ///< With use_sse2: runs of neighbours take the AVX2 twin, whose sums are the same.

  /// dst = the weighted sum over the entries, their cells moved `shift` columns on; cells outside add nothing on one
  /// channel, and the border's colour on four. On four channels a channel that is not blurred keeps the pixel's own
  /// value.
  void Gather(const EntryList& entries, int64_t pixel, float* dst, int64_t shift = 0) const {
    const float* weights = entries.Weights();
    const int64_t count = entries.size();
    // When every cell lies inside, as most do, none is tested.
    const bool inside = entries.AllInside(shift, picture.width, picture.height);
    const auto column_of = [&](int64_t k) { return static_cast<int>(entries.Column(k) + shift); };
    const auto cell_of = [&](int64_t k) { return int64_t{entries.Row(k)} * picture.width + column_of(k); };
    if constexpr (kChannels == 1) {
      float sum = 0;
      if (inside) {
        const int64_t* starts = entries.CellStarts(picture.width, 1);
        const float* moved = src + shift;
        for (int64_t k = 0; k < count; ++k) sum += weights[k] * moved[starts[k]];
      } else {
        for (int64_t k = 0; k < count; ++k) {
          if (picture.Contains(column_of(k), entries.Row(k))) sum += weights[k] * src[cell_of(k)];
        }
      }
      dst[pixel] = sum;
    } else {
      float sums[4];
      if (use_sse2) {
        sse2::Store(sums,
                    inside ? SumInsideSse2(entries, picture, src, shift) : SumAnySse2(entries, picture, src, shift));
      } else {
        // Four sums of their own, which stay in registers.
        float red = 0, green = 0, blue = 0, alpha = 0;
        for (int64_t k = 0; k < count; ++k) {
          float color[4];
          if (inside || picture.Contains(column_of(k), entries.Row(k))) {
            const float* values = src + 4 * cell_of(k);
            for (int q = 0; q < 4; ++q) color[q] = values[q];
          } else {
            picture.OutsideColor(column_of(k), entries.Row(k), src, color);
          }
          red += weights[k] * color[0];
          green += weights[k] * color[1];
          blue += weights[k] * color[2];
          alpha += weights[k] * color[3];
        }
        sums[0] = red;
        sums[1] = green;
        sums[2] = blue;
        sums[3] = alpha;
      }
      for (int q = 0; q < 4; ++q) dst[4 * pixel + q] = blur_channel[q] ? sums[q] : src[4 * pixel + q];
    }
  }

  /// Gather for the `count` pixels from `pixel` on, the entries moved 0 to count - 1 columns on: what a walk and the
  /// neighbours that reuse it give, each pixel's sum in the order of Gather's.
  void GatherRun(const EntryList& entries, int64_t pixel, float* dst, int64_t count) const {
    // Cells move along rows only: the shifts that keep them inside run from one to another.
    const EntryList::Shifts inside_shifts = entries.InsideShifts(picture.width, picture.height);
    const auto inside = [&](int64_t shift, int pixels) {
      return shift + pixels <= count && shift >= inside_shifts.first && shift + pixels - 1 <= inside_shifts.last;
    };
    if constexpr (kChannels == 4) {
      // All ones in the lanes of the channels that are blurred; the others keep the pixel's own value.
      const __m128 blurred = sse2::LaneMask((blur_channel[0] ? 1 : 0) | (blur_channel[1] ? 2 : 0) |
                                            (blur_channel[2] ? 4 : 0) | (blur_channel[3] ? 8 : 0));
      const auto put = [&](int64_t shift, const auto& sums) {
        const float* from = src + 4 * (pixel + shift);
        float* to = dst + 4 * (pixel + shift);
        for (const __m128& sum : sums) {
          sse2::Store(to, sse2::Select(blurred, sum, sse2::LoadFloats(from)));
          from += 4;
          to += 4;
        }
      };
      // Blocks whose cells all lie inside: sixteen pixels with AVX2, eight without, whose sums fill SSE2's registers.
      for (int64_t shift = 0; shift < count;) {
        if (use_avx2 && inside(shift, 16)) {
          __m128 sums[16];
          SumRunInsideAvx2(entries, picture, src, shift, sums);
          put(shift, sums);
          shift += 16;
        } else if (use_sse2 && inside(shift, 8)) {
          __m128 sums[8];
          if (use_avx2) {
            SumRunInsideAvx2(entries, picture, src, shift, sums);
          } else {
            SumRunInsideSse2(entries, picture, src, shift, sums);
          }
          put(shift, sums);
          shift += 8;
        } else {
          Gather(entries, pixel + shift, dst, shift);
          ++shift;
        }
      }
    } else {
      for (int64_t shift = 0; shift < count; ++shift) Gather(entries, pixel + shift, dst, shift);
    }
  }

  void Copy(int64_t pixel, float* dst) const {
    for (int q = 0; q < kChannels; ++q) dst[kChannels * pixel + q] = src[kChannels * pixel + q];
  }
};

/// Walks a polyline of `count` points held as pairs, and weighs its entries for a gather. False when memory runs out.
[[nodiscard]] inline bool WalkAndWeigh(const CellGrid& grid, const float* pairs, int64_t count,
                                       std::span<const float> segment_weights, EntryList& entries) {
  if (!WalkPath(grid, pairs, count, segment_weights, entries)) return false;
  if (entries.size() != 0) WeightsByDivision(entries);
  return true;
}

/// Blurs one pixel along a polyline of `count` points held as pairs. A pixel whose path gives no entry keeps its own
/// value. False when memory runs out.
template <class Source>
[[nodiscard]] bool BlurPixel(const CellGrid& grid, const float* pairs, int64_t count,
                             std::span<const float> segment_weights, const Source& source, EntryList& entries,
                             int64_t pixel, float* dst) {
  if (!WalkAndWeigh(grid, pairs, count, segment_weights, entries)) return false;
  if (entries.size() == 0) {
    source.Copy(pixel, dst);
    return true;
  }
  source.Gather(entries, pixel, dst);
  return true;
}

}  // namespace kojx::motion_blur
