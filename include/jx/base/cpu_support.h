// What the processor offers.
#pragma once

#include <cstdint>

#include "jx/base/api.h"

/// The instruction sets that a host can ask about.
enum koJXProcSupport : int32_t {
  koJXProcSupportMMX = 0x00800000,
  koJXProcSupportFastSaveRestore = 0x01000000,
  koJXProcSupportExtendedState = 0x01000001,
  koJXProcSupportSSE = 0x02000000,
  koJXProcSupportSSE2 = 0x04000000,
};

/// 1 for the values above, which every x86-64 processor has; 0 for any other.
JX_API int koJXIsSupported(koJXProcSupport feature);

namespace kojx {

/// Whether the processor and the operating system support AVX2, which adds 256-bit integer vectors. Asked once.
JX_API bool ProcessorHasAvx2();

}  // namespace kojx

/// Makes the calling thread treat denormal floats as zero, both operands and results. Loading the library does this to
/// the loading thread.
JX_API void koJXEnableFTZAndDAZModesIfSupported();
