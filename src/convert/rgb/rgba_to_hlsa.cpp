/*
 * Converts RGBA rows of 8 or 16 bits a sample to HLSA of the same depth. Verify accepts just the
 * two pairs of equal depth. DoEffect chooses the sample type from the input format, and Convert
 * checks the output's layout before RgbaToHlsaRow takes each pixel through a koJXColor.
 */
#include "jx/convert/rgba_to_hlsa.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "jx/base/error_codes.h"
#include "jx/color/color.h"
#include "jx/format/format.h"

using namespace kojx;

namespace {

// The pixel is overwritten in place: the color holds its value between the two calls, so the set
// must come first.
void RgbaToHlsa(koJXColor& color, std::array<uint8_t, 4>& pixel) {
  color.SetColorAs32(pixel.data(), oxelColorModelRGB);
  color.GetColorAs32(pixel.data(), oxelColorModelHLS);
}

void RgbaToHlsa(koJXColor& color, std::array<uint16_t, 4>& pixel) {
  color.SetColorAs64(pixel.data(), oxelColorModelRGB);
  color.GetColorAs64(pixel.data(), oxelColorModelHLS);
}

template <class Sample>
void RgbaToHlsaRow(const Row& row) {
  koJXColor color;
  for (int x = 0; x < row.width; ++x) {
    std::array<Sample, 4> pixel;
    // Copying through a local array means that the row pointers need no alignment for 16-bit
    // samples.
    std::memcpy(&pixel, row.in + x * sizeof pixel, sizeof pixel);
    RgbaToHlsa(color, pixel);
    std::memcpy(row.out + x * sizeof pixel, &pixel, sizeof pixel);
  }
}

}  // namespace

int koJXRGBA2HLSA::Verify() {
  if (const int result = koJXMonadicConvertProc::Verify(); result != oxelSuccess) return result;
  const bool bytes = InputFormat() == OXELUID_RGBA_RAW_32;
  if (!bytes && InputFormat() != OXELUID_RGBA_RAW_64) return Fail(oxelErrFormatNotRGB);
  if (OutputFormat() != (bytes ? OXELUID_HLSA_RAW_32 : OXELUID_HLSA_RAW_64)) return Fail(oxelErrFormatNotSupported);
  return oxelSuccess;
}

int koJXRGBA2HLSA::DoEffect() {
  if (InputFormat() == OXELUID_RGBA_RAW_32) return Convert8();
  if (InputFormat() == OXELUID_RGBA_RAW_64) return Convert16();
  return oxelFailure;
}

int koJXRGBA2HLSA::Convert8() { return Convert<uint8_t>(); }
int koJXRGBA2HLSA::Convert16() { return Convert<uint16_t>(); }

template <class Sample>
int koJXRGBA2HLSA::Convert() {
  // A format's pixel size can include a separate alpha plane, or be that of a word which several pixels share.
  const bool fits = m_oOutputView.m_HelperPixelSize == sizeof(Sample[4]) && !m_oOutputView.m_bSepAlpha &&
                    oxelGetPixelSizeAlignmentFromFormat(OutputFormat()) == 1;
  // DoEffect looks only at the input format, so the output is checked here: a pixel must take 4
  // bytes for uint8_t and 8 for uint16_t.
  if (!fits) return Fail(oxelErrFormatNotSupported);
  return ForEachRow({.poll = Poll::kAfterEachRow}, [](const Row& row) { RgbaToHlsaRow<Sample>(row); });
}
