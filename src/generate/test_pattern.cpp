/*
 * Paints a still test image of black, white or a chroma spectrum directly into the output, row by
 * row. Verify and DoEffect look the output format up in the same kernel table, which leads to
 * RgbaRow for interleaved RGBA or to YccRow for 4:2:2, and these branch on the pattern. Spectrum
 * rows take their chroma from Sweep, which depends on a pixel's place in the image and not on
 * anything drawn earlier, so the rows need no order among themselves.
 */
#include "jx/generate/test_pattern.h"

#include <algorithm>
#include <type_traits>

#include "jx/color/color_transform.h"
#include "jx/format/format_uids.h"
#include "jx/pixel/sample_traits.h"

using namespace kojx;

namespace {

using Settings = koJXPatternGeneratorImg;

constexpr double kByteWhite = 235;
constexpr double kByteLumaSpan = 219;
// Chroma from -0.5 to 0.5 covers these 224 codes, 112 on each side of neutral.
constexpr float kByteChromaSpan = 224;

template <class Sample>
constexpr bool kIsByte = std::is_same_v<Sample, uint8_t>;

/// The chroma of the spectrum over an image of `size`. Column 0 has the start, and the last row the end.
template <class Sample>
class Sweep {
 public:
  // The end is kept as a distance from the start, so an end below the start gives a negative span
  // and a spectrum that runs the other way.
  Sweep(const Settings& settings, koJXVector2l size)
      : start_(InSampleUnits(float(settings.m_dfChromaStart))),
        span_(InSampleUnits(float(settings.m_dfChromaEnd)) - start_),
        width_(float(size.x)),
        height_(float(size.y)) {}

  // Column x lies x steps from the start, so the last column stops one step short of the end:
  // chroma from -0.5 to 0.5 over four columns is -0.5, -0.25, 0 and 0.25.
  Sample Cb(int x) const {
    if constexpr (std::is_floating_point_v<Sample>) {
      return float(x) * (span_ / width_) + start_;
    } else {
      return Round(start_ + float(x) * span_ / width_);
    }
  }

  // Rows count from one step in, which brings the last one to the end: the same range over four
  // rows is -0.25, 0, 0.25 and 0.5.
  Sample Cr(int y) const {
    if constexpr (std::is_floating_point_v<Sample>) {
      const float step = span_ / height_;
      return float(y) * step + (start_ + step);
    } else {
      return Round(start_ + float(y + 1) * span_ / height_);
    }
  }

 private:
  static float InSampleUnits(float chroma) {
    return kIsByte<Sample> ? UByte::kNeutralChroma + kByteChromaSpan * chroma : koJXFormat<Sample>::kUnity * chroma;
  }
  static Sample Round(float code) {
    return kIsByte<Sample> ? TruncSaturate<Sample>(code + 0.5f) : RoundSaturate<Sample>(code);
  }

