/*
 * Turns the border, softness, time and raster scales into thresholds on the scale of the raster's
 * cells, then runs the row kernel that fits the output format. The setters only store their
 * values, OnPrepareData derives the thresholds from them, and OnDoEffect packs these into a Run
 * and walks the rows in parallel. So the controls and the pattern have to be set before
 * OnPrepareData, and OnDoEffect comes last. In each pair of thresholds, index 0 belongs to the
 * main raster and index 1 to the alternate one.
 */
#include "jx/wipe/wipe_base.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "jx/base/rounding.h"
#include "jx/color/color_in_format.h"
#include "jx/color/color_samples.h"
#include "jx/format/format_queries.h"
#include "jx/format/format_uids.h"
#include "jx/pixel/pair_layout.h"
#include "jx/processor/kernel_table.h"
#include "jx/processor/row_runner.h"
#include "jx/processor/run_plan.h"
#include "wipe/band_painter.h"
#include "wipe/wipe_rows.h"

using namespace kojx;
using namespace kojx::wipe;

namespace {

// ---- The colour pixels of a run with a border

using ColorPreparation = void(const koJXColor& color, const koJXColor& blend, const _hmwUID& format,
                              unsigned char* color_pixel, unsigned char* blend_pixel, unsigned char* alpha_pixel);

// The alpha buffer goes unused, since an RGBA pixel carries its alpha as the fourth sample. The
// copies are as long as the samples, so types narrower than float leave the tail of each buffer as
// it was.
template <class T>
void RgbaColors(const koJXColor& color, const koJXColor& blend, const _hmwUID& format, unsigned char* color_pixel,
                unsigned char* blend_pixel, unsigned char*) {
  const oxelColorModel model = oxelGetColorModelFromFormat(format);
  const auto samples = ColorSamples<T>(color, model), blend_samples = ColorSamples<T>(blend, model);
  std::memcpy(color_pixel, samples.data(), sizeof(samples));
  std::memcpy(blend_pixel, blend_samples.data(), sizeof(blend_samples));
}

// The pair covers two neighbouring pixels, and alpha lies apart from it, hence the third buffer.
// That alpha comes from the border colour alone; the blend colour's alpha is not written here.
template <class T>
void PairColors(const koJXColor& color, const koJXColor& blend, const _hmwUID& format, unsigned char* color_pixel,
                unsigned char* blend_pixel, unsigned char* alpha_pixel) {
  const auto pair = PairOfColor<T>(color, format), blend_pair = PairOfColor<T>(blend, format);
  std::memcpy(color_pixel, pair.data(), sizeof(pair));
  std::memcpy(blend_pixel, blend_pair.data(), sizeof(blend_pair));
  const T alpha = ColorSamples<T>(color, YccModelOf(format))[3];
  const T alphas[2] = {alpha, alpha};  // One for each pixel of a pair.
  std::memcpy(alpha_pixel, alphas, sizeof(alphas));
}

// ---- The formats, and what runs them

struct WipeKernel {
  // Within one entry the rows and the colours must use the same sample type, because the kernel
  // reads the bytes that the preparation wrote.
  const _hmwUID* format;
  RowKernel* rows;
  ColorPreparation* colors;
};

constexpr auto kRgba8 = WipeRgbaRow<uint8_t>;
constexpr auto kRgbaS2_14 = WipeRgbaRow<int16_t>;
constexpr auto kRgbaFloat = WipeRgbaRow<float>;
constexpr auto kLumaFirst8 = WipePairRow<kLumaFirst, uint8_t, OneTermMix>;
constexpr auto kChromaFirst8 = WipePairRow<kChromaFirst, uint8_t, OneTermMix>;
constexpr auto kChromaFirstS2_14 = WipePairRow<kChromaFirst, int16_t, OneTermMix>;
constexpr auto kChromaFirstFloat = WipePairRow<kChromaFirst, float, OneTermMix>;
// With an alpha plane, the Cb-first float formats mix as two terms.
constexpr auto kChromaFirstFloatAlpha = WipePairRow<kChromaFirst, float, TwoTermMix>;

// This is also the list of accepted output formats: CheckPattern refuses one that has no entry,
// and OnDoEffect fails on it.
constexpr WipeKernel kKernels[] = {
    {&OXELUID_RGBA_RAW_32, kRgba8, RgbaColors<uint8_t>},
    {&OXELUID_RGBA_S2_14, kRgbaS2_14, RgbaColors<int16_t>},
    {&OXELUID_RGBA_FLOAT, kRgbaFloat, RgbaColors<float>},
    {&OXELUID_YCC_422_16, kLumaFirst8, PairColors<uint8_t>},
    {&OXELUID_YCC_422_16_SF_NTSC, kLumaFirst8, PairColors<uint8_t>},
    {&OXELUID_YCC_422_16_SF_PAL, kLumaFirst8, PairColors<uint8_t>},
    {&OXELUID_YCC709_422_16, kLumaFirst8, PairColors<uint8_t>},
    {&OXELUID_YCC709_422_16_SF_EVEN, kLumaFirst8, PairColors<uint8_t>},
    {&OXELUID_YCC709_422_16_SF_ODD, kLumaFirst8, PairColors<uint8_t>},
    {&OXELUID_YCCA_24, kLumaFirst8, PairColors<uint8_t>},
    {&OXELUID_YCC709A_24, kLumaFirst8, PairColors<uint8_t>},
    {&OXELUID_CbYCrY_16, kChromaFirst8, PairColors<uint8_t>},
    {&OXELUID_CbYCrY709_16, kChromaFirst8, PairColors<uint8_t>},
    {&OXELUID_CbYCrY_16_SF_TFL, kChromaFirst8, PairColors<uint8_t>},
    {&OXELUID_CbYCrY_16_SF_TFF, kChromaFirst8, PairColors<uint8_t>},
    {&OXELUID_CbYCrY709_16_SF_TFL, kChromaFirst8, PairColors<uint8_t>},
    {&OXELUID_CbYCrY709_16_SF_TFF, kChromaFirst8, PairColors<uint8_t>},
    {&OXELUID_CbYCrYA_24, kChromaFirst8, PairColors<uint8_t>},
    {&OXELUID_CbYCrY709A_24, kChromaFirst8, PairColors<uint8_t>},
    {&OXELUID_CbYCrY_S2_14, kChromaFirstS2_14, PairColors<int16_t>},
    {&OXELUID_CbYCrY709_S2_14, kChromaFirstS2_14, PairColors<int16_t>},
    {&OXELUID_CbYCrYA_S2_14, kChromaFirstS2_14, PairColors<int16_t>},
    {&OXELUID_CbYCrY709A_S2_14, kChromaFirstS2_14, PairColors<int16_t>},
    {&OXELUID_CbYCrY_FLOAT, kChromaFirstFloat, PairColors<float>},
    {&OXELUID_CbYCrY709_FLOAT, kChromaFirstFloat, PairColors<float>},
    {&OXELUID_CbYCrYA_FLOAT, kChromaFirstFloatAlpha, PairColors<float>},
    {&OXELUID_CbYCrY709A_FLOAT, kChromaFirstFloatAlpha, PairColors<float>},
};

// One unit of time in raster steps. A 16-bit cell reaches 65535 at most, so a threshold of 65536
// lies beyond every cell.
constexpr int32_t kScale = 65536;

// A null raster and one without an image count alike.
bool HasPixels(Raster16* raster) { return raster && raster->GetBitmap(); }

bool HasSize(Raster16* raster, const koJXBbox2l& bounds) {
  return raster->GetXS() == bounds.size.x && raster->GetYS() == bounds.size.y;
}

}  // namespace

