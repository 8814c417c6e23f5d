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

/// Makes the calling thread treat denormal floats as zero, both operands and results; a second call changes nothing.
/// Loading the library does this to the loading thread, and the threads that it starts afterwards inherit the modes.
/// Any other thread (one started before the library was loaded, or one that cleared them) computes with denormals, so
/// that a float run that it calls may give other bytes where its input holds subnormal numbers; call this on it, with
/// the rounding mode left to nearest, to get the loading thread's results. Whatever the concurrency, the threads that
/// share a run's rows take the modes of the thread that runs it.
JX_API void koJXEnableFTZAndDAZModesIfSupported();
