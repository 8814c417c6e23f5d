/*
 * Moves a start point to an edge nearby. Snap cuts a gray box around the point, turns it into edge
 * strengths, keeps an unsmoothed copy and blurs the rest; it then climbs the blurred strengths
 * pixel by pixel and can finish on a strong unsmoothed edge close to where the climb ended. Verify
 * and ProcessData both go through Check, whose limits on the point and radius Snap relies on for
 * its first reads. The snapped position is written only on success.
 */
#include "jx/analysis/edge_snapper.h"

#include <algorithm>
#include <cstdint>

#include "gray_cut_out.h"
#include "jx/base/geometry.h"
#include "jx/base/interface_ptr.h"
#include "jx/filter/blur.h"
#include "jx/filter/edge_detectors.h"
#include "jx/format/format.h"
#include "jx/processor/copy_image.h"
#include "jx/processor/run_plan.h"
#include "processor/stage_settings.h"

using namespace kojx;
using kojx::analysis::MakeImage;

namespace {

// Only the sign of a slope is used, so one step of the climb moves at most one pixel on each axis.
int Sign(int64_t value) { return (value > 0) - (value < 0); }

/// Whether `now` is the opposite of `before`; 0 counts as its own opposite.
bool TurnedOver(int now, int before) { return now == -before; }

}  // namespace

// The -1 values are ones Check refuses, so the radius, the point and the edge box radius must be
// set before a run. A blur radius of 0 is already valid.
void koJXEdgeSnapper::Init() {
  m_nSnappingRadius = -1;
  m_nX = m_nY = -1;
  m_pInput = nullptr;
  m_nSnapX = m_nSnapY = -1;
  m_fBlurRadius = 0;
  m_nEdgeBoxRadius = -1;
  SetProcessingMode(koJXModeAllChannels);
}

void koJXEdgeSnapper::SetInputImg(IHMWUnknown* image) {
  // Cleared first, so the previous image does not remain if GetImg delivers none.
  m_pInput = nullptr;
  GetImg(image, IID_IWGImage, reinterpret_cast<void**>(&m_pInput));
}

// The order matters: the input is tested for null before it is queried, and the size limits need
// its resolution.
int koJXEdgeSnapper::Check() const {
  if ((m_nProcessingMode & koJXModeAllChannels) != koJXModeAllChannels) return oxelWarnPartialChannelMask;
  if (!m_pInput) return oxelErrNoInputImage;
  if (!kojx::HasAddressablePixels(m_pInput)) return oxelErrFormatNotSupported;
  void* pixels = nullptr;
  m_pInput->GetPixelArray(&pixels);
  if (!pixels) return oxelErrInputHasNoPixels;
  _hmwUID format = OXELUID_NULL;
  m_pInput->GetFormat(&format);
  if (format != OXELUID_RGBA_RAW_32 && format != OXELUID_RGBA_RAW_64 && format != OXELUID_MONO_RAW_8 &&
      format != OXELUID_MONO_RAW_16) {
    return oxelErrFormatNotSupported;
  }
  int width = 0, height = 0;
  m_pInput->GetRes(&width, &height);
  const int64_t side = std::min(width, height);
  // Doubled in 64 bits, so a huge radius cannot overflow. With a shorter side of 100, a radius of
  // 49 passes and 50 does not.
  if (m_nSnappingRadius < 1 || 2 * int64_t{m_nSnappingRadius} >= side) return oxelErrInvalidSearchSize;
  // Keeps the point off the image's border. With a radius of at least 1, its eight neighbours then
  // lie in the search box, and the first slope can be read.
  if (!(m_nX > 0 && m_nX < width - 1 && m_nY > 0 && m_nY < height - 1)) return oxelErrPointOutsideImage;
  if (m_nEdgeBoxRadius < 0 || m_nEdgeBoxRadius > m_nSnappingRadius) return oxelErrInvalidSearchExtent;
  // Written as a negation so that NaN is refused too.
  if (!(m_fBlurRadius >= 0) || 2 * m_fBlurRadius + 1 > float(side)) return oxelErrInvalidBlurRadius;
  return oxelErrNone;
}

