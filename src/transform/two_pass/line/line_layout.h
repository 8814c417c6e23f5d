// Lines of pixels: where their samples lie, and what one pass asks to be done with them.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>

#include "jx/pixel/sampling_traits.h"
#include "jx/transform/interpolation.h"
#include "jx/transform/two_pass/resample_line.h"
#include "transform/geometry/range.h"
#include "transform/two_pass/line/polyphase_bank.h"

namespace kojx::transform::two_pass {

// ---- Samples

/// The sampling trait of a sample type.
template <class T>
using Sampling = std::conditional_t<std::is_same_v<T, uint8_t>, koJXTransFormatUByte,
                                    std::conditional_t<std::is_same_v<T, int16_t>, koJXTransFormatS2_14,  //
                                                       koJXTransFormatFloat>>;

/// A filter weight, or a weighted sum.
template <class T>
using Weight = typename Sampling<T>::FixedPointType;

inline constexpr int kChannels = 4;
/// The order of a YCbCr pixel while it is resampled. Other pixels keep their own, with alpha last.
enum Channel { kY, kCb, kCr, kAlpha };

template <class T>
using Pixel = std::array<T, kChannels>;

// ---- Positions

/// The distances from an even pixel to the next and from an odd one to the next. They differ on a line that crosses
/// the rows of an image whose fields lie apart.
struct Steps {
  ptrdiff_t even = 0;
  ptrdiff_t odd = 0;

  constexpr ptrdiff_t OffsetOf(int64_t index) const { return even * ((index + 1) >> 1) + odd * (index >> 1); }

  /// Returns the step from pixel 0, and makes these the steps of the line from pixel 1 on.
  constexpr ptrdiff_t Take() {
    std::swap(even, odd);
    return odd;
  }

  /// The steps of the line through the pixels start, start + stride, start + 2 stride...
  constexpr Steps Slice(int64_t start, int stride) const {
    const ptrdiff_t second = OffsetOf(start + stride);
    return {second - OffsetOf(start), OffsetOf(start + 2 * int64_t{stride}) - second};
  }
};

/// The addresses of a line: a row, a column or a slope, in either direction.
template <class T>
struct Track {
  T* origin = nullptr;
  Steps steps;
  T* alpha = nullptr;  ///< Null without an alpha plane.
  ptrdiff_t alpha_step = 0;

  T* At(int64_t index) const { return origin + steps.OffsetOf(index); }
  T& AlphaAt(int64_t index) const { return alpha[index * alpha_step]; }

  /// The line through the pixels start, start + stride, start + 2 stride...
  Track Slice(int64_t start, int stride = 1) const {
    if (!origin) return {};
    return {At(start), steps.Slice(start, stride), alpha ? alpha + start * alpha_step : nullptr, alpha_step * stride};
  }
};

/// Which pixels of a line are written: all, or for a single field those of one parity.
struct Selection {
  bool alternate = false;
  int parity = 0;

  constexpr bool Skips(int64_t index) const { return alternate && (index & 1) != parity; }
};

/// The way through a run of output pixels. It goes backwards where the mapping mirrors, so that the position in the
/// source always grows.
struct Walk {
  int64_t start = 0;  ///< The first pixel that is written.
  int direction = 1;
  int stride = 1;  ///< 2 if only every other pixel is written.
  int length = 0;  ///< The pixels that are passed, written or not.

  static constexpr Walk Over(Range pixels, bool backwards, const Selection& selection) {
    if (selection.Skips(pixels.first)) ++pixels.first;
    if (selection.Skips(pixels.last)) --pixels.last;
    return {.start = backwards ? pixels.last : pixels.first,
            .direction = backwards ? -1 : 1,
            .stride = selection.alternate ? 2 : 1,
            .length = pixels.IsEmpty() ? 0 : static_cast<int>(pixels.Size())};
  }

  /// The pixels that are written.
  constexpr int Count() const { return length - (stride == 2 ? length / 2 : 0); }
};

// ---- Layouts

using Layout = koJXIntermediateFormats;

/// What an alpha plane adds to the number of a 4:2:2 layout.
inline constexpr int kAlphaPlaneLayouts = koJXIntermediatePairsWithAlpha - koJXIntermediatePairs;

constexpr bool HasAlphaPlane(Layout layout) {
  return layout >= koJXIntermediatePairsWithAlpha && layout <= koJXIntermediateSecondPixelsWithAlpha;
}
constexpr Layout WithoutAlphaPlane(Layout layout) {
  return HasAlphaPlane(layout) ? Layout(layout - kAlphaPlaneLayouts) : layout;
}
/// For a 4:2:2 layout that has none yet.
constexpr Layout WithAlphaPlane(Layout layout, bool wanted) {
  return wanted ? Layout(layout + kAlphaPlaneLayouts) : layout;
}
constexpr bool Is422(Layout layout) {
  return layout >= koJXIntermediatePairs && layout <= koJXIntermediateSecondPixelsWithAlpha;
}
constexpr bool RunsAlongPairs(Layout layout) { return WithoutAlphaPlane(layout) == koJXIntermediatePairs; }
constexpr bool IsBetweenPasses(Layout layout) {
  return layout == koJXIntermediateYCC || layout == koJXIntermediateYCCA;
}

constexpr bool IsReadable(Layout layout) {
  return layout >= koJXIntermediateFourSamples && layout <= koJXIntermediateYCCA &&
         WithoutAlphaPlane(layout) != koJXIntermediateCutPixels;
}

/// The samples of a 4:2:2 pixel, and of a pair.
inline constexpr int kPixelSamples422 = 2;
inline constexpr int kPairSamples = 4;

/// Where a 4:2:2 pixel finds its samples, counted from its own first one.
struct SampleOffsets {
  int luma = 0;
  int cb = 0;
  int cr = 0;
  int next_cb = 0;  ///< Of the next pair.
  int next_cr = 0;

