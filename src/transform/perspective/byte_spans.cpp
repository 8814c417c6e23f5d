// The inside spans of 8-bit perspective lines. They walk the projection in integers and resolve it to 1/256 of a pixel,
// so their results differ a little from those of the general filters.
//
// There are two ways to round. With SSE2, whole groups of pixels divide in single precision, as a vector would; the
// pixels that are left over, and all of them without SSE2, divide in double precision.
#include <xmmintrin.h>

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
    return result.FitsAt(0) && result.FitsAt(steps) ? std::optional(result) : std::nullopt;
  }

  // Whether an int holds the numerator, the denominator, and their quotient in sub-pixels.
  bool FitsAt(int position) const {
    constexpr double kMax = std::numeric_limits<int>::max();
    return Numerator(position) >= 0 && Numerator(position) <= kMax && Denominator(position) > 0 &&
           Denominator(position) <= kMax && InDouble(position) * kSubPixels < kMax / 2;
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
    return {mapping_.base + (position >> kSubPixelBits), fraction};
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
  LineUnpacker<uint8_t> source(span.source, nullptr);
  if (filter == koJXOneDNearestNeighbor) {
    ResampleSpanNearestNeighbour(stepper, source, span.out);
  } else {
    ResampleSpanLinearly(stepper, source, span.out);
  }
  return true;
}

// ---- The box filter

constexpr int kBatch = OutputSpan<uint8_t>::kBatch;

// The source under a batch of output pixels. Each has the rest of one source pixel, some whole ones, and the start of
// the one that closes it. The weights add up to kSubPixels.
struct Footprints {
  // In sub-pixels from the base pixel.
  int left[kBatch];
  int right[kBatch];
  int first_weight[kBatch];
  int whole_weight[kBatch];
  int last_weight[kBatch];
};

// Finds the footprints of the pixels that a span writes.
class FootprintFinder {
 public:
  FootprintFinder(const IntegerMapping& mapping, const ProjectedSpan<uint8_t>& span, bool use_sse2)
      : mapping_(mapping),
        stride_(span.walk.stride),
        chained_(stride_ == 1 || span.source.layout == koJXIntermediateFourSamples) {
    // A group is four pixels that are written, except that four-sample lines count the skipped ones too.
    const int group = chained_ ? kGroup : 2 * kGroup;
    grouped_ = use_sse2 ? span.walk.length / group * group / stride_ : 0;
  }

  void Next(int count, Footprints& out) {
    const int grouped = Clamp(grouped_ - done_, 0, count);
    GroupEdges(0, grouped, out.left);
    GroupEdges(1, grouped, out.right);
    // Chained groups take each left edge from the pixel before, and the very first is rounded to the nearest.
    if (done_ == 0 && grouped > 0 && chained_) out.left[0] = Saturate<int>(RoundEven(mapping_.InFloat(0) * kSubPixels));
    for (int pixel = grouped; pixel < count; ++pixel) {
      out.left[pixel] = Edge(EdgeOf(pixel));
      out.right[pixel] = Edge(EdgeOf(pixel) + 1);
    }
    FindWeights(count, grouped, out);
    done_ += count;
  }

 private:
  int64_t EdgeOf(int pixel) const { return int64_t{done_ + pixel} * stride_; }
  int Edge(int64_t edge) const { return static_cast<int>(mapping_.InDouble(edge) * kSubPixels + 0.5); }

  // The left edges, or with `side` 1 the right ones. Every operation rounds down.
  [[gnu::noinline]] void GroupEdges(int side, int count, int* edges) const {
    const auto lanes = [&](int64_t start, int64_t step) {
      const auto at = [&](int pixel) { return Wrap<int>(start + (EdgeOf(pixel) + side) * step); };
      return _mm_setr_epi32(at(0), at(1), at(2), at(3));
    };
    __m128i numerators = lanes(mapping_.num_start, mapping_.num_step);
    __m128i denominators = lanes(mapping_.den_start, mapping_.den_step);
    const __m128i num_step = _mm_set1_epi32(Wrap<int>(mapping_.num_step * kGroup * stride_));
    const __m128i den_step = _mm_set1_epi32(Wrap<int>(mapping_.den_step * kGroup * stride_));

    const sse2::RoundingMode rounding(_MM_ROUND_DOWN);
    for (int pixel = 0; pixel < count; pixel += kGroup) {
      const __m128 positions = _mm_cvtepi32_ps(numerators) / _mm_cvtepi32_ps(denominators);
      sse2::Store(edges + pixel, _mm_cvtps_epi32(positions * sse2::Splat(kSubPixels)));
      numerators = _mm_add_epi32(numerators, num_step);
      denominators = _mm_add_epi32(denominators, den_step);
    }
  }

