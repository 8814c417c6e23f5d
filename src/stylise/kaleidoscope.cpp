#include "jx/stylise/kaleidoscope.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "jx/base/parallel_rows.h"
#include "jx/base/rounding.h"
#include "jx/base/scratch.h"
#include "jx/stylise/sine_table.h"
#include "stylise/frame_access.h"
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

  void Row(int y) const {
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

    unsigned char* row = output + int64_t{y} * width * 4;
    const int wedge_count = 2 * pairs;
    for (int span = 0; span + 1 < count; ++span) {
      const double x0 = crossings[span], x1 = crossings[span + 1];
      const double theta = std::atan2((x0 + x1) / 2 - center_x, dy);
      int wedge = kojx::FloorSaturate<int32_t>((theta - turn) * per_radian + wedge_count) % wedge_count;
      if (wedge < 0) wedge += wedge_count;
      const Wedge& m = wedges[wedge];
      double sx = m.m0 * (x0 - center_x) + offset_x + m.m1 * dy + center_x;
      double sy = center_y + offset_y + m.m2 * (x0 - center_x) + m.m3 * dy;
      const int begin = kojx::Clamp(kojx::TruncSaturate<int32_t>(x0 + 0.5), 0, width);
      const int end = kojx::Clamp(kojx::TruncSaturate<int32_t>(x1 + 0.5), 0, width);
      for (int px = begin; px < end; ++px) {
        double x = sx, y_source = sy;
        if constexpr (sReflectEdges) kojx::stylise::ReflectReal(x, y_source, info, false);
        kojx::stylise::StorePixel(row + 4 * int64_t{px}, kojx::stylise::SampleFrame(source, x, y_source, info));
        sx += m.m0;
        sy += m.m2;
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
                        kojx::stylise::FrameBase(output)};
  kojx::RunRows(0, height, koJXAutoConcurrency, koJXAnyProcessorGroup, [&](const kojx::RowRange& rows) {
    for (int y = rows.begin(); y < rows.end(); ++y) mirrors.Row(y);
  });
  run.Finish();
  return kResultOk;
}

}  // namespace ZarnVexor
