#include "jx/point/tint.h"

#include <emmintrin.h>

#include <array>
#include <cstdlib>

#include "jx/base/globals.h"
#include "jx/base/rounding.h"
#include "jx/pixel/hls_bytes.h"
#include "jx/pixel/hls_bytes_sse2.h"
#include "jx/pixel/sse2.h"
#include "jx/processor/copy_image.h"
#include "point/tint_avx2.h"
#include "processor/masked_loop.h"
#include "processor/stage_settings.h"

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

// ---- Bytes, eight pixels at a time in 16-bit lanes.

namespace vec {

inline __m128i Splat(int value) { return sse2::SplatWords(value); }
inline __m128i Abs(__m128i a) { return _mm_max_epi16(a, _mm_sub_epi16(_mm_setzero_si128(), a)); }

/// Mul8 of lanes in [0, 255]: x * y + 128, plus itself over 256, over 256, which is (x * y * 257 + 0x8080) >> 16.
inline __m128i Mul8(__m128i x, __m128i y) {
  const __m128i t = _mm_add_epi16(_mm_mullo_epi16(x, y), Splat(128));
  return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
}

/// LerpTable: Mul8(to, weight) + Mul8(from, 255 - weight).
inline __m128i Mix(__m128i from, __m128i to, __m128i weight) {
  return _mm_add_epi16(Mul8(to, weight), Mul8(from, _mm_sub_epi16(Splat(255), weight)));
}

/// value / 255, rounded down, exactly for values below 65280, above which the sum wraps: the lanes whose quotients
/// the tint keeps hold 127 * 510 at most.
inline __m128i DivideBy255(__m128i value) {
  return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(value, Splat(1)), _mm_srli_epi16(value, 8)), 8);
}

/// The low and the high four words, unsigned, as 32-bit lanes.
inline __m128i Low(__m128i words) { return sse2::WidenLow<uint16_t>(words); }
inline __m128i High(__m128i words) { return sse2::WidenHigh<uint16_t>(words); }

struct Target {
  __m128i hue, lightness, saturation, strength;
  __m128i far_weights;  ///< k and 255 - k, the 16-bit pair of the far-hue sums, in 32-bit lanes.
  unsigned channels;
};

inline Target TargetOf(const TintTarget& target) {
  const int k = int(target.strength);
  return {.hue = Splat(int(target.hls.hue)),
          .lightness = Splat(int(target.hls.lightness)),
          .saturation = Splat(int(target.hls.saturation)),
          .strength = Splat(k),
          .far_weights = _mm_set1_epi32((255 - k) << 16 | k),
          .channels = target.channels};
}

/// The far-hue sum first * k + second * (255 - k) of four lanes, rounded over 255 as FarHue does.
inline __m128i FarHue(__m128i pairs, __m128i weights) {
  const __m128i way = _mm_madd_epi16(pairs, weights);
  const __m128i c127 = _mm_set1_epi32(127);
  return _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(way, _mm_srli_epi32(_mm_add_epi32(way, c127), 8)), c127), 8);
}

/// TintPixel of eight pixels, as 16-bit lanes of red, green and blue, which it replaces by the tinted ones.
inline void Tint(const Target& target, __m128i& red, __m128i& green, __m128i& blue) {
  auto [hue, lightness, saturation] = sse2::HlsBytes(red, green, blue);

  if (HasAny(target.channels, 0x1)) {
    const __m128i goal = target.hue;
    const __m128i near = _mm_cmplt_epi16(Abs(_mm_sub_epi16(hue, goal)), Splat(128));
    // The shorter way through the top: (goal + 255) * k + hue * (255 - k) above the goal, else goal * k + (hue + 255)
    // * (255 - k).
    const __m128i above = _mm_cmpgt_epi16(hue, goal);
    const __m128i first = sse2::Select(above, _mm_add_epi16(goal, Splat(255)), goal);
    const __m128i second = sse2::Select(above, hue, _mm_add_epi16(hue, Splat(255)));
    const __m128i far = _mm_packs_epi32(FarHue(_mm_unpacklo_epi16(first, second), target.far_weights),
                                        FarHue(_mm_unpackhi_epi16(first, second), target.far_weights));
    hue = sse2::Select(near, Mix(hue, goal, target.strength), _mm_and_si128(far, Splat(255)));
  }
  if (HasAny(target.channels, 0x2)) lightness = Mix(lightness, target.lightness, target.strength);
  if (HasAny(target.channels, 0x4)) saturation = Mix(saturation, target.saturation, target.strength);

  const __m128i dark = _mm_cmpgt_epi16(lightness, Splat(127));
  const __m128i low_m2 = DivideBy255(_mm_mullo_epi16(lightness, _mm_add_epi16(Splat(255), saturation)));
  const __m128i high_m2 = _mm_sub_epi16(_mm_add_epi16(lightness, saturation), Mul8(lightness, saturation));
  const __m128i m2 = sse2::Select(dark, high_m2, low_m2);
  const __m128i m1 = _mm_sub_epi16(_mm_add_epi16(lightness, lightness), m2);
  const __m128i six_hues = _mm_mullo_epi16(hue, Splat(6));
  const __m128i sector = DivideBy255(six_hues);
  const __m128i part = Mul8(_mm_sub_epi16(m2, m1), _mm_sub_epi16(six_hues, _mm_mullo_epi16(sector, Splat(255))));
  const __m128i falling = _mm_sub_epi16(m2, part), rising = _mm_add_epi16(m1, part);

  // Sector 0 and 6 are the default: (m2, rising, m1).
  red = m2, green = rising, blue = m1;
  const auto put = [&](int n, __m128i r, __m128i g, __m128i b) {
    const __m128i lanes = _mm_cmpeq_epi16(sector, Splat(n));
    red = sse2::Select(lanes, r, red), green = sse2::Select(lanes, g, green), blue = sse2::Select(lanes, b, blue);
  };
  put(1, falling, m2, m1);
  put(2, m1, m2, rising);
  put(3, m1, falling, m2);
  put(4, rising, m1, m2);
  put(5, m2, m1, falling);
  const __m128i black = _mm_cmpeq_epi16(lightness, _mm_setzero_si128());
  red = _mm_andnot_si128(black, red), green = _mm_andnot_si128(black, green), blue = _mm_andnot_si128(black, blue);
}

