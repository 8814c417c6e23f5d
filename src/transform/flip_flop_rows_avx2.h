// FlopRow at twice the width, for pixels whose size divides a vector. What is left of a row goes to FlopRow.
#pragma once

#include "jx/pixel/avx2.h"
#include "transform/flip_flop_rows.h"

namespace kojx::transform {

/// Reverses the order of the pixels of `kSize` bytes in a vector.
template <int kSize>
JX_AVX2 __m256i ReversePixelsAvx2(__m256i pixels) {
  constexpr int kSwapHalves = 0x4E;  // Lanes 2, 3, 0, 1 of 64 bits.
  if constexpr (kSize == 1) {
    const __m256i backwards = _mm256_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0,  //
                                               15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    return _mm256_permute4x64_epi64(_mm256_shuffle_epi8(pixels, backwards), kSwapHalves);
  } else if constexpr (kSize == 2) {
    const __m256i backwards = _mm256_setr_epi8(14, 15, 12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1,  //
                                               14, 15, 12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1);
    return _mm256_permute4x64_epi64(_mm256_shuffle_epi8(pixels, backwards), kSwapHalves);
  } else if constexpr (kSize == 4) {
    return _mm256_permutevar8x32_epi32(pixels, _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0));
  } else if constexpr (kSize == 8) {
    return _mm256_permute4x64_epi64(pixels, 0x1B);  // Lanes 3, 2, 1, 0.
  } else {
    static_assert(kSize == 16);
    return _mm256_permute4x64_epi64(pixels, kSwapHalves);
  }
}

template <int kSize>
JX_AVX2 void FlopRowAvx2(const uint8_t* last, uint8_t* out, int width) {
  constexpr int kVector = sizeof(__m256i);
  constexpr int kPerVector = kVector / kSize;
  static_assert(kVector % kSize == 0);
  const int end = width / kPerVector * kPerVector;
  for (ptrdiff_t done = 0; done < ptrdiff_t{end} * kSize; done += kVector) {
    avx2::Store(out + done, ReversePixelsAvx2<kSize>(avx2::Load(last + kSize - done - kVector)));
  }
  avx2::LeaveAvx();
  FlopRow<kSize>(last - ptrdiff_t{end} * kSize, out + ptrdiff_t{end} * kSize, width - end);
}

}  // namespace kojx::transform
