// The format tables of the keyers that are one class. Each row says whether Verify takes the format: a host that skips
// Verify still gets only formats whose rows fit the kernel.
#pragma once

#include <cstdint>
#include <iterator>

#include "jx/format/format_uids.h"

namespace kojx::key {

/// A kernel and whether Verify takes its format.
template <class Function>
struct KeyerKernel {
  const _hmwUID* format;
  Function* run;
  bool verified;
};

/// Four-sample RGB of 8 and 16 bits, S2.14 and float, by sample type: `Kernel<T>` for each.
template <class Function, template <class> class Kernel>
struct FourSampleRgb {
  static constexpr KeyerKernel<Function> kTable[] = {
      {&OXELUID_RGBA_RAW_32, Kernel<uint8_t>::Run, true},        {&OXELUID_RGBA_RAW_64, Kernel<uint16_t>::Run, true},
      {&OXELUID_RGBA_S2_14, Kernel<int16_t>::Run, true},         {&OXELUID_RGBA_FLOAT, Kernel<float>::Run, true},
      {&OXELUID_RGBA_RAW_32_VIDEO, Kernel<uint8_t>::Run, false}, {&OXELUID_BGRA_RAW_32, Kernel<uint8_t>::Run, false},
      {&OXELUID_BGRA_RAW_32_VIDEO, Kernel<uint8_t>::Run, false}, {&OXELUID_RGBA_16, Kernel<uint16_t>::Run, false},
      {&OXELUID_BGRA_16, Kernel<uint16_t>::Run, false},          {&OXELUID_BGRA_S2_14, Kernel<int16_t>::Run, false},
  };
};

/// The 8-bit 4:2:2 formats of the keyers that walk rows in memory order, split fields included.
inline constexpr const _hmwUID* kVideoPairFormats[] = {
    &OXELUID_YCC_422_16,       &OXELUID_YCC_422_16_SF_NTSC,    &OXELUID_YCC_422_16_SF_PAL,
    &OXELUID_YCC709_422_16,    &OXELUID_YCC709_422_16_SF_EVEN, &OXELUID_YCC709_422_16_SF_ODD,
    &OXELUID_CbYCrY_16,        &OXELUID_CbYCrY709_16,          &OXELUID_CbYCrY_16_SF_TFL,
    &OXELUID_CbYCrY_16_SF_TFF, &OXELUID_CbYCrY709_16_SF_TFL,   &OXELUID_CbYCrY709_16_SF_TFF,
};

/// The row of `format` that Verify takes, or null.
template <class Table>
auto FindVerified(const Table& table, const _hmwUID& format) -> decltype(&*std::begin(table)) {
  for (const auto& entry : table) {
    if (*entry.format == format) return entry.verified ? &entry : nullptr;
  }
  return nullptr;
}

}  // namespace kojx::key
