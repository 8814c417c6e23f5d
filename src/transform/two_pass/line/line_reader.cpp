#include "transform/two_pass/line/line_reader.h"

#include <span>

#include "jx/pixel/sample_mix.h"
#include "transform/two_pass/line/pair_row.h"

namespace kojx::transform::two_pass {
namespace {

template <class T>
void UnpackFourSamples(const T* samples, ptrdiff_t step, bool opaque, std::span<Pixel<T>> out) {
  for (size_t index = 0; index < out.size(); ++index) {
    std::memcpy(&out[index], samples + static_cast<ptrdiff_t>(index) * step, sizeof(Pixel<T>));
  }
  if (!opaque) return;
  for (Pixel<T>& pixel : out) pixel[kAlpha] = koJXFormat<T>::kUnity;
}

// Chroma is sited on the first pixel of a pair, so the second takes the mean of its two neighbours.
template <class T>
void UnpackPairRow(const PairRow<T> row, const Range pixels, Pixel<T>* out) {
  // Starts at an even pixel, since an odd one gets its chroma from its pair. For pixels 3 to 6,
  // pair 2 gives only pixel 3, pair 4 gives 4 and 5, and pair 6 gives 6 and returns before it
  // looks for chroma further on.
  for (int64_t pair = pixels.first & ~int64_t{1}; pair <= pixels.last; pair += 2) {
    const auto own = row.ChromaOf(pair);
    if (pair >= pixels.first) *out++ = {row.Luma(pair), own.cb, own.cr, row.Alpha(pair)};
    if (pair == pixels.last) return;
    const auto next = row.ChromaAfter(pair);
    *out++ = {row.Luma(pair + 1), AverageOfTwo(own.cb, next.cb), AverageOfTwo(own.cr, next.cr), row.Alpha(pair + 1)};
  }
}

// The offsets of a column already allow for the edges of the image.
template <bool kSecondPixels, class T>
void UnpackPairColumn(const Track<const T> track, const SampleOffsets offsets, std::span<Pixel<T>> out) {
  Steps steps = track.steps;
  ptrdiff_t position = 0;
  ptrdiff_t alpha_position = 0;
  for (Pixel<T>& pixel : out) {
    const T* samples = track.origin + position;
    pixel[kY] = samples[offsets.luma];
    pixel[kCb] = kSecondPixels ? AverageOfTwo(samples[offsets.cb], samples[offsets.next_cb]) : samples[offsets.cb];
    pixel[kCr] = kSecondPixels ? AverageOfTwo(samples[offsets.cr], samples[offsets.next_cr]) : samples[offsets.cr];
    pixel[kAlpha] = track.alpha[alpha_position];
    position += steps.Take();
    alpha_position += track.alpha_step;
  }
}

template <class T>
ptrdiff_t FourSampleStep(const SourceLine<T>& line) {
  return IsBetweenPasses(line.layout) ? kChannels : line.track.steps.even;
}

// Whether the line is a window as it is.
template <class T>
bool IsUnpacked(const SourceLine<T>& line) {
  // The YCC layout is left out even at a step of kChannels, because its fourth sample has to be
  // replaced by full alpha, which takes a copy.
  return !Is422(line.layout) && line.layout != koJXIntermediateYCC && FourSampleStep(line) == kChannels;
}

}  // namespace

template <class T>
PixelWindow<T> LineUnpacker<T>::Unpack(int64_t first, int count) {
  const Range& valid = line_.valid;
  // The valid pixels are one unbroken range, so testing both ends is enough. The window reaches to
  // the last valid pixel rather than just `count`, so a reader that moves forward need not ask
  // again before that.
  if (IsUnpacked(line_) && valid.Contains(first) && valid.Contains(first + count - 1)) {
    return {line_.track.origin + first * kChannels, first, valid.last + 1};
  }

  // Doubled before use, so the first converted window has at least 16 pixels. A `count` above
  // kCapacity would overrun the buffer.
  read_ahead_ = std::min(2 * read_ahead_, kCapacity);
  const Range pixels{first, first + std::max(count, read_ahead_) - 1};
  const int64_t before = Clamp<int64_t>(valid.first - first, 0, pixels.Size());
  const int64_t after = Clamp<int64_t>(pixels.last - valid.last, 0, pixels.Size());
  if (before > 0) std::fill_n(buffer_, before, StandIn(valid.first));
  if (before + after < pixels.Size()) UnpackValid(pixels & valid, buffer_ + before);
  if (after > 0) std::fill_n(buffer_ + (pixels.Size() - after), after, StandIn(valid.last));
  return {reinterpret_cast<const T*>(buffer_), first, pixels.last + 1};
}

template <class T>
Pixel<T> LineUnpacker<T>::StandIn(int64_t nearest_valid) const {
  if (fill_) return *fill_;
  Pixel<T> pixel;
  UnpackValid({nearest_valid, nearest_valid}, &pixel);
  return pixel;
}

template <class T>
void LineUnpacker<T>::UnpackValid(const Range& pixels, Pixel<T>* out) const {
  const std::span<Pixel<T>> all(out, pixels.Size());
  switch (WithoutAlphaPlane(line_.layout)) {
    case koJXIntermediatePairs:
      return UnpackPairRow(PairRow<T>(line_), pixels, out);
    case koJXIntermediateFirstPixels:
      return UnpackPairColumn<false>(TrackWithAlpha(line_).Slice(pixels.first), line_.offsets, all);
    case koJXIntermediateSecondPixels:
      return UnpackPairColumn<true>(TrackWithAlpha(line_).Slice(pixels.first), line_.offsets, all);
    default:
      const ptrdiff_t step = FourSampleStep(line_);
      return UnpackFourSamples(line_.track.origin + pixels.first * step, step, line_.layout == koJXIntermediateYCC,
                               all);
  }
}

template class LineUnpacker<uint8_t>;
template class LineUnpacker<int16_t>;
template class LineUnpacker<float>;

}  // namespace kojx::transform::two_pass
