// The last steps of a filtered row: rounding, the mask and the channel bits. The look-alikes here differ by a code, and
// each routine is defined with one of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "jx/pixel/sample_mix.h"
#include "jx/pixel/sse2.h"
#include "jx/processor/channels.h"
#include "jx/processor/row.h"

namespace kojx::filter {

// ---- From a float to a sample. Integers saturate; floats stay as they are. The kit has RoundToSample.

/// Adds a half and truncates towards zero, which turns a negative whole number into the next one up.
template <class T>
T AddHalfAndTruncate(float value) {
  if constexpr (std::is_floating_point_v<T>) {
    return value;
  } else {
    return TruncSaturate<T>(value + 0.5f);
  }
}

inline int16_t RoundHalfToEven(float value) {
  return Saturate<int16_t>(_mm_cvtsi128_si32(sse2::RoundEven<int16_t>(_mm_set_ss(value))));
}

template <auto kConvert, class From, class To>
void ConvertSamples(const From* from, ptrdiff_t count, To* to) {
  for (ptrdiff_t i = 0; i < count; ++i) to[i] = kConvert(from[i]);
}

// ---- What a mask sample leaves of a result

/// A mask that is not a number gives the result.
template <class T>
T MixLinear(T source, T result, T mask) {
  if (mask <= 0) return source;
  return mask < koJXFormat<T>::kUnity ? LerpNorm(source, result, mask) : result;
}

/// The mix of the float vector routines. A full mask still goes through the arithmetic, and NaN counts as 0.
inline float MixClamped(float source, float result, float mask) {
  return LerpNorm(source, result, mask > 0 ? Clamp(mask, 0, 1) : 0);
}

/// Replaces the pixels from `first` up to `end` of `result` by `kMix(source, result, mask)`, if the row has a mask.
template <int kChannels, auto kMix, class T>
void MaskPixels(const Row& row, int first, int end, T* result) {
  if (!row.mask) return;
  const T* source = row.In<T>();
  for (int x = first; x < end; ++x) {
    const T mask = row.mask.At<T>(x);
    const ptrdiff_t pixel = ptrdiff_t{x} * kChannels;
    for (ptrdiff_t i = pixel; i < pixel + kChannels; ++i) result[i] = kMix(source[i], result[i], mask);
  }
}

// ---- Storing

/// A row that a host gives as pointers. `mask` may be null.
template <class T>
Row RowFromPointers(int width, const T* source, T* out, const T* mask, int mask_step) {
  return {.width = width,
          .in = reinterpret_cast<const uint8_t*>(source),
          .out = reinterpret_cast<uint8_t*>(out),
          .mask = {reinterpret_cast<const uint8_t*>(mask), mask_step}};
}

/// Writes `result` to the output. In RGBA, the channels that `mode` leaves out get the input.
template <int kChannels, class T>
void StoreRow(const Row& row, const T* result, unsigned mode) {
  const ptrdiff_t count = ptrdiff_t{row.width} * kChannels;
  if (kChannels != 4 || HasAll(mode, koJXModeAllChannels)) {
    std::memcpy(row.out, result, count * sizeof(T));
    return;
  }

  constexpr int kLanes = sizeof(__m128i) / sizeof(T);
  const __m128i enabled = sse2::ChannelMask<T>(mode);
  const T* source = row.In<T>();
  T* out = row.Out<T>();
  ptrdiff_t i = 0;
  for (; i + kLanes <= count; i += kLanes) {
    sse2::Store<16>(out + i, sse2::Select(enabled, sse2::Load(result + i), sse2::Load(source + i)));
  }
  for (; i < count; i += 4) SelectChannels(mode, source + i, result + i, out + i);
}

/// MaskPixels over the whole row, then StoreRow.
template <int kChannels, auto kMix, class T>
void MaskAndStoreRow(const Row& row, T* result, unsigned mode) {
  MaskPixels<kChannels, kMix>(row, 0, row.width, result);
  StoreRow<kChannels>(row, result, mode);
}

/// The output row where MaskAndStoreRow would only copy the result to it, so that a routine can write the result
/// there. Otherwise null.
template <int kChannels, class T>
T* PlainOutput(const Row& row, unsigned mode) {
  return !row.mask && (kChannels != 4 || HasAll(mode, koJXModeAllChannels)) ? row.Out<T>() : nullptr;
}

}  // namespace kojx::filter
