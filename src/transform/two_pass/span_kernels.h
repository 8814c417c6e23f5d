// The filters that do not depend on the kind of mapping. Each takes a stepper, which says where the next output pixel
// lies in the source, and a LineReader. Both are passed by value, so that they can live in registers.
#pragma once

#include "transform/two_pass/line_reader.h"
#include "transform/two_pass/line_writer.h"

namespace kojx::transform::two_pass {

/// A position between source pixel `index` and the next.
template <class T>
struct Position {
  int64_t index;
  typename Sampling<T>::FractionType fraction;
};

/// A sum of pixels whose weights add up to one.
template <class T>
class WeightedSum {
 public:
  WeightedSum() { lanes_.fill(Sampling<T>::RoundFixedPoint()); }

  /// `pixel` may itself be a sum of pixels.
  template <class Sample>
  void Add(const Pixel<Sample>& pixel, Weight<T> weight) {
    for (int channel = 0; channel < kChannels; ++channel) {
      lanes_[channel] += static_cast<Weight<T>>(pixel[channel] * weight);
    }
  }

  Pixel<T> Result() const {
    Pixel<T> pixel;
    for (int channel = 0; channel < kChannels; ++channel) {
      pixel[channel] = static_cast<T>(Sampling<T>::NormalizeAndClamp(lanes_[channel]));
    }
    return pixel;
  }

 private:
  Pixel<Weight<T>> lanes_;
};

/// `stepper.NextIndex()` gives the nearest pixel.
template <class T>
void ResampleSpanNearestNeighbour(auto stepper, auto reader, const OutputSpan<T>& out) {
  out.Generate([&] { return reader.GetInputPixel(stepper.NextIndex()); });
}

/// `stepper.NextPosition()` gives a Position.
template <class T>
void ResampleSpanLinearly(auto stepper, auto reader, const OutputSpan<T>& out) {
  constexpr int64_t kNothingRead = std::numeric_limits<int64_t>::min();
  int64_t left_index = kNothingRead;
  Pixel<T> left{};
  Pixel<T> right{};
  out.Generate([&] {
    const Position<T> position = stepper.NextPosition();
    if (position.index != left_index) {
      left = position.index == left_index + 1 ? right : reader.GetInputPixel(position.index);
      right = reader.GetInputPixel(position.index + 1);
      left_index = position.index;
    }
    Pixel<T> mixed;
    for (int channel = 0; channel < kChannels; ++channel) {
      mixed[channel] = LerpFraction<Sampling<T>>(left[channel], right[channel], position.fraction);
    }
    return mixed;
  });
}

/// Keeps the last pixels that were read, widened. Neighbouring output pixels share most of their taps.
template <class Reader>
class TapCache {
 public:
  using Widened = Pixel<Weight<typename Reader::Type>>;

  explicit TapCache(const Reader& reader) : reader_(reader) { indices_.fill(std::numeric_limits<int64_t>::min()); }

  const Widened& operator[](int64_t index) {
    const size_t slot = index & (kSlots - 1);
    if (indices_[slot] != index) {
      std::ranges::copy(reader_.GetInputPixel(index), pixels_[slot].begin());
      indices_[slot] = index;
    }
    return pixels_[slot];
  }

 private:
  static constexpr int kSlots = 16;

  Reader reader_;
  std::array<int64_t, kSlots> indices_;
  std::array<Widened, kSlots> pixels_{};
};

/// `stepper.NextTaps()` gives the Taps of a polyphase filter.
template <class T>
void ResampleSpanPolyphase(auto stepper, auto reader, const OutputSpan<T>& out) {
  TapCache pixels(reader);
  out.Generate([&] {
    const Taps<Weight<T>> taps = stepper.NextTaps();
    WeightedSum<T> sum;
    int64_t index = taps.first;
    for (const Weight<T> weight : taps.weights) sum.Add(pixels[index++], weight);
    return sum.Result();
  });
}

/// Runs a box filter. Its pixels depend on those before them, so for a single field it has to `Skip()` the ones between
/// those that it gives with `Next()`.
template <class T>
void GenerateSkipping(auto filter, bool every_other_pixel, const OutputSpan<T>& out) {
  bool skip = false;
  out.Generate([&] {
    if (skip) filter.Skip();
    skip = every_other_pixel;
    return filter.Next();
  });
}

}  // namespace kojx::transform::two_pass
