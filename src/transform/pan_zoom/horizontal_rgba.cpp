// The first pass on pixels of four samples, which are all treated alike.
#include <algorithm>

#include "jx/pixel/sse2.h"
#include "transform/pan_zoom/horizontal_pass.h"
#include "transform/pan_zoom/horizontal_rgba_avx2.h"
#include "transform/pan_zoom/horizontal_rgba_sse2.h"

namespace kojx::transform::pan_zoom {
namespace {

using two_pass::kChannels;

// Edge columns add the fill, weighted by `outside`; inside columns drop that term at compile time.
enum class Zone { kEdge, kInside };

template <class T>
const T* PixelAt(const Line<T>& line, int x) {
  // The index is widened before it is multiplied: column 600,000,000 times 4 samples is
  // 2,400,000,000, which no longer fits an int.
  return line.in.color + int64_t{x} * kChannels;
}

/// In floats, whatever the samples are, so ties go to even.
template <Zone kZone, class T>
void Transform1LineFilterLookupRGBA_SIMD(const HorizontalPass<T>& pass, Line<T> line, Range columns) {
  const __m128 fill = sse2::LoadAsFloats(pass.fill.data());
  // `last` is included, so a range is empty when `last` is below `first`, and the loop then does
  // nothing.
  for (int64_t x = columns.first; x <= columns.last; ++x) {
    const Output<T>& output = pass.taps[x];
    const float* weights = pass.taps.FloatWeights(x);
    const T* pixel = PixelAt(line, output.start);
    __m128 sum = _mm_setzero_ps();
    if constexpr (kZone == Zone::kEdge) {
      // `outside` is a fixed-point weight, so it is divided by one in fixed point to match the
      // float weights. If it is a quarter of one, the sum starts at 0.25 times the fill, and the
      // taps add the rest.
      sum = fill * sse2::Splat(static_cast<float>(output.outside) / Sampling<T>::OneFixedPoint());
    }
    for (int tap = 0; tap < output.count; ++tap, pixel += kChannels) {
      sum += sse2::LoadAsFloats(pixel) * sse2::Splat(weights[tap]);
    }
    sse2::StoreRounded(line.out.color + x * kChannels, sum);
  }
}

template <class T>
void WeighInsideSse2(const HorizontalPass<T>& pass, std::span<const Line<T>> lines) {
  for (const Line<T>& line : lines) Transform1LineFilterLookupRGBA_SIMD<Zone::kInside>(pass, line, pass.taps.Inside());
}

// Overload resolution prefers this plain function to the template above, so 8-bit rows go through
// the kernels as a block, not line by line in floats.
void WeighInsideSse2(const HorizontalPass<uint8_t>& pass, std::span<const Line<uint8_t>> lines) {
  // This needs at least one line, since the block repeats the last one, and at most kBlockRows,
  // since further lines would be left out. With three lines, rows 2 to 7 all point at the third.
  const WholeBlock rows(lines);
  if (pass.four_tap_weights) {
    return WeighBytesAvx2(pass.taps, *pass.four_tap_weights, rows, pass.taps.Inside(), pass.source_width);
  }
  WeighBytesSse2(pass.taps, rows, pass.taps.Inside());
}

template <class T>
void CopyPixel(const HorizontalPass<T>& pass, const Line<T>& line, int64_t x) {
  std::copy_n(PixelAt(line, pass.taps[x].start), kChannels, line.out.color + x * kChannels);
}

template <class T>
void InterpolatePixel(const HorizontalPass<T>& pass, const Line<T>& line, int64_t x) {
  // Reads the pixel at `start` and its right neighbour, kChannels samples on, so both must lie in
  // the row. Only the first weight of the column is used.
  const T* in = PixelAt(line, pass.taps[x].start);
  const Weight<T> weight = *pass.taps.Weights(x);
  Pixel<T> pixel;
  for (int c = 0; c < kChannels; ++c) pixel[c] = Interpolate(in[c], in[kChannels + c], weight);
  std::ranges::copy(pixel, line.out.color + x * kChannels);
}

template <Zone kZone, class T>
void WeighPixel(const HorizontalPass<T>& pass, const Line<T>& line, int64_t x) {
  const Output<T>& output = pass.taps[x];
  for (int c = 0; c < kChannels; ++c) {
    // The sum starts with the rounding term and takes fill and taps in the same fixed-point units,
    // so Normalized scales the total just once.
    Weight<T> sum = Sampling<T>::RoundFixedPoint();
    if constexpr (kZone == Zone::kEdge) sum += pass.fill[c] * output.outside;
    sum = AddTaps(sum, pass.taps.Weights(x), output.start, output.count, 1,
                  [&](int source) { return PixelAt(line, source)[c]; });
    line.out.color[x * kChannels + c] = Normalized<T>(sum);
  }
}

template <class T>
void ResampleEdge(const HorizontalPass<T>& pass, Line<T> line, Range columns) {
  // Unlike the inside span, edges take the vector path for every filter, nearest and linear
  // included.
  if (pass.use_sse2) return Transform1LineFilterLookupRGBA_SIMD<Zone::kEdge>(pass, line, columns);
  for (int64_t x = columns.first; x <= columns.last; ++x) WeighPixel<Zone::kEdge>(pass, line, x);
}

template <class T>
void ResampleInside(const HorizontalPass<T>& pass, Line<T> line, Range columns) {
  const bool is_linear = pass.filter == koJXOneDLinear;
  for (int64_t x = columns.first; x <= columns.last; ++x) {
    // Linear columns count as two taps whatever the table says, so they are always interpolated,
    // never copied.
    const int count = is_linear ? 2 : pass.taps[x].count;
    if (count == 1) {
      CopyPixel(pass, line, x);
    } else if (count == 2) {
      InterpolatePixel(pass, line, x);
    } else {
      WeighPixel<Zone::kInside>(pass, line, x);
    }
  }
}

}  // namespace

template <class T>
void Transform8LinesRGBA(const HorizontalPass<T>& pass, std::span<const Line<T>> lines) {
  // Edges go line by line on every path, so the block kernels are handed the inside span only.
  for (const Line<T>& line : lines) {
    ResampleEdge(pass, line, pass.taps.Before());
    ResampleEdge(pass, line, pass.taps.After());
  }
  if (pass.HasVectorPath()) return WeighInsideSse2(pass, lines);
  for (const Line<T>& line : lines) ResampleInside(pass, line, pass.taps.Inside());
}

template void Transform8LinesRGBA(const HorizontalPass<uint8_t>&, std::span<const Line<uint8_t>>);
template void Transform8LinesRGBA(const HorizontalPass<int16_t>&, std::span<const Line<int16_t>>);
template void Transform8LinesRGBA(const HorizontalPass<float>&, std::span<const Line<float>>);

}  // namespace kojx::transform::pan_zoom
