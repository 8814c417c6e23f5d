#include <emmintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "grade/legal/band_walk.h"
#include "grade/legal/composite_lines_avx2.h"
#include "grade/legal/rgb_lines_avx2.h"
#include "jx/base/globals.h"
#include "jx/base/rounding.h"
#include "jx/color/color.h"
#include "jx/color/color_matrices.h"
#include "jx/grade/legalize.h"
#include "jx/pixel/sse2.h"

using namespace kojx;
using namespace kojx::grade::legal;
using Limit = koJXLegalizeImg::koJXSCLAnalysisLimit;

namespace {

constexpr float kNoChroma = 1e-7f;

/// low when value <= low, else at most high. NaN stays. Without branches, which noise would defeat.
float Clamp(float value, float low, float high) {
  const __m128 v = _mm_set_ss(value), l = _mm_set_ss(low);
  const __m128 at_or_below = _mm_cmple_ss(v, l);
  const __m128 raised = _mm_or_ps(_mm_and_ps(at_or_below, l), _mm_andnot_ps(at_or_below, v));
  return _mm_cvtss_f32(_mm_min_ss(_mm_set_ss(high), raised));  // high < raised ? high : raised
}

/// Flags `value` against a range: `below` if under it, else `above` if over it.
uint32_t RangeBits(float value, float low, float high, uint32_t below, uint32_t above) {
  const bool under = value < low;
  return (below & -uint32_t{under}) | (above & -uint32_t{!under && value > high});
}

float Length(float a, float b) { return std::sqrt(a * a + b * b); }

struct Rgb3 {
  float red, green, blue;
};

// The sums of the RGB conversions keep their first NaN (AddKeepingFirstNan), as their lanes do; a difference keeps
// its first operand's in any case.
Rgb3 ToRgb(const LineMatrix& m, float luma, float cb, float cr) {
  return {AddKeepingFirstNan(luma, m.red_cr * cr), luma - m.green_cb * cb - m.green_cr * cr,
          AddKeepingFirstNan(luma, m.blue_cb * cb)};
}
float RowOf(float a, float b, float c, float r, float g, float blue) {
  return AddKeepingFirstNan(AddKeepingFirstNan(a * r, b * g), c * blue);
}
float LumaOf(const LineMatrix& m, float r, float g, float b) {
  return RowOf(m.luma_red, m.luma_green, m.luma_blue, r, g, b);
}
float CbOf(const LineMatrix& m, float r, float g, float b) { return RowOf(m.cb_red, m.cb_green, m.cb_blue, r, g, b); }
float CrOf(const LineMatrix& m, float r, float g, float b) { return RowOf(m.cr_red, m.cr_green, m.cr_blue, r, g, b); }

/// The chroma of a pair's second pixel from its own and the next pair's: the mean, or the own NaN.
float MeanWithNext(float own, float next) { return AddKeepingFirstNan(own, next) * 0.5f; }

// The same in lanes, with plain sums unless `kKeepFirstNan` (SumLanes).
template <bool kKeepFirstNan>
__m128 MeanWithNext(__m128 own, __m128 next) {
  return _mm_mul_ps(SumLanes<kKeepFirstNan>(own, next), _mm_set1_ps(0.5f));
}
template <bool kKeepFirstNan>
__m128 RowLanes(float a, float b, float c, __m128 red, __m128 green, __m128 blue) {
  return SumLanes<kKeepFirstNan>(
      SumLanes<kKeepFirstNan>(_mm_mul_ps(_mm_set1_ps(a), red), _mm_mul_ps(_mm_set1_ps(b), green)),
      _mm_mul_ps(_mm_set1_ps(c), blue));
}
template <bool kKeepFirstNan>
void ToRgbLanes(const LineMatrix& m, __m128 luma, __m128 cb, __m128 cr, __m128& red, __m128& green, __m128& blue) {
  red = SumLanes<kKeepFirstNan>(luma, _mm_mul_ps(_mm_set1_ps(m.red_cr), cr));
  green =
      _mm_sub_ps(_mm_sub_ps(luma, _mm_mul_ps(_mm_set1_ps(m.green_cb), cb)), _mm_mul_ps(_mm_set1_ps(m.green_cr), cr));
  blue = SumLanes<kKeepFirstNan>(luma, _mm_mul_ps(_mm_set1_ps(m.blue_cb), cb));
}

/// The constants of CompositeClip, in every lane.
struct CompositeLanes {
  __m128 luma_scale, luma_offset, cb_scale, cr_scale, inverse_luma_scale;
};

using sse2::Select;

/// Clamp in lanes.
__m128 ClampLanes(__m128 value, __m128 low, __m128 high) {
  return _mm_min_ps(high, Select(_mm_cmple_ps(value, low), low, value));
}

/// What CompositeClip finds of four pixels: the scaled luma e, and the terms of the window test.
struct CompositeTest {
  __m128 e, a, f, g, h;
  __m128 clips;  ///< All ones where the pixel lies outside the window, h > 0.
};

/// CompositeClip's test of four pixels, with the same operations in the same order.
CompositeTest TestLanes(const CompositeLanes& c, __m128 luma, __m128 cb, __m128 cr) {
  const __m128 edge = _mm_set1_ps(128.0f);
  CompositeTest t;
  t.e = _mm_add_ps(_mm_mul_ps(luma, c.luma_scale), c.luma_offset);
  const __m128 scaled_cb = _mm_mul_ps(cb, c.cb_scale), scaled_cr = _mm_mul_ps(cr, c.cr_scale);
  t.a = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(scaled_cb, scaled_cb), _mm_mul_ps(scaled_cr, scaled_cr)));
  const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), t.e);
  t.f = _mm_min_ps(_mm_add_ps(magnitude, edge), t.a);  // std::min(a, |e| + 128)
  t.g = _mm_sub_ps(edge, magnitude);
  t.h = _mm_sub_ps(t.f, t.g);
  t.clips = _mm_cmpgt_ps(t.h, _mm_setzero_ps());
  return t;
}

