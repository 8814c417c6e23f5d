// The inside spans of 8-bit perspective lines. They walk the projection in integers and resolve it to 1/256 of a pixel,
// so their results differ a little from those of the general filters.
//
// There are two ways to round. With SSE2, whole groups of pixels divide in single precision, as a vector would; the
// pixels that are left over, and all of them without SSE2, divide in double precision.
#include <xmmintrin.h>

#include <bit>
#include <optional>

#include "transform/perspective/box_spans.h"
#include "transform/perspective/spans.h"

namespace kojx::transform::two_pass {
namespace {

constexpr int kSubPixelBits = 8;
constexpr int kSubPixels = 1 << kSubPixelBits;
constexpr int kGroup = 4;

int64_t RoundEven(float value) { return _mm_cvtss_si64(_mm_set_ss(value)); }

// ---- Which spans are taken

// Whether the chroma of a 4:2:2 line lies where it does away from the image's right edge.
bool HasRegularChroma(Layout layout, const SampleOffsets& offsets) {
  switch (WithoutAlphaPlane(layout)) {
    case koJXIntermediatePairs:
      return true;
    case koJXIntermediateFirstPixels:
      return offsets.cr == SampleOffsets::OfFirstPixel(offsets.luma).cr;
    case koJXIntermediateSecondPixels:
      return offsets.next_cb == offsets.cb + kPairSamples && offsets.next_cr == offsets.cr + kPairSamples;
    default:
      return false;
  }
}

bool TakesLayouts(Layout in, Layout out, const SampleOffsets& offsets) {
  if (in == koJXIntermediateFourSamples) return out == koJXIntermediateFourSamples;
  if (IsBetweenPasses(out)) return HasRegularChroma(in, offsets);
  if (!IsBetweenPasses(in)) return false;
  if (WithoutAlphaPlane(out) == koJXIntermediateFirstPixels &&
      offsets.cb != SampleOffsets::OfFirstPixel(offsets.luma).cb) {
    return false;
  }
  return WithoutAlphaPlane(out) == koJXIntermediateSecondPixels || HasRegularChroma(out, offsets);
}

// ---- The mapping

// Output position k lies Numerator(k) / Denominator(k) pixels after source pixel `base`.
struct IntegerMapping {
  int64_t base;
  int64_t num_start;
  int64_t num_step;
  int64_t den_start;
  int64_t den_step;

  // Follows `mapping` from position 0 to position `steps`, and meets it at both ends. Empty if 31 bits are too few.
  static std::optional<IntegerMapping> Of(const LineMapping& mapping, int steps) {
    constexpr double kLargest = 0x1.8p30;
    const int base = oxelRndDown(mapping.num_offset / mapping.den_offset);
    const double num_slope = mapping.num_slope - base * mapping.den_slope;
    const double num_start = mapping.num_offset - base * mapping.den_offset;
    const double num_end = num_start + num_slope * steps;
    const double den_end = mapping.den_offset + mapping.den_slope * steps;
    const double scale = kLargest / std::max({num_start, num_end, std::abs(num_slope), std::abs(mapping.den_slope),
                                              mapping.den_offset, den_end});

    IntegerMapping result{base, 0, 0, oxelRnd(mapping.den_offset * scale), oxelRnd(scale * mapping.den_slope)};
    result.num_start = oxelRnd(num_start / mapping.den_offset * result.Denominator(0));
    result.num_step = oxelRnd((num_end / den_end * result.Denominator(steps) - result.Numerator(0)) / steps);
    const auto is_sound = [&](int end) { return result.Numerator(end) >= 0 && result.Denominator(end) > 0; };
    return is_sound(0) && is_sound(steps) ? std::optional(result) : std::nullopt;
  }

  double Numerator(int64_t position) const { return static_cast<double>(num_start + position * num_step); }
  double Denominator(int64_t position) const { return static_cast<double>(den_start + position * den_step); }
  double InDouble(int64_t position) const { return Numerator(position) / Denominator(position); }
  float InFloat(int64_t position) const {
    return static_cast<float>(Numerator(position)) / static_cast<float>(Denominator(position));
  }

