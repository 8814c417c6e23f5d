#pragma once

#include "jx/pixel/sample_traits.h"
#include "transform/two_pass/line/line_layout.h"

namespace kojx::transform::two_pass {

/// The track of a 4:2:2 line. Where that has no alpha plane it gets an opaque one, which spares a test at each pixel.
template <class T>
Track<const T> TrackWithAlpha(const SourceLine<T>& line) {
  if (HasAlphaPlane(line.layout) && line.track.alpha) return line.track;
  return {line.track.origin, line.track.steps, &koJXFormat<T>::kUnity, 0};
}

/// The samples of a 4:2:2 row, up to its very end. It does not test whether a pixel is valid.
template <class T>
class PairRow {
 public:
  struct Chroma {
    T cb;
    T cr;
  };

  explicit PairRow(const SourceLine<T>& line) : track_(TrackWithAlpha(line)), offsets_(line.offsets), row_(line.row) {}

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

}  // namespace kojx::transform::two_pass
