#include "jx/stylise/kaleidoscope.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "jx/base/globals.h"
#include "jx/base/parallel_rows.h"
#include "jx/base/rounding.h"
#include "jx/base/scratch.h"
#include "jx/stylise/sine_table.h"
#include "stylise/frame_access.h"
#include "stylise/frame_access_avx2.h"
#include "stylise/frame_access_sse2.h"
#include "stylise/stylise_call.h"

namespace ZarnVexor {

namespace {

// The table look-up interpolates, and sample positions beyond the frame are mirrored back into it.
constexpr bool sInterpolate = true;
constexpr bool sReflectEdges = true;

constexpr int kMaxPairs = 12;

void CosAndSin(double angle, double& cosine, double& sine) {
  if constexpr (sInterpolate) {
    CosAndSinTabLookup(angle, cosine, sine);
  } else {
    CosAndSinTabLookupFast(angle, cosine, sine);
  }
}

// The map of each wedge onto wedge 0: a turn and the zoom for even wedges, followed by a mirror across ray 1 for odd
// ones.
struct Wedge {
  double m0, m1, m2, m3;
};

void BuildWedges(int pairs, double turn, double zoom, Wedge* wedges) {
  double mirror_cos, mirror_sin;
  CosAndSin(2 * (-std::numbers::pi / pairs - turn), mirror_cos, mirror_sin);
  for (int k = 0; k < pairs; ++k) {
    double c, s;
    CosAndSin(2 * std::numbers::pi * k / pairs, c, s);
    const Wedge even{zoom * c, zoom * -s, zoom * s, zoom * c};
    wedges[2 * k] = even;
    wedges[2 * k + 1] = {-mirror_cos * even.m0 - mirror_sin * even.m2, -mirror_cos * even.m1 - mirror_sin * even.m3,
                         -mirror_sin * even.m0 + mirror_cos * even.m2, -mirror_sin * even.m1 + mirror_cos * even.m3};
  }
}

// Rows go in strips of this many, and each strip in chunks of this many columns: a wedge turns the source under the
// output, so that a whole row reads a line across many source rows, while a chunk of a strip reads one small patch.
constexpr int kStripRows = 16;
constexpr int kChunkColumns = 64;

/// The pixels of a row that one wedge maps: from `begin` to `end` - 1, the first of them from (sx, sy).
struct Span {
  int begin, end;
  double sx, sy;
  const Wedge* map;
};

struct Mirrors {
  CommonInfo& info;
  const Wedge* wedges;
  int pairs;
  double turn;  // a', the negated angle in radians
  double pixel_aspect;
  double center_x, center_y, offset_x, offset_y;
  int width;
  const unsigned char* source;
  unsigned char* output;
  bool sse2;
  bool avx2;

  /// Draws the pixels of a span from `px` four at a time while four are left before `end`, their places reached by
  /// the same additions one after the other, and gives the first pixel left.
  JX_AVX2 int DrawFours(Span& span, unsigned char* row, int px, int end) const {
    const kojx::stylise::sse2::TwoSampler pairs(info);
    const kojx::stylise::avx2::FourSampler sampler(pairs);
    const Wedge& m = *span.map;
    for (; px + 3 < end; px += 4) {
      alignas(32) double xs[4], ys[4];
      for (int k = 0; k < 4; ++k) {
        xs[k] = span.sx;
        ys[k] = span.sy;
        span.sx += m.m0;
        span.sy += m.m2;
      }
      kojx::stylise::avx2::SampleFour(sampler, source, _mm256_load_pd(xs), _mm256_load_pd(ys), row + 4 * int64_t{px});
    }
    return px;
  }

  /// The spans of row y, left to right, none of them overlapping; gives their count.
  int Spans(int y, Span* spans) const {
    const double dy = (y - center_y) * pixel_aspect;
    const double step = std::numbers::pi / pairs, per_radian = pairs / std::numbers::pi;
    // Where the rays cross this row: 0 first, each ray's crossing inside the row, then the end of the row.
    std::array<double, 2 * kMaxPairs + 2> crossings;
    int count = 0;
    crossings[count++] = 0;
    for (int i = 0; i < 2 * pairs; ++i) {
      if (dy == 0) {
        crossings[count++] = center_x;
        break;
      }
      double c, s;
      CosAndSin(i * step + turn, c, s);
      if ((c >= 0.0001 && dy > 0) || (c <= -0.0001 && dy < 0)) {
        const double x = s * dy / c + center_x;
        if (x >= 0 && x < width) crossings[count++] = x;
      }
    }
    for (int i = 1; i < count; ++i) {
      const double value = crossings[i];
      int j = i;
      for (; j > 0 && crossings[j - 1] > value; --j) crossings[j] = crossings[j - 1];
      crossings[j] = value;
    }
    crossings[count++] = width;

    const int wedge_count = 2 * pairs;
    for (int span = 0; span + 1 < count; ++span) {
      const double x0 = crossings[span], x1 = crossings[span + 1];
      const double theta = std::atan2((x0 + x1) / 2 - center_x, dy);
      int wedge = kojx::FloorSaturate<int32_t>((theta - turn) * per_radian + wedge_count) % wedge_count;
      if (wedge < 0) wedge += wedge_count;
      const Wedge& m = wedges[wedge];
      spans[span] = {kojx::Clamp(kojx::TruncSaturate<int32_t>(x0 + 0.5), 0, width),
                     kojx::Clamp(kojx::TruncSaturate<int32_t>(x1 + 0.5), 0, width),
                     m.m0 * (x0 - center_x) + offset_x + m.m1 * dy + center_x,
                     center_y + offset_y + m.m2 * (x0 - center_x) + m.m3 * dy, &m};
    }
    return count - 1;
  }

