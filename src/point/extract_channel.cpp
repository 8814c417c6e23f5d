#include "jx/point/extract_channel.h"

#include <cstring>

#include "jx/format/format.h"

using namespace kojx;

namespace {

template <size_t kSampleSize>
void ExtractRow(const Row& row, int index) {
  const uint8_t* const in = row.in + index * kSampleSize;
  uint8_t* const out = row.out;
  for (size_t x = 0, width = row.width; x < width; ++x) {
    std::memcpy(out + x * kSampleSize, in + 4 * x * kSampleSize, kSampleSize);
  }
}

struct Kernel {
  const _hmwUID* from;
  const _hmwUID* to;
  void (*run)(const Row&, int index);
};

constexpr Kernel kKernels[] = {
    {&OXELUID_RGBA_RAW_32, &OXELUID_MONO_RAW_8, ExtractRow<1>},
    {&OXELUID_RGBA_RAW_32, &OXELUID_MONO_RAW_8_TD, ExtractRow<1>},
    {&OXELUID_RGBA_RAW_64, &OXELUID_MONO_RAW_16, ExtractRow<2>},
    {&OXELUID_RGBA_RAW_64, &OXELUID_MONO_RAW_16_TD, ExtractRow<2>},
    {&OXELUID_RGBA_S2_14, &OXELUID_MONO_S2_14, ExtractRow<2>},
    {&OXELUID_RGBA_FLOAT, &OXELUID_MONO_FLOAT, ExtractRow<4>},
};

}  // namespace

int koJXExtractChannel::Verify() {
  if (koJXMonadicConvertProc::Verify() != oxelSuccess) return oxelFailure;
  const bool from_rgb = FindKernelFrom(kKernels, InputFormat()) != nullptr;
  if (VerifyPair(from_rgb, oxelErrFormatNotRGB) != oxelSuccess) return oxelFailure;
  const bool copies = FindKernel(kKernels, InputFormat(), OutputFormat()) != nullptr;
  if (VerifyPair(copies, oxelErrFormatNotSupported) != oxelSuccess) return oxelFailure;
  return IsOneOfFour(m_eChannel) ? oxelSuccess : Fail(oxelErrInvalidChannel);
}

int koJXExtractChannel::DoEffect() {
  // Nothing is written yet: Verify may find a cause first, a mask or a mode that the run takes.
  if (!FindKernelFrom(kKernels, InputFormat())) return RefusePair(oxelErrFormatNotRGB);
  // Only the table's outputs take the channel's bits as they are: another whose pixels have the size of its samples
  // holds another kind of sample, in which the bits would mean something else.
  const Kernel* const kernel = FindKernel(kKernels, InputFormat(), OutputFormat());
  if (!kernel) return RefusePair(oxelErrFormatNotSupported);
  const int index = SampleIndex(m_eChannel);
  return ForEachRow({.parallel_unless_observed = true}, [&](const Row& row) { kernel->run(row, index); });
}
