/*
 * Draws a vectorscope of input A over a copy of input B: a pixel's Cb sets the column and its Cr
 * the row of a small dot in the pixel's own colour, and a marker for the reference colour goes on
 * top. PrepareData turns the settings into cache_, in the units of the output format, and must run
 * before DoEffect, which reads them. DoEffect makes the copy, gathers the geometry in a Canvas and
 * calls the RGB or 4:2:2 walk for the sample type. Placing and clipping are shared by dots and
 * marker.
 */
#include "jx/key/spectra_plot.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "jx/base/rounding.h"
#include "jx/base/uid_list.h"
#include "jx/format/format_predicates.h"
#include "jx/format/format_uids.h"
#include "jx/key/keyer_effect.h"
#include "jx/pixel/sample_traits.h"
#include "jx/processor/copy_image.h"
#include "processor/stage_settings.h"

using namespace kojx;
using Cache = koJXSpectraPlotImg::Cache;

namespace {

constexpr const _hmwUID* kPlotFormats[] = {
    &OXELUID_RGBA_RAW_32,      &OXELUID_RGBA_S2_14,   &OXELUID_RGBA_FLOAT,      &OXELUID_CbYCrYA_24,
    &OXELUID_CbYCrY709A_24,    &OXELUID_CbYCrY_16,    &OXELUID_CbYCrY709_16,    &OXELUID_CbYCrYA_S2_14,
    &OXELUID_CbYCrY709A_S2_14, &OXELUID_CbYCrY_S2_14, &OXELUID_CbYCrY709_S2_14, &OXELUID_CbYCrYA_FLOAT,
    &OXELUID_CbYCrY709A_FLOAT, &OXELUID_CbYCrY_FLOAT, &OXELUID_CbYCrY709_FLOAT,
};

/// How a number format rounds the plot's chroma codes.
template <class T>
float RoundCode(float value) {
  if constexpr (std::is_same_v<T, uint8_t>) {
    return float(RoundSaturate<uint8_t>(value));
  } else if constexpr (std::is_same_v<T, int16_t>) {
    return float(RoundSaturate<int16_t>(value));
  } else {
    return value;
  }
}

/// The luma boost of one chroma pair, in place: the distance from the centre grows by f * reach, f being the
/// darkness of the luma times the boost.
template <class T>
void LumaModifyCbCr(const Cache& cache, float& cb, float& cr, float luma) {
  float darkness;
  if constexpr (std::is_same_v<T, uint8_t>) {
    // Each format's black gives 1 and its white 0: luma 16 and 235 for bytes, 0 and 16384 for
    // S2.14, 0 and 1 for float.
    darkness = 1 - (luma - 16) / 219;
  } else if constexpr (std::is_same_v<T, int16_t>) {
    darkness = 1 - luma / 16384;
  } else {
    darkness = 1 - luma;
  }
  const float f = Clamp(darkness, 0.0f, 1.0f) * cache.boost;
  if (!(f > 0)) return;
  if constexpr (std::is_floating_point_v<T>) {
    // Near-neutral chroma has no usable direction. Past this test one component exceeds 0.001, so
    // the squares exceed 1e-6 and the division by r is never by zero.
    if (std::abs(cb) <= 0.001f && std::abs(cr) <= 0.001f) return;
    const float squares = cb * cb + cr * cr;
    const float r = squares < 1e-7f ? 0.0f : std::sqrt(squares);
    // r was taken before either component changes, so both move along the same line. With f = 0.2,
    // (0.3, 0.4) has r = 0.5 and becomes (0.36, 0.48), its radius growing by 0.1.
    cb = Clamp(cb + cb * 0.5f * f / r, cache.low, cache.high);
    cr = Clamp(cr + cr * 0.5f * f / r, cache.low, cache.high);
  } else {
    const float c = cache.center;
    if (cb == c && cr == c) return;
    // Half of the 224 codes or 16384 steps that a range of width 1 covers in PrepareData, matching
    // the 0.5 of the float branch.
    constexpr float kReach = std::is_same_v<T, uint8_t> ? 112 : 8192;
    const float squares = (cb - c) * (cb - c) + (cr - c) * (cr - c);
    const float r = squares < 1e-7f ? 0.0f : std::sqrt(squares);
    cb = RoundCode<T>(Clamp(cb + (cb - c) * f * kReach / r, cache.low, cache.high));
    cr = RoundCode<T>(Clamp(cr + (cr - c) * f * kReach / r, cache.low, cache.high));
  }
}

/// Y, Cb and Cr of an RGB pixel, and back, by the number format's matrices.
template <class T>
struct PlotColors {
  bool rec709;