  /// Those of the first pixel of a pair, whose luma is at 1 in Cb Y Cr Y and at 0 in Y Cb Y Cr.
  static constexpr SampleOffsets OfFirstPixel(int luma) { return {luma, 1 - luma, 3 - luma, 5 - luma, 7 - luma}; }
};

// ---- Lines

/// A line that is read.
template <class T>
struct SourceLine {
  Track<const T> track;
  Layout layout = koJXIntermediateFourSamples;
  SampleOffsets offsets;
  /// The pixels that may be read.
  Range valid;
  /// The pixels of the whole row. A line along pairs needs it to know which pairs have neighbours.
  Range row;

  bool IsEmpty() const { return valid.IsEmpty() || !IsReadable(layout); }

  /// The valid pixels, and those next to them that share in their chroma.
  Range Influenced() const {
    if (!RunsAlongPairs(layout)) return valid;
    return {valid.first - (valid.first % 2 == 0), valid.last + (valid.last % 2 == 0)};
  }

  /// The valid pixels, without those at the end of a row of pairs that lack some chroma on their right.
  Range Regular() const {
    if (!RunsAlongPairs(layout)) return valid;
    return {valid.first, std::min(valid.last, row.last - 1 - (row.last & 1))};
  }
};

/// What becomes of the background under a resampled pixel.
enum class Backing { kReplaced, kPremultiplied, kStraight };

/// Matches no pixel.
inline constexpr int kNoColumn = std::numeric_limits<int>::min();

/// A line that is written, and the one behind it, which has the same layout.
template <class T>
struct OutputLine {
  Track<T> track;
  Track<const T> background;
  Layout layout = koJXIntermediateFourSamples;
  int luma_offset = 0;
  /// Along pairs, the parity of the pixels that have the chroma.
  int chroma_phase = 0;
  /// The pixel in the image's last column. If that is the first of a pair, it has no Cr.
  int64_t last_column = kNoColumn;
  /// Of four-sample pixels.
  T black_level = 0;
  Backing backing = Backing::kReplaced;

  /// The pixels that `walk` writes, as a line of their own.
  OutputLine Slice(const Walk& walk) const {
    const int stride = walk.direction * walk.stride;
    OutputLine slice = *this;
    slice.track = track.Slice(walk.start, stride);
    slice.background = background.Slice(walk.start, stride);
    slice.chroma_phase = chroma_phase ^ static_cast<int>(walk.start & 1);
    const bool meets_last_column = last_column != kNoColumn && (last_column - walk.start) % stride == 0;
    slice.last_column = meets_last_column ? (last_column - walk.start) / stride : kNoColumn;
    if (walk.stride == 2 && RunsAlongPairs(layout)) {
      const Layout column = slice.chroma_phase == 0 ? koJXIntermediateFirstPixels : koJXIntermediateSecondPixels;
      slice.layout = WithAlphaPlane(column, HasAlphaPlane(layout));
    }
    return slice;
  }
};

/// The arguments of ResampleLine.
template <class T>
struct Line {
  bool first_pass = false;
  SourceLine<T> source;
  /// In the second pass, the valid pixels on the positive side of a projection; source.valid is the negative side.
  Range second_valid;
  Range opaque;
  OutputLine<T> output;
  /// Where output pixel 0 lies in the frame of the pass. The first pass runs along y, the second along x.
  int x = 0;
  int y = 0;
  int count = 0;
  Selection selection;
  double filter_scale = 1;

  Range Pixels() const { return {0, count - int64_t{1}}; }
  /// The coordinate of output pixel 0 along the line.
  double Start() const { return first_pass ? y : x; }
};

/// The results of ResampleLine: the output pixels that the source reached. Only a projection has a second range.
struct Coverage {
  Range first;
  Range second;
};

/// What the transform adds to a line's arguments. It is the same for all the lines of a pass.
template <class T>
struct PassSettings {
  koJXInterpolationType interpolation;
  double filtering_level;
  PolyphaseBank<Weight<T>> bank;
  /// Stands for everything outside the valid pixels.
  Pixel<T> fill;
  Backing backing;
  /// Where the rows of the input begin.
  int64_t first_column;
  bool use_sse2;

  /// False for an interpolation type that has no passes, and for the polyphase filter outside a run.
  bool CanResample() const {
    return interpolation == koJXInterpolationNearestNeighbor || interpolation == koJXInterpolationTwoPassLinear ||
           (interpolation == koJXInterpolationTwoPassCatmullRom && bank.weights);
  }

  /// `line` with those of its fields filled in that are no arguments.
  Line<T> Complete(Line<T> line) const {
    line.source.row.first = first_column;
    line.output.backing = line.output.background.origin ? backing : Backing::kReplaced;
    return line;
  }
};

/// The mapping of one line: output position s lies at (num_slope s + num_offset) / (den_slope s + den_offset) in the
/// source.
struct LineMapping {
  double num_slope = 0;
  double num_offset = 0;
  double den_slope = 0;
  double den_offset = 1;

  /// The same mapping, for positions that are counted from `origin`.
  LineMapping From(double origin) const {
    return {num_slope, num_offset + origin * num_slope, den_slope, den_offset + origin * den_slope};
  }
  /// The same mapping, for positions that are counted in steps of `stride`.
  LineMapping Every(double stride) const { return {num_slope * stride, num_offset, den_slope * stride, den_offset}; }
};

}  // namespace kojx::transform::two_pass
