#include "jx/key/chroma_keyer_yuv.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "jx/base/rounding.h"
#include "jx/base/uid_list.h"
#include "jx/format/format_predicates.h"
#include "jx/pixel/pair_layout.h"
#include "key/chroma/chroma_keyer_yuv_sse2.h"
#include "key/key_tables.h"

using namespace kojx;
using namespace kojx::key;

namespace {

constexpr double kPi = 3.141592653589793;

struct WedgeSettings {
  double tolerance, lift, gain, low, high;
};

using Coefficients = koJXChromaKeyerYUV::Coefficients;
using WedgeCoefficients = koJXChromaKeyerYUV::WedgeCoefficients;

/// The distance across the hue, in half-codes.
int64_t AcrossOf(const Coefficients& c, int64_t cb, int64_t cr) {
  return ShiftHalfUp(c.y0 + c.y_cb * cb + c.y_cr * cr, 8);
}

/// 0 (background) to the wedge's ceiling (foreground).
int32_t KeyOf(const WedgeCoefficients& w, const Coefficients& c, int64_t cb, int64_t cr) {
  const int64_t across = AcrossOf(c, cb, cr);
  const int64_t sum = w.w_cb * cb + w.w_cr * cr + w.c0 + (across < 0 ? -across : across) * w.w_y;
  return sum < 256 ? 0 : int32_t(std::min<int64_t>(sum >> 8, w.k_max));
}

WedgeCoefficients WedgeOf(const WedgeSettings& p, double cos_hue, double sin_hue, const Coefficients& shared,
                          int32_t reference_cb, int32_t reference_cr) {
  const double g = 8 * p.gain + 1;
  const double range = p.high - p.low;
  const double t = std::tan((p.tolerance + 1) * kPi / 360);
  const double w_cb = -(200 * 65536 / 255.0) * cos_hue * g / range;
  const double w_cr = -(200 * 65536 / 255.0) * sin_hue * g / range;
  const double w_y = (100 * 65536 / 255.0) * g / (t * range);
  const double constant =
      256 * (25600 + 6553600 * g * (cos_hue + sin_hue) / 255 + 2621440 * g * p.lift / 255 - 256 * p.low) / range;
  WedgeCoefficients w{.k_max = RoundSaturate<int32_t>(std::min(256.0, 256 * (100 - p.low) / range))};
  const auto fits = [](double v) { return v >= -32768 && v <= 32767; };
  if (fits(w_cb) && fits(w_cr) && fits(w_y) && constant >= -1073741824.0 && constant <= 1073741824.0) {
    w.w_cb = RoundSaturate<int32_t>(w_cb);
    w.w_cr = RoundSaturate<int32_t>(w_cr);
    w.w_y = RoundSaturate<int32_t>(w_y);
    w.c0 = RoundSaturate<int32_t>(constant) + 128;
    return w;
  }
  // Saturated slopes: the constant makes the integer key agree with the exact one at the key colour's own chroma.
  w.w_cb = RoundSaturate<int16_t>(w_cb);
  w.w_cr = RoundSaturate<int16_t>(w_cr);
  w.w_y = RoundSaturate<int16_t>(w_y);
  // A key colour far outside the range saturates its chroma to the ends of int.
  const double cb = double(reference_cb) - 128, cr = double(reference_cr) - 128;
  const double x = (cos_hue * cb + sin_hue * cr) / 127.5;
  const double z = (-sin_hue * cb + cos_hue * cr) / 127.5;
  const double exact = 65536 * (100 * (1 - g * (x - 0.4 * p.lift * 256 / 255 - std::abs(z) / t)) - p.low) / range;
  const int64_t across = AcrossOf(shared, reference_cb, reference_cr);
  const double linear =
      double(w.w_cb) * reference_cb + double(w.w_cr) * reference_cr + double(across < 0 ? -across : across) * w.w_y;
  w.c0 = RoundSaturate<int32_t>(std::clamp(exact - linear, -1073741824.0, 1073741824.0)) + 128;
  return w;
}

/// Keys one pair of A over one of B. `next` is the chroma that the second pixel averages with: the next pair's, or
/// the pair's own.
struct KeySpillAndCompositeAvg {
  const Coefficients& c;
  PairLayout at;
  bool matte;
  bool spill;