// m_blendedPixel is cleared here and not in Init, so a later Init keeps the last blended border
// colour, as it keeps both border colours.
koJXWipeBase::koJXWipeBase() : m_color(0, 0, 0, 0), m_blendColor(0, 0, 0, 0) {
  std::memset(m_blendedPixel, 0, sizeof(m_blendedPixel));
  Init();
}

koJXWipeBase::~koJXWipeBase() = default;

// Drops the pattern too, so SetPattern has to follow before the next run.
void koJXWipeBase::Init() {
  m_border = m_softness = m_time = 0;
  m_proportional = 1;
  m_doBorderBlend = m_hasBorder = m_softnessGreaterThanBorder = m_softnessExceedsBorder = 0;
  for (int32_t* pair : {m_softWidth, m_bandStart, m_borderStart, m_bandCenter, m_borderEnd, m_bandEnd, m_bandWidth,
                        m_rampIn, m_rampOut, m_diagonalStep}) {
    pair[0] = pair[1] = 0;
  }
  std::memset(m_colorPixel, 0, sizeof(m_colorPixel));
  std::memset(m_blendColorPixel, 0, sizeof(m_blendColorPixel));
  std::memset(m_blackPixel, 0, sizeof(m_blackPixel));
  std::memset(m_alphaPixel, 0, sizeof(m_alphaPixel));
  m_raster = m_altRaster = nullptr;
  m_borderScale = m_altBorderScale = 1.0;
  m_hasLeftColumn = m_hasRightColumn = false;
  m_first.Init();
  m_second.Init();
  m_output.Init();
  m_mask.Init();
}

