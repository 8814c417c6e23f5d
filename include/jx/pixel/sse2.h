// The vocabulary of vector kernels: loads, stores, widening, packing, and the operations that SSE2 lacks. No access
// needs alignment. Arithmetic on __m128 is written with + - * /, which GCC and Clang apply lane by lane.
#pragma once

#include <emmintrin.h>

#include <array>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "jx/base/memory.h"
#include "jx/pixel/constants.h"

namespace kojx::sse2 {

// ---- Memory

/// The first `kBytes` (4, 8 or 16) bytes of the vector; the rest are zero.
template <int kBytes = 16>
inline __m128i Load(const void* address) {
  if constexpr (kBytes == 4) {
    return _mm_cvtsi32_si128(LoadUnaligned<int32_t>(address));
  } else if constexpr (kBytes == 8) {
    return _mm_cvtsi64_si128(LoadUnaligned<int64_t>(address));
  } else {
    static_assert(kBytes == 16);
    return _mm_loadu_si128(static_cast<const __m128i_u*>(address));
  }
}

/// Stores the first `kBytes` (4, 8 or 16) bytes of the vector.
template <int kBytes = 16>
inline void Store(void* address, __m128i bytes) {
  if constexpr (kBytes == 4) {
    StoreUnaligned<int32_t>(address, _mm_cvtsi128_si32(bytes));
  } else if constexpr (kBytes == 8) {
    StoreUnaligned<int64_t>(address, _mm_cvtsi128_si64(bytes));
  } else {
    static_assert(kBytes == 16);
    _mm_storeu_si128(static_cast<__m128i_u*>(address), bytes);
  }
}

inline __m128 LoadFloats(const float* address) { return _mm_loadu_ps(address); }
inline void Store(float* address, __m128 values) { _mm_storeu_ps(address, values); }

/// Stores past the cache where the address is aligned. For large outputs that nothing reads soon. The same thread must
/// call StreamFence before another reads them; the row runner does.
inline void Stream(void* address, __m128i bytes) {
  if (reinterpret_cast<uintptr_t>(address) % sizeof bytes == 0) {
    _mm_stream_si128(static_cast<__m128i*>(address), bytes);
  } else {
    Store(address, bytes);
  }
}
inline void Stream(float* address, __m128 values) { Stream(static_cast<void*>(address), _mm_castps_si128(values)); }
inline void StreamFence() { _mm_sfence(); }

/// Asks for the memory that a loop will reach a little later, which need not exist. Helps on frames beyond the cache.
inline void PrefetchAhead(const void* address) {
  constexpr uintptr_t kDistance = 2048;
  __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(address) + kDistance));
}

// ---- Float lanes

inline __m128 Splat(float value) { return _mm_set1_ps(value); }

/// Lane i of the result is lane ki of `values`.
template <int k0, int k1, int k2, int k3>
inline __m128 Shuffle(__m128 values) {
  return _mm_shuffle_ps(values, values, _MM_SHUFFLE(k3, k2, k1, k0));
}

/// Lanes 0 and 2 of `first`, then those of `second`.
inline __m128 EvenLanes(__m128 first, __m128 second) { return _mm_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0)); }
/// Lanes 1 and 3, likewise.
inline __m128 OddLanes(__m128 first, __m128 second) { return _mm_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1)); }

template <int kLane>
inline __m128 SplatLane(__m128 values) {
  return Shuffle<kLane, kLane, kLane, kLane>(values);
}

/// The alpha of an RGBA pixel, in every lane.
inline __m128 SplatAlpha(__m128 pixel) { return SplatLane<3>(pixel); }

/// All ones in the lanes whose bit is set in `bits`, lane 0 being bit 0: the channel bits of a processing mode.
inline __m128 LaneMask(unsigned bits) {
  const __m128i lane_bits = _mm_setr_epi32(1, 2, 4, 8);
  return _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(_mm_set1_epi32(int(bits & 0xF)), lane_bits), lane_bits));
}

/// mask ? if_set : if_clear, bit by bit.
inline __m128 Select(__m128 mask, __m128 if_set, __m128 if_clear) {
  return _mm_or_ps(_mm_and_ps(mask, if_set), _mm_andnot_ps(mask, if_clear));
}
inline __m128i Select(__m128i mask, __m128i if_set, __m128i if_clear) {
  return _mm_or_si128(_mm_and_si128(mask, if_set), _mm_andnot_si128(mask, if_clear));
}

