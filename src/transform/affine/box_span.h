// The box filter of the affine passes: each output pixel is the mean of the source under it.
#pragma once

#include "transform/affine/line_grid.h"

namespace kojx::transform::two_pass {

/// Works in output pixels, where every source pixel has the same width: that width is its weight. An output pixel has
/// the rest of one source pixel, some whole ones, and the start of the one that closes it.
template <class T>
class GridBoxFilter : Lengths<T> {
  using Base = Lengths<T>;
  using Base::kPixel, Base::OfWhole, Base::Times;
  using typename Base::Length;

 public:
  GridBoxFilter(const LineGrid<T>& grid, const Walk& walk, LineUnpacker<T>& source)
      : reader_(source),
        width_(grid.step),
        most_whole_(Times(kPixel, width_)),
        slack_(kPixel - OfWhole(most_whole_) * width_) {
    // Going backwards, an output pixel begins at its far edge.
    const Length near_edge = OfWhole(walk.start) * kPixel - grid.fraction + width_;
    const Length edge = grid.direction > 0 ? near_edge : near_edge + kPixel;
    const int64_t passed = Times(edge, width_);
    const Length used = edge - OfWhole(passed) * width_;
    if (grid.direction > 0) {
      index_ = grid.start + passed;
      rest_ = width_ - used;
    } else {
      index_ = grid.start - passed + (used == 0);
      rest_ = used == 0 ? width_ : used;
    }
    pixel_ = reader_.GetTap(index_);
  }

  Pixel<T> Next() {
    Sums<T> sum = pixel_ * static_cast<Weight<T>>(rest_);
    const Length remaining = AddWholePixels(sum, kPixel - rest_);
    pixel_ = reader_.GetTap(++index_);
    rest_ = width_ - remaining;
    return (sum + pixel_ * static_cast<Weight<T>>(remaining)).Normalized();
  }

  void Skip() {
    const int64_t passed = WholePixels() + 1;
    index_ += passed;
    rest_ = rest_ + OfWhole(passed) * width_ - kPixel;
    pixel_ = reader_.GetTap(index_);
  }

 private:
  // A longer run is mostly fill, which the reader can count without visiting it.
  static constexpr int kLongRun = 4096;

  int64_t WholePixels() const { return rest_ <= slack_ ? most_whole_ : most_whole_ - 1; }

  // Returns what they leave of `remaining`.
  Length AddWholePixels(Sums<T>& sum, Length remaining) {
    const int64_t count = WholePixels();
    if (count > kLongRun) [[unlikely]] {
      sum += Weighted<T>(reader_.Sum({index_ + 1, index_ + count}), static_cast<double>(width_));
      index_ += count;
      return remaining - OfWhole(count) * width_;
    }
    for (int64_t added = 0; added < count; ++added) {
      sum += reader_.GetTap(++index_) * static_cast<Weight<T>>(width_);
      remaining -= width_;
    }
    return remaining;
  }

  LineReader<T> reader_;
  Length width_;
  int64_t most_whole_;  ///< How many source pixels fit into an output pixel,
  Length slack_;        ///< and what is left over.
  int64_t index_;       ///< The source pixel in which the next output pixel begins,
  Tap<T> pixel_;        ///< its value,
  Length rest_;         ///< and what is left of its width.
};

}  // namespace kojx::transform::two_pass
