// Rows that are read backwards. `last` and `last_pair` point at the part of the source that begins the new row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "jx/pixel/pair_layout.h"
#include "jx/pixel/sample_mix.h"
#include "jx/pixel/sse2.h"
#include "jx/processor/row.h"

namespace kojx::transform {

/// Reverses the order of the pixels of `kSize` bytes in a vector.
template <int kSize>
__m128i ReversePixels(__m128i pixels) {
  if constexpr (kSize == 1) {
    return sse2::SwapBytes(ReversePixels<2>(pixels));
  } else if constexpr (kSize == 2) {
    return sse2::ShuffleWords<3, 2, 1, 0>(ReversePixels<8>(pixels));
  } else if constexpr (kSize == 4) {
    return sse2::Shuffle<3, 2, 1, 0>(pixels);
  } else if constexpr (kSize == 8) {
    return sse2::Shuffle<2, 3, 0, 1>(pixels);
  } else {
    static_assert(kSize == sizeof pixels);
    return pixels;
  }
}

template <int kSize>
void FlopRow(const uint8_t* last, uint8_t* out, int width) {
  constexpr int kVector = sizeof(__m128i);
  const ptrdiff_t size = ptrdiff_t{width} * kSize;
  ptrdiff_t done = 0;
  if constexpr (kVector % kSize == 0) {
    for (; done + kVector <= size; done += kVector) {
      sse2::Store(out + done, ReversePixels<kSize>(sse2::Load(last + kSize - done - kVector)));
    }
  }
  for (; done < size; done += kSize) std::memcpy(out + done, last - done, kSize);
}

/// Mirrors the enabled channels of unmasked pixels of four samples, as many whole vectors as fit, and gives the column
/// at which it stopped. With `flops`, `source` is the last pixel of the source row, and otherwise its first.
template <class Sample>
int MirrorChannelsSse2(const Row& row, const Sample* source, bool flops, unsigned channels) {
  constexpr int kSize = 4 * sizeof(Sample);
  constexpr int kPixels = sizeof(__m128i) / kSize;
  const auto* const bytes = reinterpret_cast<const uint8_t*>(source);
  const __m128i enabled = sse2::ChannelMask<Sample>(channels);
  const int end = row.width / kPixels * kPixels;
  for (ptrdiff_t x = 0; x < end; x += kPixels) {
    const __m128i mirrored =
        flops ? ReversePixels<kSize>(sse2::Load(bytes - (x + kPixels - 1) * kSize)) : sse2::Load(bytes + x * kSize);
    sse2::Store(row.out + x * kSize, sse2::Select(enabled, mirrored, sse2::Load(row.in + x * kSize)));
  }
  return end;
}

/// Chroma lies with the first pixel of a pair. Mirrored, that place falls between two source pairs.
template <class Sample>
void FlopPairsBetweenChroma(const Sample* last_pair, Sample* out, int pairs, PairLayout layout) {
  const auto [cb, y0, cr, y1] = layout;
  for (ptrdiff_t i = 0; i < pairs; ++i, out += 4) {
    const Sample* const pair = last_pair - 4 * i;
    out[y0] = pair[y1];
    out[y1] = pair[y0];
    out[cb] = i == 0 ? pair[cb] : AverageOfTwo(pair[cb], pair[cb + 4]);
    out[cr] = i == 0 ? pair[cr] : AverageOfTwo(pair[cr], pair[cr + 4]);
  }
}

/// The pixels that the vector form takes at a time.
inline constexpr int kPairFlopBlock = 8;

/// The same for whole blocks of bytes.
inline void FlopPairsBetweenChromaSse2(const uint8_t* last_pair, uint8_t* out, int pairs, PairLayout layout) {
  constexpr int16_t s_lEven8Mask = 0x00FF;
  constexpr int16_t s_lOdd8Mask = ~s_lEven8Mask;
  constexpr int kVector = sizeof(__m128i);
  const __m128i luma = _mm_set1_epi16(layout == kChromaFirst ? s_lOdd8Mask : s_lEven8Mask);
  const uint8_t* const end = last_pair + 4;
  __m128i previous_pair = sse2::Load<4>(last_pair);
  for (ptrdiff_t done = 0; done < ptrdiff_t{4} * pairs; done += kVector) {
    const __m128i block = sse2::Load(end - done - kVector);
    const __m128i reversed = ReversePixels<4>(block);
    const __m128i neighbors = _mm_or_si128(_mm_slli_si128(reversed, 4), previous_pair);
    sse2::Stream(out + done, sse2::Select(luma, ReversePixels<2>(block), _mm_avg_epu8(reversed, neighbors)));
    previous_pair = _mm_srli_si128(reversed, 12);
  }
}

/// For where `last` is the first pixel of its pair, as it is in an image of odd width: the chroma keeps its place. If
/// that pixel `is_lone`, the last of its row, it has no Cr and borrows the one before it.
template <class Sample>
void FlopPairsOnChroma(const Sample* last, Sample* out, int pairs, PairLayout layout, bool is_lone) {
  const auto [cb, y0, cr, y1] = layout;
  for (ptrdiff_t i = 0; i < pairs; ++i, out += 4) {
    const Sample* const pair = last - 4 * i;
    out[y0] = pair[y0];
    out[y1] = pair[y1 - 4];
    out[cb] = pair[cb];
    out[cr] = pair[i == 0 && is_lone ? cr - 4 : cr];
  }
}

}  // namespace kojx::transform
