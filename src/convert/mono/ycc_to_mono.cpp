/*
 * Takes the luma out of 4:2:2 YCbCr images and converts it to mono, ignoring chroma and alpha.
 * DoEffect checks the formats, chooses a kernel by the two depths and runs it for each row, with
 * scratch for one row of luma.
 */
#include "jx/convert/ycc_to_mono.h"

#include "convert/mono/mono_levels.h"
#include "jx/convert/mono_rows.h"

using namespace kojx;
using namespace kojx::convert;

namespace {

template <class Luma, class Mono>
void ToMonoRow(const Row& row, bool use_sse2, const RowDither& dither) {
  Luma* const luma = row.Scratch<Luma>();
  koJXConvertUYVYToY(use_sse2, row.In<Luma>(), luma, row.width);
  // Dithering has no effect on byte sources, as LumaToMono skips it for byte luma.
  LumaToMono(use_sse2, luma, row.Out<Mono>(), row.width, StartOf(dither, 0));
}

auto ChooseKernel(const FormatInfo& from, const FormatInfo& to) {
  return WithColorSample(from.kind, [&]<class Luma>(Luma) {
    return WithMonoSample(to.kind, []<class Mono>(Mono) { return &ToMonoRow<Luma, Mono>; });
  });
}

}  // namespace

int koJXYCCA2Mono::IsFormatSupported(const _hmwUID& source, const _hmwUID& destination) {
  return IsPlainYcc422(FindFormat(source)) && IsConvertibleMono(FindFormat(destination));
}

int koJXYCCA2Mono::Verify() {
  if (koJXMonadicConvertProc::Verify() != oxelSuccess) return oxelFailure;
  return VerifyPair(IsFormatSupported(FormatOf(m_pInput), OutputFormat()), oxelErrFormatNotSupported);
}

int koJXYCCA2Mono::DoEffect() {
  // ChooseKernel treats unknown kinds as bytes, so unsupported pairs must be turned away first.
  if (!IsFormatSupported(m_oInputView.m_Format, m_oOutputView.m_Format)) return RefusePair(oxelErrFormatNotSupported);

  const FormatInfo& from = FindFormat(m_oInputView.m_Format);
  const auto kernel = ChooseKernel(from, FindFormat(m_oOutputView.m_Format));
  // Luma is unpacked before its depth changes, so the source's sample size counts: 1920 pixels of
  // S2.14 take 3840 bytes.
  const size_t scratch_bytes = size_t(m_oFullProcessedRegion.size.x) * from.SampleSize();
  // Each row dithers from a start of its own, so the rows do not depend on each other.
  return ForEachRow(
      {.poll = Poll::kFunctionAfterEachRow, .parallel_unless_observed = true, .scratch_bytes = scratch_bytes},
      [&](const Row& row) {
        kernel(row, m_bUseSSE2 != 0, m_bDoDithering ? RowDither(row.y + m_oInputView.m_OffsetY) : RowDither());
      });
}
