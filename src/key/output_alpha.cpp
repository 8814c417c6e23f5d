/*
 * Turns a picture's alpha into something visible: the alpha, reversed on request, is written as
 * grey, and the output's own alpha becomes zero, unity or the shown value. Execute makes the
 * enclosing fills, checks the images and runs the stages; DoEffect picks a kernel by input format
 * and hands the rows one set of read-only constants. RGBA rows honour the mask and the channel
 * bits. The 4:2:2 rows read neither: they write neutral chroma and a luma scaled to video range.
 */
#include "jx/key/output_alpha.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "jx/format/format_predicates.h"
#include "jx/pixel/pair_layout.h"
#include "jx/pixel/sample_math.h"
#include "jx/pixel/sample_mix.h"
#include "key/key_tables.h"
#include "processor/held_fills.h"

using namespace kojx;
using namespace kojx::key;

namespace {

struct OutputAlphaClassAttributes {
  bool reverse;
  koJXAlphaMode alpha_mode;
  unsigned channels;
  PairLayout layout;
};

template <class T>
struct Shown {
  static constexpr bool kFloat = std::is_floating_point_v<T>;
  static constexpr T kUnity = koJXFormat<T>::kUnity;

  static T Of(T alpha, const OutputAlphaClassAttributes& c) {
    if (!c.reverse) return alpha;
    if constexpr (std::is_same_v<T, int16_t>) {
      // The subtraction runs in 32 bits and is capped, since S2.14 alpha may be negative: -20000
      // gives 36384, stored as 32767. The other end, 16384 - 32767 = -16383, fits without a clamp.
      return T(std::min(16384 - int32_t{alpha}, 32767));
    } else {
      return T(kUnity - alpha);
    }
  }

  static T OutputAlpha(T shown, const OutputAlphaClassAttributes& c) {
    if (c.alpha_mode == koJXAlphaModeOpaque) return kUnity;
    if (c.alpha_mode == koJXAlphaModeComputed) return shown;
    // Once Verify has passed, this is koJXAlphaModeZero, as other modes are refused there.
    return 0;
  }
};

template <class T>
struct RgbaRows {
  static void Run(const Row& row, const OutputAlphaClassAttributes& c) {
    const T* in = row.In<T>();
    T* out = row.Out<T>();
    // Widening to 64 bits before subtracting lets the difference go negative for unsigned samples
    // too, so a partial mask can darken as well as brighten.
    const auto lerp = [](T from, T to, T weight) {
      if constexpr (std::is_floating_point_v<T>) {
        return from + weight * (to - from);
      } else if constexpr (std::is_same_v<T, int16_t>) {
        return Saturate<int16_t>(from + Mul14(weight, int64_t{to} - from));
      } else if constexpr (std::is_same_v<T, uint8_t>) {
        return uint8_t(from + Mul8(weight, int64_t{to} - from));
      } else {
        return uint16_t(from + Mul16(weight, int64_t{to} - from));
      }
    };
    for (int x = 0; x < row.width; ++x) {
      const ptrdiff_t at = ptrdiff_t{4} * x;
      const T shown = Shown<T>::Of(in[at + 3], c);
      const T target[4] = {shown, shown, shown, Shown<T>::OutputAlpha(shown, c)};
      const T mask = row.mask.AtOr<T>(x, Shown<T>::kUnity);
      // The negated test makes a NaN mask count as zero. The pixel is then copied whole, whatever
      // the channel bits say.
      if (!(mask > 0)) {
        std::copy_n(in + at, 4, out + at);
      } else {
        StoreMasked(out + at, in + at, target, mask, c.channels, lerp);
      }
    }
  }
};

template <class T>
T LumaOfAlpha(T shown) {
  if constexpr (std::is_same_v<T, uint8_t>) {
    // Maps 0..255 onto 16..235. The constant is 16.5 * 65536, so the shift rounds to nearest: 0
    // gives 16, and 255 gives 15433509 >> 16 = 235.
    return T((shown * 56283 + 1081344) >> 16);
  } else if constexpr (std::is_same_v<T, uint16_t>) {
    // The same mapping onto 4112..60395. At 65535 the sum is 3958088740, which fits unsigned 32
    // bits but not signed ones, hence the unsigned constants.
    return T((uint32_t{shown} * 56284u + 269516800u) >> 16);
  } else {
    return shown;
  }
}

template <class T>
struct PairRows {
  static void Run(const Row& row, const OutputAlphaClassAttributes& c) {
    constexpr T kNeutral = koJXFormat<T>::kNeutralChroma;
    const T* alpha = row.InAlpha<T>();
    T* out = row.Out<T>();
    T* out_alpha = row.OutAlpha<T>();
    // Without an input alpha plane there is nothing to show, and the row is left unwritten.
    if (!alpha) return;
    for (int x = 0; x < row.width; ++x) {
      const T shown = Shown<T>::Of(alpha[x], c);
      // Two pixels share four samples: x = 4 gives pair 8 and fills Cb and y0 there, x = 5 gives
      // the same pair and fills Cr and y1.
      const ptrdiff_t pair = ptrdiff_t{4} * (x / 2);
      const bool second = x % 2 != 0;
      out[pair + (second ? c.layout.cr : c.layout.cb)] = kNeutral;
      out[pair + (second ? c.layout.y1 : c.layout.y0)] = LumaOfAlpha(shown);
      if (out_alpha) out_alpha[x] = Shown<T>::OutputAlpha(shown, c);
    }
  }
};

using Kernel = void(const Row&, const OutputAlphaClassAttributes&);
using RgbaKernels = FourSampleRgb<Kernel, RgbaRows>;

/// The full-range and 16-bit word (10.6) rows are beyond Verify: they run only for a host that skips it.
constexpr KeyerKernel<Kernel> kPairKernels[] = {
    {&OXELUID_CbYCrYA_24, PairRows<uint8_t>::Run, true},
    {&OXELUID_CbYCrY709A_24, PairRows<uint8_t>::Run, true},
    {&OXELUID_YCCA_24, PairRows<uint8_t>::Run, true},
    {&OXELUID_YCC709A_24, PairRows<uint8_t>::Run, true},
    {&OXELUID_CbYCrYA_FLOAT, PairRows<float>::Run, true},
    {&OXELUID_CbYCrY709A_FLOAT, PairRows<float>::Run, true},
    {&OXELUID_CbYCrYA_S2_14, PairRows<int16_t>::Run, true},
    {&OXELUID_CbYCrY709A_S2_14, PairRows<int16_t>::Run, true},
    {&OXELUID_CbYCrYA_24_FR, PairRows<uint8_t>::Run, false},
    {&OXELUID_CbYCrY709A_24_FR, PairRows<uint8_t>::Run, false},
    {&OXELUID_CbYCrYA_10_6, PairRows<uint16_t>::Run, false},
    {&OXELUID_CbYCrY709A_10_6, PairRows<uint16_t>::Run, false},
    {&OXELUID_CbYCrYA_10_6_FR, PairRows<uint16_t>::Run, false},
    {&OXELUID_CbYCrY709A_10_6_FR, PairRows<uint16_t>::Run, false},
};

bool VerifyTakes(const _hmwUID& format) {
  if (const auto* entry = FindKernel(RgbaKernels::kTable, format)) {
    // RGBA_RAW_64 has a kernel that DoEffect can find, yet it does not pass Verify.
    return entry->verified && format != OXELUID_RGBA_RAW_64;
  }
  return FindVerified(kPairKernels, format) != nullptr;
}

}  // namespace

