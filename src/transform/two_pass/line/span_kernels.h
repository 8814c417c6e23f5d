// The filters that do not depend on the kind of mapping. Each takes a stepper, which says where the next output pixel
// lies in the source, by value, so that it can live in registers.
#pragma once

#include "transform/two_pass/line/line_reader.h"
#include "transform/two_pass/line/line_writer.h"

namespace kojx::transform::two_pass {

/// A position between source pixel `index` and the next.
template <class T>
struct Position {
  int64_t index;
  Weight<T> fraction;
};

/// `stepper.NextIndex()` gives the nearest pixel.
template <class T>
void ResampleSpanNearestNeighbor(auto stepper, LineUnpacker<T>& source, const OutputSpan<T>& out) {
  LineReader reader(source);
  out.Generate([&] { return reader.GetInputPixel(stepper.NextIndex()); });
}

/// `stepper.NextPosition()` gives a Position.
template <class T>
void ResampleSpanLinearly(auto stepper, LineUnpacker<T>& source, const OutputSpan<T>& out) {
  LineReader reader(source);
  out.Generate([&] {
    const Position<T> position = stepper.NextPosition();
    return LerpPixels(reader.Run(position.index, 2), position.fraction);
  });
}

/// `stepper.NextTaps()` gives the Taps of a polyphase filter, of which there is an even number.
template <class T>
void ResampleSpanPolyphase(auto stepper, LineUnpacker<T>& source, const OutputSpan<T>& out) {
  LineReader reader(source);
  out.Generate([&] {
    const Taps<Weight<T>> taps = stepper.NextTaps();
    const T* samples = reader.Run(taps.first, static_cast<int>(taps.weights.size()));
    Sums<T> sum{};
    for (size_t tap = 0; tap < taps.weights.size(); tap += 2) {
      sum = AddTwoPixels(sum, samples + tap * kChannels, taps.weights[tap], taps.weights[tap + 1]);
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
