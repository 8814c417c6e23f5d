// The inside spans of 8-bit perspective lines. They walk the projection in integers and resolve it to 1/256 of a pixel,
// so their results differ a little from those of the general filters.
//
// There are two ways to round. With SSE2, whole groups of pixels divide in single precision, as a vector would; the
// pixels that are left over, and all of them without SSE2, divide in double precision.
#include <xmmintrin.h>

#include <optional>
#include <span>

#include "transform/perspective/box_spans.h"
#include "transform/perspective/spans.h"

namespace kojx::transform::two_pass {
namespace {

constexpr int kSubPixelBits = 8;
constexpr int kSubPixels = 1 << kSubPixelBits;
constexpr int kGroup = 4;
constexpr int kBatch = OutputSpan<uint8_t>::kBatch;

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
           Denominator(position) <= kMax && Quotient(position) * kSubPixels < kMax / 2;
  }

  double Numerator(int64_t position) const { return static_cast<double>(num_start + position * num_step); }
  double Denominator(int64_t position) const { return static_cast<double>(den_start + position * den_step); }
  double Quotient(int64_t position) const { return Numerator(position) / Denominator(position); }

  // Whether it moves on noticeably at both ends of `count` pixels.
  bool Advances(int count) const {
    constexpr double kLeastStep = 0.0001;
    return Quotient(1) - Quotient(0) >= kLeastStep && Quotient(count) - Quotient(count - 1) >= kLeastStep;
  }
};

// The output positions first, first + stride, first + 2 stride...
struct Series {
  int64_t first;
  int stride;

  int64_t operator[](size_t index) const { return first + static_cast<int64_t>(index) * stride; }
};

// These two find where a series lies in the source, counted from the base pixel in `units` to the pixel. Here halves go
// up.
void LocateSingly(const IntegerMapping& mapping, Series series, int units, std::span<int> out) {
  for (size_t index = 0; index < out.size(); ++index) {
    out[index] = static_cast<int>(mapping.Quotient(series[index]) * units + 0.5);
  }
}

// Here every operation rounds by the thread's mode, so none may move out of the call. It fills up the last group.
[[gnu::noinline]] void LocateInGroups(const IntegerMapping& mapping, Series series, int units, std::span<int> out) {
  const auto first_group = [&](int64_t start, int64_t step) {
    const auto lane = [&](size_t index) { return Wrap<int>(start + series[index] * step); };
    return _mm_setr_epi32(lane(0), lane(1), lane(2), lane(3));
  };
  __m128i numerators = first_group(mapping.num_start, mapping.num_step);
  __m128i denominators = first_group(mapping.den_start, mapping.den_step);
  const __m128i num_step = _mm_set1_epi32(Wrap<int>(mapping.num_step * kGroup * series.stride));
  const __m128i den_step = _mm_set1_epi32(Wrap<int>(mapping.den_step * kGroup * series.stride));
  const __m128 scale = sse2::Splat(static_cast<float>(units));

  for (size_t index = 0; index < out.size(); index += kGroup) {
    sse2::Store(&out[index], _mm_cvtps_epi32(_mm_cvtepi32_ps(numerators) / _mm_cvtepi32_ps(denominators) * scale));
    numerators = _mm_add_epi32(numerators, num_step);
    denominators = _mm_add_epi32(denominators, den_step);
  }
}

// ---- Nearest neighbour and linear

// Calls `sample(reader, position)` for each pixel of `span`. The first `grouped` positions round as vectors do.
template <int kUnits, class Sample>
void SamplePoints(const ProjectedSpan<uint8_t>& span, const IntegerMapping& mapping, int grouped, Sample sample) {
  LineUnpacker<uint8_t> source(span.source, nullptr);
  LineReader shared_reader(source);
  int done = 0;
  span.out.GenerateBatches([&](std::span<Pixel<uint8_t>> pixels) {
    int positions[kBatch];
    const std::span batch(positions, pixels.size());
    const int in_groups = Clamp<int>(grouped - done, 0, std::ssize(batch));
    {
      const sse2::RoundingMode rounding(kUnits == 1 ? _MM_ROUND_NEAREST : _MM_GET_ROUNDING_MODE());
      LocateInGroups(mapping, {done, 1}, kUnits, batch.first(in_groups));
    }
    LocateSingly(mapping, {done + in_groups, 1}, kUnits, batch.subspan(in_groups));
    done += std::ssize(batch);

    LineReader reader = shared_reader;
    for (size_t pixel = 0; pixel < pixels.size(); ++pixel) pixels[pixel] = sample(reader, positions[pixel]);
    shared_reader = reader;
  });
}