  std::array<float, 3> ToYcc(const T* pixel) const {
    if constexpr (std::is_floating_point_v<T>) {
      const auto& m = rec709 ? koJXColor::s_fArrayRGBAtoYCCA709 : koJXColor::s_fArrayRGBAtoYCCA;
      std::array<float, 3> ycc;
      // The matrix rows stand for R, G and B and the columns for Y, Cb and Cr.
      for (int j = 0; j < 3; ++j) ycc[j] = pixel[0] * m[0][j] + pixel[1] * m[1][j] + pixel[2] * m[2][j];
      return ycc;
    } else {
      constexpr bool kBytes = std::is_same_v<T, uint8_t>;
      const auto& m = kBytes ? (rec709 ? koJXColor::s_dfArrayRGBAtoYCCA709Offset : koJXColor::s_dfArrayRGBAtoYCCAOffset)
                             : (rec709 ? koJXColor::s_dfArrayRGBAtoYCCA709 : koJXColor::s_dfArrayRGBAtoYCCA);
      std::array<float, 3> ycc;
      for (int j = 0; j < 3; ++j) {
        double value = pixel[0] * m[0][j] + pixel[1] * m[1][j] + pixel[2] * m[2][j];
        if (kBytes) {
          // The byte matrices carry an offset in their fourth row, as a fraction of 255. The S2.14
          // branch has none, as its chroma is centred on 0.
          ycc[j] = float(RoundSaturate<uint8_t>(value + m[3][j] * 255));
        } else {
          ycc[j] = float(RoundSaturate<int16_t>(Clamp(value, -32768.0, 32767.0)));
        }
      }
      return ycc;
    }
  }