  // Whether it moves on noticeably at both ends of `count` pixels.
  bool Advances(int count) const {
    constexpr double kLeastStep = 0.0001;
    return InDouble(1) - InDouble(0) >= kLeastStep && InDouble(count) - InDouble(count - 1) >= kLeastStep;
  }
};

// ---- Nearest neighbour and linear

class ByteStepper {
 public:
  // The first `grouped` pixels round as vectors do.
  ByteStepper(const IntegerMapping& mapping, int grouped) : mapping_(mapping), grouped_(grouped) {}

  int64_t NextIndex() { return mapping_.base + Next(1); }

  Position<uint8_t> NextPosition() {
    const int64_t position = Next(kSubPixels);
    const int fraction = (position & (kSubPixels - 1)) << (koJXTransFormatUByte::NumBits() - kSubPixelBits);
    return {mapping_.base + (position >> kSubPixelBits), static_cast<uint16_t>(fraction)};
  }

 private:
  int64_t Next(int units_per_pixel) {
    const int pixel = pixel_++;
    if (pixel < grouped_) return RoundEven(mapping_.InFloat(pixel) * static_cast<float>(units_per_pixel));
    return static_cast<int64_t>(mapping_.InDouble(pixel) * units_per_pixel + 0.5);
  }

  IntegerMapping mapping_;
  int grouped_;
  int pixel_ = 0;
};

bool ResamplePoints(OneDInterpolationTypes filter, const ProjectedSpan<uint8_t>& span, const BytePaths& paths) {
  const int count = span.out.count;
  if (count < 2) return false;
  const std::optional<IntegerMapping> mapping = IntegerMapping::Of(span.WrittenMapping(), count - 1);
  if (!mapping || !mapping->Advances(count)) return false;

  // A longer 4:2:2 source is never taken in groups.
  constexpr int kLongest422 = 6000;
  const bool in_groups =
      paths.use_sse2 && !(Is422(span.source.layout) && paths.last_valid - mapping->base >= kLongest422);
  const ByteStepper stepper(*mapping, in_groups ? count - count % kGroup : 0);
  WithReader<uint8_t>(span.source, nullptr, [&](const auto& reader) {
    if (filter == koJXOneDNearestNeighbor) {
      ResampleSpanNearestNeighbour(stepper, reader, span.out);
    } else {
      ResampleSpanLinearly(stepper, reader, span.out);
    }
  });
  return true;
}

// ---- The box filter

// The largest float that is not above a value that is not negative.
double RoundDownToFloat(double value) {
  constexpr int kExtraBits = std::numeric_limits<double>::digits - std::numeric_limits<float>::digits;
  return std::bit_cast<double>(std::bit_cast<uint64_t>(value) >> kExtraBits << kExtraBits);
}

// The source under an output pixel, in sub-pixels from the base pixel.
struct ByteFootprint {
  int64_t left;
  int64_t right;
  bool in_group;
};

// Gives the footprints of the pixels that a span writes.
class ByteFootprints {
 public:
  ByteFootprints(const IntegerMapping& mapping, const ProjectedSpan<uint8_t>& span, bool use_sse2)
      : mapping_(mapping), stride_(span.walk.stride) {
    // A group is four pixels that are written, except that four-sample lines count the skipped ones too.
    const bool chained = stride_ == 1 || span.source.layout == koJXIntermediateFourSamples;
    grouped_ = use_sse2 ? span.walk.length - span.walk.length % (chained ? kGroup : 2 * kGroup) : 0;
    // Chained groups take each left edge from the pixel before, and round the very first one to the nearest.
    left_ = chained && grouped_ > 0 ? RoundEven(mapping.InFloat(0) * kSubPixels) : Edge(0, grouped_ > 0);
  }

  ByteFootprint Next() {
    const bool in_group = pixel_ < grouped_;
    if (pixel_ > 0 && (stride_ > 1 || pixel_ == grouped_)) left_ = Edge(pixel_, in_group);
    const ByteFootprint footprint{left_, Edge(pixel_ + 1, in_group), in_group};
    left_ = footprint.right;
    pixel_ += stride_;
    return footprint;
  }

