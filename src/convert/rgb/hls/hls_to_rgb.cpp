#include "jx/convert/hls_to_rgb.h"

#include <cstdint>

#include "convert/rgb/hls/color_model_row.h"
#include "jx/base/error_codes.h"
#include "jx/format/format_uids.h"
#include "jx/image/plane_layout.h"
#include "jx/processor/kernel_table.h"

using namespace kojx;

namespace {

using Kernel = convert::ColorModelKernel<koJXHLSA2RGBA>;

constexpr Kernel kKernels[] = {
    {&OXELUID_HLSA_RAW_32, &OXELUID_RGBA_RAW_32, &koJXHLSA2RGBA::Convert8},
    {&OXELUID_HLSA_RAW_64, &OXELUID_RGBA_RAW_64, &koJXHLSA2RGBA::Convert16},
};

}  // namespace

int koJXHLSA2RGBA::Verify() {
  if (koJXMonadicConvertProc::Verify() != oxelSuccess) return oxelFailure;
  const Kernel* const kernel = FindKernelFrom(kKernels, InputFormat());
  // An input that is not HLSA is refused, where RGBA to HLSA says that its input is not RGB.
  if (!kernel) return Fail(oxelErrFormatRefused);
  return OutputFormat() == *kernel->to ? oxelSuccess : Fail(oxelErrFormatNotSupported);
}

int koJXHLSA2RGBA::DoEffect() {
  const Kernel* const kernel = FindKernelFrom(kKernels, InputFormat());
  if (!kernel) return oxelFailure;
  return HaveSamePixelSize(*kernel->to, OutputFormat()) ? (this->*kernel->run)() : Fail(oxelErrFormatNotSupported);
}

int koJXHLSA2RGBA::Convert8() {
  return ForEachRow(convert::kColorModelRows, convert::kColorModelRow<uint8_t, oxelColorModelHLS, oxelColorModelRGB>);
}
int koJXHLSA2RGBA::Convert16() {
  return ForEachRow(convert::kColorModelRows, convert::kColorModelRow<uint16_t, oxelColorModelHLS, oxelColorModelRGB>);
}
