// Reading a line of any layout as whole pixels of four samples.
#pragma once

#include <cstring>
#include <type_traits>

#include "jx/pixel/sample_traits.h"
#include "transform/two_pass/line_layout.h"

namespace kojx::transform::two_pass {

/// Halves go up.
template <class T>
constexpr T Mean(T a, T b) {
  if constexpr (std::is_floating_point_v<T>) {
    return (a + b) * 0.5f;
  } else {
    return static_cast<T>((a + b + 1) >> 1);
  }
}

// ---- One class for each kind of layout. None of them tests whether the pixel is valid.

template <class T>
class FourSamplePixels {
 public:
  explicit FourSamplePixels(const SourceLine<T>& line)
      : origin_(line.track.origin),
        step_(IsBetweenPasses(line.layout) ? kChannels : line.track.steps.even),
        opaque_(line.layout == koJXIntermediateYCC) {}

  Pixel<T> operator()(int64_t index) const {
    Pixel<T> pixel;
    std::memcpy(&pixel, origin_ + index * step_, sizeof pixel);
    if (opaque_) pixel[kAlpha] = koJXFormat<T>::kUnity;
    return pixel;
  }

 private:
  const T* origin_;
  ptrdiff_t step_;
  bool opaque_;
};

/// The track of a 4:2:2 line. Where that has no alpha plane it gets an opaque one, which spares a test at each pixel.
template <class T>
Track<const T> TrackWithAlpha(const SourceLine<T>& line) {
  if (HasAlphaPlane(line.layout) && line.track.alpha) return line.track;
  return {line.track.origin, line.track.steps, &koJXFormat<T>::kUnity, 0};
}

/// A 4:2:2 row. Chroma is sited on the first pixel of a pair, so the second takes the mean of its two neighbours.
template <class T>
class PairRowPixels {
 public:
  struct Chroma {
    T cb;
    T cr;
  };

  explicit PairRowPixels(const SourceLine<T>& line)
      : track_(TrackWithAlpha(line)), offsets_(line.offsets), row_(line.row) {}

  Pixel<T> operator()(int64_t index) const {
    const int64_t pair = index & ~int64_t{1};
    Chroma chroma = ChromaOf(pair);
    if (index != pair) {
      const Chroma next = ChromaAfter(pair);
      chroma = {Mean(chroma.cb, next.cb), Mean(chroma.cr, next.cr)};
    }
    return {Luma(index), chroma.cb, chroma.cr, Alpha(index)};
  }

  T Luma(int64_t index) const { return track_.At(index)[offsets_.luma]; }
  T Alpha(int64_t index) const { return track_.AlphaAt(index); }

  /// Of the pair that begins at pixel `pair`. A last pair that is cut short borrows a Cr.
  Chroma ChromaOf(int64_t pair) const {
    const T* samples = track_.At(pair);
    if (pair < row_.last) return {samples[offsets_.cb], samples[offsets_.cr]};
    return {samples[offsets_.cb], samples[pair > row_.first ? offsets_.cr - kPairSamples : offsets_.cb]};
  }

  /// Of the pair after a whole pair. What the row lacks of it is repeated.
  Chroma ChromaAfter(int64_t pair) const {
    const T* samples = track_.At(pair);
    return {samples[pair + 2 <= row_.last ? offsets_.next_cb : offsets_.cb],
            samples[pair + 3 <= row_.last ? offsets_.next_cr : offsets_.cr]};
  }

 private:
  Track<const T> track_;
  SampleOffsets offsets_;
  Range row_;
};

/// A 4:2:2 column. Its offsets already allow for the edges of the image.
template <class T>
class PairColumnPixels {
 public:
  explicit PairColumnPixels(const SourceLine<T>& line) : track_(TrackWithAlpha(line)), offsets_(line.offsets) {
    if (WithoutAlphaPlane(line.layout) == koJXIntermediateFirstPixels) {
      offsets_.next_cb = offsets_.cb;
      offsets_.next_cr = offsets_.cr;
    }
  }

  Pixel<T> operator()(int64_t index) const {
    const T* samples = track_.At(index);
    return {samples[offsets_.luma], Mean(samples[offsets_.cb], samples[offsets_.next_cb]),
            Mean(samples[offsets_.cr], samples[offsets_.next_cr]), track_.AlphaAt(index)};
  }

  /// Twice the pixel, so that its chroma needs no rounding.
  Pixel<int> Doubled(int64_t index) const {
    const T* samples = track_.At(index);
    return {2 * samples[offsets_.luma], samples[offsets_.cb] + samples[offsets_.next_cb],
            samples[offsets_.cr] + samples[offsets_.next_cr], 2 * track_.AlphaAt(index)};
  }

 private:
  Track<const T> track_;
  SampleOffsets offsets_;
};

// ---- The reader

/// The unweighted sum of a run of pixels, which can be very long near the horizon of a projection.
template <class T>
using PixelSum = Pixel<std::conditional_t<std::is_floating_point_v<T>, float, int64_t>>;

/// Gives the pixel at any index, and never touches memory outside the valid ones.
///
/// An edge span has a fill pixel for the others. An inside span has none, since it should not meet any; if rounding
/// takes it a pixel too far, it gets the nearest valid one.
template <class T, class Pixels>
class LineReader {
 public:
  using Type = T;

  LineReader(const SourceLine<T>& line, const Pixel<T>* fill) : pixels_(line), valid_(line.valid), fill_(fill) {}

  Pixel<T> GetInputPixel(int64_t index) const {
    if (!valid_.Contains(index)) [[unlikely]] {
      if (fill_) return *fill_;
      index = NearestValid(index);
    }
    return pixels_(index);
  }

  /// Adds from the left. What lies outside the valid pixels is counted, not visited.
  PixelSum<T> Sum(const Range& run) const {
    PixelSum<T> sum{};
    const Range before = run & Range{run.first, valid_.first - 1};
    const Range inside = run & valid_;
    const Range after = run & Range{std::max(valid_.first, valid_.last + 1), run.last};
    if (!before.IsEmpty()) Add(sum, before.first, before.Size());
    for (int64_t index = inside.first; index <= inside.last; ++index) Add(sum, index, 1);
    if (!after.IsEmpty()) Add(sum, after.first, after.Size());
    return sum;
  }

  int64_t NearestValid(int64_t index) const { return Clamp(index, valid_.first, valid_.last); }
  const Pixels& Unchecked() const { return pixels_; }

 private:
  void Add(PixelSum<T>& sum, int64_t index, typename PixelSum<T>::value_type times) const {
    const Pixel<T> pixel = GetInputPixel(index);
    for (int channel = 0; channel < kChannels; ++channel) sum[channel] += pixel[channel] * times;
  }

  Pixels pixels_;
  Range valid_;
  const Pixel<T>* fill_;
};

/// Calls `use` with the LineReader for the layout of `line`, unless that cannot be read.
template <class T, class Use>
void WithReader(const SourceLine<T>& line, const Pixel<T>* fill, Use use) {
  switch (WithoutAlphaPlane(line.layout)) {
    case koJXIntermediateFourSamples:
    case koJXIntermediateYCC:
    case koJXIntermediateYCCA:
      return use(LineReader<T, FourSamplePixels<T>>(line, fill));
    case koJXIntermediatePairs:
      return use(LineReader<T, PairRowPixels<T>>(line, fill));
    case koJXIntermediateFirstPixels:
    case koJXIntermediateSecondPixels:
      return use(LineReader<T, PairColumnPixels<T>>(line, fill));
    default:
      return;
  }
}

}  // namespace kojx::transform::two_pass