// A border of 0 means no border at all, and then the softness alone sets the width of the band.
void koJXWipeBase::SetControl(double border, double softness) {
  m_border = oxelClamp(border, 0, 1);
  m_softness = oxelClamp(softness, 0, 1);
  m_hasBorder = m_border > 0 ? 1 : 0;
}

// The colour is converted to the output format only in OnDoEffect, so it can be set before any
// image is known.
void koJXWipeBase::SetColor(koJXColor color) {
  m_color.m_dfRed = color.m_dfRed;
  m_color.m_dfGreen = color.m_dfGreen;
  m_color.m_dfBlue = color.m_dfBlue;
  m_color.m_dfAlpha = color.m_dfAlpha;
}

void koJXWipeBase::SetBlendColor(koJXColor color) {
  m_blendColor.m_dfRed = color.m_dfRed;
  m_blendColor.m_dfGreen = color.m_dfGreen;
  m_blendColor.m_dfBlue = color.m_dfBlue;
  m_blendColor.m_dfAlpha = color.m_dfAlpha;
}

// Keeps pointers to the pattern's rasters, not copies, so the pattern must stay alive and open
// until the run is over. A null pattern clears the rasters and leaves the scales alone.
void koJXWipeBase::SetPattern(WipePattern* pattern) {
  if (!pattern) {
    m_raster = m_altRaster = nullptr;
    return;
  }
  m_raster = HasPixels(&pattern->m_raster) ? &pattern->m_raster : nullptr;
  m_altRaster = HasPixels(&pattern->m_altRaster) ? &pattern->m_altRaster : nullptr;
  // The scales are copied at this moment, so the pattern has to be built before it is set; a later
  // build would not reach them.
  m_borderScale = pattern->m_borderScale;
  m_altBorderScale = pattern->m_altBorderScale;
}

// The rasters must match the output's size exactly, since rows index them with output coordinates.
// The alternate raster counts only in proportional mode, because OnPrepareData drops it otherwise.
int koJXWipeBase::CheckPattern(IWGImage* output) const {
  if (!FindKernel(kKernels, FormatOf(output))) return oxelErrFormatNotSupported;
  const koJXBbox2l bounds = BoundsOf(output);
  if (!HasPixels(m_raster) || !HasSize(m_raster, bounds)) return oxelErrInvalidWipePattern;
  if (m_proportional && m_altRaster && (!HasPixels(m_altRaster) || !HasSize(m_altRaster, bounds))) {
    return oxelErrInvalidWipePattern;
  }
  return oxelErrNone;
}

oxelError koJXWipeBase::OnVerify(IWGImage* output) { return oxelError(CheckPattern(output)); }

// The band travels its own width plus the whole scale, so at time 0 it ends at 0 and at time 1 it
// starts at 65536, past every cell. With half width 16384, solid half width 8192 and time 0.5, the
// end is 98304 * 0.5 = 49152, the start 16384, the centre 32768, the solid border 24576 to 40960
// and each ramp 8192. The sums stay in 64 bits and are saturated only when stored.
void koJXWipeBase::SetThresholds(int index, int64_t half_width, int64_t solid_half_width, double time) {
  const auto stored = [](int64_t value) { return Saturate<int32_t>(value); };
  const int64_t end = TruncSaturate<int32_t>(static_cast<double>(2 * half_width + kScale) * time);
  m_bandEnd[index] = stored(end);
  m_bandCenter[index] = stored(end - half_width);
  m_bandStart[index] = stored(end - 2 * half_width);
  m_borderStart[index] = stored(end - half_width - solid_half_width);
  m_borderEnd[index] = stored(end - half_width + solid_half_width);
  m_bandWidth[index] = stored(2 * half_width);
  m_rampIn[index] = m_rampOut[index] = stored(half_width - solid_half_width);
}

