// The runs of finished pixels from which gradients are copied.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <utility>

#include "jx/base/rounding.h"
#include "jx/base/scratch.h"
#include "jx/generate/color_ramp.h"

namespace kojx::generate {

using Rgba32 = std::array<uint8_t, 4>;
using Rgba64 = std::array<uint16_t, 4>;
using Mono8 = std::array<uint8_t, 1>;
using Mono16 = std::array<uint16_t, 1>;

/// Writes `pixel_at(0)` to `pixel_at(count - 1)`, in that order.
template <class PixelAt>
void WritePixels(void* target, int64_t count, PixelAt pixel_at) {
  for (int64_t i = 0; i < count; ++i) {
    const auto pixel = pixel_at(i);
    std::memcpy(static_cast<uint8_t*>(target) + i * sizeof pixel, &pixel, sizeof pixel);
  }
}

/// The pixels of a run that goes evenly from one colour to another. A run of one has the first.
template <class Pixel>
class TwoColors {
 public:
  TwoColors(int64_t count, const koJXColor& first, const koJXColor& last) : first_(ComponentsOf(first)) {
    if (count < 2) return;
    for (size_t i = 0; i < step_.size(); ++i) step_[i] = (ComponentsOf(last)[i] - first_[i]) / double(count - 1);
  }

  Pixel operator()(int64_t index) const {
    using Sample = typename Pixel::value_type;
    Pixel pixel;
    for (size_t i = 0; i < pixel.size(); ++i) {
      pixel[i] = Wrap<Sample>(TruncX86((step_[i] * double(index) + first_[i]) * std::numeric_limits<Sample>::max()));
    }
    return pixel;
  }

 private:
  using Components = std::array<double, 4>;

  static Components ComponentsOf(const koJXColor& color) {
    return {color.m_dfRed, color.m_dfGreen, color.m_dfBlue, color.m_dfAlpha};
  }

  Components first_;
  Components step_ = {};
};

/// The pixels of a ramp that is laid out over a run. Only pixels with colour heed `invert`.
template <class Pixel>
class RampColors {
 public:
  RampColors(int64_t count, const CColorRamp& ramp, bool invert)
      : count_(count), ramp_(ramp), is_reversed_(invert && std::tuple_size_v<Pixel> > 1) {}

  Pixel operator()(int64_t index) const {
    if (ramp_.GetNbColors() < 2) return {};
    const unsigned last_stop = ramp_.GetNbColors() - 1;
    index = std::max(PlaceOf(0), std::min(index, PlaceOf(last_stop)));

    // Where segments overlap, or two stops share a pixel, the later one shows.
    for (unsigned stop = last_stop; stop > 0; --stop) {
      const int64_t begin = PlaceOf(stop - 1);
      const int64_t end = PlaceOf(stop);
      if (index < begin || index > end) continue;
      const koJXColor first = ColorOf(begin == end ? stop : stop - 1);
      return TwoColors<Pixel>(end - begin + 1, first, ColorOf(stop))(index - begin);
    }
    return {};
  }

 private:
  unsigned EntryOf(unsigned stop) const { return is_reversed_ ? ramp_.GetNbColors() - 1 - stop : stop; }
  koJXColor ColorOf(unsigned stop) const { return ramp_.GetColor(EntryOf(stop)); }
  int64_t PlaceOf(unsigned stop) const {
    return Clamp<int64_t>(ramp_.GetColorWeight(EntryOf(stop)) * count_ / 100, 0, count_ - 1);
  }

  int64_t count_;
  const CColorRamp& ramp_;
  bool is_reversed_;
};

/// A run of at least one pixel, for looking up. A gradient can be billions of pixels long, so only the start of a run
/// is stored, and what lies beyond is computed when it is asked for.
template <class Pixel>
class PixelRun {
 public:
  // Both fail when memory runs out.
  [[nodiscard]] bool Build(int64_t count, const koJXColor& first, const koJXColor& last) {
    size_ = std::max<int64_t>(count, 1);
    return Store(TwoColors<Pixel>(size_, first, last));
  }
  [[nodiscard]] bool Build(int64_t count, const CColorRamp& ramp, bool invert) {
    size_ = std::max<int64_t>(count, 1);
    return Store(RampColors<Pixel>(size_, ramp, invert));
  }

  int64_t size() const { return size_; }
  Pixel First() const { return stored_[0]; }
  Pixel Last() const { return last_; }

  /// The pixel at a position that is not negative; the last one for any position beyond it.
  Pixel At(double position) const {
    if (position < stored_size_) [[likely]] {
      return stored_[int(position)];
    }
    return position < double(size_) ? compute_(int64_t(position)) : last_;
  }

 private:
  static constexpr int64_t kMostStored = 1 << 16;

  bool Store(std::function<Pixel(int64_t)> compute) {
    const int64_t count = std::min(size_, kMostStored);
    if (!stored_.Allocate(count)) return false;
    compute_ = std::move(compute);
    WritePixels(stored_.data(), count, compute_);
    stored_size_ = double(count);
    last_ = compute_(size_ - 1);
    return true;
  }

  int64_t size_ = 0;
  std::function<Pixel(int64_t)> compute_;
  AlignedBuffer<Pixel> stored_;
  double stored_size_ = 0;
  Pixel last_ = {};
};

}  // namespace kojx::generate
