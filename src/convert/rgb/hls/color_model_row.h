// The changes of colour model between RGBA and HLSA: their rows, through koJXColor, and what both converters do alike.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "jx/base/error_codes.h"
#include "jx/base/memory.h"
#include "jx/base/uid.h"
#include "jx/color/color.h"
#include "jx/format/format_uids.h"
#include "jx/image/plane_layout.h"
#include "jx/processor/kernel_table.h"
#include "jx/processor/row.h"
#include "jx/processor/row_runner.h"

namespace kojx::convert {

/// Takes pixels of four 8-bit or 16-bit samples from one colour model to another, by way of koJXColor.
template <class Sample, oxelColorModel kFrom, oxelColorModel kTo>
void ChangeColorModel(const Row& row) {
  koJXColor color;
  for (size_t x = 0; x < static_cast<size_t>(row.width); ++x) {
    auto pixel = LoadUnaligned<std::array<Sample, 4>>(row.In<Sample>() + 4 * x);
    if constexpr (sizeof(Sample) == 1) {
      color.SetColorAs32(pixel.data(), kFrom);
      color.GetColorAs32(pixel.data(), kTo);
    } else {
      color.SetColorAs64(pixel.data(), kFrom);
      color.GetColorAs64(pixel.data(), kTo);
    }
    StoreUnaligned(row.Out<Sample>() + 4 * x, pixel);
  }
}

/// The formats of four 8-bit and of four 16-bit samples in a colour model, RGB or HLS.
constexpr std::array<const _hmwUID*, 2> FormatsOf(oxelColorModel model) {
  if (model == oxelColorModelHLS) return {&OXELUID_HLSA_RAW_32, &OXELUID_HLSA_RAW_64};
  return {&OXELUID_RGBA_RAW_32, &OXELUID_RGBA_RAW_64};
}

/// Whether a converter's output may have an alpha plane of its own.
enum class OutputAlphaPlane { kTaken, kRefused };

/// A format that `Converter` changes, the format that it gives, and its half of DoEffect for them.
template <class Converter>
struct ColorModelKernel {
  const _hmwUID* from;
  const _hmwUID* to;
  int (Converter::*run)();
};

/// The halves of DoEffect of `Converter`, which takes pixels from the colour model `kFrom` to `kTo`.
template <class Converter, oxelColorModel kFrom, oxelColorModel kTo>
constexpr ColorModelKernel<Converter> kColorModelKernels[] = {
    {FormatsOf(kFrom)[0], FormatsOf(kTo)[0], &Converter::Convert8},
    {FormatsOf(kFrom)[1], FormatsOf(kTo)[1], &Converter::Convert16},
};

/// What the converters between RGBA and HLSA do alike, with the members of their base; a friend of both classes. Each
/// function takes a converter that changes pixels from the colour model `kFrom` to `kTo`.
struct ColorModelConverter {
  /// Verify: the base's checks; then another input fails with `other_input`, and an output other than the format that
  /// the input gives with oxelErrFormatNotSupported.
  template <oxelColorModel kFrom, oxelColorModel kTo, class Converter>
  static int Verify(Converter& converter, int other_input) {
    if (converter.koJXMonadicConvertProc::Verify() != oxelSuccess) return oxelFailure;
    const auto* const kernel = FindKernelFrom(kColorModelKernels<Converter, kFrom, kTo>, converter.InputFormat());
    if (!kernel) return converter.VerifyPair(false, other_input);
    return converter.VerifyPair(converter.OutputFormat() == *kernel->to, oxelErrFormatNotSupported);
  }

  /// DoEffect: the input's half, where the output's pixels have the size of the format that the input gives. Another
  /// input fails with `other_input`, as in Verify, before anything is written.
  template <oxelColorModel kFrom, oxelColorModel kTo, class Converter>
  static int DoEffect(Converter& converter, int other_input, OutputAlphaPlane alpha_plane) {
    const auto* const kernel = FindKernelFrom(kColorModelKernels<Converter, kFrom, kTo>, converter.InputFormat());
    if (!kernel) return converter.RefusePair(other_input);
    const bool fits = HaveSamePixelSize(*kernel->to, converter.OutputFormat()) &&
                      (alpha_plane == OutputAlphaPlane::kTaken || !converter.m_oOutputView.HasAlphaPlane());
    return fits ? (converter.*kernel->run)() : converter.RefusePair(oxelErrFormatNotSupported);
  }

  /// Convert8 and Convert16. The rows do not depend on each other.
  template <class Sample, oxelColorModel kFrom, oxelColorModel kTo, class Converter>
  static int Rows(Converter& converter) {
    return converter.ForEachRow({.poll = Poll::kAfterEachRow, .parallel_unless_observed = true},
                                [](const Row& row) { ChangeColorModel<Sample, kFrom, kTo>(row); });
  }
};

}  // namespace kojx::convert
