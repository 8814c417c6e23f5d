#include "jx/convert/rgba_to_hlsa.h"

#include <cstdint>

#include "convert/rgb/hls/color_model_row.h"

using namespace kojx;

namespace {

using convert::ColorModelConverter;

constexpr oxelColorModel kFrom = oxelColorModelRGB, kTo = oxelColorModelHLS;

/// An input that is not RGBA is reported as not RGB, where HLSA to RGBA merely refuses it.
constexpr int kOtherInput = oxelErrFormatNotRGB;

}  // namespace

int koJXRGBA2HLSA::Verify() { return ColorModelConverter::Verify<kFrom, kTo>(*this, kOtherInput); }

int koJXRGBA2HLSA::DoEffect() {
  // Unlike HLSA to RGBA, an output with an alpha plane of its own is not supported.
  return ColorModelConverter::DoEffect<kFrom, kTo>(*this, kOtherInput, convert::OutputAlphaPlane::kRefused);
}

int koJXRGBA2HLSA::Convert8() { return ColorModelConverter::Rows<uint8_t, kFrom, kTo>(*this); }
int koJXRGBA2HLSA::Convert16() { return ColorModelConverter::Rows<uint16_t, kFrom, kTo>(*this); }
