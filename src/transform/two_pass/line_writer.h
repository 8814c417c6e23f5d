// Writing whole pixels of four samples to a line of any layout.
#pragma once

#include <span>

#include "transform/two_pass/line_layout.h"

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

  /// Writes what `next()` gives, one call for each pixel. They pass through a small buffer, so that no filter has to be
  /// compiled for each layout, and no layout is tested for each pixel.
  template <class Next>
  void Generate(Next next) const {
    constexpr int kBatch = 256;
    Pixel<T> batch[kBatch];
    for (int done = 0, size = 0; done < count; done += size) {
      size = std::min(kBatch, count - done);
      for (int index = 0; index < size; ++index) batch[index] = next();
      WriteOutputPixels<T>(line, done, {batch, static_cast<size_t>(size)});
    }
  }
};

}  // namespace kojx::transform::two_pass
