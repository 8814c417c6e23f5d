#include "jx/convert/rgba_to_hlsa.h"

#include <cstdint>

#include "convert/rgb/hls/color_model_row.h"
#include "jx/base/error_codes.h"
#include "jx/format/format_uids.h"
#include "jx/image/plane_layout.h"
#include "jx/processor/kernel_table.h"

using namespace kojx;

namespace {

using Kernel = convert::ColorModelKernel<koJXRGBA2HLSA>;

constexpr Kernel kKernels[] = {
    {&OXELUID_RGBA_RAW_32, &OXELUID_HLSA_RAW_32, &koJXRGBA2HLSA::Convert8},
    {&OXELUID_RGBA_RAW_64, &OXELUID_HLSA_RAW_64, &koJXRGBA2HLSA::Convert16},
};

}  // namespace

int koJXRGBA2HLSA::Verify() {
  if (koJXMonadicConvertProc::Verify() != oxelSuccess) return oxelFailure;
  const Kernel* const kernel = FindKernelFrom(kKernels, InputFormat());
  // An input that is not RGBA is reported as not RGB, where HLSA to RGBA merely refuses it.
  if (!kernel) return Fail(oxelErrFormatNotRGB);
  return OutputFormat() == *kernel->to ? oxelSuccess : Fail(oxelErrFormatNotSupported);
}

int koJXRGBA2HLSA::DoEffect() {
  const Kernel* const kernel = FindKernelFrom(kKernels, InputFormat());
  if (!kernel) return oxelFailure;
  // Unlike HLSA to RGBA, an output with an alpha plane of its own is not supported.
  const bool fits = HaveSamePixelSize(*kernel->to, OutputFormat()) && !m_oOutputView.HasAlphaPlane();
  return fits ? (this->*kernel->run)() : Fail(oxelErrFormatNotSupported);
}

int koJXRGBA2HLSA::Convert8() {
  return ForEachRow(convert::kColorModelRows, convert::kColorModelRow<uint8_t, oxelColorModelRGB, oxelColorModelHLS>);
}
int koJXRGBA2HLSA::Convert16() {
  return ForEachRow(convert::kColorModelRows, convert::kColorModelRow<uint16_t, oxelColorModelRGB, oxelColorModelHLS>);
}