/// CompositeClip of four pixels that it corrects, chroma and all, with the same operations in the same order.
void CompositeClipLanes(const CompositeLanes& c, __m128& luma, __m128& cb, __m128& cr) {
  const CompositeTest t = TestLanes(c, luma, cb, cr);
  const __m128 zero = _mm_setzero_ps();
  const __m128 shift = _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(0.5f), t.h), c.inverse_luma_scale);
  const __m128 moved = Select(_mm_cmple_ps(t.e, zero), _mm_add_ps(luma, shift), _mm_sub_ps(luma, shift));
  const __m128 grey = _mm_and_ps(_mm_cmpgt_ps(t.a, _mm_set1_ps(-kNoChroma)), _mm_cmplt_ps(t.a, _mm_set1_ps(kNoChroma)));
  const __m128 factor =
      Select(grey, _mm_set1_ps(1.0f), _mm_div_ps(_mm_add_ps(t.g, t.f), _mm_mul_ps(_mm_set1_ps(2.0f), t.a)));
  luma = Select(t.clips, moved, luma);
  cb = Select(t.clips, _mm_mul_ps(cb, factor), cb);
  cr = Select(t.clips, _mm_mul_ps(cr, factor), cr);
}

/// The pairs of four that a decoder's rebuilt pixel takes out of the window, as bits 0 to 3: bit j where the second
/// pixel of the pair before pair j, with its luma and the mean of the chroma of both pairs, fails the test. `pairs`
/// points at the pair before the first of the four.
unsigned RebuiltFailures(const CompositeLanes& c, const float* pairs) {
  __m128 cb = _mm_loadu_ps(pairs), luma0 = _mm_loadu_ps(pairs + 4), cr = _mm_loadu_ps(pairs + 8),
         luma1 = _mm_loadu_ps(pairs + 12);
  __m128 own_cb = luma0, own_luma0 = cr, own_cr = luma1, own_luma1 = _mm_loadu_ps(pairs + 16);
  _MM_TRANSPOSE4_PS(cb, luma0, cr, luma1);
  _MM_TRANSPOSE4_PS(own_cb, own_luma0, own_cr, own_luma1);
  const __m128 half = _mm_set1_ps(0.5f);
  const __m128 mean_cb = _mm_mul_ps(_mm_add_ps(cb, own_cb), half), mean_cr = _mm_mul_ps(_mm_add_ps(cr, own_cr), half);
  return unsigned(_mm_movemask_ps(TestLanes(c, luma1, mean_cb, mean_cr).clips));
}

/// The flag bits of the lanes where `mask` is set.
__m128i FlagWhere(__m128 mask, uint32_t flag) {
  return _mm_and_si128(_mm_castps_si128(mask), _mm_set1_epi32(int(flag)));
}

/// RangeBits of the luma, then the side of the composite test that the clamped luma fails, as a word in each lane.
__m128i FlagsOf(__m128 luma, __m128 clamped, __m128 cb, __m128 cr, __m128 low, __m128 high, const CompositeLanes& c) {
  const __m128 below = _mm_cmplt_ps(luma, low);
  const CompositeTest t = TestLanes(c, clamped, cb, cr);
  const __m128 positive = _mm_cmpgt_ps(t.e, _mm_setzero_ps());
  return _mm_or_si128(
      _mm_or_si128(FlagWhere(below, koJXLegalizeImg::kLumaBelow),
                   FlagWhere(_mm_andnot_ps(below, _mm_cmpgt_ps(luma, high)), koJXLegalizeImg::kLumaAbove)),
      _mm_or_si128(FlagWhere(_mm_andnot_ps(positive, t.clips), koJXLegalizeImg::kCompositeBelow),
                   FlagWhere(_mm_and_ps(positive, t.clips), koJXLegalizeImg::kCompositeAbove)));
}

/// Adds the flags of the first and of the second pixels of four pairs to the pairs' eight words.
void AddPairFlags(uint32_t* words, __m128i first, __m128i second) {
  sse2::Store(words, _mm_or_si128(sse2::Load(words), _mm_unpacklo_epi32(first, second)));
  sse2::Store(words + 4, _mm_or_si128(sse2::Load(words + 4), _mm_unpackhi_epi32(first, second)));
}

}  // namespace

// ---- Composite

void koJXLegalizeImg::CompositeClip(float& luma, float& cb, float& cr, bool correct, bool luma_only, int& above,
                                    int& below) const {
  above = below = 0;
  const float e = luma * m_fLumaScale + m_fLumaOffset;
  const float a = std::sqrt((cb * m_fCbScale) * (cb * m_fCbScale) + (cr * m_fCrScale) * (cr * m_fCrScale));
  const float f = std::min(a, std::fabs(e) + 128.0f);
  const float g = 128.0f - std::fabs(e);
  const float h = f - g;
  if (!(h > 0)) return;
  (e > 0 ? above : below) = 1;
  if (!correct) return;
  const float shift = 0.5f * h * m_fInvLumaScale;
  luma = e <= 0 ? luma + shift : luma - shift;
  if (luma_only) return;
  const float factor = (a > -kNoChroma && a < kNoChroma) ? 1.0f : (g + f) / (2.0f * a);
  cb *= factor;
  cr *= factor;
}

void koJXLegalizeImg::SCLCompositeClip(float* luma, float* cb, float* cr, int correct, int* above, int* below) {
  CompositeClip(*luma, *cb, *cr, correct != 0, false, *above, *below);
}

void koJXLegalizeImg::SCLCompositeYOnlyClip(float* luma, float* cb, float* cr, int* above, int* below) {
  CompositeClip(*luma, *cb, *cr, true, true, *above, *below);
}

