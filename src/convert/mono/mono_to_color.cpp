/*
 * Turns mono images into grey RGB with alpha or 4:2:2 YCbCr, row by row. DoEffect checks the pair
 * of formats, chooses one kernel for it and has ForEachRow call that kernel. A kernel first writes
 * grey or luma at the destination's depth into the row's scratch, then spreads it over the pixels
 * and sets alpha. The scratch size reckoned in DoEffect must therefore cover what the kernels use.
 */
#include "jx/convert/mono_to_color.h"

#include <algorithm>
#include <type_traits>

#include "convert/mono/mono_levels.h"
#include "jx/base/uid_list.h"
#include "jx/convert/mono_rows.h"

using namespace kojx;
using namespace kojx::convert;

namespace {

// Filled once before the first row and passed as const, so rows that run in parallel only read it.
struct Settings {
  bool use_sse2;
  koJXAlphaMode alpha_mode;
};

using Kernel = void (*)(const Row&, const Settings&, const RowDither&);

// R, G and B are equal, so the same row serves RGBA and BGRA. A computed alpha is the converted
// grey itself, with its dithering.
template <class Mono, class Sample>
void ToRgbaRow(const Row& row, const Settings& settings, const RowDither& dither) {
  Sample* const gray = row.Scratch<Sample>();
  ConvertFullRange(settings.use_sse2, row.In<Mono>(), gray, row.width, StartOf(dither, 0));
  koJXConvertMonoToRGBA(settings.use_sse2, gray, row.Out<Sample>(), row.width, settings.alpha_mode);
}

/// RGB of video levels in bytes: the grey has the codes of luma, and a computed alpha the mono value at full range,
/// dithered from the grey's start as in RGBA_RAW_32, whose grey it is.
template <class Mono>
void ToVideoRgbaRow(const Row& row, const Settings& settings, const RowDither& dither) {
  uint8_t* const gray = row.Scratch<uint8_t>();
  // The alpha row starts right after the grey one, which is why DoEffect reserves two rows of
  // scratch for these formats.
  uint8_t* const alpha = gray + row.width;
  const bool computed = settings.alpha_mode == koJXAlphaModeComputed;
  MonoToLuma(settings.use_sse2, row.In<Mono>(), gray, row.width, StartOf(dither, 0));
  if (computed) ConvertFullRange(settings.use_sse2, row.In<Mono>(), alpha, row.width, StartOf(dither, 0));
  uint8_t* const rgba = row.Out<uint8_t>();
  // The computed mode would copy the grey's code into alpha, making white 235 instead of 255.
  // Opaque only holds the place until the loop below writes the full-range alpha.
  koJXConvertMonoToRGBA(settings.use_sse2, gray, rgba, row.width, computed ? koJXAlphaModeOpaque : settings.alpha_mode);
  if (!computed) return;
  for (int x = 0; x < row.width; ++x) rgba[4 * x + 3] = alpha[x];
}

template <class Mono, class Sample>
void ToYccRow(const Row& row, const Settings& settings, const RowDither& dither) {
  Sample* const luma = row.Scratch<Sample>();
  MonoToLuma(settings.use_sse2, row.In<Mono>(), luma, row.width, StartOf(dither, 0));
  koJXConvertYToUYVY(settings.use_sse2, luma, row.Out<Sample>(), row.width);

  // Null means that the destination has no alpha to write, and the row is then complete.
  Sample* const alpha = row.OutAlpha<Sample>();
  if (!alpha) return;
  if (settings.alpha_mode == koJXAlphaModeComputed) {
    // Alpha is full range even beside byte luma of video levels: byte mono 255 gives luma 235 but
    // alpha 255. It dithers from start 1, apart from the luma's start 0.
    ConvertFullRange(settings.use_sse2, row.In<Mono>(), alpha, row.width, StartOf(dither, 1));
  } else {
    std::fill_n(alpha, row.width, settings.alpha_mode == koJXAlphaModeZero ? Sample{0} : kFullScale<Sample>);
  }
}

/// RGB whose black and white lie inside its codes: RGBA_RAW_32_VIDEO and BGRA_RAW_32_VIDEO.
bool IsRgbOfVideoLevels(const FormatInfo& format) {
  return format.IsRgb() && format.levels != LevelRange::kFull && format.levels != LevelRange::kExtended;
}

// Kinds that the two helpers do not name fall through to bytes, so the pair must have passed
// MonoToColorHasRows before this is called.
Kernel ChooseKernel(const FormatInfo& from, const FormatInfo& to) {
  return WithMonoSample(from.kind, [&]<class Mono>(Mono) {
    return WithColorSample(to.kind, [&]<class Sample>(Sample) -> Kernel {
      if constexpr (std::is_same_v<Sample, uint8_t>) {
        if (IsRgbOfVideoLevels(to)) return ToVideoRgbaRow<Mono>;
      }
      return to.IsRgb() ? ToRgbaRow<Mono, Sample> : ToYccRow<Mono, Sample>;
    });
  });
}

}  // namespace