  // Writes three samples; the caller sets the fourth, alpha.
  void ToRgb(float y, float cb, float cr, T* pixel) const {
    if constexpr (std::is_floating_point_v<T>) {
      const auto& m = rec709 ? koJXColor::s_fArrayYCCA709toRGBA : koJXColor::s_fArrayYCCAtoRGBA;
      for (int j = 0; j < 3; ++j) pixel[j] = y * m[0][j] + cb * m[1][j] + cr * m[2][j];
    } else {
      constexpr bool kBytes = std::is_same_v<T, uint8_t>;
      const auto& m = kBytes ? (rec709 ? koJXColor::s_dfArrayYCCA709OffsettoRGBA : koJXColor::s_dfArrayYCCAOffsettoRGBA)
                             : (rec709 ? koJXColor::s_dfArrayYCCA709toRGBA : koJXColor::s_dfArrayYCCAtoRGBA);
      for (int j = 0; j < 3; ++j) {
        const double value = y * m[0][j] + cb * m[1][j] + cr * m[2][j];
        if (kBytes) {
          pixel[j] = RoundSaturate<uint8_t>(value + m[3][j] * 255);
        } else {
          // A saturated colour with high luma can leave the sample range, so the value is clamped
          // before rounding.
          pixel[j] = RoundSaturate<int16_t>(Clamp(value, -32768.0, 32767.0));
        }
      }
    }
  }
};

/// Where dots go: the region, the dot's size, the scale and the field bits.
struct Canvas {
  koJXImageHelper* output;
  koJXBbox2l region;
  int width;  ///< Of input A, which the plot's size follows.
  int height;
  int dot_width;
  int dot_height;
  float scale;  ///< 1 / (high - low)
  unsigned mode;
  bool pairs;
};

/// The place of a chroma pair: its column, even, and its row.
struct Place {
  int64_t x;
  int64_t y;
};

Place PlaceOf(const Canvas& canvas, const Cache& cache, float cb, float cr) {
  // The centre lands in the middle of the plot, and a chroma at the end of the range lands on its
  // edge. For bytes with centre 128, scale 1/224 and width 1920, Cb 184 gives (0.25 + 0.5) * 1920
  // = 1440.
  const int64_t x = RoundSaturate<int32_t>(((cb - cache.center) * canvas.scale + 0.5f) * float(canvas.width));
  const int64_t y = RoundSaturate<int32_t>(((cr - cache.center) * canvas.scale + 0.5f) * float(canvas.height));
  // Clearing the low bit starts the dot on a 4:2:2 pair, so column 1441 becomes 1440. The place
  // may lie outside the image; DrawDot clips it.
  return {x & ~int64_t{1}, y};
}

/// Writes `pixel` (RGBA) or `pair` (4:2:2) over the dot at `place`.
template <class T>
void DrawDot(const Canvas& canvas, const Place& place, const T* value) {
  // The bounds are inclusive. 64-bit places keep the sums with the dot size from overflowing near
  // the 32-bit limits.
  const int64_t x0 = canvas.region.offset.x, x1 = canvas.region.EndX() - 1;
  const int64_t y0 = canvas.region.offset.y, y1 = canvas.region.EndY() - 1;
  const int64_t start = std::max(place.x, x0);
  // For pairs, `end` is the first column of the last pair: a dot 8 wide at 100 ends at 106 and
  // holds (106 - 100 + 2) / 2 = 4 pairs. For RGBA it is the last pixel, 107.
  const int64_t end =
      canvas.pairs ? std::min(place.x + canvas.dot_width - 2, x1 - 1) : std::min(place.x + canvas.dot_width - 1, x1);
  // The dot lies wholly to one side of the region.
  if (end < start) return;
  for (int64_t y = place.y; y < place.y + canvas.dot_height; ++y) {
    // Rows are clipped one by one, because the field bits can drop lines in the middle of a dot.
    if (y < y0 || y > y1 || koJXImageHelper::SkipLine(int(y), canvas.mode)) continue;
    T* row = canvas.output->PixelAs<T>(int(start), int(y));
    if (canvas.pairs) {
      for (int64_t pair = 0; pair < (end - start + 2) / 2; ++pair) std::copy_n(value, 4, row + 4 * pair);
    } else {
      for (int64_t x = 0; x <= end - start; ++x) std::copy_n(value, 4, row + 4 * x);
    }
  }
}

/// The row window: chroma outside it cannot reach the region's rows.
template <class T>
std::pair<float, float> CrWindow(const Canvas& canvas, const Cache& cache) {
  const float h = float(canvas.height);
  // Solves PlaceOf for the chroma whose dot just reaches the region's first row; the dot height
  // counts because a dot hangs down from its place. With height 1080, dot height 5, a region
  // starting at row 540 and byte codes centred on 128, this is 128 - 4.5 * 224 / 1080 = 127.07,
  // rounded to 127.
  float low =
      (float(canvas.region.offset.y) + 0.5f - 0.5f * h - float(canvas.dot_height)) / (h * canvas.scale) + cache.center;
  // The upper end leaves one row to spare beyond rounding, and DrawDot does the exact clipping.
  float high = (float(canvas.region.EndY() - 1) + 1.5f - 0.5f * h) / (h * canvas.scale) + cache.center;
  if constexpr (std::is_same_v<T, uint8_t>) {
    low = float(TruncSaturate<int>(Clamp(low, 0.0f, 255.0f) + 0.5f));
    high = float(TruncSaturate<int>(Clamp(high, 0.0f, 255.0f) + 0.5f));
  } else if constexpr (std::is_same_v<T, int16_t>) {
    low = float(RoundSaturate<int16_t>(Clamp(low, -32768.0f, 32767.0f)));
    high = float(RoundSaturate<int16_t>(Clamp(high, -32768.0f, 32767.0f)));
  }
  return {low, high};
}

template <class T>
constexpr T kWhite = std::is_same_v<T, uint8_t>   ? T(235)
                     : std::is_same_v<T, int16_t> ? T(16384)
                                                  : T(1);

/// The part of a walk of `count` columns or rows from a view's origin at `offset` that lies inside `size`.
struct Span {
  int first;
  int end;
};
Span Inside(int count, int offset, int size) {
  // A negative offset skips the positions that fall before the image: offset -20 starts at 20. A
  // positive one ends the walk early: count 1080, offset 100 and size 1080 give 0 to 980.
  const int64_t first = std::max<int64_t>(0, -int64_t{offset});
  const int64_t end = std::min<int64_t>(count, int64_t{size} - offset);
  // Where view and image do not meet, the end is raised to the start, giving an empty span.
  return {int(first), int(std::max(first, end))};
}

template <class T>
void PutVectorScopeRGB(const Canvas& canvas, const Cache& cache, const koJXImageHelper& input, bool rec709) {
  const PlotColors<T> colors{rec709};
  const auto [cr_low, cr_high] = CrWindow<T>(canvas, cache);
  // The walk follows the input's height and not the region's rows, since a pixel from any row may
  // put its dot in this region.
  const Span rows = Inside(canvas.height, input.m_OffsetY, input.m_Height);
  const Span columns = Inside(canvas.region.size.x, input.m_OffsetX, input.m_Width);
  for (int r = rows.first; r < rows.end; ++r) {
    for (int x = columns.first; x < columns.end; ++x) {
      const T* pixel = input.PixelAs<T>(x, r);
      auto [y, cb, cr] = colors.ToYcc(pixel);
      // Written as a negated range test so that a NaN Cr is dropped before it reaches the placing.
      if (!(cr >= cr_low && cr <= cr_high)) continue;
      if (cache.boost > 1e-6f) LumaModifyCbCr<T>(cache, cb, cr, y);
      T dot[4];
      // The dot's colour is rebuilt from the chroma after the boost, so it matches the place where
      // it is drawn.
      colors.ToRgb(y, cb, cr, dot);
      dot[3] = pixel[3];
      DrawDot(canvas, PlaceOf(canvas, cache, cb, cr), dot);
    }
  }
}

template <class T>
void PutVectorScopeYCC(const Canvas& canvas, const Cache& cache, const koJXImageHelper& input) {
  const auto [cr_low, cr_high] = CrWindow<T>(canvas, cache);
  const Span rows = Inside(canvas.height, input.m_OffsetY, input.m_Height);
  const Span columns = Inside(canvas.width / 2 * 2, input.m_OffsetX, input.m_Width);
  for (int r = rows.first; r < rows.end; ++r) {
    // Starts on an even column and needs both pixels of a pair inside: a span from 3 to 7 visits
    // only the pair at 4.
    for (int x = (columns.first + 1) & ~1; x + 1 < columns.end; x += 2) {
      const T* p = input.PixelAs<T>(x, r);
      float cb = float(p[0]), cr = float(p[2]);
      if (!(cr >= cr_low && cr <= cr_high)) continue;
      // The pair's first luma decides the boost for both pixels.
      if (cache.boost > 1e-6f) LumaModifyCbCr<T>(cache, cb, cr, float(p[1]));
      // Both lumas are kept, and the chroma is the boosted one.
      const T dot[4] = {T(cb), p[1], T(cr), p[3]};
      DrawDot(canvas, PlaceOf(canvas, cache, cb, cr), dot);
    }
  }
}

/// The marker: white luma, the mirrored chroma, at the reference colour's chroma.
template <class T>
void PutMarker(const Canvas& canvas, const Cache& cache, bool rec709) {
  const float span = cache.high - cache.low;
  // The marker's chroma is a fraction of the range, so it is scaled by the span. Pure red under
  // the 512 model, with bytes ranging over 16..240, gives -0.1006 * 224 + 128 = 105 and 0.4392 *
  // 224 + 128 = 226.
  const float cb = RoundCode<T>(cache.marker_cb * span + cache.center);
  const float cr = RoundCode<T>(cache.marker_cr * span + cache.center);
  // Reflecting through the centre gives the marker the opposite hue, so it stands out from dots of
  // the colour it marks: 105 and 226 become 151 and 30.
  const T mirrored_cb = T(2 * cache.center - cb), mirrored_cr = T(2 * cache.center - cr);
  T dot[4];
  if (canvas.pairs) {
    dot[0] = mirrored_cb, dot[1] = kWhite<T>, dot[2] = mirrored_cr, dot[3] = kWhite<T>;
  } else {
    PlotColors<T>{rec709}.ToRgb(float(kWhite<T>), float(mirrored_cb), float(mirrored_cr), dot);
    dot[3] = koJXFormat<T>::kUnity;
  }
  DrawDot(canvas, PlaceOf(canvas, cache, cb, cr), dot);
}

}  // namespace