  void operator()(const uint8_t* a, int next_cb, int next_cr, const uint8_t* b, uint8_t* out) const {
    int64_t y0 = a[at.y0], y1 = a[at.y1], cb = a[at.cb], cr = a[at.cr];
    const int64_t mean_cb = (cb + next_cb + 1) >> 1, mean_cr = (cr + next_cr + 1) >> 1;
    const int32_t k0 = KeyOf(c.key, c, cb, cr);
    const int32_t k1 = KeyOf(c.key, c, mean_cb, mean_cr);
    if (matte) {
      out[at.y0] = uint8_t((220 * k0 + 4224) >> 8);
      out[at.y1] = uint8_t((220 * k1 + 4224) >> 8);
      out[at.cb] = out[at.cr] = 128;
      return;
    }
    if (spill && (k0 != 0 || k1 != 0)) {
      const int32_t q0 = KeyOf(c.spill, c, cb, cr);
      const int32_t q1 = KeyOf(c.spill, c, mean_cb, mean_cr);
      const auto lifted = [&](int64_t y) {
        return int64_t{Saturate<uint8_t>(ShiftHalfUp(c.luma_gain * y, 8) + c.luma_offset)};
      };
      const auto toward = [](int64_t target, int64_t value, int64_t q) {
        return target + ShiftHalfUp(q * (value - target), 8);
      };
      // The spill writes the pair's bytes: a replacement chroma beyond the byte range wraps, as in the vector body.
      const int64_t l0 = lifted(y0), l1 = lifted(y1);
      y0 = Wrap<uint8_t>(toward(l0, y0, q0));
      y1 = Wrap<uint8_t>(toward(l1, y1, q1));
      cb = Wrap<uint8_t>(toward(c.replace_cb, cb, q0));
      cr = Wrap<uint8_t>(toward(c.replace_cr, cr, q0));
    }
    const auto over = [](int64_t back, int64_t front, int64_t k) {
      return Wrap<uint8_t>(back + ShiftHalfUp(k * (front - back), 8));
    };
    const uint8_t by0 = b[at.y0], by1 = b[at.y1], bcb = b[at.cb], bcr = b[at.cr];
    out[at.y0] = over(by0, y0, k0);
    out[at.cb] = over(bcb, cb, k0);
    out[at.cr] = over(bcr, cr, k0);
    out[at.y1] = over(by1, y1, k1);
  }
};

}  // namespace

void koJXChromaKeyerYUV::Init() {
  OutputMatte = 0;
  KeyMatteMapLow = 0;
  KeyMatteMapHigh = 100;
  KeyAngleTolerance = KeyLift = KeyGain = 0;
  ApplySpill = 0;
  SpillLumaGain = 1;
  SpillLumaOffset = 0;
  SpillAngleTolerance = SpillLift = SpillGain = 0;
  SpillMatteMapLow = 0;
  SpillMatteMapHigh = 100;
}

int koJXChromaKeyerYUV::Verify() {
  const int verified = koJXKeyerBase::Verify();
  if (verified != oxelSuccess) return verified;
  if (!Lists(kVideoPairFormats, OutputFormat())) return Fail(oxelErrFormatNotSupported);
  return ParametersInRange() ? oxelSuccess : Fail(oxelErrKeyerParameterOutOfRange);
}

// Beyond these, the wedges' integers would overflow.
bool koJXChromaKeyerYUV::ParametersInRange() const {
  const auto within = [](double v, double low, double high) { return v >= low && v <= high; };
  const auto map_ok = [&](double low, double high) {
    return within(low, 0, 100) && within(high, 0, 100) && low < high;
  };
  const bool spill = ApplySpill != 0;
  return within(KeyAngleTolerance, 0, 360) && (!spill || within(SpillAngleTolerance, 0, 360)) &&
         within(KeyLift, 0, 1) && within(KeyGain, 0, 1) && map_ok(KeyMatteMapLow, KeyMatteMapHigh) &&
         (!spill ||
          (map_ok(SpillMatteMapLow, SpillMatteMapHigh) && within(SpillLift, 0, 1) && within(SpillGain, 0, 1)));
}

