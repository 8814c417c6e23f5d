/*
 * Applies sample * gain + offset to rows of interleaved samples, with four gains and four offsets
 * that repeat every four samples. Most exported functions forward to LinearTransformRow, which
 * lets TransformSteps do whole SSE2 steps and finishes the row, or does all of it, in a scalar
 * loop. Bytes to bytes works in fixed point instead: TransformByteSteps runs if ShortByteMap can
 * hold the factors, and a 16.16 loop does the rest. The loops pick factors by i % 4, so a vector
 * step has to cover a multiple of four samples.
 */
#include "jx/convert/linear_transform.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <type_traits>

#include "convert/rgb/linear_row.h"
#include "jx/base/memory.h"
#include "jx/base/rounding.h"
#include "jx/pixel/code_rounding.h"
#include "jx/pixel/sse2.h"

namespace kojx::convert {
namespace {

struct LinearMap {
  // An array that is given must hold four floats, even for a mono row.
  LinearMap(const float* gains, const float* offsets) {
    if (gains) std::copy_n(gains, 4, gain.begin());
    if (offsets) std::copy_n(offsets, 4, offset.begin());
  }

  std::array<float, 4> gain = {1, 1, 1, 1};
  // Unlike +0, adding -0 changes no float at all.
  std::array<float, 4> offset = {-0.0f, -0.0f, -0.0f, -0.0f};
};

/// Returns the number of samples done.
template <bool kSwapPairs, class Source, class Destination>
int TransformSteps(const Source* source, Destination* destination, int count, const LinearMap& map) {
  // 16 bytes or 8 samples of 16 bits fill one register. Both steps are multiples of four, so each
  // vector of four floats begins at channel 0 and meets the gains in their own order.
  constexpr int kStep = sizeof(Source) == 1 || sizeof(Destination) == 1 ? 16 : 8;
  const __m128 gain = sse2::LoadFloats(map.gain.data());
  const __m128 offset = sse2::LoadFloats(map.offset.data());

  int done = 0;
  // Only whole steps run, so nothing beyond count is touched. With count 20 and a step of 16, one
  // step is done and the caller is left with 4 samples.
  for (; count - done >= kStep; done += kStep) {
    auto values = sse2::LoadAsFloats<kStep>(source + done);
    for (__m128& four : values.vectors) {
      // The swap comes before the gain, so the factors belong to positions in the output. The
      // scalar loop does the same when it multiplies sample i ^ 1 by gain[i % 4].
      if constexpr (kSwapPairs) four = sse2::Shuffle<1, 0, 3, 2>(four);
      four = four * gain + offset;
    }
    sse2::StoreRounded<sse2::OnNaN::kLowest>(destination + done, values);
  }
  return done;
}

template <class Destination>
Destination ToSample(float value) {
  // Float results leave as computed, neither rounded nor limited to a range.
  if constexpr (std::is_floating_point_v<Destination>) {
    return value;
  } else {
    return RoundToCode<Rounding::kHalfAway, Destination>(value);
  }
}

/// Gains in 0.16 and offsets in 8.8, with the half that rounds the result.
struct ShortByteMap {
  std::array<uint16_t, 4> gain;
  std::array<uint16_t, 4> offset;
  bool fits = true;

