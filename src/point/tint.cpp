#include "jx/point/tint.h"

#include <emmintrin.h>

#include <array>
#include <cstdlib>

#include "jx/base/rounding.h"
#include "jx/pixel/hls_bytes.h"
#include "jx/pixel/sse2.h"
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

// ---- Bytes, four pixels at a time in 32-bit lanes. Each quotient is a float division, exact here: numerators stay
// below 2^24, so a quotient that is not whole lies further from the next whole number than the division's error.

namespace vec {

inline __m128i Splat(int value) { return _mm_set1_epi32(value); }
inline __m128i Max(__m128i a, __m128i b) { return sse2::Select(_mm_cmpgt_epi32(a, b), a, b); }
inline __m128i Min(__m128i a, __m128i b) { return sse2::Select(_mm_cmplt_epi32(a, b), a, b); }
inline __m128i Abs(__m128i a) {
  const __m128i sign = _mm_srai_epi32(a, 31);
  return _mm_sub_epi32(_mm_xor_si128(a, sign), sign);
}

/// a * b for lanes in [0, 32767].
inline __m128i Product(__m128i a, __m128i b) { return _mm_madd_epi16(a, b); }

/// Mul8 of lanes in [0, 255]: (x * y * 257 + 0x8080) >> 16.
inline __m128i Mul8(__m128i x, __m128i y) {
  const __m128i product = Product(x, y);
  return _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(_mm_slli_epi32(product, 8), product), Splat(0x8080)), 16);
}

/// LerpTable: Mul8(to, weight) + Mul8(from, 255 - weight).
inline __m128i Mix(__m128i from, __m128i to, __m128i weight) {
  return _mm_add_epi32(Mul8(to, weight), Mul8(from, _mm_sub_epi32(Splat(255), weight)));
}

/// numerator / divisor, rounded down, for numerators in [0, 2^24) and positive divisors.
inline __m128i Quotient(__m128i numerator, __m128i divisor) {
  return _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(numerator), _mm_cvtepi32_ps(divisor)));
}

/// value / 255, rounded down, exactly for values up to 65534.
inline __m128i DivideBy255(__m128i value) {
  return _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(value, Splat(1)), _mm_srli_epi32(value, 8)), 8);
}

/// HlsBytes of four pixels. A divisor of 0 gives a lane that the selects then throw away.
inline void ToHls(__m128i red, __m128i green, __m128i blue, __m128i& hue, __m128i& lightness, __m128i& saturation) {
  const __m128i max = Max(Max(red, green), blue), min = Min(Min(red, green), blue);
  const __m128i sum = _mm_add_epi32(max, min), difference = _mm_sub_epi32(max, min);
  lightness = _mm_srli_epi32(_mm_add_epi32(sum, Splat(1)), 1);
  const __m128i grey = _mm_or_si128(_mm_cmpeq_epi32(lightness, Splat(0)), _mm_cmpeq_epi32(difference, Splat(0)));
  const __m128i safe_difference = sse2::Select(grey, Splat(1), difference);

  // oxelNormDiv: 255 * difference / spread, rounded, at most 255.
  const __m128i spread = sse2::Select(_mm_cmpgt_epi32(lightness, Splat(127)), _mm_sub_epi32(Splat(510), sum), sum);
  const __m128i safe_spread = sse2::Select(grey, Splat(1), spread);
  const __m128i ratio =
      Quotient(_mm_add_epi32(Product(difference, Splat(255)), _mm_srli_epi32(safe_spread, 1)), safe_spread);
  saturation = _mm_andnot_si128(grey, Min(ratio, Splat(255)));

  // From the sixth of the largest component, red before green before blue.
  const __m128i red_is_max = _mm_cmpeq_epi32(max, red);
  const __m128i green_is_max = _mm_andnot_si128(red_is_max, _mm_cmpeq_epi32(max, green));
  const __m128i toward = sse2::Select(red_is_max, _mm_sub_epi32(green, blue),
                                      sse2::Select(green_is_max, _mm_sub_epi32(blue, red), _mm_sub_epi32(red, green)));
  const __m128i start = sse2::Select(red_is_max, Splat(0), sse2::Select(green_is_max, Splat(85), Splat(170)));
  // oxelHueTable: 255 * |toward| / (6 * difference), rounded.
  const __m128i sixths = Product(safe_difference, Splat(6));
  const __m128i offset =
      Min(Quotient(_mm_add_epi32(Product(Abs(toward), Splat(255)), Product(safe_difference, Splat(3))), sixths),
          Splat(255));
  const __m128i negative = _mm_cmplt_epi32(toward, Splat(0));
  const __m128i turned = sse2::Select(negative, _mm_sub_epi32(start, offset), _mm_add_epi32(start, offset));
  hue = _mm_andnot_si128(grey, _mm_and_si128(turned, Splat(255)));
}

struct Target {
  __m128i hue, lightness, saturation, strength;
  __m128i far_weights;  ///< k and 255 - k, the 16-bit pair of the far-hue sums.
  unsigned channels;
};

inline Target TargetOf(const TintTarget& target) {
  const int k = int(target.strength);
  return {.hue = Splat(int(target.hls.hue)),
          .lightness = Splat(int(target.hls.lightness)),
          .saturation = Splat(int(target.hls.saturation)),
          .strength = Splat(k),
          .far_weights = Splat((255 - k) << 16 | k),
          .channels = target.channels};
}

