// The runs of finished pixels from which gradients are copied.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "jx/base/rounding.h"
#include "jx/base/scratch.h"
#include "jx/generate/color_ramp.h"

namespace kojx::generate {

/// Writes `count` pixels from `first` to `last`. A single pixel gets `first`.
template <int kChannels, class Sample>
void FillTwoColors(Sample* run, int count, const koJXColor& first, const koJXColor& last) {
  const std::array from = {first.m_dfRed, first.m_dfGreen, first.m_dfBlue, first.m_dfAlpha};
  const std::array to = {last.m_dfRed, last.m_dfGreen, last.m_dfBlue, last.m_dfAlpha};
  for (int channel = 0; channel < kChannels; ++channel) {
    const double step = count > 1 ? (to[channel] - from[channel]) / (count - 1) : 0;
    for (int i = 0; i < count; ++i) {
      const double code = (step * i + from[channel]) * std::numeric_limits<Sample>::max();
      run[ptrdiff_t{i} * kChannels + channel] = Wrap<Sample>(TruncX86(code));
    }
  }
}

/// Lays a ramp out over `count` pixels. Only a table with colour heeds `invert`.
template <int kChannels, class Sample>
void FillRamp(Sample* table, int count, const CColorRamp& ramp, bool invert) {
  if (count <= 0) return;
  const auto pixel = [&](ptrdiff_t index) { return table + index * kChannels; };
  std::fill(pixel(0), pixel(count), Sample{0});
  const unsigned stops = ramp.GetNbColors();
  if (stops < 2) return;

  const auto entry = [&](unsigned stop) { return invert && kChannels > 1 ? stops - 1 - stop : stop; };
  const auto index = [&](unsigned stop) {
    return int(Clamp<int64_t>(int64_t{ramp.GetColorWeight(entry(stop))} * count / 100, 0, count - 1));
  };
  for (unsigned stop = 1; stop < stops; ++stop) {
    const int begin = index(stop - 1);
    const int end = index(stop);
    const koJXColor last = ramp.GetColor(entry(stop));
    FillTwoColors<kChannels>(pixel(begin), end - begin + 1, end == begin ? last : ramp.GetColor(entry(stop - 1)), last);
  }

  const int first = index(0);
  const int last = index(stops - 1);
  for (int i = 0; i < first; ++i) std::copy_n(pixel(first), kChannels, pixel(i));
  for (int i = last + 1; i < count; ++i) std::copy_n(pixel(last), kChannels, pixel(i));
}

/// A run of pixels with memory of its own.
template <class Sample, int kChannels>
class PixelRun {
 public:
  // Both fail when memory runs out. A run has at least one pixel.
  [[nodiscard]] bool Build(int64_t count, const koJXColor& first, const koJXColor& last) {
    if (!Allocate(count)) return false;
    FillTwoColors<kChannels>(samples_.data(), size_, first, last);
    return true;
  }
  [[nodiscard]] bool Build(int64_t count, const CColorRamp& ramp, bool invert) {
    if (!Allocate(count)) return false;
    FillRamp<kChannels>(samples_.data(), size_, ramp, invert);
    return true;
  }

  int size() const { return size_; }
  const Sample* operator[](int64_t index) const { return &samples_[index * kChannels]; }
  const Sample* First() const { return (*this)[0]; }
  const Sample* Last() const { return (*this)[size_ - 1]; }
  /// The pixel at a position that is not negative; the last one for any position beyond it.
  const Sample* At(double position) const { return position < size_ ? (*this)[int(position)] : Last(); }

 private:
  bool Allocate(int64_t count) {
    size_ = std::max(Saturate<int>(count), 1);
    return count <= size_ && samples_.Allocate(size_, kChannels);
  }

  AlignedBuffer<Sample> samples_;
  int size_ = 0;
};

}  // namespace kojx::generate