/// The first three lanes of `color` and the last of `alpha`.
inline __m128 WithAlpha(__m128 color, __m128 alpha) {
  return _mm_shuffle_ps(color, _mm_unpackhi_ps(color, alpha), _MM_SHUFFLE(3, 0, 1, 0));
}

inline __m128 Abs(__m128 values) { return _mm_andnot_ps(Splat(-0.0f), values); }

/// NaN gives `low`.
inline __m128 Clamp(__m128 values, __m128 low, __m128 high) { return _mm_min_ps(_mm_max_ps(values, low), high); }
/// Into [0, 1]; NaN gives 0.
inline __m128 ClampUnit(__m128 values) { return Clamp(values, _mm_setzero_ps(), Splat(s_fOne)); }

inline __m128 Lerp(__m128 from, __m128 to, __m128 weight) { return from + (to - from) * weight; }

/// Multiplies the colour of an RGBA pixel by its alpha.
inline __m128 Premultiply(__m128 pixel) { return WithAlpha(pixel * SplatAlpha(pixel), pixel); }

// ---- Arithmetic whose NaN is its first operand's
// Where both operands are NaN, an SSE instruction gives the first one's. The compiler may swap the operands of + and *,
// which changes which NaN a sum keeps; these are the instructions themselves, with their operands in the order given.

inline __m128 FirstPlus(__m128 first, __m128 second) {
  asm("addps %1, %0" : "+x"(first) : "x"(second));
  return first;
}
inline __m128 FirstTimes(__m128 first, __m128 second) {
  asm("mulps %1, %0" : "+x"(first) : "x"(second));
  return first;
}
inline __m128d FirstPlus(__m128d first, __m128d second) {
  asm("addpd %1, %0" : "+x"(first) : "x"(second));
  return first;
}
inline double FirstPlus(double first, double second) {
  asm("addsd %1, %0" : "+x"(first) : "x"(second));
  return first;
}

/// The processor's estimate of 1/x, limited to +-1e7. Good to 12 bits, which differ from one processor to the next.
inline __m128 ReciprocalCapped(__m128 values) {
  return Clamp(_mm_rcp_ps(values), Splat(s_fNegOneOverEpsilon), Splat(s_fOneOverEpsilon));
}

/// Sets the rounding of this thread's SSE arithmetic (an _MM_ROUND_ value) for a scope. Compile a file that uses it
/// with -frounding-math.
class RoundingMode {
 public:
  explicit RoundingMode(unsigned mode) : saved_(_mm_getcsr() & _MM_ROUND_MASK) { Set(mode); }
  ~RoundingMode() { Set(saved_); }
  RoundingMode(const RoundingMode&) = delete;
  RoundingMode& operator=(const RoundingMode&) = delete;

 private:
  static void Set(unsigned mode) { _mm_setcsr((_mm_getcsr() & ~unsigned{_MM_ROUND_MASK}) | mode); }

  unsigned saved_;
};

// ---- Integer lanes. Words are lanes of 16 bits.

inline __m128i SplatBytes(uint8_t value) { return _mm_set1_epi8(static_cast<char>(value)); }
/// The low 16 bits of `value`, signed or not.
inline __m128i SplatWords(int value) { return _mm_set1_epi16(static_cast<int16_t>(value)); }
/// The same with two values by turns, such as the weights of a multiply-add.
inline __m128i AlternateWords(int even, int odd) { return _mm_set1_epi32(odd << 16 | static_cast<uint16_t>(even)); }

/// Four samples, such as a pixel or a 4:2:2 pair, as often as they fit.
template <class T>
inline __m128i Repeat(const std::array<T, 4>& samples) {
  if constexpr (sizeof(T) == 1) {
    return _mm_set1_epi32(LoadUnaligned<int32_t>(samples.data()));
  } else if constexpr (sizeof(T) == 2) {
    return _mm_set1_epi64x(LoadUnaligned<int64_t>(samples.data()));
  } else {
    return Load(samples.data());
  }
}

/// Every second byte, in a word of its own.
inline __m128i EvenBytes(__m128i bytes) { return _mm_and_si128(bytes, SplatWords(0xFF)); }
inline __m128i OddBytes(__m128i bytes) { return _mm_srli_epi16(bytes, 8); }