  ShortByteMap(const float* gains, const float* offsets) {
    for (int i = 0; i < 4; ++i) {
      const int64_t fixed_gain = oxelRnd(gains[i] * 65536.0);
      // The 128 is one half in 8.8. Adding it here lets the vector code round with a plain shift
      // by 8.
      const int64_t fixed_offset = int64_t{oxelRnd(offsets[i] * 256.0)} + 128;
      gain[i] = Wrap<uint16_t>(fixed_gain);
      offset[i] = Wrap<uint16_t>(fixed_offset);
      // A factor that changes when cut to 16 bits clears the flag for the whole map. A gain of 0.5
      // is 32768 and fits, but a gain of 1 is 65536, one more than 16 bits hold, so even an
      // identity map goes to the scalar loop. An offset of -1 becomes -256 + 128 = -128 and does
      // not fit either.
      fits = fits && gain[i] == fixed_gain && offset[i] == fixed_offset;
    }
  }
};

/// Returns the number of samples done.
int TransformByteSteps(const uint8_t* source, uint8_t* destination, int count, const ShortByteMap& map) {
  // Repeats the four factors, so that the eight 16-bit lanes of a register cover two groups of
  // four channels.
  const auto twice = [](const std::array<uint16_t, 4>& lanes) {
    const __m128i once = sse2::Load<8>(lanes.data());
    return _mm_unpacklo_epi64(once, once);
  };
  const auto transform = [gain = twice(map.gain), offset = twice(map.offset)](__m128i times_256) {
    // The high half of the product is the scaled sample in 8.8. Byte 200 with gain 0.5 and offset
    // 10 gives 51200 * 32768 >> 16 = 25600, then 25600 + 2688 = 28288, and 28288 >> 8 = 110. The
    // saturating add stops at 65535, so no lane exceeds 255 after the shift and the later pack has
    // nothing to clip.
    return _mm_srli_epi16(_mm_adds_epu16(_mm_mulhi_epu16(times_256, gain), offset), 8);
  };

  const __m128i zero = _mm_setzero_si128();
  int done = 0;
  for (; count - done >= 16; done += 16) {
    const __m128i bytes = sse2::Load(source + done);
    // With zero as the first operand each byte lands in the upper half of its lane, which
    // multiplies it by 256 as transform expects.
    const __m128i low = transform(_mm_unpacklo_epi8(zero, bytes));
    const __m128i high = transform(_mm_unpackhi_epi8(zero, bytes));
    sse2::Store(destination + done, _mm_packus_epi16(low, high));
  }
  return done;
}

}  // namespace

template <class Source, class Destination>
void LinearTransformRow(bool use_sse2, const Source* source, Destination* destination, int count, const float* gain,
                        const float* offset, bool swap_pairs) {
  const LinearMap map(gain, offset);
  int done = 0;
  if (use_sse2) {
    done = swap_pairs ? TransformSteps<true>(source, destination, count, map)
                      : TransformSteps<false>(source, destination, count, map);
  }
  // Continues where the vector steps stopped. Since i counts from the start of the row, i % 4
  // still names the right channel.
  for (int i = done; i < count; ++i) {
    // With swapped pairs the count must be even: in a row of 5, sample 4 would be read from index
    // 5. Loading and storing unaligned lets rows start at any byte.
    const auto sample = LoadUnaligned<Source>(source + (swap_pairs ? i ^ 1 : i));
    const auto result = ToSample<Destination>(static_cast<float>(sample) * map.gain[i % 4] + map.offset[i % 4]);
    StoreUnaligned(destination + i, result);
  }
}

// The template's body is in this file alone, so each pair of types that other files link against
// needs its instantiation here.
template void LinearTransformRow(bool, const uint8_t*, uint8_t*, int, const float*, const float*, bool);
template void LinearTransformRow(bool, const uint8_t*, uint16_t*, int, const float*, const float*, bool);
template void LinearTransformRow(bool, const uint8_t*, int16_t*, int, const float*, const float*, bool);
template void LinearTransformRow(bool, const uint8_t*, float*, int, const float*, const float*, bool);
template void LinearTransformRow(bool, const uint16_t*, uint8_t*, int, const float*, const float*, bool);
template void LinearTransformRow(bool, const uint16_t*, uint16_t*, int, const float*, const float*, bool);
template void LinearTransformRow(bool, const uint16_t*, int16_t*, int, const float*, const float*, bool);
template void LinearTransformRow(bool, const uint16_t*, float*, int, const float*, const float*, bool);
template void LinearTransformRow(bool, const int16_t*, uint8_t*, int, const float*, const float*, bool);
template void LinearTransformRow(bool, const int16_t*, uint16_t*, int, const float*, const float*, bool);
template void LinearTransformRow(bool, const int16_t*, int16_t*, int, const float*, const float*, bool);
template void LinearTransformRow(bool, const int16_t*, float*, int, const float*, const float*, bool);
template void LinearTransformRow(bool, const float*, uint8_t*, int, const float*, const float*, bool);
template void LinearTransformRow(bool, const float*, uint16_t*, int, const float*, const float*, bool);
template void LinearTransformRow(bool, const float*, int16_t*, int, const float*, const float*, bool);
template void LinearTransformRow(bool, const float*, float*, int, const float*, const float*, bool);

}  // namespace kojx::convert

