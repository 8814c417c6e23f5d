/*
 * Turns HLSA pixels into RGBA of the same depth, passing each pixel through a koJXColor that is
 * set in one colour model and read back in the other. The kernel table ties an input format to its
 * single output format and to the member that runs it. Verify holds both formats against that
 * table, while DoEffect looks the kernel up again by the input alone.
 */
#include "jx/convert/hls_to_rgb.h"

#include "jx/color/color.h"
#include "jx/format/format_uids.h"
#include "jx/image/plane_layout.h"

using namespace kojx;

namespace {

template <class Sample, auto kSet, auto kGet>
void ConvertRow(const Row& row) {
  koJXColor color;
  for (ptrdiff_t x = 0; x < row.width; ++x) {
    (color.*kSet)(row.In<Sample>() + 4 * x, oxelColorModelHLS);
    (color.*kGet)(row.Out<Sample>() + 4 * x, oxelColorModelRGB);
  }
}

struct Kernel {
  const _hmwUID* from;
  const _hmwUID* to;
  int (koJXHLSA2RGBA::*run)();
};

constexpr Kernel kKernels[] = {
    {&OXELUID_HLSA_RAW_32, &OXELUID_RGBA_RAW_32, &koJXHLSA2RGBA::Convert8},
    {&OXELUID_HLSA_RAW_64, &OXELUID_RGBA_RAW_64, &koJXHLSA2RGBA::Convert16},
};

}  // namespace

int koJXHLSA2RGBA::Verify() {
  if (koJXMonadicConvertProc::Verify() != oxelSuccess) return oxelFailure;
  const Kernel* const kernel = FindKernelFrom(kKernels, InputFormat());
  if (!kernel) return Fail(oxelErrFormatRefused);
  return OutputFormat() == *kernel->to ? oxelSuccess : Fail(oxelErrFormatNotSupported);
}

int koJXHLSA2RGBA::DoEffect() {
  const Kernel* const kernel = FindKernelFrom(kKernels, InputFormat());
  if (!kernel) return oxelFailure;
  // Less strict than Verify, which wants the exact output format: here an output whose pixels have
  // the same size as the kernel's is enough.
  return HaveSamePixelSize(*kernel->to, OutputFormat()) ? (this->*kernel->run)() : Fail(oxelErrFormatNotSupported);
}

int koJXHLSA2RGBA::Convert8() {
  return ForEachRow({.poll = Poll::kAfterEachRow}, [](const Row& row) {
    ConvertRow<uint8_t, &koJXColor::SetColorAs32, &koJXColor::GetColorAs32>(row);
  });
}

int koJXHLSA2RGBA::Convert16() {
  return ForEachRow({.poll = Poll::kAfterEachRow}, [](const Row& row) {
    ConvertRow<uint16_t, &koJXColor::SetColorAs64, &koJXColor::GetColorAs64>(row);
  });
}
