#include "jx/base/cpu_support.h"

#include <xmmintrin.h>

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

void koJXEnableFTZAndDAZModesIfSupported() {
  constexpr unsigned kFlushToZero = 0x8000;
  constexpr unsigned kDenormalsAreZero = 0x40;
  _mm_setcsr(_mm_getcsr() | kFlushToZero | kDenormalsAreZero);
}