  float start_;
  float span_;
  float width_;
  float height_;
};

// ---- RGBA

template <class Sample>
void FillColorSpectrumRGBAImageRow(const Row& row, const Settings& settings, koJXVector2l size) {
  // The sweep runs in float for every sample type and only the finished RGB becomes samples, so
  // chroma is not rounded before the conversion.
  const Sweep<float> sweep(settings, size);
  const float luma = float(settings.m_dfLevel);
  const float cr = sweep.Cr(row.y);
  const Sample alpha = FromUnit<Sample>(settings.m_dfAlpha);
  const bool rec709 = settings.m_eColorModel == oxelColorModelYCC709;
  Sample* out = row.Out<Sample>();
  // Columns count in image coordinates from row.x, so a row that starts further right continues
  // the same spectrum.
  for (int x = row.x; x < row.x + row.width; ++x) {
    const FloatColor rgb = CenteredYccToRgb({luma, sweep.Cb(x), cr}, rec709);
    for (const float component : rgb) *out++ = FromUnit<Sample>(component);
    *out++ = alpha;
  }
}

template <class Sample>
void RgbaRow(const Row& row, const Settings& settings, koJXVector2l size) {
  if (settings.m_nPattern == koJXPatternSpectrum) return FillColorSpectrumRGBAImageRow<Sample>(row, settings, size);
  // Any pattern other than spectrum and white comes out black here, whatever the level.
  const Sample gray = settings.m_nPattern == koJXPatternWhite ? FromUnit<Sample>(settings.m_dfLevel) : 0;
  const Sample pixel[] = {gray, gray, gray, FromUnit<Sample>(settings.m_dfAlpha)};
  for (ptrdiff_t x = 0; x < row.width; ++x) std::ranges::copy(pixel, row.Out<Sample>() + 4 * x);
}

// ---- 4:2:2, in the order Cb Y Cr Y

template <class Sample>
void FillAlphaPlane(const Row& row, int width, const Settings& settings) {
  // Only formats with a separate alpha plane have something to fill. The width is passed in
  // because the spectrum may cover one column less than the row.
  if (row.out_alpha) std::fill_n(row.OutAlpha<Sample>(), width, FromUnit<Sample>(settings.m_dfAlpha));
}

template <class Sample>
void FillGray(const Row& row, Sample luma, const Settings& settings) {
  const Sample pixel[] = {koJXFormat<Sample>::kNeutralChroma, luma};
  for (ptrdiff_t x = 0; x < row.width; ++x) std::ranges::copy(pixel, row.Out<Sample>() + 2 * x);
  FillAlphaPlane<Sample>(row, row.width, settings);
}

template <class Sample>
void GenerateYCCBlack(const Row& row, const Settings& settings) {
  FillGray<Sample>(row, kIsByte<Sample> ? RoundSaturate<uint8_t>(UByte::kLumaBlack * settings.m_dfLevel) : 0, settings);
}

template <class Sample>
void GenerateYCCWhite(const Row& row, const Settings& settings) {
  const double level = settings.m_dfLevel;
  FillGray<Sample>(row, kIsByte<Sample> ? RoundSaturate<uint8_t>(kByteWhite * level) : FromUnit<Sample>(level),
                   settings);
}

template <class Sample>
void GenerateYCCColorSpectrum(const Row& row, const Settings& settings, koJXVector2l size) {
  const double level = settings.m_dfLevel;
  const Sample luma = kIsByte<Sample> ? TruncSaturate<uint8_t>(kByteLumaSpan * level + (UByte::kLumaBlack + 0.5))
                                      : FromUnit<Sample>(level);
  const Sweep<Sample> sweep(settings, size);
  const Sample cr = sweep.Cr(row.y);
  // Two columns share one Cb and one Cr, so an odd last column is left out, in the alpha plane
  // too: a width of 7 writes 6.
  const int width = row.width / 2 * 2;
  Sample* out = row.Out<Sample>();
  for (int x = row.x; x < row.x + width; ++x) {
    *out++ = x % 2 == 0 ? sweep.Cb(x) : cr;
    *out++ = luma;
  }
  FillAlphaPlane<Sample>(row, width, settings);
}

template <class Sample>
void YccRow(const Row& row, const Settings& settings, koJXVector2l size) {
  switch (settings.m_nPattern) {
    case koJXPatternSpectrum:
      return GenerateYCCColorSpectrum<Sample>(row, settings, size);
    case koJXPatternWhite:
      return GenerateYCCWhite<Sample>(row, settings);
    default:
      return GenerateYCCBlack<Sample>(row, settings);
  }
}

constexpr KernelEntry<void(const Row&, const Settings&, koJXVector2l size)> kKernels[] = {
    {&OXELUID_RGBA_RAW_32, RgbaRow<uint8_t>},     {&OXELUID_RGBA_S2_14, RgbaRow<int16_t>},
    {&OXELUID_RGBA_FLOAT, RgbaRow<float>},        {&OXELUID_CbYCrY_16, YccRow<uint8_t>},
    {&OXELUID_CbYCrY709_16, YccRow<uint8_t>},     {&OXELUID_CbYCrYA_24, YccRow<uint8_t>},
    {&OXELUID_CbYCrY709A_24, YccRow<uint8_t>},    {&OXELUID_CbYCrY_S2_14, YccRow<int16_t>},
    {&OXELUID_CbYCrY709_S2_14, YccRow<int16_t>},  {&OXELUID_CbYCrYA_S2_14, YccRow<int16_t>},
    {&OXELUID_CbYCrY709A_S2_14, YccRow<int16_t>}, {&OXELUID_CbYCrY_FLOAT, YccRow<float>},
    {&OXELUID_CbYCrY709_FLOAT, YccRow<float>},    {&OXELUID_CbYCrYA_FLOAT, YccRow<float>},
    {&OXELUID_CbYCrY709A_FLOAT, YccRow<float>},
};

}  // namespace

int koJXPatternGeneratorImg::Verify() {
  if (koJXSrcImgProc::Verify() != oxelSuccess) return oxelFailure;
  // DoEffect relies on the same lookup, so a format added to the table is accepted by both.
  if (!FindKernel(kKernels, OutputFormat()) || m_nPattern == koJXPatternNone) return oxelFailure;
  // A NaN alpha fails both comparisons and is refused as well.
  return m_dfAlpha >= 0 && m_dfAlpha <= 1 ? oxelSuccess : oxelFailure;
}

int koJXPatternGeneratorImg::DoEffect() {
  const auto* const kernel = FindKernel(kKernels, OutputFormat());
  if (!kernel) return oxelFailure;
  return ForEachRow({.parallel_unless_observed = true},
                    [&](const Row& row) { kernel->generic(row, *this, m_oOutputView.Bounds().size); });
}
