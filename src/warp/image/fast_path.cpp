// The fast path: each output pixel takes the source at its own position moved by its own vector.
#include <emmintrin.h>

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "jx/color/color_in_format.h"
#include "jx/processor/row_runner.h"
#include "jx/warp/vector_warp.h"
#include "warp/image/sampling.h"

using namespace kojx;
using namespace kojx::warp;

namespace {

/// What the rows of one run share.
struct FastWarp {
  const double* vectors_x;
  const double* vectors_y;
  int64_t x_step, x_pitch, y_step, y_pitch;
  double scale;  ///< Source factor less target factor.
  bool has_static_border;
  koJXBbox2l inner;        ///< The source less the static border, in output coordinates.
  koJXImageHelper inside;  ///< The inside-fraction image, or none.
  double ramp;
  bool lanes;                 ///< Whether positions may be worked out in vector lanes.
  const void* source_origin;  ///< Where the source's pixel under output pixel (0, 0) lies.
  int source_pitch;
  koJXBbox2l source_box;  ///< The whole source, in output coordinates.
  alignas(16) uint8_t fill[16];
};

/// Whether every output pixel moves by its own vector, the next in the arrays.
bool MovesAll(const FastWarp& warp) { return !warp.has_static_border && warp.x_step == 1 && warp.y_step == 1; }

/// The positions of `count` pixels of row `y` from column `first` on, where every pixel moves, formed two at a time
/// in vector lanes by the operations of WarpRow's plain loop. Where all of them lie within the reach and the source
/// holds their squares, they are put into `batch` in lanes too; otherwise they are left in `positions` and false is
/// returned.
template <class Sampler>
bool PutInLanes(const FastWarp& warp, int y, int first, int count, const Sampler& sampler,
                typename Sampler::Batch& batch, Point* positions) {
  alignas(16) double xs[Sampler::Batch::kSize], ys[Sampler::Batch::kSize];
  const double* vectors_x = warp.vectors_x + y * warp.x_pitch + first;
  const double* vectors_y = warp.vectors_y + y * warp.y_pitch + first;
  const __m128d scale = _mm_set1_pd(warp.scale), row = _mm_set1_pd(y), farthest = _mm_set1_pd(kFarthest);
  __m128d columns = _mm_setr_pd(first, first + 1.0), near = _mm_castsi128_pd(_mm_set1_epi32(-1));
  int i = 0;
  for (; i + 2 <= count; i += 2, columns = _mm_add_pd(columns, _mm_set1_pd(2))) {
    const __m128d across = _mm_add_pd(_mm_mul_pd(_mm_loadu_pd(vectors_x + i), scale), columns);
    const __m128d down = _mm_add_pd(_mm_mul_pd(_mm_loadu_pd(vectors_y + i), scale), row);
    _mm_store_pd(xs + i, across);
    _mm_store_pd(ys + i, down);
    near = _mm_and_pd(near, _mm_and_pd(_mm_cmple_pd(across, farthest), _mm_cmple_pd(down, farthest)));
  }
  bool all_near = _mm_movemask_pd(near) == 3;
  if (i < count) {
    xs[i] = vectors_x[i] * warp.scale + (first + i);
    ys[i] = vectors_y[i] * warp.scale + y;
    all_near &= xs[i] <= kFarthest && ys[i] <= kFarthest;
  }
  // PutLanes takes only numbers from 0 on, so that these are reachable too.
  if (all_near && batch.PutLanes(sampler, xs, ys, count)) return true;
  for (i = 0; i < count; ++i) positions[i] = {xs[i], ys[i]};
  return false;
}

template <class Format, class Kernel>
void WarpRow(const FastWarp& warp, const Row& row) {
  using Sample = typename Format::Type;
  using RowSampler = Sampler<Format, Kernel>;
  const transform::Source<Format> source(warp.source_origin, warp.source_pitch, warp.source_box, warp.fill);
  const RowSampler sampler(source);
  typename RowSampler::Batch batch;
  transform::PixelWriter write(row.out);
  Sample* inside = warp.inside.HasPixels() ? warp.inside.PixelAs<Sample>(row.x, row.y) : nullptr;

  const double* vectors_x = warp.vectors_x + row.y * warp.x_pitch;
  const double* vectors_y = warp.vectors_y + row.y * warp.y_pitch;
  const bool moves_all = MovesAll(warp);
  constexpr int kSize = RowSampler::Batch::kSize;
  bool in_lanes = false;
  if constexpr (RowSampler::Batch::kPutsInLanes) in_lanes = moves_all && !inside && warp.lanes;
  Point positions[kSize];
  for (int begin = 0; begin < row.width; begin += kSize) {
    const int count = std::min(kSize, row.width - begin);
    const int first = row.x + begin;
    // In stages, so that the usual case of one array element per pixel is a plain loop.
    if (in_lanes) {
      if constexpr (RowSampler::Batch::kPutsInLanes) {
        if (PutInLanes(warp, row.y, first, count, sampler, batch, positions)) {
          batch.Sample(count, write);
          continue;
        }
      }
    } else if (moves_all) {
      for (int i = 0; i < count; ++i) {
        positions[i] = {vectors_x[first + i] * warp.scale + (first + i), vectors_y[first + i] * warp.scale + row.y};
      }
    } else {
      for (int i = 0; i < count; ++i) {
        const int x = first + i;
        positions[i] = {double(x), double(row.y)};
        if (!warp.has_static_border || warp.inner.Contains(x, row.y)) {
          positions[i] = {vectors_x[x * warp.x_step] * warp.scale + x, vectors_y[x * warp.y_step] * warp.scale + row.y};
        }
      }
    }
    for (int i = 0; i < count; ++i) {
      const bool reachable = IsReachable(positions[i]);
      if (inside) {
        inside[begin + i] = reachable ? InsideFraction<Sample>(positions[i], warp.inner, warp.ramp) : Sample{0};
      }
      if (!reachable) positions[i] = kNowhere;
    }
    batch.PutAll(sampler, positions, count);
    batch.Sample(count, write);
  }
}

using MonoBytes = koJXFormat1Channel<koJXTransFormatUByte>;

/// WarpRow for 8-bit mono pixels on the bilinear kernel in vector lanes, where every pixel moves and no inside
/// fraction is written: four pixels at a time straight from their positions, wherever all four are numbers from 0 to
/// the farthest reach and their squares lie in the source; the others one at a time, as WarpRow puts them. Each pixel
/// depends only on its own position, so the grouping changes no pixel.
void WarpMonoBytesInLanes(const FastWarp& warp, const Row& row) {
  using Kernel = MonoByteBilinearInLanes;
  const transform::Source<MonoBytes> source(warp.source_origin, warp.source_pitch, warp.source_box, warp.fill);
  const Sampler<MonoBytes, Kernel> sampler(source);
  const double* vectors_x = warp.vectors_x + row.y * warp.x_pitch + row.x;
  const double* vectors_y = warp.vectors_y + row.y * warp.y_pitch + row.x;
  const auto one_by_one = [&](int i) {
    Point position = {vectors_x[i] * warp.scale + (row.x + i), vectors_y[i] * warp.scale + row.y};
    if (!IsReachable(position)) position = kNowhere;
    StoreUnaligned(row.out + i, sampler(position));
  };

  // A square of two by two lies in the source where its first column and row lie strictly between these, for
  // positions from 0 on.
  const koJXBbox2l& box = warp.source_box;
  const __m128i before_left = _mm_set1_epi32(int32_t(std::max(box.offset.x, 0) - 1));
  const __m128i after_right = _mm_set1_epi32(Saturate<int32_t>(box.EndX() - 1));
  const __m128i before_top = _mm_set1_epi32(int32_t(std::max(box.offset.y, 0) - 1));
  const __m128i after_bottom = _mm_set1_epi32(Saturate<int32_t>(box.EndY() - 1));
  const __m128d scale = _mm_set1_pd(warp.scale), down = _mm_set1_pd(row.y), zero = _mm_setzero_pd();
  const __m128d farthest = _mm_set1_pd(kFarthest), two = _mm_set1_pd(2);
  const auto is_number = [&](__m128d values) {
    return _mm_and_pd(_mm_cmpge_pd(values, zero), _mm_cmple_pd(values, farthest));
  };
  const auto within = [](__m128i values, __m128i low, __m128i high) {
    return _mm_and_si128(_mm_cmpgt_epi32(values, low), _mm_cmplt_epi32(values, high));
  };
  // The pixels are the truncations, and the fractions what is left, in fixed point: SplitNonNegative and Quantize.
  const auto fractions = [](__m128d front, __m128d back, __m128i front_pixels, __m128i back_pixels) {
    const __m128d one = _mm_set1_pd(MonoBytes::OneFixedPoint()), half = _mm_set1_pd(0.5);
    const auto fixed = [&](__m128d values, __m128i pixels) {
      return _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(_mm_sub_pd(values, _mm_cvtepi32_pd(pixels)), one), half));
    };
    return _mm_packs_epi32(_mm_unpacklo_epi64(fixed(front, front_pixels), fixed(back, back_pixels)),
                           _mm_setzero_si128());
  };

  __m128d columns = _mm_setr_pd(row.x, row.x + 1.0);
  int i = 0;
  for (; i + 4 <= row.width; i += 4, columns = _mm_add_pd(columns, _mm_add_pd(two, two))) {
    const __m128d front_x = _mm_add_pd(_mm_mul_pd(_mm_loadu_pd(vectors_x + i), scale), columns);
    const __m128d back_x = _mm_add_pd(_mm_mul_pd(_mm_loadu_pd(vectors_x + i + 2), scale), _mm_add_pd(columns, two));
    const __m128d front_y = _mm_add_pd(_mm_mul_pd(_mm_loadu_pd(vectors_y + i), scale), down);
    const __m128d back_y = _mm_add_pd(_mm_mul_pd(_mm_loadu_pd(vectors_y + i + 2), scale), down);
    const __m128d numbers = _mm_and_pd(_mm_and_pd(is_number(front_x), is_number(back_x)),
                                       _mm_and_pd(is_number(front_y), is_number(back_y)));
    if (_mm_movemask_pd(numbers) == 3) {
      const __m128i front_columns = _mm_cvttpd_epi32(front_x), back_columns = _mm_cvttpd_epi32(back_x);
      const __m128i front_rows = _mm_cvttpd_epi32(front_y), back_rows = _mm_cvttpd_epi32(back_y);
      alignas(16) int32_t first_columns[4], first_rows[4];
      const __m128i four_columns = _mm_unpacklo_epi64(front_columns, back_columns);
      const __m128i four_rows = _mm_unpacklo_epi64(front_rows, back_rows);
      const __m128i inside =
          _mm_and_si128(within(four_columns, before_left, after_right), within(four_rows, before_top, after_bottom));
      if (_mm_movemask_epi8(inside) == 0xFFFF) {
        _mm_store_si128(reinterpret_cast<__m128i*>(first_columns), four_columns);
        _mm_store_si128(reinterpret_cast<__m128i*>(first_rows), four_rows);
        alignas(16) Kernel::Fraction across[8], down_fractions[8];
        _mm_store_si128(reinterpret_cast<__m128i*>(across), fractions(front_x, back_x, front_columns, back_columns));
        _mm_store_si128(reinterpret_cast<__m128i*>(down_fractions), fractions(front_y, back_y, front_rows, back_rows));
        const transform::Window<MonoBytes> squares[4] = {
            source.From(first_columns[0], first_rows[0]), source.From(first_columns[1], first_rows[1]),
            source.From(first_columns[2], first_rows[2]), source.From(first_columns[3], first_rows[3])};
        StoreUnaligned(row.out + i, Kernel::ApplyFour(squares, across, down_fractions));
        continue;
      }
    }
    for (int k = i; k < i + 4; ++k) one_by_one(k);
  }
  for (; i < row.width; ++i) one_by_one(i);
}

}  // namespace

