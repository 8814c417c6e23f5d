// The first pass on 4:2:2 rows and their alpha planes.
//
// A filter makes one sample of output x. Its Luma serves for alpha too; its Chroma is asked only for an even x. Both
// read source pixels through `at`, and get the channel for the sake of the fill colour.
#include <numeric>
#include <type_traits>

#include "jx/pixel/sample_mix.h"
#include "jx/pixel/sse2.h"
#include "transform/pan_zoom/byte_sums_sse2.h"
#include "transform/pan_zoom/horizontal_pass.h"

namespace kojx::transform::pan_zoom {
namespace {

using two_pass::Channel;

/// Writes `columns` of a line whose samples have the type S.
template <class T, class S, class Filter>
void ResampleColumns(const HorizontalPass<T>& pass, Line<S> line, Range columns, const Filter& filter) {
  const PairLayout pair = pass.layout.pair;
  const S* in = line.in.color;
  // An odd width ends in half a pair, which borrows the Cr before it or, alone, takes its Cb for that.
  constexpr int kPairSamples = 4;
  const int cut_pair = pass.source_width - 1;
  const int cut_cr = cut_pair > pass.window_left ? pair.cr - kPairSamples : pair.cb;
  const auto luma_at = [=](int64_t x) { return in[2 * x + pair.y0]; };
  const auto cb_at = [=](int64_t x) { return in[2 * x + pair.cb]; };
  const auto cr_at = [=](int64_t x) { return in[2 * x + (x == cut_pair ? cut_cr : pair.cr)]; };
  const auto alpha_at = [=](int64_t x) { return line.in.alpha[x]; };

  const int width = pass.layout.width;
  for (int64_t x = columns.first; x <= columns.last; ++x) {
    S* out = line.out.color + 2 * x;
    out[pair.y0] = filter.Luma(x, luma_at, two_pass::kY);
    if (line.out.alpha) line.out.alpha[x] = filter.Luma(x, alpha_at, two_pass::kAlpha);
    if (x % 2 != 0) continue;
    out[pair.cb] = filter.Chroma(x, cb_at, two_pass::kCb);
    if (x + 1 < width) out[pair.cr] = filter.Chroma(x, cr_at, two_pass::kCr);
  }
}

/// An even output that falls on an odd pixel has three taps, with that pixel in the middle.
template <class T>
struct Nearest {
  const TapTable<T>& taps;

  T Luma(int64_t x, const auto& at, Channel) const { return at(taps[x].start + taps[x].count / 2); }
  T Chroma(int64_t x, const auto& at, Channel) const {
    const int start = taps[x].start;
    return taps[x].count == 1 ? at(start) : AverageOfTwo(at(start), at(start + 2));
  }
};

template <class T>
struct Linear {
  const TapTable<T>& taps;

  T Luma(int64_t x, const auto& at, Channel) const {
    const Weight<T>* weights = taps.Weights(x);
    const int padding = weights[0] == 0;
    const int first = taps[x].start + padding;
    return Interpolate(at(first), at(first + 1), weights[padding]);
  }
  T Chroma(int64_t x, const auto& at, Channel) const {
    return Interpolate(at(taps[x].start), at(taps[x].start + 2), *taps.ChromaWeights(x));
  }
};

/// Any number of taps. At an edge, what their weights leave of one goes to the fill colour.
template <class T, bool kAtEdge>
struct Weighted {
  const HorizontalPass<T>& pass;

  T Luma(int64_t x, const auto& at, Channel channel) const { return Sum(x, pass.taps.Weights(x), 1, at, channel); }
  T Chroma(int64_t x, const auto& at, Channel channel) const {
    return Sum(x, pass.taps.ChromaWeights(x), 2, at, channel);
  }

  T Sum(int64_t x, const Weight<T>* weights, int stride, const auto& at, Channel channel) const {
    const Output<T>& output = pass.taps[x];
    Weight<T> sum = AddTaps(Sampling<T>::RoundFixedPoint(), weights, output.start, output.count, stride, at);
    if constexpr (kAtEdge) {
      const Weight<T> inside = std::accumulate(weights, weights + output.count, Weight<T>{0});
      sum += pass.fill[channel] * (Sampling<T>::OneFixedPoint() - inside);
    }
    return Normalized<T>(sum);
  }
};

/// The edges of a line, whatever filter its inside span has.
template <class T>
void Transform8LinesFilterLookupYUVA(const HorizontalPass<T>& pass, std::span<const Line<T>> lines) {
  for (const Line<T>& line : lines) {
    ResampleColumns(pass, line, pass.taps.Before(), Weighted<T, true>{pass});
    ResampleColumns(pass, line, pass.taps.After(), Weighted<T, true>{pass});
  }
}

// ---- The vector path

/// Weighs all rows of a transposed block at once.
struct WeightedBlock {
  const TapTable<uint8_t>& taps;

  BlockBytes Luma(int64_t x, const auto& at, Channel) const { return Sum(taps[x], taps.Weights(x), 1, at); }
  BlockBytes Chroma(int64_t x, const auto& at, Channel) const { return Sum(taps[x], taps.ChromaWeights(x), 2, at); }

