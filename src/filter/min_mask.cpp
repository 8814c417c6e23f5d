#include "jx/filter/min_mask.h"

#include <algorithm>

#include "jx/format/format.h"
#include "jx/pixel/sample_mix.h"
#include "jx/processor/channels.h"
#include "jx/processor/kernel_table.h"

using namespace kojx;

namespace {

/// The colour times the mask: rounded for bytes, halves up and saturated for S2.14.
template <class T>
T Scaled(T sample, T mask) {
  if constexpr (std::is_same_v<T, uint8_t>) {
    return uint8_t(Mul8(sample, mask));
  } else if constexpr (std::is_same_v<T, int16_t>) {
    return Mul14Saturated(sample, mask);
  } else {
    return sample * mask;
  }
}

template <class T>
void MinMaskRow(const Row& row, unsigned mode) {
  const T* in = row.In<T>();
  T* out = row.Out<T>();
  constexpr T kUnity = koJXFormat<T>::kUnity;
  for (int x = 0; x < row.width; ++x, in += 4, out += 4) {
    const T mask = row.mask.At<T>(x);
    T result[4] = {};
    if (mask >= kUnity) {
      std::copy_n(in, 4, result);
    } else if (!(mask <= 0)) {
      for (int c = 0; c < 3; ++c) result[c] = Scaled(in[c], mask);
      result[3] = std::min(mask, in[3]);  // a NaN mask gives NaN, as it does to the colour
    }
    SelectChannels(mode, in, result, out);
  }
}

constexpr KernelEntry<void(const Row&, unsigned)> kKernels[] = {
    {&OXELUID_RGBA_RAW_32, MinMaskRow<uint8_t>},
    {&OXELUID_RGBA_S2_14, MinMaskRow<int16_t>},
    {&OXELUID_RGBA_FLOAT, MinMaskRow<float>},
};

}  // namespace

int koJXMinMaskImg::Verify() {
  if (koJXMonadicPixelProcBase::Verify() != oxelSuccess) return oxelFailure;
  if (!FindKernel(kKernels, InputFormat())) return Fail(oxelErrFormatNotSupported);
  return m_pMask ? oxelSuccess : Fail(oxelErrMaskMissing);
}

int koJXMinMaskImg::DoEffect() {
  const auto kernel = SelectKernel(kKernels, InputFormat(), false);
  if (!kernel) return Fail(oxelErrFormatNotSupported);
  if (!m_pMask) return Fail(oxelErrMaskMissing);
  const unsigned mode = m_nProcessingMode;
  const int result = ForEachRow({.poll = Poll::kAfterEachRow, .parallel_unless_observed = true},
                                [&](const Row& row) { kernel(row, mode); });
  // The alpha is no longer known to be filled, and the colour no longer premultiplied where alpha alone changed.
  if (HasAny(mode, koJXModeAlpha) && mode != koJXModeAllChannels)
    m_pOutput->SetAttributes(koJXImageAttrPremultiplied, 0);
  m_pOutput->SetAttributes(koJXImageAttrFilledAlpha, 0);
  return result;
}