/// Byte `index` of each 32-bit lane of `first` and then of `second`, as eight words: one sample of eight RGBA pixels.
inline __m128i ByteOfLanes(__m128i first, __m128i second, int index) {
  const __m128i byte = _mm_set1_epi32(0xFF);
  return _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(first, 8 * index), byte),
                         _mm_and_si128(_mm_srli_epi32(second, 8 * index), byte));
}

/// EvenLanes and OddLanes for 32-bit integers.
inline __m128i EvenLanes(__m128i first, __m128i second) {
  return _mm_castps_si128(EvenLanes(_mm_castsi128_ps(first), _mm_castsi128_ps(second)));
}
inline __m128i OddLanes(__m128i first, __m128i second) {
  return _mm_castps_si128(OddLanes(_mm_castsi128_ps(first), _mm_castsi128_ps(second)));
}

/// Shuffle for 32-bit integers.
template <int k0, int k1, int k2, int k3>
inline __m128i Shuffle(__m128i lanes) {
  return _mm_shuffle_epi32(lanes, _MM_SHUFFLE(k3, k2, k1, k0));
}

/// The low 32 bits of the products of the lanes, which are the same whether the lanes are signed or not: SSE2 has only
/// the full products of the even lanes.
inline __m128i MultiplyLow32(__m128i a, __m128i b) {
  const __m128i even = _mm_mul_epu32(a, b);
  const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
  return _mm_unpacklo_epi32(Shuffle<0, 2, 0, 0>(even), Shuffle<0, 2, 0, 0>(odd));
}

/// ShiftHalfUp for 32-bit lanes.
inline __m128i ShiftLanesHalfUp(__m128i lanes, int bits) {
  return _mm_srai_epi32(_mm_add_epi32(lanes, _mm_set1_epi32(1 << (bits - 1))), bits);
}

/// The low or high half of a vector of T, in lanes of twice the size.
template <class T>
inline __m128i WidenLow(__m128i lanes) {
  if constexpr (std::is_same_v<T, uint8_t>) {
    return _mm_unpacklo_epi8(lanes, _mm_setzero_si128());
  } else if constexpr (std::is_same_v<T, uint16_t>) {
    return _mm_unpacklo_epi16(lanes, _mm_setzero_si128());
  } else {
    static_assert(std::is_same_v<T, int16_t>);
    return _mm_srai_epi32(_mm_unpacklo_epi16(lanes, lanes), 16);
  }
}
template <class T>
inline __m128i WidenHigh(__m128i lanes) {
  if constexpr (std::is_same_v<T, uint8_t>) {
    return _mm_unpackhi_epi8(lanes, _mm_setzero_si128());
  } else if constexpr (std::is_same_v<T, uint16_t>) {
    return _mm_unpackhi_epi16(lanes, _mm_setzero_si128());
  } else {
    static_assert(std::is_same_v<T, int16_t>);
    return _mm_srai_epi32(_mm_unpackhi_epi16(lanes, lanes), 16);
  }
}

/// Eight bytes, as words.
inline __m128i LoadBytesAsWords(const uint8_t* bytes) { return WidenLow<uint8_t>(Load<8>(bytes)); }
/// The reverse, which saturates.
inline void StoreWordsAsBytes(uint8_t* bytes, __m128i words) { Store<8>(bytes, _mm_packus_epi16(words, words)); }

/// Eight 32-bit lanes as uint16_t, saturated. Lanes must lie above INT32_MIN + 32767.
inline __m128i PackUnsigned16(__m128i low, __m128i high) {
  const __m128i bias = _mm_set1_epi32(0x8000);
  const __m128i biased = _mm_packs_epi32(_mm_sub_epi32(low, bias), _mm_sub_epi32(high, bias));
  return _mm_xor_si128(biased, _mm_set1_epi16(INT16_MIN));
}

/// Within each group of four 16-bit lanes, lane i of the result is lane ki.
template <int k0, int k1, int k2, int k3>
inline __m128i ShuffleWords(__m128i words) {
  return _mm_shufflehi_epi16(_mm_shufflelo_epi16(words, _MM_SHUFFLE(k3, k2, k1, k0)), _MM_SHUFFLE(k3, k2, k1, k0));
}

/// Exchanges the two bytes of each 16-bit lane.
inline __m128i SwapBytes(__m128i words) { return _mm_or_si128(_mm_slli_epi16(words, 8), _mm_srli_epi16(words, 8)); }
/// Reverses the four bytes of each 32-bit lane.
inline __m128i SwapLaneBytes(__m128i lanes) { return ShuffleWords<1, 0, 3, 2>(SwapBytes(lanes)); }