int koJXEdgeSnapper::Verify() {
  if (const int result = koJXProcessor::Verify(); result != oxelSuccess) return result;
  return FailIf(Check());
}

int koJXEdgeSnapper::Execute() { return ProcessData(); }

int koJXEdgeSnapper::ProcessData() {
  // Checked again here, since Execute can be called without Verify.
  if (const int code = Check(); code != oxelErrNone) return Fail(code);
  _hmwUID format = OXELUID_NULL;
  m_pInput->GetFormat(&format);
  try {
    // Check lets four formats through, so whatever is not 8-bit here is 16-bit.
    return format == OXELUID_RGBA_RAW_32 || format == OXELUID_MONO_RAW_8 ? Snap8() : Snap16();
  } catch (const std::bad_alloc&) {
    return Fail(oxelErrOutOfMemory);
  }
}

template <int kFullScale>
int koJXEdgeSnapper::Snap() {
  using Sample = std::conditional_t<kFullScale == 255, uint8_t, uint16_t>;
  constexpr bool kBytes = kFullScale == 255;
  const _hmwUID& gray_format = kBytes ? OXELUID_MONO_RAW_8 : OXELUID_MONO_RAW_16;
  const _hmwUID& colour_format = kBytes ? OXELUID_RGBA_RAW_32 : OXELUID_RGBA_RAW_64;
  _hmwUID format = OXELUID_NULL;
  m_pInput->GetFormat(&format);
  if (format != gray_format && format != colour_format) return Fail(oxelErrFormatNotSupported);

  int width = 0, height = 0;
  m_pInput->GetRes(&width, &height);
  const int64_t s = m_nSnappingRadius;
  // Clipped to the image: for x = 5 and a radius of 10, columns -5 to 15 become 0 to 15, and bw is
  // 16.
  const koJXBbox2l box =
      koJXBbox2l(int(m_nX - s), int(m_nY - s), int(2 * s + 1), int(2 * s + 1)) & koJXBbox2l(0, 0, width, height);
  const int bx = box.GetOffsetX(), by = box.GetOffsetY(), bw = box.GetSizeX(), bh = box.GetSizeY();

  // The luma of the box.
  iptr<IWGImage> gray, copy;
  if (const int code = MakeImage(gray_format, bw, bh, gray); code != oxelErrNone) return Fail(code);
  const processor::StageThreads threads = processor::StageThreads::Of(*this);
  if (const int result = analysis::CutOutGray(m_pInput, box, nullptr, threads, gray); result != oxelSuccess) {
    return result;
  }

  // Edge strengths, an unsmoothed copy, and the smoothed ones.
  koJXGradientImg gradient;
  gradient.SetDirection(255);
  gradient.SetEdgeMode(koJXEdgeModeRepeat);
  // Works in place: from here on `gray` holds edge strengths, and the luma is gone.
  gradient.SetInputImg(gray);
  gradient.SetOutputImg(gray);
  threads.ApplyTo(gradient);
  if (const int result = gradient.Execute(); result != oxelSuccess) return result;
  // The copy has to be made between the gradient and the blur, because the blur overwrites `gray`
  // as well.
  if (const int code = MakeImage(gray_format, bw, bh, copy); code != oxelErrNone) return Fail(code);
  koJXCopyImg copier;
  copier.SetInputImg(gray);
  copier.SetOutputImg(copy);
  threads.ApplyTo(copier);
  if (const int result = copier.Execute(); result != oxelSuccess) return result;
  koJXBlurImg blur;
  blur.SetType(koJXBlurTypeFlat);
  blur.SetDegree(0.333f);
  blur.SetEdgeMode(koJXEdgeModeRepeat);
  blur.SetRadius(m_fBlurRadius);
  blur.SetInputImg(gray);
  blur.SetOutputImg(gray);
  threads.ApplyTo(blur);
  if (const int result = blur.Execute(); result != oxelSuccess) return result;

  const iptr<IWGImage2> smoothed = Query<IWGImage2>(gray), edges = Query<IWGImage2>(copy);
  // Takes image coordinates and shifts them to the box, so (u, v) must lie inside it.
  const auto g = [&](int u, int v) -> int64_t {
    return *reinterpret_cast<const Sample*>(smoothed->GetPixelPtr(u - bx, v - by));
  };
  // Signs of the 3 by 3 Sobel sums, pointing towards stronger edges. A right column of 10, 20, 10
  // against a left one of 5, 5, 5 gives 60 - 20 = 40, a step to the right. It reads all eight
  // neighbours, so (u, v) may not be on the box's border.
  const auto slope = [&](int u, int v) {
    const int64_t gx =
        (g(u + 1, v - 1) + 2 * g(u + 1, v) + g(u + 1, v + 1)) - (g(u - 1, v - 1) + 2 * g(u - 1, v) + g(u - 1, v + 1));
    const int64_t gy =
        (g(u - 1, v + 1) + 2 * g(u, v + 1) + g(u + 1, v + 1)) - (g(u - 1, v - 1) + 2 * g(u, v - 1) + g(u + 1, v - 1));
    return std::pair{Sign(gx), Sign(gy)};
  };

  // The climb, bounded by the box's pixel count so that a cycle ends too.
  int u = m_nX, v = m_nY;
  auto [sx, sy] = slope(u, v);
  // A start on flat ground skips the loop and stays where it is.
  for (int64_t steps = 0; sx != 0 || sy != 0; ++steps) {
    if (steps >= int64_t{bw} * bh) return Fail(oxelWarnLeftSearchBox);
    u += sx, v += sy;
    // Has to come before the next slope, which would read outside the box from a border pixel.
    if (!(u > bx && u < bx + bw - 1 && v > by && v < by + bh - 1)) return Fail(oxelWarnLeftSearchBox);
    const auto [nx, ny] = slope(u, v);
    // Ends on flat ground or when both axes reverse, as from (1, 0) to (-1, 0), which means a
    // ridge was crossed. From (1, 1) to (-1, 1) the climb goes on. The point kept is the one just
    // stepped to.
    if ((nx == 0 && ny == 0) || (TurnedOver(nx, sx) && TurnedOver(ny, sy))) break;
    sx = nx, sy = ny;
  }

  // The refinement: strong unsmoothed edges near the climbed point.
  int snap_x = u, snap_y = v;
  const int e = m_nEdgeBoxRadius;
  // A radius of 0 keeps the climbed point, and also keeps the division by 2 * e * e below from
  // being by zero.
  if (e > 0) {
    const koJXBbox2l refine = koJXBbox2l(u - e, v - e, 2 * e + 1, 2 * e + 1) & box;
    // The highest cost possible: 80 for no edge strength plus 20 for a corner of the window.
    float best = 100;
    for (int q = refine.GetOffsetY(); q < refine.EndY(); ++q) {
      for (int p = refine.GetOffsetX(); p < refine.EndX(); ++p) {
        const int64_t c = *reinterpret_cast<const Sample*>(edges->GetPixelPtr(p - bx, q - by));
        const int64_t dx = p - u, dy = q - v;
        // For 8-bit samples with e = 4, a strength of 204 two pixels to the side costs 51 * 80 /
        // 255 = 16 plus 4 * 20 / 32 = 2.5, so 18.5.
        const float cost = float((kFullScale - c) * 80) / float(kFullScale) +
                           float((dx * dx + dy * dy) * 20) / float(2 * int64_t{e} * e);
        // On equal cost the later pixel in row order wins.
        if (cost <= best) best = cost, snap_x = p, snap_y = q;
      }
    }
  }
  m_nSnapX = snap_x, m_nSnapY = snap_y;
  return oxelSuccess;
}