void koJXLegalizeImg::ProcessYCCA444_CompositeLimit_Line(float* source, float* destination, int count,
                                                         uint32_t* words) {
  for (int x = 0; x < count; ++x) {
    const float* in = source + 4 * x;
    float* out = destination + 4 * x;
    const float cb = in[0], luma = in[1], cr = in[2];
    if (words) words[x] |= RangeBits(luma, m_fLumaMin, m_fLumaMax, kLumaBelow, kLumaAbove);
    out[0] = cb;
    out[1] = Clamp(luma, m_fLumaMin, m_fLumaMax);
    out[2] = cr;
    int above, below;
    CompositeClip(out[1], out[0], out[2], words == nullptr, false, above, below);
    if (words) words[x] |= above ? uint32_t{kCompositeAbove} : below ? uint32_t{kCompositeBelow} : 0u;
  }
}

void koJXLegalizeImg::ProcessYCC422_CompositeLimit_Line(float* source, float* destination, int count, uint32_t* words) {
  const bool correct = words == nullptr;
  const int pairs = count / 2;
  const auto side = [](int above, int below) -> uint32_t {
    return above ? kCompositeAbove : below ? kCompositeBelow : 0u;
  };
  // The second pixel of the pair before pair k, as a decoder rebuilds it from the chroma of both pairs.
  // `previous_length` is the length of that pixel's chroma as its own test left it.
  const auto rebuild_before = [&](int k, float previous_length) {
    float* out = destination + 4 * k;
    int above, below;
    float* before = out - 4;
    float luma = before[3];
    float mean_cb = (before[0] + out[0]) * 0.5f, mean_cr = (before[2] + out[2]) * 0.5f;
    const float mean_length = Length(mean_cb, mean_cr);
    CompositeClip(luma, mean_cb, mean_cr, false, false, above, below);
    if (const uint32_t bit = side(above, below); bit != 0) {
      if (words) words[2 * k - 1] |= bit;
      const bool has_chroma = !(mean_length > -kNoChroma && mean_length < kNoChroma);
      const float ratio = has_chroma ? previous_length / mean_length : 1.0f;
      if (has_chroma && previous_length < mean_length && ratio >= 0 && ratio < 1) {
        before[0] *= ratio;
        before[2] *= ratio;
        out[0] *= ratio;
        out[2] *= ratio;
        if (words) {
          words[2 * k - 2] |= bit;
          words[2 * k] |= bit;
        }
        if (k > 2) {
          float* earlier = before - 4;
          float earlier_cb = (earlier[0] + before[0]) * 0.5f, earlier_cr = (earlier[2] + before[2]) * 0.5f;
          CompositeClip(earlier[3], earlier_cb, earlier_cr, true, true, above, below);
          if (words) words[2 * k - 3] |= side(above, below);
        }
      }
    }
  };
  int k = 0;
  // The chroma of the second pixel of the pair before pair k, as its own test left it.
  float previous_cb = 0, previous_cr = 0;
  // The rebuilt pixels of the `n` pairs from pair k, given the chroma of their second pixels. A rebuilt pixel inside
  // the window changes nothing, so `failing` holds the pairs whose rebuilt pixel leaves it, bit j for pair k + j, as
  // lanes found them on the line as it stands; `failures` tests them again on what a rebuild left.
  const auto rebuild_block = [&](int n, const float* cbs, const float* crs, unsigned failing, auto&& failures) {
    if (k == 0) failing = ~1u;
    for (int j = 0; j < n;) {
      const unsigned from_j = failing >> j << j & ((1u << n) - 1);
      if (from_j == 0) break;
      j = std::countr_zero(from_j);
      rebuild_before(k + j, j == 0 ? Length(previous_cb, previous_cr) : Length(cbs[j - 1], crs[j - 1]));
      ++j;
      if (k > 0) failing = failures(destination + 4 * (k - 1));
    }
    previous_cb = cbs[n - 1], previous_cr = crs[n - 1];
  };
  if (m_bUseSSE2 && UseAvx2()) {
    // Eight pairs at a time, as two blocks of the lanes below.
    const composite_avx2::Settings settings = {m_fLumaScale,    m_fLumaOffset, m_fCbScale, m_fCrScale,
                                               m_fInvLumaScale, m_fLumaMin,    m_fLumaMax, kNoChroma};
    for (; k + 8 < pairs; k += 8) {
      float cbs[8], crs[8];
      const unsigned failing = composite_avx2::LimitEightPairs(
          settings, source + 4 * k, destination + 4 * k, words ? words + 2 * k : nullptr,
          m_bInterpolatedChroma ? cbs : nullptr, crs, k > 0 ? destination + 4 * (k - 1) : nullptr);
      if (!m_bInterpolatedChroma) continue;
      rebuild_block(8, cbs, crs, failing,
                    [&](const float* pairs) { return composite_avx2::RebuiltFailures(settings, pairs); });
    }
  }
  if (m_bUseSSE2) {
    // Four pairs at a time while a pair follows them, each pixel limited and clipped or flagged as below. Only the
    // second pixels' luma is kept of their clips, and their chroma. The pixels that a decoder rebuilds come after,
    // from the first pair whose rebuilt pixel leaves the window: they change only pairs already clipped.
    const CompositeLanes lanes = {_mm_set1_ps(m_fLumaScale), _mm_set1_ps(m_fLumaOffset), _mm_set1_ps(m_fCbScale),
                                  _mm_set1_ps(m_fCrScale), _mm_set1_ps(m_fInvLumaScale)};
    const __m128 low = _mm_set1_ps(m_fLumaMin), high = _mm_set1_ps(m_fLumaMax), half = _mm_set1_ps(0.5f);
    for (; k + 4 < pairs; k += 4) {
      const float* in = source + 4 * k;
      __m128 cb = _mm_loadu_ps(in), luma0 = _mm_loadu_ps(in + 4), cr = _mm_loadu_ps(in + 8),
             luma1 = _mm_loadu_ps(in + 12);
      _MM_TRANSPOSE4_PS(cb, luma0, cr, luma1);
      __m128 cb1 = _mm_mul_ps(_mm_add_ps(cb, _mm_setr_ps(in[4], in[8], in[12], in[16])), half);
      __m128 cr1 = _mm_mul_ps(_mm_add_ps(cr, _mm_setr_ps(in[6], in[10], in[14], in[18])), half);
      const __m128 clamped0 = ClampLanes(luma0, low, high), clamped1 = ClampLanes(luma1, low, high);
      if (words) {
        // Flags only, and the luma limited.
        AddPairFlags(words + 2 * k, FlagsOf(luma0, clamped0, cb, cr, low, high, lanes),
                     FlagsOf(luma1, clamped1, cb1, cr1, low, high, lanes));
        luma0 = clamped0, luma1 = clamped1;
      } else {
        luma0 = clamped0, luma1 = clamped1;
        CompositeClipLanes(lanes, luma0, cb, cr);
        CompositeClipLanes(lanes, luma1, cb1, cr1);
      }
      _MM_TRANSPOSE4_PS(cb, luma0, cr, luma1);
      float* out = destination + 4 * k;
      _mm_storeu_ps(out, cb), _mm_storeu_ps(out + 4, luma0), _mm_storeu_ps(out + 8, cr), _mm_storeu_ps(out + 12, luma1);
      if (!m_bInterpolatedChroma) continue;
      alignas(16) float cbs[4], crs[4];
      _mm_store_ps(cbs, cb1), _mm_store_ps(crs, cr1);
      const auto failures = [&](const float* pairs) { return RebuiltFailures(lanes, pairs); };
      rebuild_block(4, cbs, crs, k > 0 ? failures(destination + 4 * (k - 1)) : 0u, failures);
    }
  }
  for (; k < pairs; ++k) {
    const float* in = source + 4 * k;
    float* out = destination + 4 * k;
    const bool last = k + 1 == pairs;
    const float cb = in[0], luma0 = in[1], cr = in[2], luma1 = in[3];
    float cb1 = last ? cb : (cb + in[4]) * 0.5f;
    float cr1 = last ? cr : (cr + in[6]) * 0.5f;
    if (words) {
      words[2 * k] |= RangeBits(luma0, m_fLumaMin, m_fLumaMax, kLumaBelow, kLumaAbove);
      words[2 * k + 1] |= RangeBits(luma1, m_fLumaMin, m_fLumaMax, kLumaBelow, kLumaAbove);
    }
    out[0] = cb;
    out[1] = Clamp(luma0, m_fLumaMin, m_fLumaMax);
    out[2] = cr;
    out[3] = Clamp(luma1, m_fLumaMin, m_fLumaMax);

    int above, below;
    CompositeClip(out[1], out[0], out[2], correct, false, above, below);
    if (words) words[2 * k] |= side(above, below);
    CompositeClip(out[3], cb1, cr1, correct, false, above, below);
    if (words) words[2 * k + 1] |= side(above, below);

    if (m_bInterpolatedChroma && k > 0) rebuild_before(k, Length(previous_cb, previous_cr));
    previous_cb = cb1, previous_cr = cr1;
  }
}

