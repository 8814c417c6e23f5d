// What lies behind the lines of the second pass: the background image, and the default colour where there is none.
#pragma once

#include <cstring>

#include "jx/base/scratch.h"
#include "transform/two_pass/working_image.h"

namespace kojx::transform::two_pass {

/// One pixel of the output's format or, in 4:2:2, a pair and then its alpha.
template <class T>
using DefaultPixel = std::array<T, kPairSamples + 1>;

/// A line of four samples for each pixel, with an alpha plane. A 4:2:2 pixel has a whole pair to itself, so the line
/// can stand behind an output line of any layout.
template <class T>
class PixelSlots {
 public:
  /// Gives every pixel the default colour. Allocates only if the line has grown.
  [[nodiscard]] bool Reset(int64_t count, const DefaultPixel<T>& color) {
    if (std::cmp_less(alpha_.size(), count) && !(samples_.Allocate(count, kChannels) && alpha_.Allocate(count))) {
      alpha_.Reset();
      return false;
    }
    for (int64_t index = 0; index < count; ++index) std::copy_n(color.begin(), kChannels, Samples(index));
    std::fill_n(alpha_.begin(), count, color.back());
    return true;
  }

  T* Samples(int64_t index) { return samples_.data() + index * kChannels; }
  T& Alpha(int64_t index) { return alpha_[index]; }
  const T* FirstSample() const { return samples_.data(); }
  const T* FirstAlpha() const { return alpha_.data(); }

 private:
  AlignedBuffer<T> samples_;
  AlignedBuffer<T> alpha_;
};

template <class T>
class Background {
 public:
  Background(const Request& request, const Plan& plan, const DefaultPixel<T>& default_pixel)
      : request_(request),
        plan_(plan),
        image_(request.background, {}, plan.order.exchange_output),
        default_pixel_(default_pixel) {}

  [[nodiscard]] bool Allocate() { return default_line_.Reset(plan_.output.x.Size() + 1, default_pixel_); }

  /// The background of `line`, which has everything else filled in. If it has to be pieced together, that is done in
  /// `scratch`; empty if there is no memory for that.
  std::optional<Track<const T>> Behind(const Line<T>& line, PixelSlots<T>& scratch) const {
    const auto [first, second] = ShownPixels(line);
    if (first.IsEmpty() && second.IsEmpty()) return DefaultTrack(line.output);
    if (first == line.Pixels() && HasOutputsPairs(line.output)) return ImageTrack(line, 0);

    if (!scratch.Reset(line.count, default_pixel_)) return {};
    Gather(line, first, scratch);
    Gather(line, second, scratch);
    return TrackOf(scratch, line.output, {kChannels, kChannels}, 1);
  }

 private:
  static Track<const T> TrackOf(const PixelSlots<T>& slots, const OutputLine<T>& output, Steps steps, int alpha_step) {
    if (!output.track.alpha) return {slots.FirstSample(), steps};
    return {slots.FirstSample(), steps, slots.FirstAlpha(), alpha_step};
  }

  // The pixels of the line behind which the image shows. Unless it is the dominant input, that is only where the
  // line's position is also a valid position in its source.
  Coverage ShownPixels(const Line<T>& line) const {
    if (!request_.HasBackground()) return {};
    const Range on_image = plan_.PositionsOn(line.y - int64_t{plan_.order.shear} * line.x, image_.Bounds());
    const auto pixels_at = [&](const Range& positions) { return positions.MovedBy(-int64_t{line.x}) & line.Pixels(); };
    if (request_.background_is_dominant) return {pixels_at(on_image), {}};
    return {pixels_at(on_image & line.source.valid), pixels_at(on_image & line.second_valid)};
  }

  // Whether every pair of the output has a whole pair of the image behind it.
  bool HasOutputsPairs(const OutputLine<T>& output) const {
    return !Is422(output.layout) || (request_.background.m_Width % 2 == 0 && request_.output_offset.x % 2 == 0);
  }

  Track<const T> DefaultTrack(const OutputLine<T>& output) const {
    if (!Is422(output.layout)) return TrackOf(default_line_, output, {kChannels, kChannels}, 1);

    const int start = output.chroma_phase * kPixelSamples422;
    const Steps along_pairs{kPixelSamples422 - 2 * start, kPixelSamples422};
    Track<const T> track = RunsAlongPairs(output.layout) ? TrackOf(default_line_, output, along_pairs, 1)
                                                         : TrackOf(default_line_, output, {}, 0);
    track.origin += start;
    return track;
  }

  Spot PositionOf(const Line<T>& line, int64_t index) const {
    return {line.x + index, line.y + plan_.order.shear * index};
  }

  Track<const T> ImageTrack(const Line<T>& line, int64_t first) const {
    return image_.TrackFrom<const T>(PositionOf(line, first), {1, plan_.order.shear});
  }

  void Gather(const Line<T>& line, const Range& pixels, PixelSlots<T>& slots) const {
    if (pixels.IsEmpty()) return;
    const Track<const T> track = ImageTrack(line, pixels.first);
    for (int64_t index = pixels.first; index <= pixels.last; ++index) {
      const T* pixel = track.At(index - pixels.first);
      if (Is422(line.output.layout)) {
        Gather422(pixel, image_.PixelAt(PositionOf(line, index)).x, line.output.luma_offset, slots.Samples(index));
      } else {
        std::memcpy(slots.Samples(index), pixel, sizeof(Pixel<T>));
      }
      if (track.alpha) slots.Alpha(index) = track.AlphaAt(index - pixels.first);
    }
  }

  // The pixel's own luma and its pair's chroma. A last pair that is cut short borrows the Cr before it.
  void Gather422(const T* pixel, int64_t column, int luma_offset, T* slot) const {
    const SampleOffsets offsets = SampleOffsets::OfFirstPixel(luma_offset);
    const T* pair = pixel - (column & 1) * kPixelSamples422;
    slot[offsets.luma] = pixel[offsets.luma];
    slot[offsets.cb] = pair[offsets.cb];
    if ((column | 1) < request_.background.m_Width) {
      slot[offsets.cr] = pair[offsets.cr];
    } else if (column > 0) {
      slot[offsets.cr] = pair[offsets.cr - kPairSamples];
    }
  }

  const Request& request_;
  const Plan& plan_;
  WorkingImage image_;
  DefaultPixel<T> default_pixel_;
  PixelSlots<T> default_line_;
};

}  // namespace kojx::transform::two_pass
