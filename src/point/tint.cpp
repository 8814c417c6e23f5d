#include "jx/point/tint.h"

#include <array>
#include <cstdlib>

#include "jx/base/rounding.h"
#include "jx/pixel/hls_bytes.h"
#include "jx/processor/copy_image.h"
#include "processor/masked_loop.h"

using namespace kojx;
using namespace kojx::processor;

namespace {

/// Hue, lightness and saturation in the samples of an image; the hue circle has as many codes as the samples.
struct Hls16 {
  int64_t hue, lightness, saturation;
};

/// The 8-bit arithmetic: tables, and mixes by two rounded products.
struct ByteArithmetic {
  using Sample = uint8_t;
  static constexpr int64_t kMax = 255;

  static Hls16 ToHls(const uint8_t* rgb) {
    const Hls hls = HlsBytes(rgb[0], rgb[1], rgb[2]);
    return {hls.hue, hls.lightness, hls.saturation};
  }
  static int64_t Mix(int64_t from, int64_t to, int64_t weight) {
    return LerpTable(uint8_t(from), uint8_t(to), uint8_t(weight));
  }
  static int64_t Product(int64_t x, int64_t y) { return Mul8(x, y); }
  /// x / 255, rounded, as two shifts.
  static int64_t FarHue(int64_t x) { return (x + ((x + 127) >> 8) + 127) >> 8; }
};

/// The 16-bit arithmetic: exact quotients in 64 bits.
struct WordArithmetic {
  using Sample = uint16_t;
  static constexpr int64_t kMax = 65535;

  static Hls16 ToHls(const uint16_t* rgb) {
    const int64_t red = rgb[0], green = rgb[1], blue = rgb[2];
    const int64_t max = std::max({red, green, blue}), min = std::min({red, green, blue});
    const int64_t sum = max + min, difference = max - min;
    Hls16 hls = {0, (sum + 1) >> 1, 0};
    if (hls.lightness == 0 || difference == 0) return hls;
    const int64_t spread = hls.lightness <= 32767 ? sum : 2 * kMax - sum;
    hls.saturation = (kMax * difference + spread / 2) / spread;
    const auto hue_from = [difference](int64_t start, int64_t toward) {
      const int64_t offset = kMax * std::abs(toward) / (6 * difference);
      return Wrap<uint16_t>(toward >= 0 ? start + offset : start - offset);
    };
    if (max == red) {
      hls.hue = hue_from(0, green - blue);
    } else if (max == green) {
      hls.hue = hue_from(21845, blue - red);
    } else {
      hls.hue = hue_from(-21846, red - green);
    }
    return hls;
  }
  static int64_t Mix(int64_t from, int64_t to, int64_t weight) { return from + Mul16(to - from, weight); }
  static int64_t Product(int64_t x, int64_t y) { return x * y / kMax; }
  static int64_t FarHue(int64_t x) { return (x + 32767) / kMax; }
};

/// What a run moves toward, and by how much.
struct TintTarget {
  Hls16 hls;
  int64_t strength;
  unsigned channels;
};

/// Tints one pixel. `Arithmetic` says how the products and quotients of its sample size are rounded.
template <class Arithmetic>
void TintPixel(const typename Arithmetic::Sample* rgb, const TintTarget& target, typename Arithmetic::Sample* out) {
  using Sample = typename Arithmetic::Sample;
  constexpr int64_t kMax = Arithmetic::kMax, kHalf = kMax / 2;
  const int64_t k = target.strength;
  auto [hue, lightness, saturation] = Arithmetic::ToHls(rgb);

  if (HasAny(target.channels, 0x1)) {
    const int64_t goal = target.hls.hue;
    if (std::abs(hue - goal) <= kHalf) {
      hue = Arithmetic::Mix(hue, goal, k);
    } else {
      // The shorter way passes through the top of the circle.
      const int64_t way = hue > goal ? (goal + kMax) * k + hue * (kMax - k) : goal * k + (hue + kMax) * (kMax - k);
      hue = Wrap<Sample>(Arithmetic::FarHue(way));
    }
  }
  if (HasAny(target.channels, 0x2)) lightness = Arithmetic::Mix(lightness, target.hls.lightness, k);
  if (HasAny(target.channels, 0x4)) saturation = Arithmetic::Mix(saturation, target.hls.saturation, k);

  if (lightness == 0) {
    out[0] = out[1] = out[2] = 0;
    return;
  }
  const int64_t m2 = lightness <= kHalf ? lightness * (kMax + saturation) / kMax
                                        : lightness + saturation - Arithmetic::Product(lightness, saturation);
  const int64_t m1 = 2 * lightness - m2;
  const int64_t sector = 6 * hue / kMax;
  const int64_t part = Arithmetic::Product(m2 - m1, 6 * hue - kMax * sector);
  // Which of m2, m1, m2 - part and m1 + part each sector gives red, green and blue; the seventh is the first again. A
  // look-up, not a branch: on varied colours the sector is as good as random.
  static constexpr uint8_t kSectors[7][3] = {{0, 3, 1}, {2, 0, 1}, {1, 0, 3}, {1, 2, 0},
                                             {3, 1, 0}, {0, 1, 2}, {0, 3, 1}};
  const Sample levels[4] = {Sample(m2), Sample(m1), Sample(m2 - part), Sample(m1 + part)};
  for (int i = 0; i < 3; ++i) out[i] = levels[kSectors[sector][i]];
}

template <class Arithmetic>
void TintRow(const Row& row, const TintTarget& target) {
  using Sample = typename Arithmetic::Sample;
  const Sample* in = row.In<Sample>();
  constexpr LoopPolicy kPolicy = {.disabled = Disabled::kUntouched};
  RunMaskedPixels<kPolicy>(row, 4, koJXModeColor, in, [&](int x, Sample* result) {
    TintPixel<Arithmetic>(in + ptrdiff_t{x} * 4, target, result);
  });
}

}  // namespace

