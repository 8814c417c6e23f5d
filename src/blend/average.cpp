#include "jx/blend/average.h"

#include <typeinfo>

#include "jx/base/uid_list.h"

namespace {

constexpr const _hmwUID* kFormats[] = {&OXELUID_RGBA_RAW_32, &OXELUID_RGBA_RAW_64, &OXELUID_MONO_RAW_8,
                                       &OXELUID_MONO_RAW_16};

}  // namespace

int koJXAverageProc::Verify() {
  if (koJXMultiImgPixelProc::Verify() != oxelSuccess) return oxelFailure;
  return kojx::Lists(kFormats, OutputFormat()) ? oxelSuccess : Fail(oxelErrFormatNotSupported);
}

bool koJXAverageProc::ReadsSlot(unsigned /*slot*/) const {
  return ProcessesInputsFormat() || !IsExactly(typeid(koJXAverageProc));
}

int koJXAverageProc::DoEffect() { return ProcessAnyFormat(CAverageChannelOfPixel()); }
