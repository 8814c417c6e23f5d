// The fast path: each output pixel takes the source at its own position moved by its own vector.
#include <algorithm>
#include <cstdint>

#include "jx/color/color_in_format.h"
#include "jx/processor/row_runner.h"
#include "jx/warp/vector_warp.h"
#include "warp/sampling.h"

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
  const void* source_origin;  ///< Where the source's pixel under output pixel (0, 0) lies.
  int source_pitch;
  koJXBbox2l source_box;  ///< The whole source, in output coordinates.
  alignas(16) uint8_t fill[16];
};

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
  const bool moves_all = !warp.has_static_border && warp.x_step == 1 && warp.y_step == 1;
  Point positions[RowSampler::Batch::kSize];
  for (int begin = 0; begin < row.width; begin += RowSampler::Batch::kSize) {
    const int count = std::min(RowSampler::Batch::kSize, row.width - begin);
    const int first = row.x + begin;
    // In stages, so that the usual case of one array element per pixel is a plain loop.
    if (moves_all) {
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

}  // namespace

template <class T>
int koJXVectorWarp::ProcessRGBOrMonoFast(IWGImage* source) {
  using Format = warp::FormatOf<T>;
  const koJXBbox2l input = BoundsOf(m_pInput);
  const koJXVector2l shift = m_oROI.offset - m_oOutputOffset;
  koJXImageHelper source_view(source, shift);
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
      .source_origin = source_view.GetPixelPtr(0, 0),
      .source_pitch = source_view.m_LineJump,
      .source_box = {-shift.x, -shift.y, input.size.x, input.size.y},
      .fill = {},
  };
  warp.inner =
      LessBorder(warp.source_box, m_uStaticBorderLeft, m_uStaticBorderRight, m_uStaticBorderTop, m_uStaticBorderBottom);
  oxelGetColorInFormat(GetDefaultColor(), output_view.m_Format, warp.fill);

  const bool bilinear = GetInterpolationType() == koJXInterpolationBilinear;
  const auto row_of = bilinear ? WarpRow<Format, FastBilinear<Format>> : WarpRow<Format, Bicubic<Format>>;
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
