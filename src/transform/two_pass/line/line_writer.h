// Writing whole pixels of four samples to a line of any layout.
#pragma once

#include <span>

#include "transform/two_pass/line/line_layout.h"

namespace kojx::transform::two_pass {

/// Stores `pixels` from pixel `first` on, over the background if the line's backing says so.
template <class T>
void WriteOutputPixels(const OutputLine<T>& line, int first, std::span<const Pixel<T>> pixels);

/// Copies the background to those of `pixels` that are selected.
template <class T>
void CopyBackgroundSpan(const OutputLine<T>& line, const Range& pixels, const Selection& selection);

/// The first `count` pixels of a line.
template <class T>
struct OutputSpan {
  OutputLine<T> line;
  int count = 0;

  OutputSpan(const OutputLine<T>& whole, const Walk& walk) : line(whole.Slice(walk)), count(walk.Count()) {}

  static constexpr int kBatch = 256;

  /// Writes what `fill(pixels)` puts into one batch after another. So no filter has to be compiled for each layout, and
  /// no layout is tested for each pixel.
  template <class Fill>
  void GenerateBatches(Fill fill) const {
    Pixel<T> batch[kBatch];
    for (int done = 0, size = 0; done < count; done += size) {
      size = std::min(kBatch, count - done);
      fill(std::span(batch, size));
      WriteOutputPixels<T>(line, done, std::span(batch, size));
    }
  }

  /// The same with one call of `next()` for each pixel.
  template <class Next>
  void Generate(Next next) const {
    GenerateBatches([&](std::span<Pixel<T>> pixels) {
      for (Pixel<T>& pixel : pixels) pixel = next();
    });
  }
};

}  // namespace kojx::transform::two_pass