// ---- RGB

void kojx::grade::legal::ConvertYCC422FloatToRGBAFloat(const float* source, float* destination, int count, int is709,
                                                       bool use_sse2) {
  const LineMatrix& m = LineMatrixFor(is709);
  int k = 0;
  if (use_sse2) {
    const __m128 colour = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
    // The red, green and blue of the first pixels of four pairs, then of the second ones.
    const auto convert = [&]<bool kKeepFirstNan>(const float* in, __m128(&rgb)[6]) {
      __m128 cb = _mm_loadu_ps(in), luma0 = _mm_loadu_ps(in + 4), cr = _mm_loadu_ps(in + 8),
             luma1 = _mm_loadu_ps(in + 12);
      _MM_TRANSPOSE4_PS(cb, luma0, cr, luma1);
      const __m128 cb1 = MeanWithNext<kKeepFirstNan>(cb, _mm_setr_ps(in[4], in[8], in[12], in[16]));
      const __m128 cr1 = MeanWithNext<kKeepFirstNan>(cr, _mm_setr_ps(in[6], in[10], in[14], in[18]));
      ToRgbLanes<kKeepFirstNan>(m, luma0, cb, cr, rgb[0], rgb[1], rgb[2]);
      ToRgbLanes<kKeepFirstNan>(m, luma1, cb1, cr1, rgb[3], rgb[4], rgb[5]);
    };
    // Out of line, so that the plain blocks keep their constants in registers.
    const auto convert_again = [&](const float* in, __m128(&rgb)[6]) __attribute__((noinline, cold)) {
      convert.template operator()<true>(in, rgb);
    };
    const auto block = [&](int k) {
      const float* in = source + 4 * k;
      __m128 rgb[6];
      convert.template operator()<false>(in, rgb);
      if (AnyNan(rgb)) [[unlikely]]
        convert_again(in, rgb);
      __m128 none0 = _mm_setzero_ps(), none1 = _mm_setzero_ps();
      _MM_TRANSPOSE4_PS(rgb[0], rgb[1], rgb[2], none0);
      _MM_TRANSPOSE4_PS(rgb[3], rgb[4], rgb[5], none1);
      const __m128 pixels[8] = {rgb[0], rgb[3], rgb[1], rgb[4], rgb[2], rgb[5], none0, none1};
      float* out = destination + 8 * k;
      for (int i = 0; i < 8; ++i) {
        _mm_storeu_ps(out + 4 * i, Select(colour, pixels[i], _mm_loadu_ps(out + 4 * i)));
      }
    };
    if (UseAvx2()) {
      for (; 2 * (k + 7) + 3 < count; k += 8) {
        if (!rgb_avx2::EightPairsToRgba(m, source + 4 * k, destination + 8 * k)) [[unlikely]] {
          block(k);
          block(k + 4);
        }
      }
    }
    for (; 2 * (k + 3) + 3 < count; k += 4) block(k);
  }
  for (; 2 * k + 1 < count; ++k) {
    const float* pair = source + 4 * k;
    float cb1 = pair[0], cr1 = pair[2];
    if (2 * k + 3 < count) {
      cb1 = MeanWithNext(pair[0], pair[4]);
      cr1 = MeanWithNext(pair[2], pair[6]);
    } else if (2 * k + 3 == count) {
      cb1 = MeanWithNext(pair[0], pair[4]);
    }
    const Rgb3 first = ToRgb(m, pair[1], pair[0], pair[2]);
    const Rgb3 second = ToRgb(m, pair[3], cb1, cr1);
    float* out = destination + 8 * k;
    out[0] = first.red, out[1] = first.green, out[2] = first.blue;
    out[4] = second.red, out[5] = second.green, out[6] = second.blue;
  }
}