bool ResamplePoints(OneDInterpolationTypes filter, const ProjectedSpan<uint8_t>& span, const BytePaths& paths) {
  const int count = span.out.count;
  if (count < 2) return false;
  const std::optional<IntegerMapping> mapping = IntegerMapping::Of(span.WrittenMapping(), count - 1);
  if (!mapping || !mapping->Advances(count)) return false;

  // A longer 4:2:2 source is never taken in groups.
  constexpr int kLongest422 = 6000;
  const int64_t base = mapping->base;
  const bool in_groups = paths.use_sse2 && !(Is422(span.source.layout) && paths.last_valid - base >= kLongest422);
  const int grouped = in_groups ? count - count % kGroup : 0;
  if (filter == koJXOneDNearestNeighbor) {
    SamplePoints<1>(span, *mapping, grouped,
                    [base](LineReader<uint8_t>& reader, int index) { return reader.GetInputPixel(base + index); });
  } else {
    SamplePoints<kSubPixels>(span, *mapping, grouped, [base](LineReader<uint8_t>& reader, int position) {
      const int fraction = (position & (kSubPixels - 1)) << (koJXTransFormatUByte::NumBits() - kSubPixelBits);
      return LerpPixels(reader.Run(base + (position >> kSubPixelBits), 2), fraction);
    });
  }
  return true;
}

// ---- The box filter

// The source under a batch of output pixels. Each has the rest of one source pixel, some whole ones, and the start of
// the one that closes it. The weights add up to kSubPixels.
struct Footprints {
  int first[kBatch];   // Counted from the base pixel.
  int before[kBatch];  // How many pixels come before the closing one: at most kSubPixels.
  int whole_weight[kBatch];
  WeightPair end_weights[kBatch];  // Of the first pixel and the closing one.
};
static_assert(kSubPixels < LineUnpacker<uint8_t>::kCapacity);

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
    int left[kBatch + 1];
    int right[kBatch];
    FindGroupEdges(grouped, left, right);
    // Chained groups take each left edge from the pixel before, and the very first is not rounded down.
    if (done_ == 0 && grouped > 0 && chained_) {
      int first[kGroup];
      LocateInGroups(mapping_, {0, 0}, kSubPixels, first);
      left[0] = first[0];
    }
    LocateSingly(mapping_, LeftEdges(grouped), kSubPixels, {left + grouped, left + count});
    LocateSingly(mapping_, RightEdges(grouped), kSubPixels, {right + grouped, right + count});
    FindWeights(left, right, count, grouped, out);
    done_ += count;
  }

 private:
  // From a pixel of the batch on.
  Series LeftEdges(int pixel) const { return {int64_t{done_ + pixel} * stride_, stride_}; }
  Series RightEdges(int pixel) const { return {LeftEdges(pixel).first + 1, stride_}; }

  void FindGroupEdges(int count, int* left, int* right) const {
    const sse2::RoundingMode rounding(_MM_ROUND_DOWN);
    LocateInGroups(mapping_, RightEdges(0), kSubPixels, {right, right + count});
    // Without skipped pixels, each begins where the one before it ends.
    LocateInGroups(mapping_, LeftEdges(0), kSubPixels, {left, left + (stride_ == 1 ? 1 : count)});
    if (stride_ == 1) std::copy_n(right, count, left + 1);
  }

  // Exact below 2^24. SSE2 multiplies four floats much faster than four ints.
  static int SmallProduct(int a, int b) { return static_cast<int>(static_cast<float>(a) * static_cast<float>(b)); }

  // Without branches, so that the compiler can do four at a time.
  static void FindWeights(const int* left, const int* right, int count, int grouped, Footprints& out) {
    constexpr float kArea = kSubPixels * kSubPixels;
    for (int pixel = 0; pixel < count; ++pixel) {
      const int closing = right[pixel] >> kSubPixelBits;
      const int crossed = closing - (left[pixel] >> kSubPixelBits);
      // The closing pixel has all the weight if rounding the mapping has shrunk the footprint into it, or if the
      // others are too many to get any.
      const int length = crossed > 0 ? right[pixel] - left[pixel] : std::numeric_limits<int>::max();
      const int whole = static_cast<int>(kArea / static_cast<float>(length));
      const int half = pixel < grouped ? kSubPixels / 2 : 0;
      const int cut = (SmallProduct(whole, left[pixel] & (kSubPixels - 1)) + half) >> kSubPixelBits;
      const int before = whole > 0 ? crossed : 0;
      out.first[pixel] = closing - before;
      out.before[pixel] = before;
      out.whole_weight[pixel] = whole;
      out.end_weights[pixel] = PairOfWeights(whole - cut, kSubPixels - (SmallProduct(whole, crossed) - cut));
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
    const ptrdiff_t before = footprints.before[pixel];
    const uint8_t* samples = reader.Run(base + footprints.first[pixel], before + 1);
    Sums<uint8_t> sum = WeighTwoPixels(samples, samples + before * kChannels, footprints.end_weights[pixel]);
    for (ptrdiff_t whole = 1; whole < before; ++whole) {
      sum += Tap<uint8_t>::Load(samples + whole * kChannels) * footprints.whole_weight[pixel];
    }
    use(pixel, sum);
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
