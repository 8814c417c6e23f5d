#include "jx/convert/hls_to_rgb.h"

#include <cstdint>

#include "convert/rgb/hls/color_model_row.h"

using namespace kojx;

namespace {

using Converter = convert::ColorModelConverter<koJXHLSA2RGBA, oxelColorModelHLS, oxelColorModelRGB>;

}  // namespace

int koJXHLSA2RGBA::Verify() {
  // An input that is not HLSA is refused, where RGBA to HLSA says that its input is not RGB.
  return Converter::Verify(*this, oxelErrFormatRefused);
}

int koJXHLSA2RGBA::DoEffect() { return Converter::DoEffect(*this, convert::OutputAlphaPlane::kTaken); }

int koJXHLSA2RGBA::Convert8() { return Converter::Rows<uint8_t>(*this); }
int koJXHLSA2RGBA::Convert16() { return Converter::Rows<uint16_t>(*this); }
