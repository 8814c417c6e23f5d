// What the anaglyph and the checkerboard have in common.
#pragma once

#include <cstddef>
#include <utility>

#include "jx/format/format.h"
#include "jx/pixel/masked_store.h"
#include "jx/processor/row_runner.h"

namespace kojx::blend {

inline constexpr const _hmwUID* kTwoViewFormats[] = {
    &OXELUID_RGBA_RAW_32,  &OXELUID_BGRA_RAW_32_VIDEO, &OXELUID_RGBA_S2_14,    &OXELUID_RGBA_FLOAT,
    &OXELUID_CbYCrY_16,    &OXELUID_CbYCrY709_16,      &OXELUID_CbYCrYA_24,    &OXELUID_CbYCrY709A_24,
    &OXELUID_CbYCrY_S2_14, &OXELUID_CbYCrY709_S2_14,   &OXELUID_CbYCrYA_S2_14, &OXELUID_CbYCrY709A_S2_14,
    &OXELUID_CbYCrY_FLOAT, &OXELUID_CbYCrY709_FLOAT,   &OXELUID_CbYCrYA_FLOAT, &OXELUID_CbYCrY709A_FLOAT,
};

/// The kernels of an effect for one type of sample. Their rows have the first view as `in` and the second as `in_b`.
template <class Kernel>
struct ViewKernels {
  ChannelKind kind;
  Kernel* rgba;
  Kernel* pairs;
  Kernel* mono;  ///< For alpha planes.
};

/// Null if the table has no kernel for `format`.
template <class Kernel, size_t kCount>
Kernel* FindViewKernel(const ViewKernels<Kernel> (&table)[kCount], const FormatInfo& format) {
  for (const ViewKernels<Kernel>& kernels : table) {
    if (kernels.kind != format.kind) continue;
    if (format.IsRgb() && format.SamplesPerPixel() == 4) return kernels.rgba;
    if (format.HasPixelPairs()) return kernels.pairs;
    if (format.IsMono()) return kernels.mono;
  }
  return nullptr;
}

/// The images of a run, with the first view as `in`.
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
