// The AVX2 twin of the chroma spill of 8-bit RGBA: the SSE2 blocks over eight lanes, each half the four pixels of one
// SSE2 step; the pixels that are left go to the SSE2 kernel.
#pragma once

#include <cstdint>

#include "jx/key/spill_correction.h"
#include "key/lanes_avx2.h"
#include "key/spill/chroma_spill_sse2.h"

namespace kojx::key {

/// ChromaSpillRgbaSse2 on `count` pixels, a multiple of four. Flattened, so that the blocks compile for AVX2.
JX_AVX2 [[gnu::flatten]] inline void ChromaSpillRgbaAvx2(const koJXSpillCorrection::Prepared& p, bool rec709,
                                                         const uint8_t* a, const uint8_t* b, uint8_t* out, int count) {
  const int done = spill_lanes::ChromaSpillBlocks<Avx2Lanes>(p, rec709, a, b, out, count);
  avx2::LeaveAvx();
  ChromaSpillRgbaSse2(p, rec709, a + 4 * done, b + 4 * done, out + 4 * done, count - done);
}

}  // namespace kojx::key