int koJXWipeBase::OnPrepareData(koJXImageHelper* first, koJXImageHelper* second, koJXImageHelper* output,
                                koJXImageHelper* mask) {
  CopyHelper(first, m_first);
  CopyHelper(second, m_second);
  CopyHelper(output, m_output);
  CopyHelper(mask, m_mask);

  // Beyond either end every raster value already lies on one side of the band.
  const double time = std::isnan(m_time) ? 0.0 : Clamp(m_time, 0.0, 1.0);
  // Cleared first because just one branch below sets them, and values of an earlier run would
  // otherwise remain.
  m_softnessExceedsBorder = 0;
  m_softWidth[0] = m_softWidth[1] = 0;

  if (!m_proportional) {
    // Border 1 and softness 0.5 give 16384 and 8192, so the half width is 24576 and the solid half
    // width 8192. With a border, the softness is capped at the border so that the solid part never
    // becomes negative.
    const int64_t border = TruncSaturate<int32_t>(m_border * kScale) / 4;
    const int64_t softness = TruncSaturate<int32_t>(m_softness * kScale) / 4;
    const int64_t soft = m_hasBorder ? std::min(border, softness) : softness;
    SetThresholds(0, border + soft, border - soft, time);
    // The pointer stays null until SetPattern is called again, even if the mode changes back to
    // proportional.
    m_altRaster = nullptr;
  } else {
    // The halves turn a width into a half width: at scale 1, border 0.25 and softness 0.125, dx is
    // 0.25 * 0.5 * 65536 = 8192 and ex is 4096, which leaves ramps of 4096.
    const double hx = m_borderScale * 0.5, hy = m_altBorderScale * 0.5;
    const double bound = m_hasBorder ? 2 : 1;
    double width = m_hasBorder ? m_border : m_softness;
    // Limits the half width to 65536 with a border and to 32768 without. Scale 4 and border 0.75
    // make 3, over the bound of 2, so the width becomes 0.5 and dx 65536. The second test sees the
    // width already reduced, so both axes end up within the bound.
    if (m_borderScale * width > bound) width = bound / m_borderScale;
    if (width * m_altBorderScale > bound) width = bound / m_altBorderScale;
    int64_t dx = 0, dy = 0, ex = 0, ey = 0;
    if (m_hasBorder) {
      dx = TruncSaturate<int32_t>(width * hx * kScale);
      dy = TruncSaturate<int32_t>(width * hy * kScale);
      if (width > m_softness) {
        ex = TruncSaturate<int32_t>(hx * (width - m_softness) * kScale);
        ey = TruncSaturate<int32_t>((width - m_softness) * hy * kScale);
      } else if (m_softness > width) {
        // The solid half width stays 0 here, so the ramps meet at the centre, and the full
        // softness is kept apart in m_softWidth. Run.soft also needs m_softnessGreaterThanBorder
        // to be set.
        m_softnessExceedsBorder = 1;
        m_softWidth[0] = TruncSaturate<int32_t>(hx * m_softness * kScale);
        m_softWidth[1] = TruncSaturate<int32_t>(m_softness * hy * kScale);
      }
    } else {
      dx = TruncSaturate<int32_t>(hx * width * kScale);
      dy = TruncSaturate<int32_t>(width * hy * kScale);
    }
    SetThresholds(0, dx, ex, time);
    if (m_altRaster) {
      SetThresholds(1, dy, ey, time);
      // A sixteenth of the band's full width, rounded to nearest: dx 100 gives 208 >> 4 = 13.
      m_diagonalStep[0] = Saturate<int32_t>((2 * dx + 8) >> 4);
      m_diagonalStep[1] = Saturate<int32_t>((2 * dy + 8) >> 4);
    }
  }

  // Black with zero alpha stands in for an absent image, as when the one-image wipe passes null
  // for one side.
  oxelGetColorAsType(koJXColor(0, 0, 0, 0), m_output.GetFormat(), m_blackPixel);
  return oxelSuccess;
}

