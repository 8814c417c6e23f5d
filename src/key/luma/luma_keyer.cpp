/*
 * Writes the colour of input B with an alpha made from the luma of the key input: luma * gain +
 * brightness, limited to the range from 0 to unity. One table of kernels decides which formats
 * run, and Verify takes only its marked rows. DoEffect gathers the settings into one struct, which
 * the rows only read, and runs the kernel of the format on each row. Integer samples are worked in
 * fixed point, float ones directly.
 */
#include "jx/key/luma_keyer.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "jx/base/rounding.h"
#include "jx/format/format_predicates.h"
#include "jx/key/keyer_effect.h"
#include "jx/pixel/luma.h"
#include "key/key_tables.h"

using namespace kojx;
using namespace kojx::key;

namespace {

/// What the rows of a run read.
struct LumaKeyerClassAttributes {
  bool rec601;
  double gain;
  double brightness;
  bool reverse;
  bool keep_alpha;
};

/// The fixed-point gain and brightness of the integer types, and the rounding of their key.
template <class T>
struct LumaKey {
  static void Run(const Row& row, const LumaKeyerClassAttributes& c) {
    constexpr bool kFloat = std::is_floating_point_v<T>;
    constexpr bool kS2_14 = std::is_same_v<T, int16_t>;
    constexpr int64_t kUnity = kFloat ? 1 : kS2_14 ? 16384 : std::is_same_v<T, uint8_t> ? 255 : 65535;
    constexpr int kShift = sizeof(T) == 1 ? 20 : 31;
    int64_t gain = 0, brightness = 0;
    if constexpr (kS2_14) {
      // The gain carries 31 fraction bits. The brightness carries 45, which is 31 for the shift
      // and 14 for unity, so that a brightness of 1 adds 16384 to the key.
      gain = RoundSaturate<int64_t>(c.gain * 2147483648.0);
      brightness = RoundSaturate<int64_t>(c.brightness * 35184372088832.0);
    } else if constexpr (!kFloat) {
      // For bytes both have 20 fraction bits. A gain of 1.5 and a brightness of 0.2 turn luma 100
      // into 150 + 51 = 201, or 54 when reversed.
      gain = TruncSaturate<int64_t>(c.gain * double(int64_t{1} << kShift) + 0.5);
      brightness = TruncSaturate<int64_t>(c.brightness * double(kUnity) * double(int64_t{1} << kShift) + 0.5);
    }
    const T* key = row.In<T>();
    const T* fill = row.InB<T>();
    T* out = row.Out<T>();
    for (int x = 0; x < row.width; ++x) {
      const ptrdiff_t at = ptrdiff_t{4} * x;
      T alpha;
      if constexpr (kFloat) {
        const float luma = FloatLuma(key[at], key[at + 1], key[at + 2], c.rec601);
        const float k = float(double{luma} * c.gain + c.brightness);
        // Written so that NaN ends as 1: it fails the first comparison, and std::min then keeps
        // its first argument.
        alpha = k <= 0 ? 0.0f : std::min(1.0f, k);
        if (c.reverse) alpha = 1 - alpha;
      } else {
        const int64_t sum = FixedLuma(key[at], key[at + 1], key[at + 2], c.rec601);
        // In S2.14 the darkest sums round below -32768, and saturate rather than wrap.
        const int64_t luma = kS2_14 ? Saturate<int16_t>(ShiftSignedBias(sum, 16)) : ShiftHalfUp(sum, 16);
        const int64_t t = luma * gain + brightness;
        int64_t k = ShiftSignedBias(t, kShift);
        k = kS2_14 ? Clamp<int64_t>(Saturate<int16_t>(k), 0, kUnity) : Clamp<int64_t>(k, 0, kUnity);
        // The reversal follows the clamp, so the result stays within 0 to unity.
        if (c.reverse) k = kUnity - k;
        alpha = T(k);
      }
      out[at] = fill[at];
      out[at + 1] = fill[at + 1];
      out[at + 2] = fill[at + 2];
      // Keeping the alpha means that the key can only lower the fill's alpha, never raise it. A
      // key of 200 over an alpha of 120 stores 120.
      out[at + 3] = c.keep_alpha ? std::min(alpha, fill[at + 3]) : alpha;
    }
  }
};

using Kernels = FourSampleRgb<void(const Row&, const LumaKeyerClassAttributes&), LumaKey>;

/// Beyond these, the fixed-point gain and brightness would overflow the rows' arithmetic.
bool InRange(double brightness, double gain) { return brightness >= -1 && brightness <= 1 && gain >= 0 && gain <= 2; }

}  // namespace

int koJXLumaKeyer::Execute() {
  return kojx::ExecuteKeyer(*this, m_pOutput, [this] { return koJXDyadicPixelProc::Execute(); });
}

int koJXLumaKeyer::Verify() {
  const int verified = koJXDyadicPixelProcBase::Verify();
  if (verified != oxelSuccess) return verified;
  if (!FindVerified(Kernels::kTable, OutputFormat())) return Fail(oxelErrFormatNotSupported);
  // All the colour bits must be set: the kernels write the three colour samples whatever the mode
  // says.
  if ((m_nProcessingMode & koJXModeColor) != koJXModeColor) return Fail(oxelWarnKeyerParameterOutOfRange);
  if (!InRange(m_Brightness, m_Gain)) return Fail(oxelWarnKeyerParameterOutOfRange);
  if (m_ColorModel != oxelColorModelYCC && m_ColorModel != oxelColorModelYCC709) {
    return Fail(oxelErrColorModelMismatch);
  }
  return oxelSuccess;
}

int koJXLumaKeyer::DoEffect() {
  const auto* kernel = FindKernel(Kernels::kTable, FormatOf(m_pInputImgA));
  if (!kernel) return Fail(oxelErrFormatNotSupported);
  // Tested again here because a run can start without Verify, and the fixed-point products rely on
  // these ranges.
  if (!InRange(m_Brightness, m_Gain)) return Fail(oxelWarnKeyerParameterOutOfRange);
  // Any model but YCC709 takes the Rec. 601 weights. After Verify that can only be YCC.
  const LumaKeyerClassAttributes constants{.rec601 = m_ColorModel != oxelColorModelYCC709,
                                           .gain = m_Gain,
                                           .brightness = m_Brightness,
                                           .reverse = m_ReverseFlag != 0,
                                           .keep_alpha = m_KeepOrigAlphaFlag != 0};
  return ForEachRow({.poll = Poll::kFunctionAfterEachRow, .parallel_unless_observed = true},
                    [&](const Row& row) { kernel->run(row, constants); });
}

int koJXLumaKeyer::CheckImages() {
  if (koJXDyadicPixelProc::CheckImages() != oxelSuccess) return oxelFailure;
  return FindKernel(Kernels::kTable, FormatOf(m_pInputImgA)) ? oxelSuccess : Fail(oxelErrFormatNotSupported);
}
