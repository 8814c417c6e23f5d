#include "jx/warp/warp_blend_mask.h"

#include <cstdint>
#include <tuple>

#include "jx/base/rounding.h"
#include "jx/base/scratch.h"
#include "jx/format/format.h"
#include "jx/processor/kernel_table.h"
#include "jx/processor/row_runner.h"
#include "warp/warp_blend_mask_avx2.h"
#include "warp/warp_blend_mask_sse2.h"

using namespace kojx;

namespace {

// One rule per sample type: the blend factor in that type's units, and the mask value of one pair of fractions. For
// bytes the rule is a table of every pair.

/// The blend factor in 8-bit units.
int ByteFactor(double blend_factor) {
  const double scaled = blend_factor * 255 + 0.5;
  return !(scaled > 0) ? 0 : scaled > 255 ? 255 : TruncSaturate<int>(scaled);
}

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
  // Each pixel reads both inputs before it writes, so an output that is one of them is safe. The rule and the width
  // are copied first: a store through `out` could otherwise alias them, and each pixel would load them again.
  const Rule local = rule;
  const int width = row.width;
  for (int x = 0; x < width; ++x) out[x] = local(a[x], b[x]);
}

/// The 8-bit rule for every pair of samples, FillMaskTable's, so that a row divides nothing.
struct UByteTable {
  using Sample = uint8_t;
  const uint8_t* masks;  ///< Entry 256 a + b.
  int factor;            ///< The factor in 8-bit units, from which the vector rows compute the same masks.

  uint8_t operator()(uint8_t a, uint8_t b) const { return masks[a * 256 + b]; }
};

/// The quotients (n + k · step) / divisor, with n below the divisor, for k from 1 on, into every `stride`-th of the
/// `count` entries of `into`, each as `value` of it. The numerator grows by `step` from one entry to the next, so one
/// division serves the whole run.
template <class Value>
void PutRunningQuotients(int n, int step, int divisor, int count, int stride, uint8_t* into, const Value& value) {
  const int quotient_step = step / divisor, remainder_step = step % divisor;
  int quotient = 0, remainder = n;
  for (int k = 0; k < count; ++k, into += stride) {
    quotient += quotient_step;
    remainder += remainder_step;
    if (remainder >= divisor) {
      remainder -= divisor;
      ++quotient;
    }
    *into = value(quotient);
  }
}

/// The 8-bit mask of every pair of fractions a and b, entry 256 a + b: the factor where a = b, else 255 where a = 0
/// and 0 where b = 0, else (factor · b + a / 2) / a where b < a, and 255 - (a · (255 - factor) + b / 2) / b where
/// b > a. Below the diagonal the divisor is a, along a row, and above it b, down a column, so that each row and each
/// column takes one division.
void FillMaskTable(int factor, uint8_t* masks) {
  for (int i = 0; i < 256; ++i) {
    masks[i * 256 + i] = uint8_t(factor);
    if (i == 0) continue;
    masks[i] = 255;      // a = 0
    masks[i * 256] = 0;  // b = 0
  }
  for (int a = 2; a < 256; ++a) {
    // (factor · b + a / 2) / a for b from 1 to a - 1.
    PutRunningQuotients(a / 2, factor, a, a - 1, 1, masks + a * 256 + 1, [](int q) { return uint8_t(q); });
  }
  for (int b = 2; b < 256; ++b) {
    // 255 - (a · (255 - factor) + b / 2) / b for a from 1 to b - 1.
    PutRunningQuotients(b / 2, 255 - factor, b, b - 1, 256, masks + 256 + b, [](int q) { return uint8_t(255 - q); });
  }
}

/// The rules of a run, one for each sample type.
using MaskRules = std::tuple<UByteTable, S2_14Mask, FloatMask>;

template <class Rule>
void WriteMaskRow(const Row& row, const MaskRules& rules) {
  WriteMaskRow(row, std::get<Rule>(rules));
}

void WriteByteMaskRowSse2(const Row& row, const MaskRules& rules) {
  warp::WriteByteMasks(row.In<uint8_t>(), row.InB<uint8_t>(), row.Out<uint8_t>(), 0, row.width,
                       warp::ByteMaskLanes(std::get<UByteTable>(rules).factor));
}

JX_AVX2 void WriteByteMaskRowAvx2(const Row& row, const MaskRules& rules) {
  warp::WriteByteMasksAvx2(row.In<uint8_t>(), row.InB<uint8_t>(), row.Out<uint8_t>(), row.width,
                           warp::ByteMaskLanes(std::get<UByteTable>(rules).factor));
}

constexpr KernelEntry<void(const Row&, const MaskRules&)> kKernels[] = {
    {&OXELUID_MONO_RAW_8, WriteMaskRow<UByteTable>, WriteByteMaskRowSse2, WriteByteMaskRowAvx2},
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
  const auto* entry = FindKernel(kKernels, format);
  if (!entry) return Fail(oxelErrFormatNotSupported);
  const auto kernel = SelectKernel(*entry, m_bUseSSE2);
  // The rows read both inputs as samples of the output.
  if (!InputsHaveOutputFormat()) return Fail(oxelErrFormatsDiffer);
  AlignedBuffer<uint8_t> masks;
  MaskRules rules = {UByteTable{nullptr, ByteFactor(m_dfBlendFactor)}, S2_14Mask(m_dfBlendFactor),
                     FloatMask(m_dfBlendFactor)};
  // Only the scalar rows of bytes look their masks up.
  if (format == OXELUID_MONO_RAW_8 && kernel == entry->generic) {
    if (!masks.Allocate(256 * 256)) return Fail(oxelErrOutOfMemory);
    FillMaskTable(std::get<UByteTable>(rules).factor, masks.data());
    std::get<UByteTable>(rules).masks = masks.data();
  }
  return ForEachRow({.poll = Poll::kAfterEachRow, .parallel_unless_observed = true},
                    [&](const Row& row) { kernel(row, rules); });
}
