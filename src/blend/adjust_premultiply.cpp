/*
 * Rescales premultiplied colour to fit a changed alpha. Source B supplies the colour and the new
 * alpha, and source A the alpha that the colour was multiplied by. Verify admits three RGBA
 * formats by the output, and DoEffect then picks one kernel for the sample type and runs it on the
 * rows.
 */
#include "jx/blend/adjust_premultiply.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include "jx/base/uid_list.h"
#include "jx/format/format.h"
#include "jx/pixel/sample_mix.h"
#include "jx/pixel/sample_traits.h"
#include "processor/refusal.h"

using namespace kojx;

namespace {

// Alpha comes last, so its index is also the number of colour channels in the loops below.
constexpr int kAlpha = 3;

struct AdjustPremulClassAttributes {
  unsigned channels;
  bool a_is_dominant;
};

using Kernel = void(const Row&, const AdjustPremulClassAttributes&);

/// A pixel whose colour was multiplied by `old_alpha`, with the colour that goes with its own alpha.
template <class T>
std::array<T, 4> Adjusted(const T* pixel, T old_alpha) {
  std::array<T, 4> result = {pixel[0], pixel[1], pixel[2], pixel[kAlpha]};
  // A zero old alpha gives no ratio, so the pixel stays as it is; equal alphas need no change.
  if (old_alpha == pixel[kAlpha] || old_alpha == 0) return result;

  const double ratio = double(pixel[kAlpha]) / old_alpha;
  if constexpr (std::is_floating_point_v<T>) {
    for (int i = 0; i < kAlpha; ++i) result[i] = float(pixel[i] * ratio);
  } else {
    // Integer samples use a fixed-point gain: colour 100 with alpha going from 200 to 100 has a
    // gain of 32768 / 65536 and becomes 50. With 16-bit samples the ratio is at most 65535, so the
    // product with 31 fraction bits still fits in int64_t.
    constexpr int kFractionBits = sizeof(T) == 1 ? 16 : 31;
    const auto gain = RoundSaturate<int64_t>(ratio * (int64_t{1} << kFractionBits));
    // Saturates because a ratio above 1 can push the colour out of the sample's range.
    for (int i = 0; i < kAlpha; ++i) result[i] = Saturate<T>(ShiftSignedBias(pixel[i] * gain, kFractionBits));
  }
  return result;
}

template <class T>
void ProcessRGBA(const Row& row, const AdjustPremulClassAttributes& attributes) {
  for (int x = 0; x < row.width; ++x) {
    // Widened before multiplying, so the index cannot overflow an int.
    const ptrdiff_t index = ptrdiff_t{4} * x;
    const T* a = row.In<T>() + index;
    const T* b = row.InB<T>() + index;
    // Dominance decides only which source's pixel is passed along for masking; the adjusted colour
    // comes from B either way.
    StoreMasked(row.Out<T>() + index, attributes.a_is_dominant ? a : b, Adjusted(b, a[kAlpha]).data(),
                row.mask.AtOr<T>(x, koJXFormat<T>::kUnity), attributes.channels);
  }
}

constexpr const _hmwUID* kFormats[] = {&OXELUID_RGBA_RAW_32, &OXELUID_RGBA_S2_14, &OXELUID_RGBA_FLOAT};

}  // namespace

int koJXAdjustPremultImg::Execute() {
  // The rows refuse a format that they do not take with a code of their own.
  return processor::WithCodeOfVerify(
      *this, [this] { return koJXDyadicPixelProc::Execute(); },
      [this] {
        const int code = GetLastError().GetErrorCode();
        return code == oxelErrFormatNotRGB || code == oxelErrFormatNotSupported;
      });
}

int koJXAdjustPremultImg::Verify() {
  // The base class checks first, so its error takes precedence over the format error.
  if (koJXDyadicPixelProc::Verify() != oxelSuccess) return oxelFailure;
  return Lists(kFormats, OutputFormat()) ? oxelSuccess : Fail(oxelErrFormatNotSupported);
}

int koJXAdjustPremultImg::DoEffect() {
  const FormatInfo& format = FindFormat(m_oHelperA.GetFormat());
  if (!format.IsRgb()) return Fail(oxelErrFormatNotRGB);
  Kernel* const kernel = VisitSampleType(oxelGetChannelTypeFromFormat(*format.uid),
                                         []<class Format>(Format) -> Kernel* { return ProcessRGBA<SampleOf<Format>>; });
  // The rows step four samples per pixel, so any other count would read the wrong channels. The
  // kernel is null for a sample type that the visitor does not cover.
  if (!kernel || format.SamplesPerPixel() != 4) return Fail(oxelErrFormatNotSupported);

  const AdjustPremulClassAttributes attributes = {m_nProcessingMode, IsADominant()};
  return ForEachRow({.parallel_unless_observed = true}, [&](const Row& row) { kernel(row, attributes); });
}