void koJXLegalizeImg::ProcessRGBALimit_Line(float* source, float* destination, int count, uint32_t* words) {
  const float low = m_fRGBMin, high = m_fRGBMax;
  if (m_bUseSSE2) {
    // A pixel at a time in one vector; the fourth lane stays as the output holds it. The flags of red, green and blue
    // below and above are bits 0 to 5 by turns, so each of the two masks of lanes is spread to every second bit.
    static constexpr uint32_t kSpread[8] = {0x0, 0x1, 0x4, 0x5, 0x10, 0x11, 0x14, 0x15};
    const __m128 lows = _mm_set1_ps(low), highs = _mm_set1_ps(high);
    const __m128 colour = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
    for (int x = 0; x < count; ++x) {
      const __m128 pixel = _mm_loadu_ps(source + 4 * x);
      if (words) {
        const __m128 below = _mm_cmplt_ps(pixel, lows);
        const __m128 above = _mm_andnot_ps(below, _mm_cmpgt_ps(pixel, highs));
        words[x] |= kSpread[_mm_movemask_ps(below) & 7] | kSpread[_mm_movemask_ps(above) & 7] << 1;
      }
      float* out = destination + 4 * x;
      _mm_storeu_ps(out, Select(colour, ClampLanes(pixel, lows, highs), _mm_loadu_ps(out)));
    }
    return;
  }
  if (words) {
    for (int x = 0; x < count; ++x) {
      const float* in = source + 4 * x;
      words[x] |= RangeBits(in[0], low, high, kRedBelow, kRedAbove) |
                  RangeBits(in[1], low, high, kGreenBelow, kGreenAbove) |
                  RangeBits(in[2], low, high, kBlueBelow, kBlueAbove);
    }
  }
  for (int x = 0; x < count; ++x) {
    const float* in = source + 4 * x;
    float* out = destination + 4 * x;
    const float red = in[0], green = in[1], blue = in[2];
    out[0] = Clamp(red, low, high);
    out[1] = Clamp(green, low, high);
    out[2] = Clamp(blue, low, high);
  }
}