  /// Draws the pixels of a span of row y before column `stop`, and leaves the span at the first pixel not drawn.
  void Draw(int y, Span& span, int stop) const {
    unsigned char* row = output + int64_t{y} * width * 4;
    const Wedge& m = *span.map;
    const int end = std::min(span.end, stop);
    int px = span.begin;
    if (avx2 && sReflectEdges) px = DrawFours(span, row, px, end);
    if (sse2 && sReflectEdges) {
      // Two pixels at a time, their places reached by the same additions one after the other.
      const kojx::stylise::sse2::TwoSampler sampler(info);
      for (; px + 1 < end; px += 2) {
        const double x0 = span.sx, y0 = span.sy;
        span.sx += m.m0;
        span.sy += m.m2;
        const __m128d x = _mm_setr_pd(x0, span.sx), y_source = _mm_setr_pd(y0, span.sy);
        span.sx += m.m0;
        span.sy += m.m2;
        kojx::stylise::sse2::SampleTwo(sampler, source, x, y_source, row + 4 * int64_t{px});
      }
    }
    for (; px < end; ++px) {
      double x = span.sx, y_source = span.sy;
      if constexpr (sReflectEdges) kojx::stylise::ReflectReal(x, y_source, info, false);
      kojx::stylise::StorePixel(row + 4 * int64_t{px}, kojx::stylise::SampleFrame(source, x, y_source, info));
      span.sx += m.m0;
      span.sy += m.m2;
    }
    span.begin = std::max(span.begin, end);
  }

  /// Rows `first` to `end` - 1, a strip at a time and each strip a chunk of columns at a time. Every span still walks
  /// its pixels from left to right, so each pixel's source position is the one that a walk along the row reaches.
  void Rows(int first, int end) const {
    for (int strip = first; strip < end; strip += kStripRows) {
      const int rows = std::min(kStripRows, end - strip);
      Span spans[kStripRows][2 * kMaxPairs + 1];
      int counts[kStripRows], next[kStripRows] = {};
      for (int r = 0; r < rows; ++r) counts[r] = Spans(strip + r, spans[r]);
      for (int column = 0; column < width; column += kChunkColumns) {
        const int stop = int(std::min<int64_t>(width, int64_t{column} + kChunkColumns));
        for (int r = 0; r < rows; ++r) {
          while (next[r] < counts[r]) {
            Span& span = spans[r][next[r]];
            Draw(strip + r, span, stop);
            if (span.begin < span.end) break;
            ++next[r];
          }
        }
      }
    }
  }
};

}  // namespace

int Kaleidoscope(IWGImage2* src, CommonInfo& common, KaleidoscopeInfo& info, IWGImage2* dst) {
  std::array<unsigned char*, 2> bases;
  if (const int code = kojx::stylise::CheckImages(common, std::array{src, dst}, bases)) return code;
  if (!(info.wedgePairs >= 1 && info.wedgePairs <= kMaxPairs && info.wedgePairs == std::floor(info.wedgePairs)) ||
      !(info.scale > 0)) {
    return kResultInvalidArgument;
  }
  const int pairs = static_cast<int>(info.wedgePairs);
  kojx::AlignedBuffer<Wedge> wedges(2 * pairs);
  if (!wedges) return kResultNoMemory;
  const double turn = -info.angle * 0.017453292519943295;
  BuildWedges(pairs, turn, 1 / (info.scale * 0.01), wedges.data());

  kojx::stylise::AntiAliasedRun run(common, dst, src);
  if (run.Result()) return run.Result();
  const kojx::stylise::ReadableSource source(run.Input(), run.Output());
  if (source.Result()) return source.Result();
  IWGImage2& output = *run.Output();
  const int width = output.GetResX(), height = output.GetResY();
  const Mirrors mirrors{common,
                        wedges.data(),
                        pairs,
                        turn,
                        common.pixelAspect,
                        (info.centerX + 0.5) * (width - 1),
                        (info.centerY + 0.5) * (height - 1),
                        0.01 * info.offsetX * (width - 1),
                        -0.01 * info.offsetY * (height - 1),
                        width,
                        kojx::stylise::FrameBase(*source.Get()),
                        kojx::stylise::FrameBase(output),
                        kojx::UseSse2(),
                        kojx::UseSse2() && kojx::UseAvx2()};
  kojx::RunRows(0, height, koJXAutoConcurrency, koJXAnyProcessorGroup,
                [&](const kojx::RowRange& rows) { mirrors.Rows(rows.begin(), rows.end()); });
  run.Finish();
  return kResultOk;
}

}  // namespace ZarnVexor