  // Without branches, so that the compiler can do four at a time.
  static void FindWeights(int count, int grouped, Footprints& out) {
    constexpr float kArea = kSubPixels * kSubPixels;
    for (int pixel = 0; pixel < count; ++pixel) {
      const int left = out.left[pixel];
      const int crossed = (out.right[pixel] >> kSubPixelBits) - (left >> kSubPixelBits);
      // Rounding the mapping can shrink a footprint until it lies within one pixel, which then has all the weight.
      const int length = crossed > 0 ? out.right[pixel] - left : std::numeric_limits<int>::max();
      const int whole = static_cast<int>(kArea / static_cast<float>(length));
      const int cut = (whole * (left & (kSubPixels - 1)) + (pixel < grouped ? kSubPixels / 2 : 0)) >> kSubPixelBits;
      out.first_weight[pixel] = whole - cut;
      out.whole_weight[pixel] = whole;
      out.last_weight[pixel] = kSubPixels - (whole * crossed - cut);
    }
  }

  IntegerMapping mapping_;
  int stride_;
  bool chained_;
  int grouped_;  // Both count the pixels that are written.
  int done_ = 0;
};

// Calls `use(pixel, sum)` with the weighted sum under each of `count` footprints.
template <class Use>
void SumFootprints(const Footprints& footprints, int count, int64_t base, LineReader<uint8_t>& shared_reader, Use use) {
  LineReader<uint8_t> reader = shared_reader;
  for (int pixel = 0; pixel < count; ++pixel) {
    const int64_t first = base + (footprints.left[pixel] >> kSubPixelBits);
    const int64_t last = base + (footprints.right[pixel] >> kSubPixelBits);
    Sums<uint8_t> sum = reader.GetTap(first) * footprints.first_weight[pixel];
    for (int64_t index = first + 1; index < last; ++index) sum += reader.GetTap(index) * footprints.whole_weight[pixel];
    use(pixel, sum + reader.GetTap(last) * footprints.last_weight[pixel]);
  }
  shared_reader = reader;
}

// A column of second pixels is filtered as the two columns of chroma beside it, so that their mean is not rounded
// first.
SourceLine<uint8_t> ChromaBeside(SourceLine<uint8_t> line, bool next) {
  line.layout = WithAlphaPlane(koJXIntermediateFirstPixels, HasAlphaPlane(line.layout));
  if (next) line.offsets = {line.offsets.luma, line.offsets.next_cb, line.offsets.next_cr};
  return line;
}

bool ResampleBoxes(const ProjectedSpan<uint8_t>& span, const BytePaths& paths) {
  const std::optional<IntegerMapping> mapping =
      IntegerMapping::Of(ToEdgeCoordinates(span.mapping).From(-0.5), span.walk.length);
  if (!mapping) return false;

  const bool between_pairs = WithoutAlphaPlane(span.source.layout) == koJXIntermediateSecondPixels;
  LineUnpacker<uint8_t> own(between_pairs ? ChromaBeside(span.source, false) : span.source, nullptr);
  LineUnpacker<uint8_t> next(ChromaBeside(span.source, true), nullptr);
  LineReader own_reader(own);
  LineReader next_reader(next);
  FootprintFinder finder(*mapping, span, paths.use_sse2);

  span.out.GenerateBatches([&](std::span<Pixel<uint8_t>> pixels) {
    const int count = static_cast<int>(pixels.size());
    Footprints footprints;
    finder.Next(count, footprints);
    if (between_pairs) {
      Sums<uint8_t> halves[kBatch];
      SumFootprints(footprints, count, mapping->base, own_reader,
                    [&](int pixel, Sums<uint8_t> sum) { halves[pixel] = sum; });
      SumFootprints(footprints, count, mapping->base, next_reader, [&](int pixel, Sums<uint8_t> sum) {
        pixels[pixel] = (halves[pixel] + sum).Normalized(kSubPixelBits + 1);
      });
    } else {
      SumFootprints(footprints, count, mapping->base, own_reader,
                    [&](int pixel, Sums<uint8_t> sum) { pixels[pixel] = sum.Normalized(kSubPixelBits); });
    }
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