void koJXLegalizeImg::ProcessYCC422_RGBLimit_Line(float* source, float* destination, int count, uint32_t* words,
                                                  int is709_in, int is709_out, float* work) {
  if (!work) return;
  const LineMatrix& to_rgb = LineMatrixFor(is709_in);
  const LineMatrix& m = LineMatrixFor(m_bInterpolatedChroma ? is709_out : is709_in);
  // Four pairs at a time, while the pair after them and one more pixel follow: each pixel to RGB, flagged, limited
  // and back in lanes, with the operations below in their order.
  int first = 0;
  if (m_bUseSSE2) {
    const __m128 low = _mm_set1_ps(m_fRGBMin), high = _mm_set1_ps(m_fRGBMax);
    // RangeBits of each lane.
    const auto range_bits = [&](__m128 value, uint32_t below_bit, uint32_t above_bit) {
      const __m128 below = _mm_cmplt_ps(value, low);
      const __m128 above = _mm_andnot_ps(below, _mm_cmpgt_ps(value, high));
      return _mm_or_si128(FlagWhere(below, below_bit), FlagWhere(above, above_bit));
    };
    const auto limited_rgb = [&]<bool kKeepFirstNan>(__m128 luma, __m128 cb, __m128 cr, __m128& red, __m128& green,
                                                     __m128& blue) {
      ToRgbLanes<kKeepFirstNan>(to_rgb, luma, cb, cr, red, green, blue);
      __m128i bits = _mm_setzero_si128();
      if (words) {
        bits = _mm_or_si128(
            _mm_or_si128(range_bits(red, kRedBelow, kRedAbove), range_bits(green, kGreenBelow, kGreenAbove)),
            range_bits(blue, kBlueBelow, kBlueAbove));
      }
      red = ClampLanes(red, low, high), green = ClampLanes(green, low, high), blue = ClampLanes(blue, low, high);
      return bits;
    };
    // The four pairs from `in` as Cb, Y0, Cr and Y1 lanes, and the flags of their first and second pixels.
    const auto limit = [&]<bool kKeepFirstNan>(const float* in, __m128(&pairs)[4], __m128i(&bits)[2]) {
      __m128 cb = _mm_loadu_ps(in), luma0 = _mm_loadu_ps(in + 4), cr = _mm_loadu_ps(in + 8),
             luma1 = _mm_loadu_ps(in + 12);
      _MM_TRANSPOSE4_PS(cb, luma0, cr, luma1);
      const __m128 cb1 = MeanWithNext<kKeepFirstNan>(cb, _mm_setr_ps(in[4], in[8], in[12], in[16]));
      const __m128 cr1 = MeanWithNext<kKeepFirstNan>(cr, _mm_setr_ps(in[6], in[10], in[14], in[18]));
      __m128 red0, green0, blue0, red1, green1, blue1;
      bits[0] = limited_rgb.template operator()<kKeepFirstNan>(luma0, cb, cr, red0, green0, blue0);
      bits[1] = limited_rgb.template operator()<kKeepFirstNan>(luma1, cb1, cr1, red1, green1, blue1);
      pairs[0] = RowLanes<kKeepFirstNan>(m.cb_red, m.cb_green, m.cb_blue, red0, green0, blue0);
      pairs[1] = RowLanes<kKeepFirstNan>(m.luma_red, m.luma_green, m.luma_blue, red0, green0, blue0);
      pairs[2] = RowLanes<kKeepFirstNan>(m.cr_red, m.cr_green, m.cr_blue, red0, green0, blue0);
      pairs[3] = RowLanes<kKeepFirstNan>(m.luma_red, m.luma_green, m.luma_blue, red1, green1, blue1);
    };
    // Out of line, so that the plain blocks keep their constants in registers.
    const auto limit_again = [&](const float* in, __m128(&pairs)[4], __m128i(&bits)[2])
        __attribute__((noinline, cold)) {
      limit.template operator()<true>(in, pairs, bits);
    };
    const auto block = [&](int first) {
      const float* in = source + 4 * first;
      __m128 pairs[4];
      __m128i bits[2];
      limit.template operator()<false>(in, pairs, bits);
      if (AnyNan(pairs)) [[unlikely]]
        limit_again(in, pairs, bits);
      if (words) AddPairFlags(words + 2 * first, bits[0], bits[1]);
      _MM_TRANSPOSE4_PS(pairs[0], pairs[1], pairs[2], pairs[3]);
      float* out = destination + 4 * first;
      for (int i = 0; i < 4; ++i) _mm_storeu_ps(out + 4 * i, pairs[i]);
    };
    if (UseAvx2()) {
      for (; 2 * (first + 7) + 3 < count; first += 8) {
        if (!rgb_avx2::LimitEightPairs(to_rgb, m, m_fRGBMin, m_fRGBMax, source + 4 * first, destination + 4 * first,
                                       words ? words + 2 * first : nullptr)) [[unlikely]] {
          block(first);
          block(first + 4);
        }
      }
    }
    for (; 2 * (first + 3) + 3 < count; first += 4) block(first);
  }
  // The rest, from pair `first` on: a pair's conversion depends only on the pairs and pixels after it.
  source += 4 * first, destination += 4 * first, count -= 2 * first;
  if (words) words += 2 * first;
  ConvertYCC422FloatToRGBAFloat(source, work, count, is709_in);
  const int converted = count / 2 * 2;
  ProcessRGBALimit_Line(work, work, converted, words);
  for (int k = 0; 2 * k + 1 < count; ++k) {
    const float* first = work + 8 * k;
    const float* second = first + 4;
    float* out = destination + 4 * k;
    out[0] = CbOf(m, first[0], first[1], first[2]);
    out[1] = LumaOf(m, first[0], first[1], first[2]);
    out[2] = CrOf(m, first[0], first[1], first[2]);
    out[3] = LumaOf(m, second[0], second[1], second[2]);
  }
}

// ---- Analysis

void koJXLegalizeImg::CheckAnalysisLimit(uint32_t word, uint32_t bit, int& reached, uint32_t& run, Limit* record,
                                         uint32_t threshold) {
  if ((word & bit) == 0) {
    run = 0;
    return;
  }
  run += 1;
  if (run >= threshold) reached = 1;
  record->m_nCount += 1;
  record->m_nMaxRun = std::max(record->m_nMaxRun, run);
  if (reached) record->m_nLongRunCount += 1;
}