// Relies on the thresholds and image views that OnPrepareData left in the members.
int koJXWipeBase::OnDoEffect(const koJXBbox2l& region, unsigned int mode, koJXImageChannel, int sourceIsSecond) {
  // These tell the kernels whether the rows go on beyond the region, to its left and to its right.
  m_hasLeftColumn = region.offset.x > 0;
  m_hasRightColumn = region.EndX() < m_output.m_Width;
  const _hmwUID format = m_output.GetFormat();
  const WipeKernel* kernel = FindKernel(kKernels, format);
  if (!kernel || !HasPixels(m_raster)) return oxelFailure;
  if (m_hasBorder) kernel->colors(m_color, m_blendColor, format, m_colorPixel, m_blendColorPixel, m_alphaPixel);

  // Copies of this Run share the colour buffers of this object. The weight cache and the blended
  // pixel must not be shared, so they are set for each band and each row below.
  Run run{.wipe = this,
          .has_left_column = m_hasLeftColumn,
          .has_right_column = m_hasRightColumn,
          .has_border = m_hasBorder != 0,
          .blend = m_doBorderBlend != 0,
          .soft = m_softnessGreaterThanBorder != 0 && m_softnessExceedsBorder != 0,
          .channels = mode & koJXModeAllChannels,
          .source_is_second = sourceIsSecond != 0,
          .color = m_colorPixel,
          .blend_color = m_blendColorPixel,
          .black = m_blackPixel,
          .alpha = m_alphaPixel};
  for (int i = 0; i < 2; ++i) {
    run.zones[i] = {.start = m_bandStart[i],
                    .border_start = m_borderStart[i],
                    .center = m_bandCenter[i],
                    .border_end = m_borderEnd[i],
                    .end = m_bandEnd[i],
                    .width = m_bandWidth[i],
                    .ramp_in = m_rampIn[i],
                    .ramp_out = m_rampOut[i],
                    .soft_width = m_softWidth[i],
                    .by_width = ExactDivision(m_bandWidth[i]),
                    .by_ramp_in = ExactDivision(m_rampIn[i]),
                    .by_ramp_out = ExactDivision(m_rampOut[i])};
  }
  // Rows carry nothing from one to the next, so they run in parallel: each band weighs the border's values in a cache
  // of its own, and each row keeps the border colour that it blended last, so that the run leaves that of the last
  // blended pixel in the order of one pass down the rows. A row's colour starts as the one that the run found, since
  // samples narrower than the buffer leave its last bytes as they were.
  struct RowBlend {
    // Sixteen bytes hold four floats, the widest pixel or pair here.
    alignas(16) unsigned char pixel[16];
    bool written = false;
  };
  static_assert(sizeof(RowBlend::pixel) == sizeof(m_blendedPixel));
  // Left empty when nothing is blended, which also switches off the bookkeeping in the row
  // function. Otherwise each row has an entry of its own, so parallel rows never write to the same
  // one.
  std::vector<RowBlend> row_blends(run.has_border && run.blend ? size_t(region.size.y) : 0);
  const bool weighs = run.has_border && (run.blend || run.soft);
  struct Band {
    Run run;
    std::unique_ptr<BorderWeightCache> border_weights;
  };
  RunSettings settings = row_threads_;
  settings.mode = mode;
  const RowImages images{.region = region, .out = &m_output, .in = &m_first, .in_b = &m_second, .mask = &m_mask};
  const RunStatus status = WalkRowsWithState(
      settings, images, {.parallel_unless_observed = true},
      [&] {
        // The cache lives on the heap, so its address holds when the Band is moved and the pointer
        // in band.run stays valid.
        Band band{run, weighs ? std::make_unique<BorderWeightCache>() : nullptr};
        band.run.border_weights = band.border_weights.get();
        return band;
      },
      [&](Band& band, const Row& row) {
        if (!row_blends.empty()) {
          // Counted from the top of the region: with an offset of 20, row 23 uses entry 3.
          RowBlend& blend = row_blends[size_t(row.y - region.offset.y)];
          std::memcpy(blend.pixel, m_blendedPixel, sizeof(blend.pixel));
          band.run.blended = blend.pixel;
          band.run.blended_written = &blend.written;
        }
        // GetLine points at column 0, so row.x is added to line up the kernel's index 0 with the
        // row's first pixel.
        const uint16_t* raster = m_raster->GetLine(row.y) + row.x;
        const uint16_t* alternate = m_altRaster ? m_altRaster->GetLine(row.y) + row.x : nullptr;
        kernel->rows(band.run, row, raster, alternate);
      });
  // Searches from the bottom for the last row that blended; if none did, m_blendedPixel keeps its
  // value.
  for (auto blend = row_blends.rbegin(); blend != row_blends.rend(); ++blend) {
    if (!blend->written) continue;
    std::memcpy(m_blendedPixel, blend->pixel, sizeof(m_blendedPixel));
    break;
  }
  // The bands' caches are had before any row is written, or the run writes nothing.
  if (status.error == oxelErrOutOfMemory) throw std::bad_alloc();
  return status.error == oxelErrNone ? oxelSuccess : oxelFailure;
}