inline __m128i Not(__m128i bits) { return _mm_xor_si128(bits, _mm_set1_epi32(-1)); }

/// For Select, over a vector of whole pixels of four T: all ones in sample i of each where bit i of `channels` is set.
template <class T>
inline __m128i ChannelMask(unsigned channels) {
  __m128i mask = _mm_castps_si128(LaneMask(channels));
  if constexpr (sizeof(T) <= 2) mask = _mm_packs_epi32(mask, mask);
  if constexpr (sizeof(T) == 1) mask = _mm_packs_epi16(mask, mask);
  return mask;
}

/// x * y / 255 for bytes in 16-bit lanes, rounded. Equal to the scalar Mul8.
inline __m128i Mul8Words(__m128i x, __m128i y) {
  return _mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(x, y), _mm_set1_epi16(128)), _mm_set1_epi16(257));
}

/// The same for sixteen bytes.
inline __m128i Mul8Bytes(__m128i x, __m128i y) {
  return _mm_packus_epi16(Mul8Words(WidenLow<uint8_t>(x), WidenLow<uint8_t>(y)),
                          Mul8Words(WidenHigh<uint8_t>(x), WidenHigh<uint8_t>(y)));
}

/// Mul8Coarse for bytes in 16-bit lanes: one below Mul8 for 24 pairs of operands.
inline __m128i Mul8CoarseWords(__m128i x, __m128i y) {
  const __m128i product = _mm_mulhi_epu16(_mm_or_si128(x, _mm_slli_epi16(x, 8)), _mm_slli_epi16(y, 8));
  return _mm_srli_epi16(_mm_add_epi16(product, _mm_set1_epi16(128)), 8);
}

/// The same for sixteen bytes.
inline __m128i Mul8CoarseBytes(__m128i x, __m128i y) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i half = _mm_set1_epi16(128);
  const __m128i low = _mm_mulhi_epu16(_mm_unpacklo_epi8(x, x), _mm_unpacklo_epi8(zero, y));
  const __m128i high = _mm_mulhi_epu16(_mm_unpackhi_epi8(x, x), _mm_unpackhi_epi8(zero, y));
  return _mm_packus_epi16(_mm_srli_epi16(_mm_add_epi16(low, half), 8), _mm_srli_epi16(_mm_add_epi16(high, half), 8));
}

/// Rounding averages, (a + b + 1) >> 1 lane by lane: of unsigned bytes, of unsigned words, and of S2.14 words, whose
/// halves also round up (-1 and -2 give -1). Each equals the kit's AverageOfTwo.
inline __m128i AverageBytes(__m128i a, __m128i b) { return _mm_avg_epu8(a, b); }
inline __m128i AverageWords(__m128i a, __m128i b) { return _mm_avg_epu16(a, b); }
inline __m128i AverageSignedWords(__m128i a, __m128i b) {
  // Moved by 0x8000 the signed words order as unsigned ones, and an even bias leaves the rounding alone.
  const __m128i bias = SplatWords(0x8000);
  return _mm_xor_si128(_mm_avg_epu16(_mm_xor_si128(a, bias), _mm_xor_si128(b, bias)), bias);
}

// ---- Samples as floats

/// `kCount` (4, 8 or 16) floats, four to a vector.
template <int kCount>
struct Floats {
  static constexpr int kVectors = kCount / 4;

  __m128& operator[](int index) { return vectors[index]; }
  const __m128& operator[](int index) const { return vectors[index]; }

  Floats operator*(float factor) const {
    Floats product;
    for (int i = 0; i < kVectors; ++i) product[i] = vectors[i] * Splat(factor);
    return product;
  }

  __m128 vectors[kVectors];
};

/// Turns four pixels into four planes, and back.
inline Floats<16> Transpose(Floats<16> values) {
  _MM_TRANSPOSE4_PS(values[0], values[1], values[2], values[3]);
  return values;
}

/// Writes each vector through a pointer of its own.
template <int kCount, class... Vector>
inline void Scatter(const Floats<kCount>& values, Vector*... targets) {
  int index = 0;
  ((*targets = values[index++]), ...);
}