 private:
  // In a group, every operation rounds down.
  int64_t Edge(int64_t edge, bool in_group) const {
    if (!in_group) return static_cast<int64_t>(mapping_.InDouble(edge) * kSubPixels + 0.5);
    const double position = RoundDownToFloat(mapping_.Numerator(edge)) / RoundDownToFloat(mapping_.Denominator(edge));
    return static_cast<int64_t>(RoundDownToFloat(position) * kSubPixels);
  }

  IntegerMapping mapping_;
  int stride_;
  int grouped_;
  int64_t pixel_ = 0;
  int64_t left_;
};

// The mean over a footprint, with weights that add up to kSubPixels. `doubled(index)` gives twice a source pixel.
Pixel<uint8_t> MeanOver(const ByteFootprint& footprint, auto doubled) {
  constexpr int kArea = kSubPixels * kSubPixels;
  const int64_t first = footprint.left >> kSubPixelBits;
  const int64_t last = footprint.right >> kSubPixelBits;
  Pixel<int> sum{};
  const auto add = [&](int64_t index, int weight) {
    const Pixel<int> pixel = doubled(index);
    for (int channel = 0; channel < kChannels; ++channel) sum[channel] += pixel[channel] * weight;
  };

  // Rounding the mapping can shrink a footprint until it lies within one pixel, which then has all the weight.
  int remaining = kSubPixels;
  if (last > first && footprint.right - footprint.left <= kArea) {
    const int whole = kArea / static_cast<int>(footprint.right - footprint.left);
    const int cut =
        (whole * static_cast<int>(footprint.left & (kSubPixels - 1)) + (footprint.in_group ? kSubPixels / 2 : 0)) >>
        kSubPixelBits;
    add(first, whole - cut);
    for (int64_t index = first + 1; index < last; ++index) add(index, whole);
    remaining -= whole * static_cast<int>(last - first) - cut;
  }
  add(last, remaining);

  Pixel<uint8_t> mean;
  for (int channel = 0; channel < kChannels; ++channel) {
    mean[channel] = Saturate<uint8_t>(ShiftHalfUp(sum[channel], kSubPixelBits + 1));
  }
  return mean;
}

// Doubling lets a column of second pixels weigh the two chroma samples beside it without rounding their mean first.
template <class Reader>
Pixel<int> Doubled(const Reader& reader, int64_t index) {
  if constexpr (requires { reader.Unchecked().Doubled(index); }) {
    return reader.Unchecked().Doubled(reader.NearestValid(index));
  } else {
    const Pixel<uint8_t> pixel = reader.GetInputPixel(index);
    return {2 * pixel[0], 2 * pixel[1], 2 * pixel[2], 2 * pixel[3]};
  }
}

bool ResampleBoxes(const ProjectedSpan<uint8_t>& span, const BytePaths& paths) {
  const std::optional<IntegerMapping> mapping =
      IntegerMapping::Of(ToEdgeCoordinates(span.mapping).From(-0.5), span.walk.length);
  if (!mapping) return false;

  WithReader<uint8_t>(span.source, nullptr, [&](const auto reader) {
    ByteFootprints footprints(*mapping, span, paths.use_sse2);
    const auto doubled = [&reader, base = mapping->base](int64_t index) { return Doubled(reader, base + index); };
    span.out.Generate([&] { return MeanOver(footprints.Next(), doubled); });
  });
  return true;
}

}  // namespace

bool ResampleByteSpan(OneDInterpolationTypes filter, const ProjectedSpan<uint8_t>& span, const BytePaths& paths) {
  if (!TakesLayouts(span.source.layout, span.out.line.layout, span.source.offsets)) return false;
  // These paths take the fourth sample as it is.
  ProjectedSpan<uint8_t> taken = span;
  if (taken.source.layout == koJXIntermediateYCC) taken.source.layout = koJXIntermediateYCCA;
  return filter == koJXOneDBox ? ResampleBoxes(taken, paths) : ResamplePoints(filter, taken, paths);
}

}  // namespace kojx::transform::two_pass
