/*
 * Averages several images in raw RGBA or mono of 8 or 16 bits. Verify checks the output format
 * against the list, and DoEffect hands a per-pixel functor to the base, which walks the images.
 */
#include "jx/blend/average.h"

#include <typeinfo>

#include "jx/base/uid_list.h"
#include "processor/refusal.h"

namespace {

constexpr const _hmwUID* kFormats[] = {&OXELUID_RGBA_RAW_32, &OXELUID_RGBA_RAW_64, &OXELUID_MONO_RAW_8,
                                       &OXELUID_MONO_RAW_16};

}  // namespace

int koJXAverageProc::Execute() {
  return kojx::processor::WithCodeOfVerify(
      *this, [this] { return koJXMultiImgPixelProc::Execute(); },
      [this] { return GetLastError().GetErrorCode() == oxelErrFormatNotSupported; });
}

int koJXAverageProc::Verify() {
  if (koJXMultiImgPixelProc::Verify() != oxelSuccess) return oxelFailure;
  return kojx::Lists(kFormats, OutputFormat()) ? oxelSuccess : Fail(oxelErrFormatNotSupported);
}

// A derived class counts as reading each slot, whatever ProcessesInputsFormat says.
bool koJXAverageProc::ReadsSlot(unsigned /*slot*/) const {
  return ProcessesInputsFormat() || !IsExactly(typeid(koJXAverageProc));
}

int koJXAverageProc::DoEffect() { return ProcessAnyFormat(CAverageChannelOfPixel()); }
