/*
 * Answers processor feature queries and sets the SSE modes for tiny numbers.
 */
#include "jx/base/cpu_support.h"

#include <xmmintrin.h>

// The listed features are reported without a run-time test.
int koJXIsSupported(koJXProcSupport feature) {
  switch (feature) {
    case koJXProcSupportMMX:
    case koJXProcSupportFastSaveRestore:
    case koJXProcSupportExtendedState:
    case koJXProcSupportSSE:
    case koJXProcSupportSSE2:
      return 1;
  }
  return 0;
}

bool kojx::ProcessorHasAvx2() {
  // The compiler's check also asks whether the operating system saves the 256-bit registers.
  static const bool has_avx2 = __builtin_cpu_supports("avx2");
  return has_avx2;
}

// The control register belongs to the calling thread, so each thread needs its own call.
void koJXEnableFTZAndDAZModesIfSupported() {
  constexpr unsigned kFlushToZero = 0x8000;
  constexpr unsigned kDenormalsAreZero = 0x40;
  _mm_setcsr(_mm_getcsr() | kFlushToZero | kDenormalsAreZero);
}