namespace {

// The analysis picture's markers as Cb, Y, Cr and Y: red, green, blue, white and yellow, one for each group of two
// bits, then nothing, which no pair shows.
alignas(16) constexpr float kMarkerPairs[6][4] = {
    {-38.0f / 224, 65.0f / 219, 0.5f, 65.0f / 219},   {-74.0f / 224, 129.0f / 219, -94.0f / 224, 129.0f / 219},
    {0.5f, 25.0f / 219, -18.0f / 224, 25.0f / 219},   {0.0f, 1.0f, 0.0f, 1.0f},
    {-0.5f, 194.0f / 219, 18.0f / 224, 194.0f / 219}, {0.0f, 0.0f, 0.0f, 0.0f},
};

// The analysis works on planes of bits: for each violation bit, one bit a pixel, 64 pixels to a word, pixel 64 w + i at
// bit i of word w. A check of CheckAnalysisLimit with a threshold of four then reads as follows. A pixel's run is 4 or
// more where it and the three pixels before it carry the bit, which four shifted planes give at once. The first check
// of a group that reaches four sets the pair's reached flag, and a pixel with its bit counts as a long run from then
// on: a below pixel exactly where its own run is 4 or more (the second pixel's run continues the first's), an above
// pixel also where the pair's below runs reached four. The counts are sums of bits, and the longest run is searched
// only where it could grow.

/// A line is split into blocks of 512 pixels, whose planes stay on the stack.
constexpr int kBlockWords = 8;
constexpr int kBlockPixels = 64 * kBlockWords;

/// Ten planes of a block, one for each violation bit. Pixels past the line carry no bit.
struct FlagPlanes {
  uint64_t bits[10][kBlockWords];
};

/// The planes of `count` violation words, at most a block of them. Each word gives its low byte and its second byte,
/// sixteen pixels at a time, whose bits the byte masks pick out plane by plane.
FlagPlanes SplitFlags(const uint32_t* words, int count) {
  FlagPlanes planes = {};
  const __m128i byte = _mm_set1_epi32(0xFF);
  for (int first = 0; first < count; first += 16) {
    alignas(16) uint32_t rest[16] = {};
    const uint32_t* source = words + first;
    if (count - first < 16) {
      std::copy(source, words + count, rest);
      source = rest;
    }
    __m128i low[4], high[4];
    for (int i = 0; i < 4; ++i) {
      const __m128i lanes = sse2::Load(source + 4 * i);
      low[i] = _mm_and_si128(lanes, byte), high[i] = _mm_and_si128(_mm_srli_epi32(lanes, 8), byte);
    }
    const __m128i low_bytes = _mm_packus_epi16(_mm_packs_epi32(low[0], low[1]), _mm_packs_epi32(low[2], low[3]));
    const __m128i high_bytes = _mm_packus_epi16(_mm_packs_epi32(high[0], high[1]), _mm_packs_epi32(high[2], high[3]));
    const int word = first / 64, shift = first % 64;
    // Shifting the 16-bit lanes left by 7 - j moves bit j of each byte to its top, and nothing else there.
    const auto tops = [](__m128i bytes, int j) {
      return uint64_t(uint32_t(_mm_movemask_epi8(_mm_sll_epi16(bytes, _mm_cvtsi32_si128(7 - j)))));
    };
    for (int j = 0; j < 8; ++j) planes.bits[j][word] |= tops(low_bytes, j) << shift;
    for (int j = 8; j < 10; ++j) planes.bits[j][word] |= tops(high_bytes, j - 8) << shift;
  }
  return planes;
}

/// The ones in `bits`, summed in place: the build targets processors that may lack a count instruction, and
/// std::popcount would call the runtime library for each word.
uint32_t CountOnes(uint64_t bits) {
  bits -= bits >> 1 & 0x5555555555555555u;
  bits = (bits & 0x3333333333333333u) + (bits >> 2 & 0x3333333333333333u);
  bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  return uint32_t(bits * 0x0101010101010101u >> 56);
}

/// The bits of each pair's two pixels joined, on both: where either pixel of the pair has the bit.
uint64_t EitherOfPair(uint64_t bits) {
  const uint64_t first = (bits | bits >> 1) & 0x5555555555555555u;
  return first | first << 1;
}

/// Whether `bits`, a word that is not all ones, holds a run of more than `length` ones. After a step of n, a bit is
/// left where n ones start.
bool HasRunLongerThan(uint64_t bits, uint32_t length) {
  if (length >= 63) return false;
  uint32_t covered = 1;
  for (; 2 * covered <= length + 1; covered *= 2) bits &= bits >> covered;
  return (bits & bits >> (length + 1 - covered)) != 0;
}

uint32_t LongestRunIn(uint64_t bits) {
  uint32_t length = 0;
  for (; bits != 0; ++length) bits &= bits >> 1;
  return length;
}

/// One violation bit along a line: the record it counts into, the run still open at the end of the last word read,
/// and that word, whose last pixels the runs of the next word's first pixels continue.
struct FlagLine {
  Limit record;
  uint32_t open_run = 0;
  uint64_t before = 0;

  /// Where each pixel's run is 4 or more, given this word of the plane.
  uint64_t LongRuns(uint64_t bits) {
    const uint64_t reached =
        bits & (bits << 1 | before >> 63) & (bits << 2 | before >> 62) & (bits << 3 | before >> 61);
    before = bits;
    return reached;
  }

  /// Counts the word's pixels and follows its runs.
  void Count(uint64_t bits) {
    record.m_nCount += CountOnes(bits);
    if (bits == ~uint64_t{0}) {
      open_run += 64;
      return;
    }
    record.m_nMaxRun = std::max(record.m_nMaxRun, open_run + uint32_t(std::countr_one(bits)));
    if (HasRunLongerThan(bits, record.m_nMaxRun)) record.m_nMaxRun = std::max(record.m_nMaxRun, LongestRunIn(bits));
    open_run = uint32_t(std::countl_one(bits));
  }
};

// Pairs reached, one plane for each group: the bit of a pair's first pixel.
struct ReachedPlanes {
  uint64_t bits[5][kBlockWords];

  /// The groups that a pair reached four in, as bits 0 to 4.
  unsigned GroupsOf(int pair) const {
    const int word = pair / 32, bit = 2 * (pair % 32);
    unsigned groups = 0;
    for (int group = 0; group < 5; ++group) groups |= unsigned(bits[group][word] >> bit & 1) << group;
    return groups;
  }
};

}  // namespace

