// The vector kernels of separate alpha planes, whose colour is Cb, Y0, Cr, Y1. They differ from the generic rows in
// rounding ties to even, in adding the end slopes to the clamped entry, in LumaLut entries of 32768 or more (0, not
// 255, in 8 bits) and in clips whose bounds cross (8 bits: the low bound wins; S2.14 and float: the high one). Tables
// indexed by luma are read within the luma table's bounds, as the generic rows read them.
#include <emmintrin.h>

#include <algorithm>
#include <cstdint>

#include "grade/advanced/kernels.h"
#include "jx/base/rounding.h"
#include "jx/pixel/sse2.h"

namespace kojx::grade {
namespace {

/// The nearest integer, ties to even, in 32 bits, so that a table of more than 32768 entries is read at every one;
/// beyond 32 bits, or not a number, the lowest integer.
inline int Nearest(float value) { return _mm_cvtss_si32(_mm_set_ss(value)); }

/// To the nearest integer, ties to even, for a value well within 64 bits.
inline int64_t NearestWide(float value) { return _mm_cvtss_si64(_mm_set_ss(value)); }

/// The end slopes of a table beyond half an entry past its bounds.
inline float Beyond(float x, int low, int high, float slope_low, float slope_high) {
  float extra = 0;
  if (x <= float(low) - 0.5f) extra += (x - float(low)) * slope_low;
  if (x >= float(high) + 0.5f) extra += (x - float(high)) * slope_high;
  return extra;
}

struct S2_14Alpha {
  using Sample = int16_t;
  static constexpr float kScale = 1.0f / 16384;
  static constexpr bool kExtrapolates = false;
  static int16_t Store(float value) {
    return static_cast<int16_t>(_mm_cvtsi128_si32(_mm_packs_epi32(
        sse2::RoundEven<int16_t, sse2::OnNaN::kLowest>(_mm_set_ss(value * 16384.0f)), _mm_setzero_si128())));
  }
};

struct FloatAlpha {
  using Sample = float;
  static constexpr float kScale = 1.0f;
  static constexpr bool kExtrapolates = true;
  static float Store(float value) { return value; }
};

template <class Policy>
void NormalisedAlphaRow(const Row& row, int columns, const ColorCorrectionParams& p) {
  using Sample = typename Policy::Sample;
  const bool extrapolate = Policy::kExtrapolates || p.ExtrapolateLuts;
  const int top = p.AlphaLutMaxIndex;
  const auto index = [top](float x) { return std::clamp(Nearest(x), 0, top); };
  const int low = p.LumaLutMinIndex, high = p.LumaLutMaxIndex;
  const auto level_of = [low, high](float x) { return std::clamp(Nearest(x), low, high); };
  // S2.14 samples are scaled within the products.
  const float gain = p.FloatAlphaGain * Policy::kScale;
  const float span = float(p.LutWhiteLevel - p.LutBlackLevel), black = float(p.LutBlackLevel);
  const float luma_scale = span * Policy::kScale;
  const Sample* color = row.In<Sample>();
  const Sample* in_alpha = row.InAlpha<Sample>();
  Sample* out_alpha = row.OutAlpha<Sample>();
  for (int x = 0; x < columns; ++x) {
    float alpha = float(in_alpha[x]) * gain + p.FloatAlphaOffset;
    if (p.FloatLevelAlphaOffsets) {
      const Sample luma = color[2 * x + 1];
      if (extrapolate) {
        float position = float(luma) * luma_scale + black;
        if (p.FloatLumaLut) {
          const float y =
              p.FloatLumaLut[level_of(position)] + Beyond(position, low, high, p.LumaLutSlopeLow, p.LumaLutSlopeHigh);
          position = y * span + black;
        }
        alpha += p.FloatLevelAlphaOffsets[level_of(position)] +
                 Beyond(position, low, high, p.LevelAlphaSlopeLow, p.LevelAlphaSlopeHigh);
      } else {
        // On a narrow range the level before black is added may lie far outside the table, and beyond 32 bits.
        int level = int(std::clamp<int64_t>(NearestWide(float(luma) * luma_scale) + p.LutBlackLevel, low, high));
        if (p.LumaLut) {
          // An entry is signed, but on a table of more than 32768 levels every one up to 65535 is a level.
          const int entry = high > INT16_MAX ? p.LumaLut[level] : static_cast<int16_t>(p.LumaLut[level]);
          level = std::clamp(entry, low, high);
        }
        alpha += p.FloatLevelAlphaOffsets[level];
      }
    }
    if (p.FloatAlphaLut) {
      const float position = alpha * float(top);
      alpha = p.FloatAlphaLut[index(position)];
      if (extrapolate) alpha += Beyond(position, 0, top, p.AlphaLutSlopeLow, p.AlphaLutSlopeHigh);
    }
    if (p.FloatAlphaClipOn) alpha = std::min(std::max(alpha, p.FloatAlphaClipMin), p.FloatAlphaClipMax);
    out_alpha[x] = Policy::Store(alpha);
  }
}

}  // namespace

void Alpha8KernelRow(const Row& row, int columns, const ColorCorrectionParams& p) {
  const __m128i gain = sse2::SplatWords(p.AlphaGain), offset = _mm_set1_epi32(p.AlphaOffset);
  for (int x = 0; x + 16 <= columns; x += 16) {
    alignas(16) int16_t alpha[16];
    for (int half = 0; half < 2; ++half) {
      const __m128i words = sse2::LoadBytesAsWords(row.in_alpha + x + 8 * half);
      const __m128i low = _mm_mullo_epi16(words, gain), high = _mm_mulhi_epi16(words, gain);
      const __m128i shifted = _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(_mm_unpacklo_epi16(low, high), offset), 8),
                                              _mm_srai_epi32(_mm_add_epi32(_mm_unpackhi_epi16(low, high), offset), 8));
      _mm_store_si128(reinterpret_cast<__m128i*>(alpha + 8 * half), shifted);
    }
    for (int k = 0; k < 16; ++k) {
      int16_t a = alpha[k];
      if (p.LevelAlphaOffsets) {
        int luma = row.in[2 * (x + k) + 1];
        if (p.LumaLut) luma = std::clamp(int(static_cast<int16_t>(p.LumaLut[luma])), 0, 255);
        a = Wrap<int16_t>(a + p.LevelAlphaOffsets[luma]);
      }
      if (p.AlphaLut) a = static_cast<int16_t>(p.AlphaLut[std::clamp(int(a), 0, 255)]);
      alpha[k] =
          std::max<int16_t>(std::min<int16_t>(a, Saturate<int16_t>(p.AlphaClipMax)), Saturate<int16_t>(p.AlphaClipMin));
    }
    const __m128i first = _mm_load_si128(reinterpret_cast<const __m128i*>(alpha));
    const __m128i second = _mm_load_si128(reinterpret_cast<const __m128i*>(alpha + 8));
    sse2::Stream(row.out_alpha + x, _mm_packus_epi16(first, second));
  }
}

void AlphaS2_14KernelRow(const Row& row, int columns, const ColorCorrectionParams& params) {
  NormalisedAlphaRow<S2_14Alpha>(row, columns - columns % 8, params);
}

void AlphaFloatKernelRow(const Row& row, int columns, const ColorCorrectionParams& params) {
  NormalisedAlphaRow<FloatAlpha>(row, columns - columns % 8, params);
}

}  // namespace kojx::grade
