#include "jx/convert/rgba_to_hlsa.h"

#include <cstdint>

#include "convert/rgb/hls/color_model_row.h"

using namespace kojx;

namespace {

using Converter = convert::ColorModelConverter<koJXRGBA2HLSA, oxelColorModelRGB, oxelColorModelHLS>;

}  // namespace

int koJXRGBA2HLSA::Verify() {
  // An input that is not RGBA is reported as not RGB, where HLSA to RGBA merely refuses it.
  return Converter::Verify(*this, oxelErrFormatNotRGB);
}

int koJXRGBA2HLSA::DoEffect() {
  // Unlike HLSA to RGBA, an output with an alpha plane of its own is not supported.
  return Converter::DoEffect(*this, convert::OutputAlphaPlane::kRefused);
}

int koJXRGBA2HLSA::Convert8() { return Converter::Rows<uint8_t>(*this); }
int koJXRGBA2HLSA::Convert16() { return Converter::Rows<uint16_t>(*this); }
