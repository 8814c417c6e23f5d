// The AVX2 twin of the luma key's vector rows: the SSE2 blocks over eight lanes, each half the four pixels of one SSE2
// step; the pixels that are left go to the SSE2 rows.
#pragma once

#include <cstdint>

#include "key/lanes_avx2.h"
#include "key/luma/luma_rows_sse2.h"

namespace kojx::key {

/// KeyRgbaPixelsSse2 on `count` pixels, a multiple of four. Flattened, so that the blocks compile for AVX2.
JX_AVX2 [[gnu::flatten]] inline void KeyRgbaPixelsAvx2(const LumaVectorRun& run, const uint8_t* key_source,
                                                       const uint8_t* fill, uint8_t* out, int count) {
  const int done = luma_lanes::KeyRgbaBlocks<Avx2Lanes>(run, key_source, fill, out, count);
  avx2::LeaveAvx();
  KeyRgbaPixelsSse2(run, key_source + 4 * done, fill + 4 * done, out + 4 * done, count - done);
}

}  // namespace kojx::key
