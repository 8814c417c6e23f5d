/*
 * Writes B's colour with an alpha derived from A: opaque where A's key channel is low against its
 * other two channels, transparent where it is high, with a linear ramp between. Verify and
 * CheckImages accept formats found in the kernel table, and DoEffect picks the key channel from
 * the key colour and runs the kernel for A's format on each row. The kernel converts the
 * fractional threshold and softness into sample units once per row, then computes one alpha per
 * pixel.
 */
#include "jx/key/linear_keyer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "jx/base/rounding.h"
#include "jx/format/format_predicates.h"
#include "jx/pixel/norm_tables.h"
#include "key/key_tables.h"

using namespace kojx;
using namespace kojx::key;

namespace {

struct LinearKeyerClassAttributes {
  int key_channel;  ///< 1 green or 2 blue.
  // Subtracted from the larger of the other two channels to give the foot of the ramp; Verify
  // keeps it within -1 to 1.
  double threshold;
  double softness;
};

template <class T>
struct LinearKey {
  static void Run(const Row& row, const LinearKeyerClassAttributes& c) {
    // Gives 2 for green and 1 for blue, so the key is measured against red and whichever of the
    // two is not keyed.
    const int other = 3 - c.key_channel;
    const T* key = row.In<T>();
    const T* fill = row.InB<T>();
    T* out = row.Out<T>();
    const auto [threshold, softness] = Thresholds(c);
    for (int x = 0; x < row.width; ++x) {
      const ptrdiff_t at = ptrdiff_t{4} * x;
      out[at] = fill[at];
      out[at + 1] = fill[at + 1];
      out[at + 2] = fill[at + 2];
      out[at + 3] = Alpha(key[at + c.key_channel], std::max(key[at], key[at + other]), threshold, softness);
    }
  }

  using Level = std::conditional_t<std::is_floating_point_v<T>, float, int32_t>;

  static std::pair<Level, Level> Thresholds(const LinearKeyerClassAttributes& c) {
    if constexpr (std::is_floating_point_v<T>) {
      return {float(c.threshold), float(c.softness)};
    } else if constexpr (std::is_same_v<T, int16_t>) {
      return {RoundSaturate<int32_t>(16384 * c.threshold),
              RoundSaturate<int16_t>(Clamp(16384 * c.softness, -32768.0, 32767.0))};
    } else {
      constexpr double kUnity = std::is_same_v<T, uint8_t> ? 255 : 65535;
      // Adding 0.5 before truncating rounds to nearest, and the cap at unity keeps an 8-bit
      // softness inside the 256-entry stride of the division table. A softness of 0.2 becomes 51
      // in 8 bits.
      const double softness = kUnity * c.softness + 0.5;
      return {RoundSaturate<int32_t>(kUnity * c.threshold),
              softness <= 0 ? 0 : TruncSaturate<int32_t>(std::min(softness, kUnity))};
    }
  }

  static T Alpha(Level key, Level others, Level threshold, Level softness) {
    if constexpr (std::is_floating_point_v<T>) {
      const float m = others - threshold;
      if (key <= m) return 1;
      if (key >= m + softness) return 0;
      const float numerator = m + softness - key;
      // Float sums round, so the ramp is divided by the width that the two tests above really
      // span, which can differ from softness.
      const float divisor = (m + softness) - m;
      float q = 0;
      if (divisor >= -1e-7f && divisor <= 1e-7f) {
        q = numerator >= -1e-7f && numerator <= 1e-7f ? 0.0f : numerator < 0 ? -1e6f : 1e6f;
      } else {
        q = numerator / divisor;
      }
      return q <= 0 ? 0.0f : std::min(1.0f, q);
    } else {
      // 64 bits are needed for the products below: d * 65535 passes 2^31 once d exceeds 32768.
      const int64_t m = int64_t{others} - threshold;
      constexpr int64_t kUnity = std::is_same_v<T, uint8_t> ? 255 : std::is_same_v<T, int16_t> ? 16384 : 65535;
      if (key <= m) return T(kUnity);
      // With softness 0 one of these two tests holds for any key, so the divisions below never see
      // a zero divisor.
      if (key >= m + softness) return 0;
      const int64_t d = m + softness - key;  // 0 < d < softness
      if constexpr (std::is_same_v<T, uint8_t>) {
        // With others 100 and threshold and softness both 51, the ramp runs from 49 to 100; a key
        // of 60 leaves d = 40 and an alpha of 200.
        return oxelNormDiv[size_t(d) * 256 + size_t(softness)];
      } else if constexpr (std::is_same_v<T, int16_t>) {
        return T(Clamp<int64_t>((d * 16384 + (softness >> 1)) / softness, 0, 16384));
      } else {
        return T(Clamp<int64_t>((d * 65535 + softness / 2) / softness, 0, 65535));
      }
    }
  }
};

using Kernels = FourSampleRgb<void(const Row&, const LinearKeyerClassAttributes&), LinearKey>;

}  // namespace

int koJXLinearKeyer::Verify() {
  const int verified = koJXKeyerBase::Verify();
  if (verified != oxelSuccess) return verified;
  if (!FindVerified(Kernels::kTable, OutputFormat())) return Fail(oxelErrFormatNotSupported);
  if ((m_nProcessingMode & koJXModeAllChannels) != koJXModeAllChannels) return Fail(oxelWarnKeyerParameterOutOfRange);
  // Negating the whole conjunction makes a NaN fail as well.
  if (!(m_Threshold >= -1 && m_Threshold <= 1 && m_Softness >= 0 && m_Softness <= 1)) {
    return Fail(oxelWarnKeyerParameterOutOfRange);
  }
  return oxelSuccess;
}

int koJXLinearKeyer::DoEffect() {
  const _hmwUID format = FormatOf(m_pInputImgA);
  if (!oxelIsFormatRGB(format)) return Fail(oxelErrFormatNotRGB);
  const auto* kernel = FindKernel(Kernels::kTable, format);
  if (!kernel) return Fail(oxelErrFormatNotSupported);
  // Blue must exceed both other channels; ties and greys key on green.
  const bool blue = m_KeyColor.m_dfBlue > m_KeyColor.m_dfRed && m_KeyColor.m_dfBlue > m_KeyColor.m_dfGreen;
  const LinearKeyerClassAttributes constants{
      .key_channel = blue ? 2 : 1, .threshold = m_Threshold, .softness = m_Softness};
  return ForEachRow({.poll = Poll::kFunctionAfterEachRow, .parallel_unless_observed = true},
                    [&](const Row& row) { kernel->run(row, constants); });
}

int koJXLinearKeyer::CheckImages() {
  if (koJXKeyerBase::CheckImages() != oxelSuccess) return oxelFailure;
  const _hmwUID format = FormatOf(m_pInputImgA);
  if (!oxelIsFormatRGB(format)) return Fail(oxelErrFormatNotRGB);
  return FindKernel(Kernels::kTable, format) ? oxelSuccess : Fail(oxelErrFormatNotSupported);
}