void koJXLegalizeImg::AnalyseLine(const float* source, float* destination, int count, const uint32_t* words,
                                  Limit* records) const {
  FlagLine lines[10];
  for (int bit = 0; bit < 10; ++bit) lines[bit].record = records[bit];
  const int pixels = count / 2 * 2;
  for (int start = 0; start < pixels; start += kBlockPixels) {
    const int block = std::min(kBlockPixels, pixels - start);
    const FlagPlanes planes = SplitFlags(words + start, block);
    ReachedPlanes reached;
    for (int group = 0; group < 5; ++group) {
      FlagLine &below = lines[2 * group], &above = lines[2 * group + 1];
      for (int word = 0; word < kBlockWords; ++word) {
        const uint64_t below_bits = planes.bits[2 * group][word], above_bits = planes.bits[2 * group + 1][word];
        const uint64_t below_long = below.LongRuns(below_bits), above_long = above.LongRuns(above_bits);
        const uint64_t below_pairs = EitherOfPair(below_long);
        below.record.m_nLongRunCount += CountOnes(below_long);
        above.record.m_nLongRunCount += CountOnes((above_bits & below_pairs) | above_long);
        below.Count(below_bits);
        above.Count(above_bits);
        reached.bits[group][word] = below_pairs | EitherOfPair(above_long);
      }
    }
    if (!destination) continue;
    // Each pair takes the marker of the first group it reached four in, else its source at a third: Cb / 3,
    // max(0, Y0) / 3, Cr / 3 and max(0, Y1) / 3, where the maximum takes NaN and -0 to 0 as std::max(0.0f, Y) does.
    // Both are made and one is kept, without a branch, which noise would defeat.
    const __m128 zero = _mm_setzero_ps(), three = _mm_set1_ps(3.0f);
    const __m128 lumas = _mm_castsi128_ps(_mm_setr_epi32(0, -1, 0, -1));
    for (int k = 0; k < block / 2; ++k) {
      const float* in = source + 2 * start + 4 * k;
      float* out = destination + 2 * start + 4 * k;
      const unsigned groups = reached.GroupsOf(k);
      const __m128 pair = _mm_loadu_ps(in);
      const __m128 dimmed = _mm_div_ps(Select(lumas, _mm_max_ps(pair, zero), pair), three);
      const __m128 marked = _mm_load_ps(kMarkerPairs[std::countr_zero(groups | 32u)]);
      const __m128 reached_any = _mm_castsi128_ps(_mm_set1_epi32(-int(groups != 0)));
      _mm_storeu_ps(out, Select(reached_any, marked, dimmed));
    }
  }
  for (int bit = 0; bit < 10; ++bit) {
    Limit& record = lines[bit].record;
    record.m_nMaxRun = std::max(record.m_nMaxRun, lines[bit].open_run);
    records[bit] = record;
  }
}

void koJXLegalizeImg::GenerateAnalysisImageLine(float* source, float* destination, int count, uint32_t* words) {
  Limit records[10] = {};
  AnalyseLine(source, destination, count, words, records);
  MergeAnalysis(records);
}

// ---- 8-bit gain and saturation

void koJXLegalizeImg::ProcessYCC422_AdjustGain_Line(uint8_t* source, uint8_t* destination, int count, const int* to_rgb,
                                                    const int* to_video, int cb_first) {
  const PairPlaces& at = cb_first ? kCbFirst : kLumaFirst;
  const int pairs = count / 2;
  for (int k = 0; k < pairs; ++k) {
    const uint8_t* in = source + 4 * k;
    const bool last = k + 1 == pairs;
    const int cb = in[at.cb], cr = in[at.cr];
    const int cb1 = last ? cb : (cb + in[at.next_cb] + 1) >> 1;
    const int cr1 = last ? cr : (cr + in[at.next_cr] + 1) >> 1;
    const auto rgb = [to_rgb](int luma, int u, int v) {
      std::array<int, 3> c = {(luma * to_rgb[0] + v * to_rgb[8] + to_rgb[12]) >> 16,
                              (luma * to_rgb[1] + u * to_rgb[5] + v * to_rgb[9] + to_rgb[13]) >> 16,
                              (luma * to_rgb[2] + u * to_rgb[6] + to_rgb[14]) >> 16};
      for (int& value : c) value = std::max(value, 0);
      const int largest = std::max({c[0], c[1], c[2]});
      if (largest > 255) {
        const int gain = RoundSaturate<int>(255.0 / largest * 65536);
        for (int& value : c) value = std::min(255, ShiftHalfUp(value * gain, 16));
      }
      return c;
    };
    const std::array<int, 3> first = rgb(in[at.luma0], cb, cr);
    const std::array<int, 3> second = rgb(in[at.luma1], cb1, cr1);
    const auto component = [to_video](const std::array<int, 3>& c, int j, int low, int high) {
      return static_cast<uint8_t>(std::clamp(
          (c[0] * to_video[j] + c[1] * to_video[4 + j] + c[2] * to_video[8 + j] + to_video[12 + j]) >> 16, low, high));
    };
    uint8_t* out = destination + 4 * k;
    const uint8_t luma0 = component(first, 0, 16, 235), new_cb = component(first, 1, 16, 240);
    const uint8_t new_cr = component(first, 2, 16, 240), luma1 = component(second, 0, 16, 235);
    out[at.luma0] = luma0;
    out[at.cb] = new_cb;
    out[at.cr] = new_cr;
    out[at.luma1] = luma1;
  }
}

void koJXLegalizeImg::ProcessYCC422_AdjustSaturation_Line(uint8_t* source, uint8_t* destination, int count,
                                                          oxelColorModel model, int cb_first) {
  const auto& matrix = model == oxelColorModelYCC ? koJXColor::s_dfArrayYCCAtoRGBA : koJXColor::s_dfArrayYCCA709toRGBA;
  const double blue = matrix[1][2], red = matrix[2][0], green_cb = matrix[1][1], green_cr = matrix[2][1];
  const PairPlaces& at = cb_first ? kCbFirst : kLumaFirst;
  for (int k = 0; k < count / 2; ++k) {
    const uint8_t* in = source + 4 * k;
    const uint8_t luma0 = std::clamp<uint8_t>(in[at.luma0], 16, 235),
                  luma1 = std::clamp<uint8_t>(in[at.luma1], 16, 235);
    const double y = (luma0 - 16) / 219.0;
    double cb = (std::clamp<uint8_t>(in[at.cb], 16, 240) - 128) / 224.0;
    double cr = (std::clamp<uint8_t>(in[at.cr], 16, 240) - 128) / 224.0;
    ScaleChromaIntoRange(y, cb, cr, blue, red, green_cb, green_cr);
    uint8_t* out = destination + 4 * k;
    out[at.luma0] = luma0;
    out[at.luma1] = luma1;
    out[at.cb] = RoundSaturate<uint8_t>(cb * 224 + 128);
    out[at.cr] = RoundSaturate<uint8_t>(cr * 224 + 128);
  }
}