int koJXChromaKeyerYUV::CheckImages() {
  if (koJXKeyerBase::CheckImages() != oxelSuccess) return oxelFailure;
  return Lists(kVideoPairFormats, FormatOf(m_pInputImgA)) ? oxelSuccess : Fail(oxelErrFormatNotSupported);
}

int koJXChromaKeyerYUV::DoEffect() {
  const _hmwUID format = FormatOf(m_pInputImgA);
  if (!Lists(kVideoPairFormats, format)) return Fail(oxelErrFormatNotSupported);
  if (!ParametersInRange()) return Fail(oxelErrKeyerParameterOutOfRange);
  const int is709 = oxelIsFormat709(format), alternate = oxelIsFormatAlternateYUV(format);
  if (m_bUseSSE2 && !OutputMatte) return ChromaKeyYCC422_SSE2(is709, alternate);
  return ChromaKeyYCC422(is709, alternate);
}

koJXChromaKeyerYUV::Coefficients koJXChromaKeyerYUV::ComputeCoefficients(bool is709) const {
  double y = 0, cb = 0, cr = 0, alpha = 0;
  double replace_y = 0, replace_cb = 0, replace_cr = 0;
  if (is709) {
    m_KeyColor.GetColorAsYCCA709(&y, &cb, &cr, &alpha);
    SpillReplaceColor.GetColorAsYCCA709(&replace_y, &replace_cb, &replace_cr, &alpha);
  } else {
    m_KeyColor.GetColorAsYCCA(&y, &cb, &cr, &alpha);
    SpillReplaceColor.GetColorAsYCCA(&replace_y, &replace_cb, &replace_cr, &alpha);
  }
  const double hue = std::atan2(cr - 0.5, cb - 0.5);
  const double c = std::cos(hue), s = std::sin(hue);
  Coefficients k{.y_cb = RoundSaturate<int32_t>(-512 * s),
                 .y_cr = RoundSaturate<int32_t>(512 * c),
                 .y0 = RoundSaturate<int32_t>(65536 * (s - c)),
                 .replace_cb = RoundSaturate<int32_t>(255 * replace_cb),
                 .replace_cr = RoundSaturate<int32_t>(255 * replace_cr),
                 .luma_gain = RoundSaturate<int32_t>(256 * SpillLumaGain),
                 .luma_offset = RoundSaturate<int32_t>(255 * SpillLumaOffset)};
  const int32_t key_cb = RoundSaturate<int32_t>(255 * cb), key_cr = RoundSaturate<int32_t>(255 * cr);
  k.key = WedgeOf({KeyAngleTolerance, KeyLift, KeyGain, KeyMatteMapLow, KeyMatteMapHigh}, c, s, k, key_cb, key_cr);
  k.spill = WedgeOf({SpillAngleTolerance, SpillLift, SpillGain, SpillMatteMapLow, SpillMatteMapHigh}, c, s, k, key_cb,
                    key_cr);
  return k;
}

int koJXChromaKeyerYUV::ChromaKeyYCC422(int is709, int alternate) {
  const Coefficients coefficients = ComputeCoefficients(is709 != 0);
  KeyRows(coefficients, alternate != 0, false, nullptr);
  return oxelSuccess;
}

// The vector groups differ from the scalar pairs in three ways, each worth a few codes: their key sums are formed from
// two separately shifted parts, their second pixels average the pairs' terms rather than their chroma, and they
// composite by k / 255, 256 counting as 255. The pairs at the edges of the keyed part stay scalar, and so does a row
// of fewer than sixteen keyed pixels.
int koJXChromaKeyerYUV::ChromaKeyYCC422_SSE2(int is709, int alternate) {
  const Coefficients coefficients = ComputeCoefficients(is709 != 0);
  const bool spill = ApplySpill != 0;
  if (!ChromaKeyerVectors::Holds(coefficients, spill)) {
    KeyRows(coefficients, alternate != 0, true, nullptr);
  } else {
    const ChromaKeyerVectors vectors = ChromaKeyerVectors::Of(coefficients, spill);
    KeyRows(coefficients, alternate != 0, true, &vectors);
  }
  return oxelSuccess;
}

