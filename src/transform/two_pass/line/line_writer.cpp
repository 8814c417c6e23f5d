/*
 * Stores runs of four-sample pixels in the layout of an output line, mixed with its background
 * where that can show, or copies background samples to the output unchanged. WriteOutputPixels
 * chooses a routine once for a whole run, so the fast ones need no test at each pixel. In 4:2:2
 * lines two pixels share their chroma, and SamplePattern settles which of them writes it, for
 * mixing and copying alike. Whole pairs of a plain row bypass it and are moved as units, with the
 * pixels left over at either end going through the general routine.
 */
#include "transform/two_pass/line/line_writer.h"

#include <cstring>

#include "transform/over.h"

namespace kojx::transform::two_pass {
namespace {

// Whether mixing could change the pixel. Nearly all are opaque, but a float background can show through even those.
template <class T>
bool ShowsBackground(Backing backing, const Pixel<T>& pixel) {
  return backing != Backing::kReplaced && (std::is_floating_point_v<T> || pixel[kAlpha] < koJXFormat<T>::kUnity);
}

template <class T>
bool ShowsBackground(Backing backing, std::span<const Pixel<T>> pixels) {
  // For float samples the backing alone decides. For integers the lowest alpha of the run does,
  // and an empty run counts as opaque.
  if (backing == Backing::kReplaced || std::is_floating_point_v<T>) return backing != Backing::kReplaced;
  T least_alpha = koJXFormat<T>::kUnity;
  for (const Pixel<T>& pixel : pixels) least_alpha = std::min(least_alpha, pixel[kAlpha]);
  return least_alpha < koJXFormat<T>::kUnity;
}

// Which samples belong to each pixel of a 4:2:2 line.
class SamplePattern {
 public:
  template <class T>
  explicit SamplePattern(const OutputLine<T>& line)
      : layout_(WithoutAlphaPlane(line.layout)),
        offsets_(SampleOffsets::OfFirstPixel(line.luma_offset)),
        chroma_phase_(line.chroma_phase),
        last_column_(line.last_column) {}

  // In a row of pairs just one pixel of each two has chroma: with a chroma phase of 1, those at 1,
  // 3, 5 and so on. A column of second pixels has none, and in the other layouts every pixel has
  // it.
  bool HasChroma(int64_t index) const {
    return layout_ == koJXIntermediatePairs ? (index & 1) == chroma_phase_ : layout_ != koJXIntermediateSecondPixels;
  }

  // Calls `visit(channel, offset)` for each sample of the pixel.
  template <class Visit>
  void ForEachSample(int64_t index, Visit visit) const {
    visit(kY, offsets_.luma);
    if (!HasChroma(index)) return;
    visit(kCb, offsets_.cb);
    // The Cr of a pair lies among the samples of its second pixel. A last column that begins a
    // pair has no such partner, so storing its Cr would write past the row.
    if (index != last_column_ && layout_ != koJXIntermediateCutPixels) visit(kCr, offsets_.cr);
  }