template <class T>
int koJXVectorWarp::ProcessRGBOrMonoFast(IWGImage* source) {
  using Format = warp::FormatOf<T>;
  const koJXBbox2l input = BoundsOf(m_pInput);
  const SourcePlace place = PlaceSource(m_oROI.offset, m_oOutputOffset, {0, 0, input.size.x, input.size.y});
  koJXImageHelper source_view(source, place.shift);
  const koJXImageHelper output_view(m_pOutput);

  FastWarp warp = {
      .vectors_x = m_pdfVecX,
      .vectors_y = m_pdfVecY,
      .x_step = m_iVecXStep,
      .x_pitch = m_iVecXPitch,
      .y_step = m_iVecYStep,
      .y_pitch = m_iVecYPitch,
      .scale = m_dfSourceWarpFactor - m_dfTargetWarpFactor,
      .has_static_border =
          (m_uStaticBorderLeft | m_uStaticBorderRight | m_uStaticBorderTop | m_uStaticBorderBottom) != 0,
      .inner = {},
      .inside = koJXImageHelper(m_pInsideFractionImg),
      .ramp = m_dfInsideFraction,
      .lanes = koJXProcessor::m_bUseSSE2 != 0,
      .source_origin = source_view.GetPixelPtr(0, 0),
      .source_pitch = source_view.m_LineJump,
      .source_box = place.box,
      .fill = {},
  };
  warp.inner =
      LessBorder(warp.source_box, m_uStaticBorderLeft, m_uStaticBorderRight, m_uStaticBorderTop, m_uStaticBorderBottom);
  oxelGetColorInFormat(GetDefaultColor(), output_view.m_Format, warp.fill);

  const bool bilinear = GetInterpolationType() == koJXInterpolationBilinear;
  auto row_of = !bilinear    ? WarpRow<Format, Bicubic<Format>>
                : warp.lanes ? WarpRow<Format, FastBilinearInLanes<Format>>
                             : WarpRow<Format, FastBilinear<Format>>;
  if constexpr (std::is_same_v<Format, MonoBytes>) {
    if (bilinear && warp.lanes && MovesAll(warp) && !warp.inside.HasPixels()) row_of = WarpMonoBytesInLanes;
  }
  // The source is listed, though the rows sample it themselves, so that the runner sees whether it overlaps the output.
  // Rows that write the inside fraction into memory that rows sample or write as output would see each other's.
  const RowImages images = {.region = m_oEffectRegion, .out = &output_view, .in = &source_view};
  const bool inside_apart =
      !warp.inside.HasPixels() ||
      !ReadsWhatItWrites({.region = m_oEffectRegion, .out = &warp.inside, .in = &source_view, .in_b = &output_view});
  return ForEachRowOf(images, {.poll = Poll::kAfterEachRow, .parallel_unless_observed = inside_apart},
                      [&](const Row& row) { row_of(warp, row); });
}

template int koJXVectorWarp::ProcessRGBOrMonoFast<koJXTransformHelper<koJXFormat1Channel<koJXTransFormatUByte>>>(
    IWGImage*);
template int koJXVectorWarp::ProcessRGBOrMonoFast<koJXTransformHelper<koJXFormat4Channel<koJXTransFormatUByte>>>(
    IWGImage*);
template int koJXVectorWarp::ProcessRGBOrMonoFast<koJXTransformHelper<koJXFormat1Channel<koJXTransFormatS2_14>>>(
    IWGImage*);
template int koJXVectorWarp::ProcessRGBOrMonoFast<koJXTransformHelper<koJXFormat4Channel<koJXTransFormatS2_14>>>(
    IWGImage*);
template int koJXVectorWarp::ProcessRGBOrMonoFast<koJXTransformHelper<koJXFormat1Channel<koJXTransFormatFloat>>>(
    IWGImage*);
template int koJXVectorWarp::ProcessRGBOrMonoFast<koJXTransformHelper<koJXFormat4Channel<koJXTransFormatFloat>>>(
    IWGImage*);
