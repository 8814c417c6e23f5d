// The filters that do not depend on the kind of mapping. Each takes a stepper, which says where the next output pixel
// lies in the source, by value, so that it can live in registers.
#pragma once

#include "transform/two_pass/line_reader.h"
#include "transform/two_pass/line_writer.h"

namespace kojx::transform::two_pass {

/// A position between source pixel `index` and the next.
template <class T>
struct Position {
  int64_t index;
  Weight<T> fraction;
};

/// `stepper.NextIndex()` gives the nearest pixel.
template <class T>
void ResampleSpanNearestNeighbour(auto stepper, LineUnpacker<T>& source, const OutputSpan<T>& out) {
  LineReader reader(source);
  out.Generate([&] { return reader.GetInputPixel(stepper.NextIndex()); });
}

/// `stepper.NextPosition()` gives a Position.
template <class T>
void ResampleSpanLinearly(auto stepper, LineUnpacker<T>& source, const OutputSpan<T>& out) {
  LineReader reader(source);
  out.Generate([&] {
    const Position<T> position = stepper.NextPosition();
    const T* samples = reader.Run(position.index, 2);
    return Lerp(Tap<T>::Load(samples), Tap<T>::Load(samples + kChannels), position.fraction);
  });
}

/// `stepper.NextTaps()` gives the Taps of a polyphase filter.
template <class T>
void ResampleSpanPolyphase(auto stepper, LineUnpacker<T>& source, const OutputSpan<T>& out) {
  LineReader reader(source);
  out.Generate([&] {
    const Taps<Weight<T>> taps = stepper.NextTaps();
    const T* samples = reader.Run(taps.first, static_cast<int>(taps.weights.size()));
    Sums<T> sum{};
    for (const Weight<T> weight : taps.weights) {
      sum += Tap<T>::Load(samples) * weight;
      samples += kChannels;
    }
    return sum.Normalized();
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
