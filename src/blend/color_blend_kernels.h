// The rows of koJXColorBlendImg. Rows come by value, so that no store can alias them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "blend/mixes.h"
#include "jx/pixel/sample_mix.h"
#include "jx/pixel/sample_mix_sse2.h"
#include "jx/processor/masked_rows.h"

namespace kojx::blend {

/// Where the samples of a row move to, and how far.
template <class Color>
struct Target {
  Color color;
  double alpha = 0;                         ///< In [0, 1].
  unsigned channels = koJXModeAllChannels;  ///< By position.
  int samples_per_pixel = 4;
  bool use_sse2 = false;
};

/// The colour of the S2.14 and float kernels, in the forms that they use. All are in sample units.
template <class T>
struct SignedColor {
  Lanes<T> samples;
  Lanes<float> in_blocks;  ///< What blocks move to under a mask.
  Lanes<float> weighted;   ///< Times alpha.
};

/// Moves the pixels from `first` on towards `color` by `lerp(sample, color, weight_of(mask))`.
template <class T, class WeightOf, class Lerp>
void MovePixels(const Row row, int first, const Target<Lanes<T>> target, const WeightOf weight_of, const Lerp lerp) {
  const int samples = target.samples_per_pixel;
  for (int x = first; x < row.width; ++x) {
    const T mask = row.mask.AtOr<T>(x, koJXFormat<T>::kUnity);
    const T weight = mask <= 0 ? 0 : weight_of(std::min(mask, koJXFormat<T>::kUnity));
    for (int i = 0; i < samples; ++i) {
      const ptrdiff_t index = ptrdiff_t{samples} * x + i;
      const T sample = row.In<T>()[index];
      const bool stays = mask <= 0 || !IsChannelEnabled(target.channels, i);
      row.Out<T>()[index] = stays ? sample : lerp(sample, target.color[index & 3], weight);
    }
  }
}

// ---- 8 bits

using ByteTarget = Target<Lanes<uint8_t>>;

inline void MoveBytePixels(const Row& row, int first, const ByteTarget& target) {
  const auto weight_of = [alpha = FromUnit<uint8_t>(target.alpha)](uint8_t mask) { return uint8_t(Mul8(mask, alpha)); };
  MovePixels(row, first, target, weight_of,
             [](uint8_t from, uint8_t to, uint8_t by) { return LerpTable(from, to, by); });
}

/// Calls `block(sixteen bytes, first pixel)` for the whole blocks of a row, and does the rest pixel by pixel.
template <class Block>
void MoveByteBlocks(const Row row, const ByteTarget& target, const Block block) {
  const int samples = target.samples_per_pixel;
  const int pixels = 16 / samples;
  int x = 0;
  for (; x <= row.width - pixels; x += pixels) {
    const ptrdiff_t index = ptrdiff_t{samples} * x;
    sse2::Store(row.out + index, block(sse2::Load(row.in + index), x));
  }
  MoveBytePixels(row, x, target);
}

/// RGBA, mono or 4:2:2. Its blocks agree with the rest of the row.
inline void BlendBytes(const Row& row, const ByteTarget& target) {
  if (row.mask || !target.use_sse2) return MoveBytePixels(row, 0, target);
  const __m128i color = sse2::Repeat(target.color);
  const __m128i weights = sse2::Repeat(LanesByChannel<uint8_t>(target.channels, FromUnit<uint8_t>(target.alpha), 0));
  MoveByteBlocks(row, target, [=](__m128i bytes, int) { return sse2::LerpTableBytes(bytes, color, weights); });
}

inline void BlendMaskedBytePixelsSse2(const Row& row, const ByteTarget& target) {
  const __m128i color = sse2::Repeat(target.color);
  const ByteMaskGain gain(target.alpha, target.channels);
  MoveByteBlocks(row, target, [=, mask = row.mask](__m128i bytes, int x) {
    return sse2::LerpMinMax(bytes, color, gain.Scale(sse2::LoadRgbaMask(mask, x)));
  });
}

/// Its blocks have weights in which 256 is one.
inline void BlendBytePairsSse2(const Row& row, const ByteTarget& target) {
  Lanes<uint16_t> terms;
  for (int i = 0; i < 4; ++i) terms[i] = uint16_t(oxelRnd(target.color[i] * target.alpha * 256) + 128);
  const __m128i kept = _mm_set1_epi16(RoundSaturate<int16_t>((1 - target.alpha) * 256));
  const auto mixed = [=, added = sse2::Repeat(terms)](__m128i words) {
    return _mm_srli_epi16(_mm_adds_epu16(_mm_mullo_epi16(words, kept), added), 8);
  };
  MoveByteBlocks(row, target, [=](__m128i bytes, int) {
    return _mm_packus_epi16(mixed(sse2::WidenLow<uint8_t>(bytes)), mixed(sse2::WidenHigh<uint8_t>(bytes)));
  });
}

// ---- 16 bits

/// RGBA or mono. The product of mask and alpha is rounded down.
inline void BlendWords(const Row& row, const Target<Lanes<uint16_t>>& target) {
  const uint16_t alpha = FromUnit<uint16_t>(target.alpha);
  MovePixels(
      row, 0, target, [=](uint16_t mask) { return Mul16Truncated(mask, alpha); },
      [](uint16_t from, uint16_t to, uint16_t by) { return LerpNorm(from, to, by); });
}

// ---- S2.14 and float

/// sample * (1 - alpha) + colour * alpha, in single precision. In S2.14, blocks round ties to even and the rest of the
/// row away from zero.
template <class T>
void BlendUnmasked(const Row row, const Target<SignedColor<T>>& target) {
  const Lanes<float> kept = LanesByChannel(target.channels, 1 - float(target.alpha), 1.0f);
  Lanes<float> added;
  for (int i = 0; i < 4; ++i) added[i] = IsChannelEnabled(target.channels, i) ? target.color.weighted[i] : 0;

  constexpr int kBlock = 16 / sizeof(T);
  const ptrdiff_t count = ptrdiff_t{row.width} * target.samples_per_pixel;
  const ptrdiff_t in_blocks = target.use_sse2 ? count / kBlock * kBlock : 0;
  ptrdiff_t i = 0;
  for (; i < in_blocks; i += 4) {
    const __m128 samples = sse2::LoadAsFloats(row.In<T>() + i);
    const __m128 mixed = samples * sse2::LoadFloats(kept.data()) + sse2::LoadFloats(added.data());
    sse2::StoreRounded(row.Out<T>() + i, mixed);
  }
  for (; i < count; ++i) row.Out<T>()[i] = koJXFormat<T>::ClampToType(row.In<T>()[i] * kept[i & 3] + added[i & 3]);
}

/// How many pixels of a masked row go in blocks.
template <class T>
int ColumnsInMaskedBlocks(const Row& row, bool is_mono) {
  if (std::is_floating_point_v<T>) return is_mono ? row.width / 8 * 8 : row.width;
  if (!is_mono) return row.width / 4 * 4;
  return HasMaskStep<T>(row.mask, 1) ? row.width / 16 * 16 : 0;
}

/// Returns the number of pixels done.
template <class T>
int BlendMaskedBlocks(const Row row, const Target<SignedColor<T>>& target) {
  const int samples = target.samples_per_pixel;
  const int columns = ColumnsInMaskedBlocks<T>(row, samples == 1);
  const __m128 color = sse2::LoadFloats(target.color.in_blocks.data());
  const __m128 gain = sse2::Splat(float(target.alpha / koJXFormat<T>::kUnity));
  const __m128 enabled = sse2::LaneMask(target.channels);
  for (int x = 0; x < columns; x += 4 / samples) {
    const ptrdiff_t index = ptrdiff_t{samples} * x;
    const __m128 mask = samples == 1 ? sse2::LoadMask<T>(row.mask, x) : sse2::Splat(row.mask.At<T>(x));
    const __m128 input = sse2::LoadAsFloats(row.In<T>() + index);
    const __m128 mixed = sse2::Lerp(input, color, ClampMask<T>(mask) * gain);
    sse2::StoreRounded(row.Out<T>() + index, sse2::Select(enabled, mixed, input));
  }
  return columns;
}

/// RGBA or mono, and 4:2:2 without a mask.
template <class T>
void BlendSigned(const Row& row, const Target<SignedColor<T>>& target) {
  if (!row.mask) return BlendUnmasked(row, target);

  const int done = target.use_sse2 ? BlendMaskedBlocks(row, target) : 0;
  const Target<Lanes<T>> rest = {target.color.samples, target.alpha, target.channels, target.samples_per_pixel};
  const auto lerp = [](T from, T to, T by) { return LerpNorm(from, to, by); };
  if constexpr (std::is_floating_point_v<T>) {
    MovePixels(
        row, done, rest, [alpha = float(target.alpha)](float mask) { return mask * alpha; }, lerp);
  } else {
    MovePixels(row, done, rest, FineMaskGain(target.alpha), lerp);
  }
}

}  // namespace kojx::blend