void koJXChromaKeyerYUV::KeyRows(const Coefficients& coefficients, bool alternate, bool function_poll,
                                 const kojx::key::ChromaKeyerVectors* vectors) {
  const bool matte = OutputMatte != 0 && !vectors;
  const PairLayout at = alternate ? kChromaFirst : kLumaFirst;
  const KeySpillAndCompositeAvg key_pair{coefficients, at, matte, ApplySpill != 0};

  // The layout of a keyed row, in pixels: a left part from B, a pair across the left edge, whole pairs, a pair across
  // the right edge and a right part from B. So a crop box with an odd left edge keys only the second pixel of the pair
  // across it, and an odd keyed width ends with a pair whose second pixel is B's or, with no right margin, leaves the
  // last pixel to B.
  const int width = m_ProcessedRegion.size.x;
  const auto [left, right] = CropColumns(width);
  int keyed = width - left - right;
  int left_part = left;
  bool left_edge = false, right_edge = false;
  if (left % 2 != 0 && keyed > 0) {
    // With nothing to key after its pixel, the pair across the edge is copied.
    left_part = left - 1;
    left_edge = keyed >= 2;
    keyed = left_edge ? keyed - 1 : 0;
  }
  if (keyed % 2 != 0) {
    --keyed;
    right_edge = right > 0;
  }
  const int pairs = keyed / 2;
  // The vector body takes whole groups of four pairs and leaves the scalar pairs at least eight pixels.
  const int keyed_width = keyed + (right_edge ? 1 : 0);
  const int groups = vectors ? std::max(0, keyed_width / 8 - 1) : 0;
  const ptrdiff_t row_bytes = ptrdiff_t{width} * 2;

  // Pixels [first, end) from B, or black.
  const auto pass = [&](const uint8_t* b, uint8_t* out, int first, int end) {
    if (!matte) {
      if (end > first) std::memcpy(out + 2 * ptrdiff_t{first}, b + 2 * ptrdiff_t{first}, size_t(end - first) * 2);
      return;
    }
    for (int p = first; p < end; ++p) {
      uint8_t* pair = out + 4 * ptrdiff_t{p / 2};
      pair[p % 2 ? at.y1 : at.y0] = 16;
      pair[p % 2 ? at.cr : at.cb] = 128;
    }
  };
  // The second pixel of a pair averages with the next pair only when a whole pair follows in the row.
  const auto key_at = [&](const uint8_t* a, const uint8_t* b, uint8_t* out, int pixel) {
    const ptrdiff_t x = 2 * ptrdiff_t{pixel};
    const bool average = x + 8 <= row_bytes;
    key_pair(a + x, average ? a[x + 4 + at.cb] : a[x + at.cb], average ? a[x + 4 + at.cr] : a[x + at.cr], b + x,
             out + x);
  };

  const kojx::RowOptions options{.poll = function_poll ? kojx::Poll::kFunctionAfterEachRow : kojx::Poll::kAfterEachRow,
                                 .parallel_unless_observed = true};
  ForEachRow(m_UnadjustedRegion, options, [&](const kojx::Row& row) {
    const uint8_t* a = row.In<uint8_t>();
    const uint8_t* b = row.InB<uint8_t>();
    uint8_t* out = row.Out<uint8_t>();
    if (!RegionRowInCrop(row.y)) {
      pass(b, out, 0, width);
      return;
    }
    int p = left_part;
    pass(b, out, 0, p);
    if (left_edge) {
      // Only the second pixel is keyed; the first, and the pair's chroma, stay B's.
      key_at(a, b, out, p);
      pass(b, out, p, p + 1);
      if (!matte) out[2 * ptrdiff_t{p} + at.cr] = b[2 * ptrdiff_t{p} + at.cr];
      p += 2;
    }
    if (groups > 0) {
      const ptrdiff_t x = 2 * ptrdiff_t{p};
      KeyGroupsSse2(*vectors, alternate, a + x, b + x, out + x, groups);
    }
    p += 8 * groups;
    for (int pair = 4 * groups; pair < pairs; ++pair, p += 2) key_at(a, b, out, p);
    if (right_edge) {
      // The first pixel and the chroma are keyed; the second pixel stays B's.
      key_at(a, b, out, p);
      const ptrdiff_t y1 = 2 * ptrdiff_t{p} + at.y1;
      out[y1] = matte ? 16 : b[y1];
      p += 2;
    }
    pass(b, out, p, width);
  });
}