/// TintPixel of four pixels, each a 32-bit lane of RGBA bytes. Gives the tinted red, green and blue.
inline void Tint(__m128i pixels, const Target& target, __m128i& red, __m128i& green, __m128i& blue) {
  const __m128i bytes = Splat(0xFF);
  red = _mm_and_si128(pixels, bytes);
  green = _mm_and_si128(_mm_srli_epi32(pixels, 8), bytes);
  blue = _mm_and_si128(_mm_srli_epi32(pixels, 16), bytes);
  __m128i hue, lightness, saturation;
  ToHls(red, green, blue, hue, lightness, saturation);

  if (HasAny(target.channels, 0x1)) {
    const __m128i goal = target.hue;
    const __m128i near = _mm_cmplt_epi32(Abs(_mm_sub_epi32(hue, goal)), Splat(128));
    // The shorter way through the top: (goal + 255) * k + hue * (255 - k) above the goal, else goal * k + (hue + 255)
    // * (255 - k), each one _mm_madd_epi16 of 16-bit pairs.
    const __m128i above = _mm_cmpgt_epi32(hue, goal);
    const __m128i first = sse2::Select(above, _mm_add_epi32(goal, Splat(255)), goal);
    const __m128i second = sse2::Select(above, hue, _mm_add_epi32(hue, Splat(255)));
    const __m128i way = _mm_madd_epi16(_mm_or_si128(first, _mm_slli_epi32(second, 16)), target.far_weights);
    const __m128i far = _mm_srli_epi32(
        _mm_add_epi32(_mm_add_epi32(way, _mm_srli_epi32(_mm_add_epi32(way, Splat(127)), 8)), Splat(127)), 8);
    hue = sse2::Select(near, Mix(hue, goal, target.strength), _mm_and_si128(far, bytes));
  }
  if (HasAny(target.channels, 0x2)) lightness = Mix(lightness, target.lightness, target.strength);
  if (HasAny(target.channels, 0x4)) saturation = Mix(saturation, target.saturation, target.strength);

  const __m128i dark = _mm_cmpgt_epi32(lightness, Splat(127));
  const __m128i low_m2 = DivideBy255(Product(lightness, _mm_add_epi32(Splat(255), saturation)));
  const __m128i high_m2 = _mm_sub_epi32(_mm_add_epi32(lightness, saturation), Mul8(lightness, saturation));
  const __m128i m2 = sse2::Select(dark, high_m2, low_m2);
  const __m128i m1 = _mm_sub_epi32(_mm_add_epi32(lightness, lightness), m2);
  const __m128i six_hues = Product(hue, Splat(6));
  const __m128i sector = DivideBy255(six_hues);
  const __m128i part = Mul8(_mm_sub_epi32(m2, m1), _mm_sub_epi32(six_hues, Product(sector, Splat(255))));
  const __m128i falling = _mm_sub_epi32(m2, part), rising = _mm_add_epi32(m1, part);

  const auto in_sector = [&](int n) { return _mm_cmpeq_epi32(sector, Splat(n)); };
  // Sector 0 and 6 are the default: (m2, rising, m1).
  red = m2, green = rising, blue = m1;
  const auto put = [&](int n, __m128i r, __m128i g, __m128i b) {
    const __m128i lanes = in_sector(n);
    red = sse2::Select(lanes, r, red), green = sse2::Select(lanes, g, green), blue = sse2::Select(lanes, b, blue);
  };
  put(1, falling, m2, m1);
  put(2, m1, m2, rising);
  put(3, m1, falling, m2);
  put(4, rising, m1, m2);
  put(5, m2, m1, falling);
  const __m128i black = _mm_cmpeq_epi32(lightness, Splat(0));
  red = _mm_andnot_si128(black, red), green = _mm_andnot_si128(black, green), blue = _mm_andnot_si128(black, blue);
}

}  // namespace vec

void TintRowSse2(const Row& row, const TintTarget& target) {
  const vec::Target lanes = vec::TargetOf(target);
  const uint8_t* in = row.in;
  uint8_t* out = row.out;
  int x = 0;
  for (; x + 4 <= row.width; x += 4, in += 16, out += 16) {
    const __m128i source = sse2::Load(in);
    __m128i red, green, blue;
    vec::Tint(source, lanes, red, green, blue);
    if (row.mask) {
      const __m128i weight = _mm_setr_epi32(row.mask.At<uint8_t>(x), row.mask.At<uint8_t>(x + 1),
                                            row.mask.At<uint8_t>(x + 2), row.mask.At<uint8_t>(x + 3));
      const __m128i bytes = vec::Splat(0xFF);
      red = vec::Mix(_mm_and_si128(source, bytes), red, weight);
      green = vec::Mix(_mm_and_si128(_mm_srli_epi32(source, 8), bytes), green, weight);
      blue = vec::Mix(_mm_and_si128(_mm_srli_epi32(source, 16), bytes), blue, weight);
    }
    // The fourth byte keeps what the output held.
    const __m128i kept = _mm_and_si128(sse2::Load(out), vec::Splat(int(0xFF000000u)));
    const __m128i color = _mm_or_si128(red, _mm_or_si128(_mm_slli_epi32(green, 8), _mm_slli_epi32(blue, 16)));
    sse2::Store(out, _mm_or_si128(color, kept));
  }
  if (x < row.width) TintRow<ByteArithmetic>(row.From<uint8_t, 4>(x), target);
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
  if constexpr (sizeof(Sample) == 1) {
    if (m_bUseSSE2) {
      ForEachRow({.poll = Poll::kAfterEachRow}, [&](const Row& row) { TintRowSse2(row, target); });
      return;
    }
  }
  ForEachRow({.poll = Poll::kAfterEachRow}, [&](const Row& row) { TintRow<Arithmetic>(row, target); });
}
