// Rows of mono and of 4:2:2 in which each output sample is a function of the two inputs' samples and of the mask.
//
// The function is a `mix` object with a scalar and a vector form. They may round differently, so the size of a block
// and the mask steps that a block takes are part of the result.
//
//     T       mix(T a, T b, T mask)                     a row without a mask passes unity
//     __m128i mix(__m128i a, __m128i b, __m128i mask)   for uint8_t: sixteen bytes
//     __m128  mix(__m128 a, __m128 b, __m128 mask)      for S2.14 and float: four samples, not normalised or clamped;
//                                                       S2.14 results are rounded to even and saturated
//
// `a` comes from the row's `in` and `b` from its `in_b`. uint16_t has no vector form. The channel bits play no part.
// For a luma mask, pass the row through WithLumaMask first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "jx/pixel/pair_layout.h"
#include "jx/pixel/sample_traits.h"
#include "jx/pixel/sse2.h"
#include "jx/processor/row.h"

namespace kojx {

/// Whether the row has a mask whose samples lie `samples` of T apart.
template <class T>
constexpr bool HasMaskStep(const MaskRow& mask, int samples) {
  return mask.samples && mask.step == samples * int{sizeof(T)};
}

namespace sse2 {

/// The S2.14 or float mask samples of pixels `x` to `x + 3`, not normalised. Reads nothing beyond the last.
template <class T>
inline __m128 LoadMask(const MaskRow& mask, int x) {
  if (mask.step == sizeof(T)) return LoadAsFloats(reinterpret_cast<const T*>(mask.samples) + x);
  return _mm_setr_ps(mask.At<T>(x), mask.At<T>(x + 1), mask.At<T>(x + 2), mask.At<T>(x + 3));
}

/// The 8-bit mask samples of pixels `x` to `x + 3`, each beside the four bytes of its RGBA pixel.
inline __m128i LoadRgbaMask(const MaskRow& mask, int x) {
  if (mask.step == 1) {
    const __m128i bytes = Load<4>(mask.samples + x);
    const __m128i doubled = _mm_unpacklo_epi8(bytes, bytes);
    return _mm_unpacklo_epi16(doubled, doubled);
  }
  const auto at = [&](int offset) { return int(mask.At<uint8_t>(x + offset) * 0x01010101u); };
  return _mm_setr_epi32(at(0), at(1), at(2), at(3));
}

/// Eight 8-bit mask samples, each beside the bytes of four pairs that it governs: a pair's chroma goes with its first.
inline __m128i LoadPairMask(const uint8_t* mask, const PairLayout& layout) {
  const __m128i words = LoadBytesAsWords(mask);
  const __m128i of_chroma = ShuffleWords<0, 0, 2, 2>(words);
  return layout == kChromaFirst ? _mm_or_si128(of_chroma, _mm_slli_epi16(words, 8))
                                : _mm_or_si128(words, _mm_slli_epi16(of_chroma, 8));
}

}  // namespace sse2

namespace masked_rows_detail {

/// Mixes one vector of samples, which starts at sample `index` of the row.
template <class T, class Mix, class Vector>
inline void MixVector(const Row& row, ptrdiff_t index, Vector mask, const Mix& mix) {
  const T* a = row.In<T>() + index;
  const T* b = row.InB<T>() + index;
  if constexpr (std::is_same_v<T, uint8_t>) {
    sse2::Store(row.out + index, mix(sse2::Load(a), sse2::Load(b), mask));
  } else {
    const __m128 mixed = mix(sse2::LoadAsFloats(a), sse2::LoadAsFloats(b), mask);
    sse2::StoreRounded(row.Out<T>() + index, mixed);
  }
}

/// Bytes need a mask without gaps. S2.14 and float also take every second sample, which is luma read in place.
template <class T>
constexpr bool BlocksTakeMask(const MaskRow& mask) {
  return HasMaskStep<T>(mask, 1) || (std::is_signed_v<T> && HasMaskStep<T>(mask, 2));
}

/// Returns the number of pixels done.
template <class T, class Mix>
int MixMonoBlocks(const Row row, const Mix mix) {
  constexpr int kBlock = std::is_same_v<T, uint8_t> ? 16 : 8;
  const int columns = row.width / kBlock * kBlock;
  if constexpr (std::is_same_v<T, uint8_t>) {
    for (int x = 0; x < columns; x += 16) MixVector<T>(row, x, sse2::Load(row.mask.samples + x), mix);
  } else {
    for (int x = 0; x < columns; x += 4) MixVector<T>(row, x, sse2::LoadMask<T>(row.mask, x), mix);
  }
  return columns;
}

/// Returns the number of pixels done. S2.14 and float are always chroma first.
template <class T, class Mix>
int MixPairBlocks(const Row row, const PairLayout layout, const Mix mix) {
  constexpr int kBlock = 8;
  const int columns = row.width / kBlock * kBlock;
  if constexpr (std::is_same_v<T, uint8_t>) {
    for (int x = 0; x < columns; x += 8) {
      MixVector<T>(row, ptrdiff_t{2} * x, sse2::LoadPairMask(row.mask.samples + x, layout), mix);
    }
  } else {
    for (int x = 0; x < columns; x += 4) {
      const __m128 mask = sse2::LoadMask<T>(row.mask, x);
      MixVector<T>(row, ptrdiff_t{2} * x, sse2::Shuffle<0, 0, 0, 1>(mask), mix);
      MixVector<T>(row, ptrdiff_t{2} * x + 4, sse2::Shuffle<2, 2, 2, 3>(mask), mix);
    }
  }
  return columns;
}

}  // namespace masked_rows_detail

/// One sample to a pixel. Blocks are of 16 bytes, or of 8 deeper samples.
template <class T, class Mix>
void MixMonoRow(const Row& row, const Mix& mix, bool use_sse2) {
  using namespace masked_rows_detail;
  int x = 0;
  if constexpr (!std::is_same_v<T, uint16_t>) {
    if (use_sse2 && BlocksTakeMask<T>(row.mask)) x = MixMonoBlocks<T>(row, mix);
  }
  for (; x < row.width; ++x) {
    row.Out<T>()[x] = mix(row.In<T>()[x], row.InB<T>()[x], row.mask.AtOr<T>(x, koJXFormat<T>::kUnity));
  }
}

/// 4:2:2, in blocks of 8 pixels. The mask of a pair's first pixel also governs its chroma. An odd last pixel is not
/// mixed: see RepeatIntoOddPixel.
template <class T, class Mix>
void MixPairRow(const Row& row, const PairLayout& layout, const Mix& mix, bool use_sse2) {
  using namespace masked_rows_detail;
  int x = use_sse2 && BlocksTakeMask<T>(row.mask) ? MixPairBlocks<T>(row, layout, mix) : 0;
  for (; x + 1 < row.width; x += 2) {
    const T first = row.mask.AtOr<T>(x, koJXFormat<T>::kUnity);
    const T second = row.mask.AtOr<T>(x + 1, koJXFormat<T>::kUnity);
    for (int i = 0; i < 4; ++i) {
      const ptrdiff_t index = ptrdiff_t{2} * x + i;
      row.Out<T>()[index] = mix(row.In<T>()[index], row.InB<T>()[index], i == layout.y1 ? second : first);
    }
  }
  RepeatIntoOddPixel(row.Out<T>(), row.width, layout);
}

}  // namespace kojx
