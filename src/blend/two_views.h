// What the anaglyph and the checkerboard have in common.
#pragma once

#include <cstddef>
#include <utility>

#include "jx/base/error_codes.h"
#include "jx/format/format.h"
#include "jx/pixel/sample_mix.h"
#include "jx/pixel/sampling_traits.h"
#include "jx/processor/row_runner.h"

namespace kojx::blend {

inline constexpr const _hmwUID* kTwoViewFormats[] = {
    &OXELUID_RGBA_RAW_32,  &OXELUID_BGRA_RAW_32_VIDEO, &OXELUID_RGBA_S2_14,    &OXELUID_RGBA_FLOAT,
    &OXELUID_CbYCrY_16,    &OXELUID_CbYCrY709_16,      &OXELUID_CbYCrYA_24,    &OXELUID_CbYCrY709A_24,
    &OXELUID_CbYCrY_S2_14, &OXELUID_CbYCrY709_S2_14,   &OXELUID_CbYCrYA_S2_14, &OXELUID_CbYCrY709A_S2_14,
    &OXELUID_CbYCrY_FLOAT, &OXELUID_CbYCrY709_FLOAT,   &OXELUID_CbYCrYA_FLOAT, &OXELUID_CbYCrY709A_FLOAT,
};

/// Returns whichever of `rgba`, `pairs` and `mono` suits the format, called with a null pointer to the arithmetic of
/// its samples. Mono is for alpha planes. Gives oxelFailure for any other format.
template <class RgbaPath, class PairPath, class MonoPath>
oxelStatus VisitViewFormat(const FormatInfo& format, const RgbaPath& rgba, const PairPath& pairs,
                           const MonoPath& mono) {
  const auto visit = [&]<class Format>(Format) {
    constexpr koJXFormat4Channel<Format>* kPixel = nullptr;
    constexpr koJXImageMath<Format>* kMath = nullptr;
    if (format.IsRgb() && format.SamplesPerPixel() == 4) return rgba(kPixel);
    if (format.HasPixelPairs()) return pairs(kMath);
    return format.IsMono() ? mono(kMath) : oxelFailure;
  };
  if (format.kind == ChannelKind::k8Bit) return visit(UByte());
  if (format.kind == ChannelKind::kS2_14) return visit(S2_14());
  return format.kind == ChannelKind::kFloat ? visit(Float()) : oxelFailure;
}

/// The images of a run, with the first view as `in` and the second as `in_b`.
inline RowImages AsViews(RowImages images, bool swap) {
  if (swap) std::swap(images.in, images.in_b);
  return images;
}

/// Where the mask and the channel bits take an RGBA row back to.
struct Background {
  bool is_first;  ///< Whether input A is dominant, swapped or not.
  unsigned channels;

  /// Writes `result` as pixel `x` of the row.
  template <class T>
  void Store(const Row& row, int x, const T* result) const {
    const ptrdiff_t index = ptrdiff_t{4} * x;
    StoreMasked(row.Out<T>() + index, (is_first ? row.In<T>() : row.InB<T>()) + index, result,
                row.mask.AtOr<T>(x, koJXFormat<T>::kUnity), channels);
  }
};

}  // namespace kojx::blend