koJXSpectraPlotImg& koJXSpectraPlotImg::operator=(const koJXSpectraPlotImg& other) {
  // Copies the plot's settings alone. Images, region and cache_ stay as they are, so PrepareData
  // has to run again before the new settings take effect.
  std::copy_n(other.m_MarkerColor, 4, m_MarkerColor);
  m_LumaBoost = other.m_LumaBoost;
  m_RangeMin = other.m_RangeMin;
  m_RangeMax = other.m_RangeMax;
  m_ColorModel = other.m_ColorModel;
  return *this;
}

int koJXSpectraPlotImg::Execute() {
  return kojx::ExecuteKeyer(*this, m_pOutput, [this] { return ExecuteWholeRun(); });
}

int koJXSpectraPlotImg::Verify() {
  const int verified = VerifyWholeRun();
  if (verified != oxelSuccess) return verified;
  if (!Lists(kPlotFormats, OutputFormat())) return oxelFailure;
  // A NaN boost fails the comparison and is refused along with values outside 0..1.
  return m_LumaBoost >= 0 && m_LumaBoost <= 1 ? oxelSuccess : oxelFailure;
}

int koJXSpectraPlotImg::CheckImages() {
  if (koJXDyadicPixelProcBase::CheckImages() != oxelSuccess) return oxelFailure;
  // The format list is tested here as well as in Verify, so a run started without Verify still
  // meets it.
  return Lists(kPlotFormats, OutputFormat()) ? oxelSuccess : Fail(oxelErrFormatNotSupported);
}

