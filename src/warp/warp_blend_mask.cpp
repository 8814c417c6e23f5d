#include "jx/warp/warp_blend_mask.h"

#include <cstdint>
#include <tuple>

#include "jx/base/rounding.h"
#include "jx/base/scratch.h"
#include "jx/format/format.h"
#include "jx/processor/kernel_table.h"
#include "jx/processor/row_runner.h"

using namespace kojx;

namespace {

// One rule per sample type: the blend factor in that type's units, and the mask value of one pair of fractions.

struct UByteMask {
  using Sample = uint8_t;
  int factor;

  explicit UByteMask(double blend_factor) {
    const double scaled = blend_factor * 255 + 0.5;
    factor = !(scaled > 0) ? 0 : scaled > 255 ? 255 : TruncSaturate<int>(scaled);
  }

  uint8_t operator()(int a, int b) const {
    if (a == b) return uint8_t(factor);
    if (a == 0) return 255;
    if (b == 0) return 0;
    if (b < a) return uint8_t((factor * b + a / 2) / a);
    return uint8_t(255 - (a * (255 - factor) + b / 2) / b);
  }
};

struct S2_14Mask {
  using Sample = int16_t;
  int64_t factor;

  explicit S2_14Mask(double blend_factor) {
    const double scaled = blend_factor * 16384;
    factor = !(scaled > -32768) ? -32768 : scaled > 32767 ? 32767 : RoundSaturate<int16_t>(scaled);
  }

  // Fractions hold 0 to 16384, where every result lies between the factor and 16384. Others saturate.
  int16_t operator()(int64_t a, int64_t b) const {
    if (a == b) return int16_t(factor);
    if (a == 0) return 16384;
    if (b == 0) return 0;
    if (b < a) return Saturate<int16_t>(DivRound(factor * b, a));
    return Saturate<int16_t>(16384 - DivRound(a * (16384 - factor), b));
  }
};

struct FloatMask {
  using Sample = float;
  float factor;

  explicit FloatMask(double blend_factor) : factor(float(blend_factor)) {}

  static bool IsNearZero(float value) { return double(value) > -1e-7 && double(value) < 1e-7; }

  float operator()(float a, float b) const {
    if (a == b) return factor;
    if (IsNearZero(a)) return 1.0f;
    if (IsNearZero(b)) return 0.0f;
    if (a > b) return b * factor / a;
    return 1.0f - a * (1.0f - factor) / b;
  }
};

template <class Rule>
void WriteMaskRow(const Row& row, const Rule& rule) {
  using Sample = typename Rule::Sample;
  const Sample* a = row.In<Sample>();
  const Sample* b = row.InB<Sample>();
  Sample* out = row.Out<Sample>();
  // Each pixel reads both inputs before it writes, so an output that is one of them is safe.
  for (int x = 0; x < row.width; ++x) out[x] = rule(a[x], b[x]);
}

/// The 8-bit rule for every pair of samples, so that a row divides nothing.
struct UByteTable {
  using Sample = uint8_t;
  const uint8_t* masks;  ///< Entry 256 a + b.

  uint8_t operator()(uint8_t a, uint8_t b) const { return masks[a * 256 + b]; }
};

/// The rules of a run, one for each sample type.
using MaskRules = std::tuple<UByteTable, S2_14Mask, FloatMask>;

template <class Rule>
void WriteMaskRow(const Row& row, const MaskRules& rules) {
  WriteMaskRow(row, std::get<Rule>(rules));
}

constexpr KernelEntry<void(const Row&, const MaskRules&)> kKernels[] = {
    {&OXELUID_MONO_RAW_8, WriteMaskRow<UByteTable>},
    {&OXELUID_MONO_S2_14, WriteMaskRow<S2_14Mask>},
    {&OXELUID_MONO_FLOAT, WriteMaskRow<FloatMask>},
};

}  // namespace

int koJXCreateWarpBlendMaskImg::Verify() {
  if (koJXDyadicPixelProcBase::Verify() != oxelSuccess) return oxelFailure;
  if (!FindKernel(kKernels, OutputFormat())) return Fail(oxelErrFormatNotSupported);
  return m_pMask ? Fail(oxelWarnMaskNotSupported) : oxelSuccess;
}

int koJXCreateWarpBlendMaskImg::DoEffect() {
  const _hmwUID format = OutputFormat();
  const auto kernel = SelectKernel(kKernels, format, false);
  if (!kernel) return Fail(oxelErrFormatNotSupported);
  // The rows read both inputs as samples of the output.
  if (!InputsHaveOutputFormat()) return Fail(oxelErrFormatsDiffer);
  AlignedBuffer<uint8_t> masks;
  MaskRules rules = {UByteTable{}, S2_14Mask(m_dfBlendFactor), FloatMask(m_dfBlendFactor)};
  if (format == OXELUID_MONO_RAW_8) {
    if (!masks.Allocate(256 * 256)) return Fail(oxelErrOutOfMemory);
    const UByteMask mask(m_dfBlendFactor);
    for (int a = 0; a < 256; ++a) {
      for (int b = 0; b < 256; ++b) masks[a * 256 + b] = mask(a, b);
    }
    std::get<UByteTable>(rules).masks = masks.data();
  }
  return ForEachRow({.poll = Poll::kAfterEachRow, .parallel_unless_observed = true},
                    [&](const Row& row) { kernel(row, rules); });
}