/// Four pixels from words of red, green and blue, with the fourth bytes of `kept`.
inline __m128i Pixels(__m128i red, __m128i green, __m128i blue, __m128i kept) {
  const __m128i color = _mm_or_si128(red, _mm_or_si128(_mm_slli_epi32(green, 8), _mm_slli_epi32(blue, 16)));
  return _mm_or_si128(color, _mm_and_si128(kept, _mm_set1_epi32(int(0xFF000000u))));
}

}  // namespace vec

void TintRowSse2(const Row& row, const TintTarget& target) {
  const vec::Target lanes = vec::TargetOf(target);
  int x = 0;
  if (UseAvx2()) {
    x = point::tint_avx2::TintPixels(
        row, point::tint_avx2::TargetOf(int(target.hls.hue), int(target.hls.lightness), int(target.hls.saturation),
                                        int(target.strength), target.channels));
  }
  const uint8_t* in = row.in + 4 * x;
  uint8_t* out = row.out + 4 * x;
  for (; x + 8 <= row.width; x += 8, in += 32, out += 32) {
    const __m128i first = sse2::Load(in), second = sse2::Load(in + 16);
    const __m128i source_red = sse2::ByteOfLanes(first, second, 0), source_green = sse2::ByteOfLanes(first, second, 1),
                  source_blue = sse2::ByteOfLanes(first, second, 2);
    __m128i red = source_red, green = source_green, blue = source_blue;
    vec::Tint(lanes, red, green, blue);
    if (row.mask) {
      const auto at = [&](int i) { return int(row.mask.At<uint8_t>(x + i)); };
      const __m128i weight = _mm_setr_epi16(int16_t(at(0)), int16_t(at(1)), int16_t(at(2)), int16_t(at(3)),
                                            int16_t(at(4)), int16_t(at(5)), int16_t(at(6)), int16_t(at(7)));
      red = vec::Mix(source_red, red, weight);
      green = vec::Mix(source_green, green, weight);
      blue = vec::Mix(source_blue, blue, weight);
    }
    // The fourth byte keeps what the output held.
    sse2::Store(out, vec::Pixels(vec::Low(red), vec::Low(green), vec::Low(blue), sse2::Load(out)));
    sse2::Store(out + 16, vec::Pixels(vec::High(red), vec::High(green), vec::High(blue), sse2::Load(out + 16)));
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
  processor::AimStage(*this, copy, m_pInput, m_pOutput, m_nProcessingMode);
  copy.SetInterruptFct(m_pfnInterrupt, m_pnInterrupt);
  copy.SetDefaultColor(m_oDefaultColor);
  if (copy.Execute() == oxelSuccess) return oxelSuccess;
  // The copy knows nothing of the tint's own checks, which Verify may make first: a mode without colour, say, or a
  // mask that the tint cannot read.
  const int code = copy.GetLastError().GetErrorCode();
  return code == oxelErrOutOfMemory ? Fail(code) : RefuseWithCodeOfVerify(Fail(code));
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
      ForEachRow({.poll = Poll::kAfterEachRow, .parallel_unless_observed = true},
                 [&](const Row& row) { TintRowSse2(row, target); });
      return;
    }
  }
  ForEachRow({.poll = Poll::kAfterEachRow, .parallel_unless_observed = true},
             [&](const Row& row) { TintRow<Arithmetic>(row, target); });
}