/// The values of `kCount` samples, not normalised. Reads nothing beyond them.
template <int kCount, class T>
inline Floats<kCount> LoadAsFloats(const T* samples) {
  Floats<kCount> values;
  if constexpr (std::is_same_v<T, float>) {
    for (int i = 0; i < kCount / 4; ++i) values[i] = LoadFloats(samples + 4 * i);
  } else if constexpr (std::is_same_v<T, uint8_t>) {
    const __m128i bytes = Load<kCount>(samples);
    for (int i = 0; i < kCount / 4; ++i) {
      const __m128i words = i < 2 ? WidenLow<T>(bytes) : WidenHigh<T>(bytes);
      values[i] = _mm_cvtepi32_ps(i % 2 == 0 ? WidenLow<uint16_t>(words) : WidenHigh<uint16_t>(words));
    }
  } else {
    for (int i = 0; i < kCount / 4; ++i) {
      const __m128i words = Load<(kCount == 4 ? 8 : 16)>(samples + i / 2 * 8);
      values[i] = _mm_cvtepi32_ps(i % 2 == 0 ? WidenLow<T>(words) : WidenHigh<T>(words));
    }
  }
  return values;
}

/// The same for four samples, as a plain vector.
template <class T>
inline __m128 LoadAsFloats(const T* samples) {
  return LoadAsFloats<4, T>(samples).vectors[0];
}

/// The sample that NaN becomes. The two differ only in S2.14.
enum class OnNaN { kZero, kLowest };

/// Rounds ties to even, to 32-bit lanes that the saturating packs turn into the nearest T. The bare conversion would
/// turn a huge positive value into INT32_MIN.
template <class T, OnNaN kOnNaN = OnNaN::kZero>
inline __m128i RoundEven(__m128 values) {
  if constexpr (std::is_same_v<T, uint16_t>) {
    values = _mm_max_ps(values, _mm_setzero_ps());
  } else if constexpr (std::is_signed_v<T> && kOnNaN == OnNaN::kZero) {
    values = _mm_and_ps(values, _mm_cmpord_ps(values, values));
  }
  // In this order of operands NaN passes, and converts to INT32_MIN.
  return _mm_cvtps_epi32(_mm_min_ps(Splat(std::numeric_limits<T>::max()), values));
}

/// Eight floats as 16-bit lanes, ties to even. Saturated to T; for bytes a last _mm_packus_epi16 does that.
template <class T, OnNaN kOnNaN = OnNaN::kZero>
inline __m128i RoundToWords(__m128 low, __m128 high) {
  if constexpr (std::is_same_v<T, uint16_t>) {
    return PackUnsigned16(RoundEven<T>(low), RoundEven<T>(high));
  } else {
    return _mm_packs_epi32(RoundEven<T, kOnNaN>(low), RoundEven<T, kOnNaN>(high));
  }
}

/// The reverse of LoadAsFloats. Integer samples round ties to even and saturate; floats are stored as they are.
template <OnNaN kOnNaN = OnNaN::kZero, int kCount, class T>
inline void StoreRounded(T* samples, const Floats<kCount>& values) {
  if constexpr (std::is_same_v<T, float>) {
    for (int i = 0; i < kCount / 4; ++i) Store(samples + 4 * i, values[i]);
  } else {
    const __m128i first = RoundToWords<T, kOnNaN>(values[0], values[kCount == 4 ? 0 : 1]);
    __m128i second = first;
    if constexpr (kCount == 16) second = RoundToWords<T, kOnNaN>(values[2], values[3]);

    if constexpr (std::is_same_v<T, uint8_t>) {
      Store<kCount>(samples, _mm_packus_epi16(first, second));
    } else {
      Store<(kCount == 4 ? 8 : 16)>(samples, first);
      if constexpr (kCount == 16) Store(samples + 8, second);
    }
  }
}

/// The same for four samples.
template <OnNaN kOnNaN = OnNaN::kZero, class T>
inline void StoreRounded(T* samples, __m128 values) {
  StoreRounded<kOnNaN>(samples, Floats<4>{values});
}

/// StoreRounded, but floats, whose frames are larger than any cache, are streamed.
template <int kCount, class T>
inline void StreamOrStoreRounded(T* samples, const Floats<kCount>& values) {
  if constexpr (std::is_same_v<T, float>) {
    for (int i = 0; i < kCount / 4; ++i) Stream(samples + 4 * i, values[i]);
  } else {
    StoreRounded(samples, values);
  }
}

}  // namespace kojx::sse2