int koJXOutputAlpha::Execute() {
  kojx::processor::MakeEnclosingFills();
  return CheckImages() == oxelSuccess ? RunStages(*this, Interruptible::kNo) : RefuseChecked();
}

int koJXOutputAlpha::Verify() {
  const int verified = koJXMonadicPixelProcBase::Verify();
  if (verified != oxelSuccess) return verified;
  if (!VerifyTakes(OutputFormat())) return Fail(oxelErrFormatNotSupported);
  const bool known_mode =
      m_AlphaMode == koJXAlphaModeZero || m_AlphaMode == koJXAlphaModeOpaque || m_AlphaMode == koJXAlphaModeComputed;
  return known_mode ? oxelSuccess : Fail(oxelErrInvalidAlphaMode);
}

int koJXOutputAlpha::DoEffect() {
  const _hmwUID format = InputFormat();
  const bool rgb = oxelIsFormatRGB(format);
  if (!rgb && !oxelIsFormatYCCA(format)) return Fail(oxelErrFormatRefused);
  // FindKernel ignores the verified flag, so the rows marked false in the table can run here.
  const auto* kernel = rgb ? FindKernel(RgbaKernels::kTable, format) : FindKernel(kPairKernels, format);
  if (!kernel) return Fail(oxelErrFormatNotSupported);
  const OutputAlphaClassAttributes constants{.reverse = m_ShowReverse != 0,
                                             .alpha_mode = m_AlphaMode,
                                             .channels = m_nProcessingMode & koJXModeAllChannels,
                                             .layout = PairLayoutOf(format)};
  return ForEachRow({.poll = Poll::kFunctionAfterEachRow, .parallel_unless_observed = true},
                    [&](const Row& row) { kernel->run(row, constants); });
}