bool kojx::convert::MonoToColorHasRows(const FormatInfo& from, const FormatInfo& to) {
  if (!IsConvertibleMono(from) || !HasColorDepth(to)) return false;
  if (to.HasPixelPairs()) return PairOrder(to, from) == kChromaFirst;
  return to.order == ComponentOrder::kRgba || to.order == ComponentOrder::kBgra;
}

void koJXMono2RGBAorYCCA::Init() {
  m_bDoDithering = 0;
  m_eAlphaMode = koJXAlphaModeOpaque;
}

int koJXMono2RGBAorYCCA::IsFormatSupported(const _hmwUID& source, const _hmwUID& destination) {
  const bool to_rgba = Lists({&OXELUID_RGBA_RAW_32, &OXELUID_RGBA_S2_14, &OXELUID_RGBA_FLOAT}, destination);
  return IsConvertibleMono(FindFormat(source)) && (to_rgba || IsPlainYcc422(FindFormat(destination)));
}

int koJXMono2RGBAorYCCA::Verify() {
  if (koJXMonadicConvertProc::Verify() != oxelSuccess) return oxelFailure;
  if (VerifyPair(IsFormatSupported(FormatOf(m_pInput), OutputFormat()), oxelErrFormatNotSupported) != oxelSuccess) {
    return oxelFailure;
  }
  // The mode is held to the range of the enum, because the kernels treat a value other than zero
  // or computed as opaque.
  if (m_eAlphaMode < koJXAlphaModeZero || m_eAlphaMode > koJXAlphaModeComputed) return Fail(oxelErrInvalidAlphaMode);
  return oxelSuccess;
}

int koJXMono2RGBAorYCCA::DoEffect() {
  const FormatInfo& from = FindFormat(m_oInputView.m_Format);
  const FormatInfo& to = FindFormat(m_oOutputView.m_Format);
  // This tests for rows and not IsFormatSupported, so BGRA and RGB of video levels are converted
  // here as well.
  if (!MonoToColorHasRows(from, to)) return RefusePair(oxelErrFormatNotSupported);

  const Kernel kernel = ChooseKernel(from, to);
  const Settings settings = {m_bUseSSE2 != 0, m_eAlphaMode};
  // Video levels take a second row, for the alpha at full range.
  const size_t rows = IsRgbOfVideoLevels(to) ? 2 : 1;
  // Widened before multiplying, so the product is not formed in int. A width of 1920 takes 7680
  // bytes for float, and 3840 for bytes of video levels with their two rows.
  const size_t scratch_bytes = rows * size_t(m_oFullProcessedRegion.size.x) * to.SampleSize();
  // Each row dithers from a start of its own, so the rows do not depend on each other.
  return ForEachRow(
      {.poll = Poll::kFunctionAfterEachRow, .parallel_unless_observed = true, .scratch_bytes = scratch_bytes},
      [&](const Row& row) {
        // The dither depends on the row's number plus the view's offset, not on the order in which
        // rows run. An empty RowDither turns diffusion off.
        kernel(row, settings, m_bDoDithering ? RowDither(row.y + m_oInputView.m_OffsetY) : RowDither());
      });
}
