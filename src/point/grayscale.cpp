/*
 * Replaces the colours of RGBA pixels by their luma, blended through the mask, and keeps alpha.
 * Verify settles formats and channel mode, and DoEffect picks the 8-bit or 16-bit run; both share
 * GrayscaleRow and differ in sample type and lerp.
 */
#include "jx/point/grayscale.h"

#include "jx/format/format.h"
#include "jx/pixel/luma.h"
#include "jx/pixel/sample_mix.h"

using namespace kojx;

namespace {

template <class Sample, Sample (*kLerp)(Sample, Sample, Sample)>
void GrayscaleRow(const Row& row) {
  const Sample* in = row.In<Sample>();
  Sample* out = row.Out<Sample>();
  for (int x = 0; x < row.width; ++x, in += 4, out += 4) {
    // Taken before any write, so that all three colours blend towards the same luma even when the
    // row is processed in place.
    const Sample luma = Luma601(in[0], in[1], in[2]);
    // Without a mask, unity stands in for it and selects the full effect.
    const Sample mask = row.mask.AtOr(x, koJXFormat<Sample>::kUnity);
    for (int i = 0; i < 3; ++i) out[i] = ApplyMask(in[i], luma, mask, kLerp);
    out[3] = in[3];
  }
}

}  // namespace

int koJXGrayscaleImg::Verify() {
  if (koJXMonadicPixelProc::Verify() != oxelSuccess) return oxelFailure;
  if (OutputFormat() != OXELUID_RGBA_RAW_32 && OutputFormat() != OXELUID_RGBA_RAW_64) {
    return Fail(oxelErrFormatNotSupported);
  }
  // GrayscaleRow writes all three colours without consulting the mode, so a mode that lacks one is
  // refused here.
  return HasAll(m_nProcessingMode, koJXModeColor) ? oxelSuccess : Fail(oxelWarnPartialChannelMask);
}

int koJXGrayscaleImg::DoEffect() {
  if (InputFormat() == OXELUID_RGBA_RAW_32) return Grayscale8();
  const FormatInfo& format = FindFormat(InputFormat());
  if (format.SamplesPerPixel() == 4 && format.SampleSize() == 2) return Grayscale16();
  // Under a mask that Verify refuses, the call gets Verify's code, as where the base's own checks refuse the mask.
  return RefuseAfterTheMask(Fail(oxelErrFormatNotSupported));
}

int koJXGrayscaleImg::Grayscale8() {
  return ForEachRow({.poll = Poll::kAfterEachRow, .parallel_unless_observed = true},
                    [](const Row& row) { GrayscaleRow<uint8_t, LerpTable>(row); });
}

int koJXGrayscaleImg::Grayscale16() {
  return ForEachRow({.poll = Poll::kAfterEachRow, .parallel_unless_observed = true},
                    [](const Row& row) { GrayscaleRow<uint16_t, LerpNorm>(row); });
}