void koJXTintImg::Init() {
  m_nHLSChannels = 7;
  m_oTintColor = m_oDefaultColor;
  m_dfAlpha = -1;
}

int koJXTintImg::Verify() {
  if (koJXMonadicPixelProc::Verify() != oxelSuccess) return oxelFailure;
  if (!HasAll(m_nProcessingMode, koJXModeColor)) return Fail(oxelWarnPartialChannelMask);
  if (OutputFormat() != OXELUID_RGBA_RAW_32 && OutputFormat() != OXELUID_RGBA_RAW_64) {
    return Fail(oxelErrFormatNotSupported);
  }
  return m_dfAlpha >= 0 && m_dfAlpha <= 1 ? oxelSuccess : Fail(oxelErrMixOutOfRange);
}

int koJXTintImg::Execute() {
  if (m_nHLSChannels != 0 && m_dfAlpha != 0) return koJXMonadicPixelProc::Execute();
  koJXCopyImg copy;
  copy.SetInputImg(m_pInput);
  copy.SetOutputImg(m_pOutput);
  copy.SetROI(m_oROI);
  copy.SetProcessingMode(m_nProcessingMode);
  copy.SetOutputOffset(m_oOutputOffset);
  copy.SetInterruptFct(m_pfnInterrupt, m_pnInterrupt);
  return copy.Execute() == oxelSuccess ? oxelSuccess : Fail(copy.GetLastError().GetErrorCode());
}

int koJXTintImg::DoEffect() {
  if (InputFormat() == OXELUID_RGBA_RAW_32) {
    Process8();
  } else if (InputFormat() == OXELUID_RGBA_RAW_64) {
    Process16();
  } else {
    return Fail(oxelErrFormatNotSupported);
  }
  return oxelSuccess;
}

void koJXTintImg::Process8() {
  if (InputFormat() == OXELUID_RGBA_RAW_32) Tint<ByteArithmetic>();
}

void koJXTintImg::Process16() {
  if (InputFormat() == OXELUID_RGBA_RAW_64) Tint<WordArithmetic>();
}

template <class Arithmetic>
void koJXTintImg::Tint() {
  using Sample = typename Arithmetic::Sample;
  std::array<Sample, 4> hls;
  if constexpr (sizeof(Sample) == 1) {
    m_oTintColor.GetColorAs32(hls.data(), oxelColorModelHLS);
  } else {
    m_oTintColor.GetColorAs64(hls.data(), oxelColorModelHLS);
  }
  const TintTarget target = {.hls = {hls[0], hls[1], hls[2]},
                             .strength = RoundSaturate<Sample>(Arithmetic::kMax * m_dfAlpha),
                             .channels = m_nHLSChannels};
  ForEachRow({.poll = Poll::kAfterEachRow}, [&](const Row& row) { TintRow<Arithmetic>(row, target); });
}