  static BlockBytes Sum(const Output<uint8_t>& output, const int* weights, int stride, const auto& at) {
    CoarseSum sum;
    for (int tap = 0; tap < output.count; tap += stride) {
      sum.Add(sse2::LoadBytesAsWords(at(output.start + tap).data()), sse2::SplatWords(weights[tap]));
    }
    BlockBytes result;
    sse2::StoreWordsAsBytes(result.data(), sum.Words());
    return result;
  }
};

/// Byte j at `from(i)` becomes byte i at `to(j)`, for i and j below 8.
void TransposeSquare(const auto& from, const auto& to) {
  __m128i twos[4];
  for (int i = 0; i < 4; ++i) twos[i] = _mm_unpacklo_epi8(sse2::Load<8>(from(2 * i)), sse2::Load<8>(from(2 * i + 1)));
  const __m128i fours[] = {_mm_unpacklo_epi16(twos[0], twos[1]), _mm_unpacklo_epi16(twos[2], twos[3]),
                           _mm_unpackhi_epi16(twos[0], twos[1]), _mm_unpackhi_epi16(twos[2], twos[3])};
  const __m128i eights[] = {_mm_unpacklo_epi32(fours[0], fours[1]), _mm_unpackhi_epi32(fours[0], fours[1]),
                            _mm_unpacklo_epi32(fours[2], fours[3]), _mm_unpackhi_epi32(fours[2], fours[3])};
  for (int i = 0; i < 4; ++i) {
    sse2::Store<8>(to(2 * i), eights[i]);
    sse2::Store<8>(to(2 * i + 1), _mm_srli_si128(eights[i], 8));
  }
}

void Gather(BlockRows<const uint8_t> rows, Range samples, BlockBytes* block) {
  int64_t at = samples.first;
  for (; at + kBlockRows <= samples.last + 1; at += kBlockRows) {
    TransposeSquare([&](int i) { return rows[i] + at; }, [&](int i) { return block[at + i].data(); });
  }
  for (; at <= samples.last; ++at) {
    for (int i = 0; i < kBlockRows; ++i) block[at][i] = rows[i][at];
  }
}

void Scatter(const BlockBytes* block, Range samples, BlockRows<uint8_t> rows) {
  int64_t at = samples.first;
  for (; at + kBlockRows <= samples.last + 1; at += kBlockRows) {
    TransposeSquare([&](int i) { return block[at + i].data(); }, [&](int i) { return rows[i] + at; });
  }
  for (; at <= samples.last; ++at) {
    for (int i = 0; i < kBlockRows; ++i) rows[i][at] = block[at][i];
  }
}

Range ColorSamplesOf(const Range& pixels) { return {2 * pixels.first, 2 * pixels.last + 1}; }

}  // namespace

template <class T>
void Transform8LinesYUVA(const HorizontalPass<T>& pass, std::span<const Line<T>> lines) {
  Transform8LinesFilterLookupYUVA(pass, lines);
  for (const Line<T>& line : lines) {
    if (pass.filter == koJXOneDNearestNeighbor) {
      ResampleColumns(pass, line, pass.taps.Inside(), Nearest<T>{pass.taps});
    } else if (pass.filter == koJXOneDLinear) {
      ResampleColumns(pass, line, pass.taps.Inside(), Linear<T>{pass.taps});
    } else {
      ResampleColumns(pass, line, pass.taps.Inside(), Weighted<T, false>{pass});
    }
  }
}

bool TransposedBlock::Allocate(const HorizontalPass<uint8_t>& pass) {
  // The Cr of a tap lies in the next pixel or, at the end of an odd width, in the one before.
  const Range sources = pass.taps.Sources();
  pixels = Range{sources.first - 1, sources.last + 1}.Within(pass.source_width);
  RowLayout source_layout = pass.layout;
  source_layout.width = pass.source_width;
  return in.Allocate(source_layout, 1) && out.Allocate(pass.layout, 1);
}

void Transform8LinesYUVA(const HorizontalPass<uint8_t>& pass, std::span<const Line<uint8_t>> lines,
                         TransposedBlock& block) {
  Transform8LinesFilterLookupYUVA(pass, lines);
  const Range inside = pass.taps.Inside();
  const RowPointers<BlockBytes> in = block.in[0];
  const RowPointers<BlockBytes> out = block.out[0];
  const WholeBlock rows(lines);

  Gather(rows.in_color, ColorSamplesOf(block.pixels), in.color);
  if (in.alpha) Gather(rows.in_alpha, block.pixels, in.alpha);
  ResampleColumns(pass, Line<BlockBytes>{in, out}, inside, WeightedBlock{pass.taps});
  Scatter(out.color, ColorSamplesOf(inside), rows.out_color);
  if (out.alpha) Scatter(out.alpha, inside, rows.out_alpha);
}

template void Transform8LinesYUVA(const HorizontalPass<uint8_t>&, std::span<const Line<uint8_t>>);
template void Transform8LinesYUVA(const HorizontalPass<int16_t>&, std::span<const Line<int16_t>>);
template void Transform8LinesYUVA(const HorizontalPass<float>&, std::span<const Line<float>>);

}  // namespace kojx::transform::pan_zoom
