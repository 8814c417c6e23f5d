/*
 * Turns a line of alphas into 4:2:2 order, where each pair A0 A1 becomes Af A0 Af A1 and Af is the
 * alpha smoothed about A0. FilterBlocks takes the whole groups through the FilterBlock of the
 * sample type, and the scalar loop carries on from the pixel count it returns. The target holds
 * two samples for each alpha and must not start at the alphas, because writing runs ahead of
 * reading.
 */
#include <algorithm>
#include <cstddef>

#include "jx/pixel/alpha_rows.h"
#include "jx/pixel/sse2.h"

namespace kojx {
namespace {

/// An alpha line with the limits of what may be read of it.
template <class T>
struct Line {
  T operator[](ptrdiff_t index) const { return alphas[Clamp<ptrdiff_t>(index, low_index, high_index)]; }

  const T* alphas;
  int low_index;
  int high_index;
};

// The blocks filter one vector of alphas, and read two more on either side.

/// The even and the odd samples of a vector, widened.
struct Phases {
  __m128i even;
  __m128i odd;
};

Phases LoadPhases(const uint8_t* alphas) {
  const __m128i bytes = sse2::Load(alphas);
  return {sse2::EvenBytes(bytes), sse2::OddBytes(bytes)};
}

// Weighs five alphas by -1, 2, 6, 2, -1 over 8, at even positions only. For 0 0 255 255 255 the
// sum is 1530 + 510 - 255 = 1785, and (1785 + 4) >> 3 gives 223.
void FilterBlock(const uint8_t* alphas, uint8_t* target) {
  const Phases left = LoadPhases(alphas - 2), center = LoadPhases(alphas), right = LoadPhases(alphas + 2);
  const __m128i near_taps = _mm_slli_epi16(_mm_add_epi16(left.odd, center.odd), 1);
  const __m128i far_taps = _mm_add_epi16(left.even, right.even);
  const __m128i sum =
      _mm_add_epi16(_mm_mullo_epi16(center.even, _mm_set1_epi16(6)), _mm_sub_epi16(near_taps, far_taps));
  const __m128i words = _mm_srai_epi16(_mm_add_epi16(sum, _mm_set1_epi16(4)), 3);
  // The negative taps overshoot: 0 255 255 255 0 comes to 319, which the unsigned pack holds at
  // 255, and negative results go to 0.
  const __m128i bytes = _mm_packus_epi16(words, words);
  const __m128i chroma = _mm_unpacklo_epi8(bytes, bytes);
  sse2::Store(target, _mm_unpacklo_epi8(chroma, sse2::Load(alphas)));
  sse2::Store(target + 16, _mm_unpackhi_epi8(chroma, sse2::Load(alphas)));
}

void FilterBlock(const int16_t* alphas, int16_t* target) {
  // Six times a sample can leave 16 bits, so each pair of taps is summed in a 32-bit lane.
  const auto two_taps = [&](int offset, int16_t even, int16_t odd) {
    return _mm_madd_epi16(sse2::Load(alphas + offset), sse2::AlternateWords(even, odd));
  };
  const __m128i sum = _mm_add_epi32(_mm_add_epi32(two_taps(-2, -1, 2), two_taps(0, 6, 2)), two_taps(2, -1, 0));
  const __m128i filtered = sse2::ShiftLanesHalfUp(sum, 3);
  const __m128i words = _mm_packs_epi32(filtered, filtered);
  const __m128i chroma = _mm_unpacklo_epi16(words, words);
  sse2::Store(target, _mm_unpacklo_epi16(chroma, sse2::Load(alphas)));
  sse2::Store(target + 8, _mm_unpackhi_epi16(chroma, sse2::Load(alphas)));
}

/// All in single precision, unlike the scalar filter.
void FilterBlock(const float* alphas, float* target) {
  const auto tap = [&](int offset) { return sse2::LoadFloats(alphas + offset); };
  const __m128 filtered = ((tap(-1) + tap(1) + 3.0f * tap(0)) * 2.0f - (tap(-2) + tap(2))) * 0.125f;
  // All four positions were filtered, but only 0 and 2 start a pair.
  const __m128 chroma = sse2::Shuffle<0, 0, 2, 2>(filtered);
  sse2::Store(target, _mm_unpacklo_ps(chroma, tap(0)));
  sse2::Store(target + 4, _mm_unpackhi_ps(chroma, tap(0)));
}

/// Filters as many whole groups of 16 bytes, or of 8 deeper samples, as there are, and gives their number of pixels.
template <class T>
int FilterBlocks(const Line<T>& line, T* target, int count) {
  constexpr int kLanes = sizeof(__m128) / sizeof(T);
  constexpr int kGroup = std::max(kLanes, 8);
  const int pixels = std::max(count, 0) / kGroup * kGroup;
  for (ptrdiff_t x = 0; x < pixels; x += kLanes) {
    // A block reads from x - 2 to x + kLanes + 1, and both limits are inclusive. With low_index 0,
    // the block at x = 0 takes the padded copy, whose first two entries repeat alphas[0].
    if (x - 2 >= line.low_index && x + kLanes + 1 <= line.high_index) {
      FilterBlock(line.alphas + x, target + 2 * x);
    } else {
      T padded[kLanes + 4];
      for (int i = 0; i < kLanes + 4; ++i) padded[i] = line[x + i - 2];
      FilterBlock(padded + 2, target + 2 * x);
    }
  }
  return pixels;
}

}  // namespace
}  // namespace kojx

template <class T>
void koJXFilterA0A1ToAfA0AfA1([[maybe_unused]] int use_sse2, const T* alphas, T* target, int count, int low_index,
                              int high_index) {
  int x = 0;
  // No FilterBlock takes uint16_t, so that type must not instantiate FilterBlocks.
  if constexpr (!std::is_same_v<T, uint16_t>) {
    if (use_sse2) x = kojx::FilterBlocks<T>({alphas, low_index, high_index}, target, count);
  }
  // With 21 bytes the blocks cover 16 and this loop covers 16 to 19; an odd last alpha gets no
  // output.
  for (; x + 1 < count; x += 2) {
    T* const quad = target + 2 * ptrdiff_t{x};
    quad[0] = quad[2] = kojx::FilteredChromaAlpha(alphas, x, low_index, high_index);
    quad[1] = alphas[x];
    quad[3] = alphas[x + 1];
  }
}

template void koJXFilterA0A1ToAfA0AfA1(int, const uint8_t*, uint8_t*, int, int, int);
template void koJXFilterA0A1ToAfA0AfA1(int, const uint16_t*, uint16_t*, int, int, int);
template void koJXFilterA0A1ToAfA0AfA1(int, const int16_t*, int16_t*, int, int, int);
template void koJXFilterA0A1ToAfA0AfA1(int, const float*, float*, int, int, int);
