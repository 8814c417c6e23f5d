/*
 * Converts rows of 4:2:2 pixels between sample types through a matrix, taking two pixels, or four
 * samples, as a group. FindRowConverter tests the source format and then, through ToDestination,
 * the destination format, and returns the matching instance. That instance runs a vector stage
 * over whole blocks of eight pixels, a pair stage over what remains, and a last step for an odd
 * pixel, which is filled from output already written. Nothing is kept between rows.
 */
#include "grade/legal/ycc422_rows.h"

#include <emmintrin.h>

#include <array>
#include <cmath>
#include <type_traits>

#include "jx/base/memory.h"
#include "jx/format/format_predicates.h"
#include "jx/pixel/sse2.h"

namespace kojx::grade::legal {
namespace {

/// The pair stage's store: limit, then round halves up, or away from zero for S2.14. NaN gives the lowest code.
template <class Sample>
Sample LimitThenRound(float value) {
  if constexpr (std::is_same_v<Sample, float>) {
    return value;
  } else if constexpr (std::is_same_v<Sample, int16_t>) {
    // The negated comparison is also true for NaN, which would otherwise reach a cast with no
    // defined result.
    if (!(value > -32768.0f)) return -32768;
    if (value > 32767.0f) return 32767;
    // The cast drops the fraction, so the half takes the sign of the value: 2.5 becomes 3.0 and
    // -2.5 becomes -3.0. Limiting first keeps the cast in range, as 32767 gives 32767.5 and so
    // 32767.
    return static_cast<int16_t>(value < 0 ? value - 0.5f : value + 0.5f);
  } else {
    constexpr float kHighest = std::numeric_limits<Sample>::max();
    if (!(value > 0.0f)) return 0;
    if (value >= kHighest) return static_cast<Sample>(kHighest);
    return static_cast<Sample>(value + 0.5f);
  }
}

/// The order of the four samples of a group in memory.
struct GroupPlaces {
  int cb, luma0, cr, luma1;
};
template <class Format>
constexpr GroupPlaces kPlaces = Format::kChromaFirst ? GroupPlaces{0, 1, 2, 3} : GroupPlaces{1, 0, 3, 2};

struct Matrix {
  float m[16];
};

template <class Source, class Destination>
void ConvertPair(const typename Source::Sample* in, typename Destination::Sample* out, const float* m) {
  using Out = typename Destination::Sample;
  constexpr GroupPlaces from = kPlaces<Source>, to = kPlaces<Destination>;
  const float cb = static_cast<float>(in[from.cb]), cr = static_cast<float>(in[from.cr]);
  const float luma0 = static_cast<float>(in[from.luma0]), luma1 = static_cast<float>(in[from.luma1]);
  const float t = m[1] * cb + m[2] * cr + m[3];
  const float new_luma0 = m[0] * luma0 + t, new_luma1 = m[0] * luma1 + t;
  const float new_cb = m[5] * cb + m[6] * cr + m[7];
  const float new_cr = m[9] * cb + m[10] * cr + m[11];
  out[to.cb] = LimitThenRound<Out>(new_cb);
  out[to.luma0] = LimitThenRound<Out>(new_luma0);
  out[to.cr] = LimitThenRound<Out>(new_cr);
  out[to.luma1] = LimitThenRound<Out>(new_luma1);
}

/// A group's samples in the order Cb, Y0, Cr, Y1, from the order `places`, and back.
template <GroupPlaces kOrder>
__m128 ToCanonical(__m128 group) {
  if constexpr (kOrder.cb == 0) return group;
  return sse2::Shuffle<1, 0, 3, 2>(group);
}

template <class Source, class Destination, bool kUnitLuma>
void ConvertVectors(const typename Source::Sample* in, typename Destination::Sample* out, int groups, const float* m) {
  using namespace sse2;
  using Out = typename Destination::Sample;
  // Lanes 0 and 2 compute the new Cb and Cr, while lanes 1 and 3 both compute t, the chroma share
  // that the two luma samples have in common.
  const __m128 cb_weights = _mm_setr_ps(m[5], m[1], m[9], m[1]);
  const __m128 cr_weights = _mm_setr_ps(m[6], m[2], m[10], m[2]);
  const __m128 offsets = _mm_setr_ps(m[7], m[3], m[11], m[3]);
  const __m128 luma_gain = Splat(m[0]);
  // All bits are set in lanes 1 and 3, so Select takes the sum with luma there and the bare chroma
  // elsewhere.
  const __m128 luma_lanes = _mm_castsi128_ps(_mm_setr_epi32(0, -1, 0, -1));
  for (int g = 0; g + 4 <= groups; g += 4) {
    Floats<16> values = LoadAsFloats<16>(in + 4 * g);
    for (int i = 0; i < 4; ++i) {
      const __m128 group = ToCanonical<kPlaces<Source>>(values[i]);
      const __m128 chroma = SplatLane<0>(group) * cb_weights + SplatLane<2>(group) * cr_weights + offsets;
      const __m128 luma = kUnitLuma ? group : luma_gain * group;
      values[i] = ToCanonical<kPlaces<Destination>>(Select(luma_lanes, luma + chroma, chroma));
    }
    if constexpr (std::is_same_v<Out, float>) {
      StreamOrStoreRounded(out + 4 * g, values);
    } else {
      StoreRounded<OnNaN::kLowest>(out + 4 * g, values);
    }
  }
}

}  // namespace

template <class Source, class Destination>
int koJXConvertRowYCC422ToYCC422(const koJXConvertYCC422ToYCC422Attributes& attributes) {
  using In = typename Source::Sample;
  using Out = typename Destination::Sample;
  const int width = attributes.width;
  if (width <= 0) return 0;
  const In* in = static_cast<const In*>(attributes.source);
  Out* out = static_cast<Out*>(attributes.destination);
  const float* m = attributes.coefficients;

  int x = 0;
  if (attributes.use_sse2 && width >= 8) {
    // Rounds down to whole blocks of four groups: a width of 21 gives 8 groups, so x becomes 16,
    // the pair stage takes pixels 16 to 19, and pixel 20 is the lone one.
    const int groups = width / 8 * 4;
    // Just below 1 floats are about 6e-8 apart and just above it about 1.2e-7, so this accepts 1
    // and the one float below it.
    const bool unit_luma = std::fabs(static_cast<double>(m[0] - 1.0f)) < 1e-7;
    if (unit_luma) {
      ConvertVectors<Source, Destination, true>(in, out, groups, m);
    } else {
      ConvertVectors<Source, Destination, false>(in, out, groups, m);
    }
    // Streaming stores are weakly ordered; the fence puts them before any later store, such as one
    // telling another thread that the row is done.
    sse2::StreamFence();
    x = 2 * groups;
  }
  for (; x + 2 <= width; x += 2) ConvertPair<Source, Destination>(in + 2 * x, out + 2 * x, m);
  if (x < width) {
    // The lone pixel holds its chroma first in a Cb-first row, its luma first otherwise.
    const bool chroma_first = oxelIsFormatAlternateYUV(attributes.destination_format);
    // The lone pixel's two samples follow the last group. With a width of 5, x is 4, lone is at
    // sample 8 and the group before it at samples 4 to 7. The source's own last pixel is not read.
    Out* lone = out + 2 * x;
    Out* lone_luma = lone + (chroma_first ? 1 : 0);
    Out* lone_chroma = lone + (chroma_first ? 0 : 1);
    if (width >= 3) {
      const Out* group = out + 2 * (x - 2);
      *lone_luma = group[chroma_first ? 3 : 2];
      *lone_chroma = group[chroma_first ? 0 : 1];
    } else {
      *lone_luma = static_cast<Out>(Destination::kLuma.zero);
      *lone_chroma = static_cast<Out>(Destination::kChroma.zero);
    }
  }
  return 0;
}

namespace {

// Taking these addresses is what instantiates the converter, whose body is defined here and not in
// the header.
template <class Source>
RowConverter ToDestination(const _hmwUID& destination) {
  if (oxelIsFormat8BitYCC422(destination)) {
    return oxelIsFormatAlternateYUV(destination) ? &koJXConvertRowYCC422ToYCC422<Source, SpecFormatCbYCrY_CYCY_8>
                                                 : &koJXConvertRowYCC422ToYCC422<Source, SpecFormatCbYCrY_YCYC_8>;
  }
  if (oxelIsFormatS2_14YCC422(destination)) return &koJXConvertRowYCC422ToYCC422<Source, SpecFormatCbYCrY_S2_14>;
  if (oxelIsFormat10_6YCC422(destination)) return &koJXConvertRowYCC422ToYCC422<Source, SpecFormatCbYCrY_10_6>;
  if (oxelIsFormatFloatYCC422(destination)) return &koJXConvertRowYCC422ToYCC422<Source, SpecFormatCbYCrY_FLOAT>;
  return nullptr;
}

}  // namespace

RowConverter FindRowConverter(const _hmwUID& source, const _hmwUID& destination) {
  if (oxelIsFormat8BitYCC422(source)) {
    return oxelIsFormatAlternateYUV(source) ? ToDestination<SpecFormatCbYCrY_CYCY_8>(destination)
                                            : ToDestination<SpecFormatCbYCrY_YCYC_8>(destination);
  }
  if (oxelIsFormatS2_14YCC422(source)) return ToDestination<SpecFormatCbYCrY_S2_14>(destination);
  if (oxelIsFormatFloatYCC422(source)) return ToDestination<SpecFormatCbYCrY_FLOAT>(destination);
  return nullptr;
}

}  // namespace kojx::grade::legal
