// Reading a line of any layout as whole pixels of four samples.
//
// The filters see every line through a window of such pixels, side by side. So none of them has to be compiled for each
// layout, and a 4:2:2 pixel is put together once, however many taps it serves.
#pragma once

#include <type_traits>

#include "jx/base/memory.h"
#include "transform/two_pass/line/line_layout.h"
#include "transform/two_pass/line/pixel_lanes.h"

namespace kojx::transform::two_pass {

/// Consecutive pixels of a line, four samples each.
template <class T>
struct PixelWindow {
  const T* samples = nullptr;
  int64_t first = 0;
  int64_t end = 0;
};

/// Makes the windows of one line. It never touches memory outside the valid pixels.
///
/// An edge span has a fill pixel for the others. An inside span has none, since it should not meet any; if rounding
/// takes it a pixel too far, it gets the nearest valid one.
template <class T>
class LineUnpacker {
 public:
  static constexpr int kCapacity = 512;

  /// The line must have valid pixels, in a layout that IsReadable.
  LineUnpacker(const SourceLine<T>& line, const Pixel<T>* fill) : line_(line), fill_(fill) {}

  /// A window that holds `count` pixels from `first` on, at most kCapacity. It is good until the next call.
  PixelWindow<T> Unpack(int64_t first, int count);

  const Range& Valid() const { return line_.valid; }

 private:
  void UnpackValid(const Range& pixels, Pixel<T>* out) const;
  Pixel<T> StandIn(int64_t nearest_valid) const;

  SourceLine<T> line_;
  const Pixel<T>* fill_;
  int read_ahead_ = 8;  ///< Doubles with each window, since most edge spans are very short.
  Pixel<T> buffer_[kCapacity];
};

extern template class LineUnpacker<uint8_t>;
extern template class LineUnpacker<int16_t>;
extern template class LineUnpacker<float>;

/// The unweighted sum of a run of pixels, which can be very long near the horizon of a projection.
template <class T>
using PixelSum = Pixel<std::conditional_t<std::is_floating_point_v<T>, float, int64_t>>;

/// Such a sum, with a weight for each of its pixels.
template <class T>
Sums<T> Weighted(const PixelSum<T>& sum, double weight) {
  Pixel<Weight<T>> weighted;
  for (int channel = 0; channel < kChannels; ++channel) {
    const double product = static_cast<double>(sum[channel]) * weight;
    if constexpr (std::is_floating_point_v<T>) {
      weighted[channel] = static_cast<float>(product);
    } else {
      weighted[channel] = oxelRnd(product);
    }
  }
  return Sums<T>::Of(weighted);
}

/// Gives the pixel at any index, quickly as long as the indices grow. It is small, so that a filter can keep it in
/// registers; but only one copy of it may be in use.
template <class T>
class LineReader {
 public:
  explicit LineReader(LineUnpacker<T>& unpacker) : unpacker_(&unpacker) {}

  /// The samples of `count` pixels from `first` on. They are good until the next call.
  const T* Run(int64_t first, int64_t count) {
    if (first < window_.first || first + count > window_.end) [[unlikely]] {
      window_ = unpacker_->Unpack(first, static_cast<int>(count));
    }
    return window_.samples + (first - window_.first) * kChannels;
  }

  Pixel<T> GetInputPixel(int64_t index) { return LoadUnaligned<Pixel<T>>(Run(index, 1)); }
  Tap<T> GetTap(int64_t index) { return Tap<T>::Load(Run(index, 1)); }

  /// Adds from the left. What lies outside the valid pixels is counted, not visited.
  PixelSum<T> Sum(const Range& run) {
    const Range& valid = unpacker_->Valid();
    const Range before = run & Range{run.first, valid.first - 1};
    const Range inside = run & valid;
    const Range after = run & Range{valid.last + 1, run.last};
    PixelSum<T> sum{};
    if (!before.IsEmpty()) Add(sum, before.first, before.Size());
    for (int64_t index = inside.first; index <= inside.last; ++index) Add(sum, index, 1);
    if (!after.IsEmpty()) Add(sum, after.first, after.Size());
    return sum;
  }

 private:
  void Add(PixelSum<T>& sum, int64_t index, typename PixelSum<T>::value_type times) {
    const Pixel<T> pixel = GetInputPixel(index);
    for (int channel = 0; channel < kChannels; ++channel) sum[channel] += pixel[channel] * times;
  }

  LineUnpacker<T>* unpacker_;
  PixelWindow<T> window_;
};

}  // namespace kojx::transform::two_pass