int koJXSpectraPlotImg::PrepareData() {
  const int prepared = koJXDyadicPixelProcBase::PrepareData();
  if (prepared != oxelSuccess) return prepared;
  const double r = m_MarkerColor[0], g = m_MarkerColor[1], b = m_MarkerColor[2];
  // DoEffect makes the same test to choose its matrices, so the two must change together. In both
  // branches the factors of a row add up to about zero, which puts a grey reference colour at the
  // centre.
  if (m_ColorModel == 512) {
    cache_.marker_cb = float(-0.10064373 * r - 0.33857197 * g + 0.43921569 * b);
    cache_.marker_cr = float(0.43921569 * r - 0.39894217 * g - 0.04027352 * b);
  } else {
    cache_.marker_cb = float(-0.14822289 * r - 0.29099280 * g + 0.43921569 * b);
    cache_.marker_cr = float(0.43921569 * r - 0.36778831 * g - 0.07142738 * b);
  }
  const _hmwUID format = OutputFormat();
  if (oxelIsFormat8Bit(format)) {
    // A range of -0.5 to 0.5 becomes codes 16 to 240.
    cache_.low = float(128 + 224 * m_RangeMin);
    cache_.high = float(128 + 224 * m_RangeMax);
    const float mean = (cache_.low + cache_.high) / 2;
    // A fractional mean is rounded up, 127.5 giving 128, so the centre is a whole code that
    // neutral samples can equal exactly in LumaModifyCbCr.
    cache_.center = float(Saturate<uint8_t>(mean >= 0 ? CeilSaturate<int>(mean) : TruncSaturate<int>(mean)));
  } else if (oxelIsFormatS2_14(format)) {
    cache_.low = float(16384 * m_RangeMin);
    cache_.high = float(16384 * m_RangeMax);
    cache_.center = float(RoundSaturate<int16_t>((cache_.low + cache_.high) / 2));
  } else {
    cache_.low = float(m_RangeMin);
    cache_.high = float(m_RangeMax);
    cache_.center = (cache_.low + cache_.high) / 2;
  }
  cache_.boost = float(m_LumaBoost);
  return oxelSuccess;
}

int koJXSpectraPlotImg::DoEffect() {
  koJXCopyImg copy;
  // The copy comes first because the dots are drawn over it. It takes the mask, interrupt function
  // and default colour from this effect.
  processor::AimStage(*this, copy, m_pInputImgB, m_pOutput, m_nProcessingMode);
  copy.SetMask(m_oMaskBox, m_pMask, m_eMaskChannel);
  copy.SetInterruptFct(m_pfnInterrupt, m_pnInterrupt);
  copy.SetDefaultColor(m_oDefaultColor);
  (void)copy.Verify();
  // The copy's result is held while the plot is drawn and becomes the result of the whole effect.
  const int copied = copy.Execute();

  const _hmwUID format = m_oHelperOutput.GetFormat();
  const bool pairs = oxelIsFormatYCC(format) != 0;
  const koJXImageHelper& input = m_oHelperA;
  const int width = input.m_Width, height = input.m_Height;
  // A dot covers 1/255 of the input's size, rounded up: 1920 by 1080 gives 8 by 5. The width is
  // then made even so that it holds whole 4:2:2 pairs, 7 becoming 8.
  const auto ceil_of = [](int size) { return int(std::ceil(double(size) / 255)); };
  const Canvas canvas{.output = &m_oHelperOutput,
                      .region = m_ProcessedRegion,
                      .width = width,
                      .height = height,
                      .dot_width = (ceil_of(width) + 1) & ~1,
                      .dot_height = ceil_of(height),
                      .scale = 1 / (cache_.high - cache_.low),
                      .mode = m_nProcessingMode,
                      .pairs = pairs};
  const bool rec709 = m_ColorModel == 512;
  // The argument's value is unused; its type selects the instance.
  const auto plot = [&](auto sample) {
    using T = decltype(sample);
    if (pairs) {
      PutVectorScopeYCC<T>(canvas, cache_, input);
    } else {
      PutVectorScopeRGB<T>(canvas, cache_, input, rec709);
    }
    // Drawn after the dots so that none of them covers it.
    PutMarker<T>(canvas, cache_, rec709);
  };
  if (oxelIsFormatS2_14(format)) {
    plot(int16_t{});
  } else if (oxelIsFormatFloat(format)) {
    plot(float{});
  } else {
    plot(uint8_t{});
  }
  return copied;
}
