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
constexpr float kByteChromaSpan = 224;

template <class Sample>
constexpr bool kIsByte = std::is_same_v<Sample, uint8_t>;

/// The chroma of the spectrum over an image of `size`. Column 0 has the start, and the last row the end.
template <class Sample>
class Sweep {
 public:
  Sweep(const Settings& settings, koJXVector2l size)
      : start_(InSampleUnits(float(settings.m_dfChromaStart))),
        span_(InSampleUnits(float(settings.m_dfChromaEnd)) - start_),
        width_(float(size.x)),
        height_(float(size.y)) {}

  Sample Cb(int x) const {
    if constexpr (std::is_floating_point_v<Sample>) {
      return float(x) * (span_ / width_) + start_;
    } else {
      return Round(start_ + float(x) * span_ / width_);
    }
  }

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

template <class Sample>
void FillColorSpectrumRGBAImageRow(const Row& row, const Settings& settings, koJXVector2l size) {
  const Sweep<float> sweep(settings, size);
  const float luma = float(settings.m_dfLevel);
  const float cr = sweep.Cr(row.y);
  const Sample alpha = FromUnit<Sample>(settings.m_dfAlpha);
  const bool rec709 = settings.m_eColorModel == oxelColorModelYCC709;
  Sample* out = row.Out<Sample>();
  for (int x = row.x; x < row.x + row.width; ++x) {
    for (const float component : CenteredYccToRgb({luma, sweep.Cb(x), cr}, rec709))
      *out++ = FromUnit<Sample>(component);
    *out++ = alpha;
  }
}

template <class Sample>
void RgbaRow(const Row& row, const Settings& settings, koJXVector2l size) {
  if (settings.m_nPattern == koJXPatternSpectrum) return FillColorSpectrumRGBAImageRow<Sample>(row, settings, size);
  const Sample gray = settings.m_nPattern == koJXPatternWhite ? FromUnit<Sample>(settings.m_dfLevel) : 0;
  const Sample pixel[] = {gray, gray, gray, FromUnit<Sample>(settings.m_dfAlpha)};
  for (ptrdiff_t x = 0; x < row.width; ++x) std::ranges::copy(pixel, row.Out<Sample>() + 4 * x);
}

template <class Sample>
Sample LumaOf(const Settings& settings) {
  const double level = settings.m_dfLevel;
  const bool is_black = settings.m_nPattern != koJXPatternSpectrum && settings.m_nPattern != koJXPatternWhite;
  if constexpr (kIsByte<Sample>) {
    if (settings.m_nPattern != koJXPatternSpectrum) {
      return RoundSaturate<Sample>((is_black ? UByte::kLumaBlack : kByteWhite) * level);
    }
    return TruncSaturate<Sample>(kByteLumaSpan * level + (UByte::kLumaBlack + 0.5));
  } else {
    return is_black ? 0 : FromUnit<Sample>(level);
  }
}

/// In the order Cb Y Cr Y.
template <class Sample>
void YccRow(const Row& row, const Settings& settings, koJXVector2l size) {
  const Sweep<Sample> sweep(settings, size);
  const bool is_spectrum = settings.m_nPattern == koJXPatternSpectrum;
  const int width = is_spectrum ? row.width / 2 * 2 : row.width;
  const Sample luma = LumaOf<Sample>(settings);
  const Sample cr = is_spectrum ? sweep.Cr(row.y) : koJXFormat<Sample>::kNeutralChroma;
  Sample* out = row.Out<Sample>();
  for (int x = row.x; x < row.x + width; ++x) {
    *out++ = is_spectrum && x % 2 == 0 ? sweep.Cb(x) : cr;
    *out++ = luma;
  }
  if (row.out_alpha) std::fill_n(row.OutAlpha<Sample>(), width, FromUnit<Sample>(settings.m_dfAlpha));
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
  const bool alpha_is_valid = m_dfAlpha >= 0 && m_dfAlpha <= 1;
  return FindKernel(kKernels, OutputFormat()) && m_nPattern != koJXPatternNone && alpha_is_valid ? oxelSuccess
                                                                                                 : oxelFailure;
}

int koJXPatternGeneratorImg::DoEffect() {
  const auto* const kernel = FindKernel(kKernels, OutputFormat());
  if (!kernel) return oxelFailure;
  return ForEachRow({}, [&](const Row& row) { kernel->generic(row, *this, m_oOutputView.Bounds().size); });
}