 private:
  Layout layout_;
  SampleOffsets offsets_;
  int chroma_phase_;
  int64_t last_column_;
};

// The functions below take the line by value: then the compiler knows that storing a byte does not change it.

template <class T>
void MixFourSamples(const OutputLine<T> line, int64_t index, std::span<const Pixel<T>> pixels) {
  for (const Pixel<T>& pixel : pixels) {
    T* out = line.track.At(index);
    // The index moves on here, after the output has used it, so both pointers belong to the same
    // pixel. Each background sample is read before the output sample of its channel is stored,
    // which lets the two be the same pixel in memory.
    const T* back = line.background.At(index++);
    const Over<T> over(pixel[kAlpha], back[kAlpha], line.backing == Backing::kStraight);
    for (int channel = 0; channel < kAlpha; ++channel) {
      out[channel] = over.Color(pixel[channel], back[channel], line.black_level);
    }
    out[kAlpha] = over.Alpha();
  }
}

template <class T>
void WriteFourSamples(const Track<T> track, std::span<const Pixel<T>> pixels) {
  // Equal steps of kChannels mean that the pixels lie side by side in order, so one copy does for
  // all. The track is already sliced to the first of them.
  if (track.steps.even == kChannels && track.steps.odd == kChannels) {
    std::memcpy(track.origin, pixels.data(), pixels.size_bytes());
    return;
  }
  ptrdiff_t position = 0;
  Steps steps = track.steps;
  for (const Pixel<T>& pixel : pixels) {
    std::memcpy(track.origin + position, &pixel, sizeof pixel);
    position += steps.Take();
  }
}

template <class T>
void Write422(const OutputLine<T> line, int64_t index, std::span<const Pixel<T>> pixels) {
  using Format = koJXFormat<T>;
  const SamplePattern pattern(line);
  const bool has_alpha = HasAlphaPlane(line.layout) && line.track.alpha;
  // The background's alpha counts only if the output has an alpha plane as well. Otherwise the
  // background is mixed as fully opaque.
  const bool back_has_alpha = has_alpha && line.background.alpha;
  for (const Pixel<T>& pixel : pixels) {
    T* out = line.track.At(index);
    // Tested again for each pixel, since a single translucent one sends a whole integer run here.
    // The opaque ones are then stored as they are.
    if (ShowsBackground(line.backing, pixel)) {
      const T* back = line.background.At(index);
      const Over<T> over(pixel[kAlpha], back_has_alpha ? line.background.AlphaAt(index) : Format::kUnity,
                         back_has_alpha && line.backing == Backing::kStraight);
      pattern.ForEachSample(index, [&](Channel channel, int offset) {
        const T black = channel == kY ? Format::kLumaBlack : Format::kNeutralChroma;
        out[offset] = over.Color(pixel[channel], back[offset], black);
      });
      if (has_alpha) line.track.AlphaAt(index) = over.Alpha();
    } else {
      pattern.ForEachSample(index, [&](Channel channel, int offset) { out[offset] = pixel[channel]; });
      if (has_alpha) line.track.AlphaAt(index) = pixel[kAlpha];
    }
    ++index;
  }
}

// Whole pairs of a row that is not mixed, which is the usual case. The first pixel has the chroma.
template <int kLumaOffset, class T>
void WritePairs(T* out, std::span<const Pixel<T>> pixels) {
  constexpr SampleOffsets kOffsets = SampleOffsets::OfFirstPixel(kLumaOffset);
  // Reads two pixels at a time, so the number of pixels must be even. The chroma of the second is
  // dropped: with luma offset 0, (Y 10, Cb 20, Cr 30) and (Y 40, Cb 50, Cr 60) become 10, 20, 40,
  // 30.
  for (size_t index = 0; index < pixels.size(); index += 2, out += kPairSamples) {
    Pixel<T> pair;
    pair[kOffsets.luma] = pixels[index][kY];
    pair[kOffsets.cb] = pixels[index][kCb];
    pair[kOffsets.cr] = pixels[index][kCr];
    pair[kOffsets.luma + kPixelSamples422] = pixels[index + 1][kY];
    std::memcpy(out, &pair, sizeof pair);
  }
}

template <class T>
void WriteAlphaPlane(const Track<T> track, std::span<const Pixel<T>> pixels) {
  for (size_t index = 0; index < pixels.size(); ++index)
    track.AlphaAt(static_cast<int64_t>(index)) = pixels[index][kAlpha];
}

template <class T>
void WritePairRow(const OutputLine<T>& line, int first, std::span<const Pixel<T>> pixels) {
  // `lone` is 1 if the run begins with the second pixel of a pair. Eight pixels from 3 on, at
  // chroma phase 0, split into pixel 3, the pairs from 4 to 9, and pixel 10. The run must not be
  // empty, or the subtraction below could wrap around; GenerateBatches passes no empty ones.
  const int lone = (first & 1) ^ line.chroma_phase;
  const auto pairs = pixels.subspan(lone, (pixels.size() - lone) & ~size_t{1});
  const Track<T> track = line.track.Slice(first + lone);
  Write422(line, first, pixels.first(lone));
  (line.luma_offset == 0 ? WritePairs<0, T> : WritePairs<1, T>)(track.origin, pairs);
  // Covers the paired pixels only, because Write422 stores the alpha of those at the ends itself.
  if (HasAlphaPlane(line.layout) && track.alpha) WriteAlphaPlane(track, pairs);
  Write422(line, first + lone + std::ssize(pairs), pixels.subspan(lone + pairs.size()));
}

template <class T>
void CopyFourSamples(const OutputLine<T> line, int count) {
  for (int index = 0; index < count; ++index) {
    std::memmove(line.track.At(index), line.background.At(index), sizeof(Pixel<T>));
  }
}

template <class T>
void Copy422(const OutputLine<T> line, const Range& pixels) {
  const SamplePattern pattern(line);
  for (int64_t index = pixels.first; index <= pixels.last; ++index) {
    T* out = line.track.At(index);
    const T* back = line.background.At(index);
    pattern.ForEachSample(index, [&](Channel, int offset) { out[offset] = back[offset]; });
  }
}

// Copies the whole pairs of a row in one piece.
template <class T>
void CopyPairRow(const OutputLine<T>& line, int count) {
  const int first = line.chroma_phase;
  // With a chroma phase of 1 and 8 pixels, pixel 0 goes alone, 1 to 6 in one piece, and 7 alone.
  // At phase 0 the first range is {0, -1}, which copies nothing.
  const int64_t paired = (count - first) & ~1;
  Copy422(line, {0, first - 1});
  std::memmove(line.track.At(first), line.background.At(first), paired * kPixelSamples422 * sizeof(T));
  Copy422(line, {first + paired, count - 1});
}

template <class T>
void CopyAlphaPlane(const OutputLine<T> line, int count) {
  for (int index = 0; index < count; ++index) line.track.AlphaAt(index) = line.background.AlphaAt(index);
}

bool IsPairRow(Layout layout, const Steps& steps) {
  // Both steps must match: a line that runs backwards or skips pixels has other steps and is
  // handled pixel by pixel.
  return RunsAlongPairs(layout) && steps.even == kPixelSamples422 && steps.odd == kPixelSamples422;
}

}  // namespace

template <class T>
void WriteOutputPixels(const OutputLine<T>& line, int first, std::span<const Pixel<T>> pixels) {
  // The pair row has to be tested before the general 4:2:2 case, which would accept it too.
  // Layouts between the passes are stored unmixed, whatever the backing says.
  if (IsPairRow(line.layout, line.track.steps) && !ShowsBackground(line.backing, pixels)) {
    WritePairRow(line, first, pixels);
  } else if (Is422(line.layout)) {
    Write422(line, first, pixels);
  } else if (line.layout == koJXIntermediateFourSamples && ShowsBackground(line.backing, pixels)) {
    MixFourSamples(line, first, pixels);
  } else if (line.layout == koJXIntermediateFourSamples || IsBetweenPasses(line.layout)) {
    WriteFourSamples(line.track.Slice(first), pixels);
  }
}

template <class T>
void CopyBackgroundSpan(const OutputLine<T>& line, const Range& pixels, const Selection& selection) {
  // The slice holds just the selected pixels, numbered from zero, so the copies below need no test
  // for the selection.
  const auto [span, count] = OutputSpan<T>(line, Walk::Over(pixels, false, selection));
  if (count == 0 || !span.background.origin) return;

  if (span.layout == koJXIntermediateFourSamples) {
    CopyFourSamples(span, count);
  } else if (IsPairRow(span.layout, span.track.steps) && IsPairRow(span.layout, span.background.steps)) {
    CopyPairRow(span, count);
  } else if (Is422(span.layout)) {
    Copy422(span, {0, count - 1});
  }
  // The copies of 4:2:2 samples leave alpha planes alone. If either side lacks one, the output's
  // alpha stays as it was.
  if (span.track.alpha && span.background.alpha) CopyAlphaPlane(span, count);
}

template void WriteOutputPixels(const OutputLine<uint8_t>&, int, std::span<const Pixel<uint8_t>>);
template void WriteOutputPixels(const OutputLine<int16_t>&, int, std::span<const Pixel<int16_t>>);
template void WriteOutputPixels(const OutputLine<float>&, int, std::span<const Pixel<float>>);
template void CopyBackgroundSpan(const OutputLine<uint8_t>&, const Range&, const Selection&);
template void CopyBackgroundSpan(const OutputLine<int16_t>&, const Range&, const Selection&);
template void CopyBackgroundSpan(const OutputLine<float>&, const Range&, const Selection&);

}  // namespace kojx::transform::two_pass
