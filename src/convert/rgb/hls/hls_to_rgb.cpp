#include "jx/convert/hls_to_rgb.h"

#include <cstdint>

#include "convert/rgb/hls/color_model_row.h"

using namespace kojx;

namespace {

using convert::ColorModelConverter;

constexpr oxelColorModel kFrom = oxelColorModelHLS, kTo = oxelColorModelRGB;

/// An input that is not HLSA is refused, where RGBA to HLSA says that its input is not RGB.
constexpr int kOtherInput = oxelErrFormatRefused;

}  // namespace

int koJXHLSA2RGBA::Verify() { return ColorModelConverter::Verify<kFrom, kTo>(*this, kOtherInput); }

int koJXHLSA2RGBA::DoEffect() {
  return ColorModelConverter::DoEffect<kFrom, kTo>(*this, kOtherInput, convert::OutputAlphaPlane::kTaken);
}

int koJXHLSA2RGBA::Convert8() { return ColorModelConverter::Rows<uint8_t, kFrom, kTo>(*this); }
int koJXHLSA2RGBA::Convert16() { return ColorModelConverter::Rows<uint16_t, kFrom, kTo>(*this); }