using kojx::convert::LinearTransformRow;

void koJXLinearTransformUbyteToFloat(int use_sse2, const unsigned char* source, float* destination, int count,
                                     const float* gain, const float* offset, int swap_pairs) {
  // The int flags become bool in this call, so any value but 0 switches them on. The same holds
  // for the functions below.
  LinearTransformRow(use_sse2, source, destination, count, gain, offset, swap_pairs);
}

void koJXLinearTransformUShortToFloat(int use_sse2, const unsigned short* source, float* destination, int count,
                                      const float* gain, const float* offset, int swap_pairs) {
  LinearTransformRow(use_sse2, source, destination, count, gain, offset, swap_pairs);
}

void koJXLinearTransformShortToFloat(int use_sse2, const short* source, float* destination, int count,
                                     const float* gain, const float* offset, int swap_pairs) {
  LinearTransformRow(use_sse2, source, destination, count, gain, offset, swap_pairs);
}

void koJXLinearTransformUbyteToShort(int use_sse2, const unsigned char* source, short* destination, int count,
                                     const float* gain, const float* offset, int swap_pairs) {
  LinearTransformRow(use_sse2, source, destination, count, gain, offset, swap_pairs);
}

void koJXLinearTransformUShortToShort(int use_sse2, const unsigned short* source, short* destination, int count,
                                      const float* gain, const float* offset, int swap_pairs) {
  LinearTransformRow(use_sse2, source, destination, count, gain, offset, swap_pairs);
}

void koJXLinearTransformFloatToShort(int use_sse2, const float* source, short* destination, int count,
                                     const float* gain, const float* offset, int swap_pairs) {
  LinearTransformRow(use_sse2, source, destination, count, gain, offset, swap_pairs);
}

void koJXLinearTransformShortToUbyte(int use_sse2, const short* source, unsigned char* destination, int count,
                                     const float* gain, const float* offset, int swap_pairs) {
  LinearTransformRow(use_sse2, source, destination, count, gain, offset, swap_pairs);
}

void koJXLinearTransformFloatToUbyte(int use_sse2, const float* source, unsigned char* destination, int count,
                                     const float* gain, const float* offset, int swap_pairs) {
  LinearTransformRow(use_sse2, source, destination, count, gain, offset, swap_pairs);
}

void koJXLinearTransformShortToUShort(int use_sse2, const short* source, unsigned short* destination, int count,
                                      const float* gain, const float* offset, int swap_pairs) {
  LinearTransformRow(use_sse2, source, destination, count, gain, offset, swap_pairs);
}

void koJXLinearTransformFloatToUShort(int use_sse2, const float* source, unsigned short* destination, int count,
                                      const float* gain, const float* offset, int swap_pairs) {
  LinearTransformRow(use_sse2, source, destination, count, gain, offset, swap_pairs);
}

// Unlike in the functions above, gain and offset must both point to four floats, as they are read
// without a test for null.
void koJXLinearTransformUbyteToUbyte(int use_sse2, const unsigned char* source, unsigned char* destination, int count,
                                     const float* gain, const float* offset) {
  const kojx::convert::ShortByteMap short_map(gain, offset);
  // Factors that do not fit leave done at 0, and the loop at the end then converts the whole row.
  const int done = use_sse2 && short_map.fits ? TransformByteSteps(source, destination, count, short_map) : 0;

  int64_t fixed_gain[4];
  int64_t fixed_offset[4];
  for (int i = 0; i < 4; ++i) {
    // These are 16.16 in 64 bits, so gains of 1 and more and negative factors, which the short map
    // cannot hold, work here.
    fixed_gain[i] = oxelRnd(gain[i] * 65536.0);
    fixed_offset[i] = oxelRnd(offset[i] * 65536.0);
  }
  for (int i = done; i < count; ++i) {
    // Byte 200 with gain 1.5 and offset -20 gives 200 * 98304 - 1310720 = 18350080, which is 280
    // after the shift and is stored as 255.
    const int64_t value = source[i] * fixed_gain[i % 4] + fixed_offset[i % 4];
    destination[i] = kojx::Saturate<uint8_t>(kojx::ShiftHalfUp(value, 16));
  }
}
