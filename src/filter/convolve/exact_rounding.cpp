#include "filter/convolve/exact_rounding.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <limits>
#include <utility>

#include "filter/convolve/exact_rounding_avx2.h"
#include "jx/base/globals.h"
#include "jx/base/rounding.h"
#include "jx/pixel/sse2.h"

namespace kojx::filter {
namespace {

using Int128 = __int128;
using Uint128 = unsigned __int128;

/// Beyond this magnitude a floor saturates, whatever the few steps after it add.
constexpr int64_t kFar = int64_t{1} << 40;

/// The bits of |value|.
int BitWidth(Int128 value) {
  const Uint128 magnitude = value < 0 ? -Uint128(value) : Uint128(value);
  const auto high = uint64_t(magnitude >> 64);
  return high ? 64 + std::bit_width(high) : std::bit_width(uint64_t(magnitude));
}

int64_t SaturateFar(Int128 value) { return int64_t(std::clamp<Int128>(value, -kFar, kFar)); }

/// floor(x) of x = mantissa * 2^exponent + 1/2, where |mantissa| < 2^117, saturated to kFar, and whether x is whole.
struct Floor {
  int64_t whole;
  bool exact;
};

Floor FloorOfHalfMore(Int128 mantissa, int exponent) {
  if (mantissa == 0) return {0, false};
  if (exponent >= 0) {
    // A whole number and a half.
    if (BitWidth(mantissa) + exponent > 41) return {mantissa < 0 ? -kFar : kFar, false};
    return {int64_t(mantissa << exponent), false};
  }
  const int fraction_bits = -exponent;
  // Below 2^-120 the term is less than 1/8 in magnitude, and x lies strictly between 0 and 1.
  if (fraction_bits >= 120) return {0, false};
  const Int128 one = Int128{1} << fraction_bits;
  const Int128 sum = mantissa + one / 2;
  return {SaturateFar(sum >> fraction_bits), (sum & (one - 1)) == 0};
}

/// Four unsigned 32-bit lanes, the low or the high two as doubles: each is put under the exponent of 2^52, where the
/// units of the mantissa are ones, and 2^52 is taken off again. Exact for every value.
__m128d LowAsDoubles(__m128i lanes) {
  return _mm_sub_pd(_mm_castsi128_pd(_mm_unpacklo_epi32(lanes, _mm_set1_epi32(0x43300000))), _mm_set1_pd(0x1p52));
}
__m128d HighAsDoubles(__m128i lanes) {
  return _mm_sub_pd(_mm_castsi128_pd(_mm_unpackhi_epi32(lanes, _mm_set1_epi32(0x43300000))), _mm_set1_pd(0x1p52));
}

/// The quick rounding, four values a step; the rest is left to the caller.
ptrdiff_t RoundQuickRowSse2(double share, double center, const uint32_t* others, const uint8_t* centers,
                            ptrdiff_t count, uint8_t* out) {
  const __m128d shares = _mm_set1_pd(share), weights = _mm_set1_pd(center), half = _mm_set1_pd(0.5);
  const __m128i zero = _mm_setzero_si128();
  ptrdiff_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128i sums = sse2::Load(others + i);
    const __m128i samples = _mm_unpacklo_epi16(_mm_unpacklo_epi8(sse2::Load<4>(centers + i), zero), zero);
    const __m128d low = _mm_add_pd(_mm_mul_pd(shares, LowAsDoubles(sums)),
                                   _mm_add_pd(_mm_mul_pd(weights, LowAsDoubles(samples)), half));
    const __m128d high = _mm_add_pd(_mm_mul_pd(shares, HighAsDoubles(sums)),
                                    _mm_add_pd(_mm_mul_pd(weights, HighAsDoubles(samples)), half));
    // Every value + 0.5 lies within the 32-bit range, so the conversion truncates it, and the packs saturate it.
    const __m128i whole = _mm_unpacklo_epi64(_mm_cvttpd_epi32(low), _mm_cvttpd_epi32(high));
    const __m128i words = _mm_packs_epi32(whole, whole);
    sse2::Store<4>(out + i, _mm_packus_epi16(words, words));
  }
  return i;
}

}  // namespace

// Read from the bits, as a denormal is a number here whatever the thread's floating-point modes.
ExactDiscRounding::Binary ExactDiscRounding::ToBinary(float value) {
  const auto bits = std::bit_cast<uint32_t>(value);
  const uint32_t biased = bits >> 23 & 0xFF;
  const uint32_t fraction = bits & 0x7FFFFF;
  const uint32_t magnitude = biased ? fraction | 0x800000 : fraction;
  if (magnitude == 0) return {0, 0};
  const int zeros = std::countr_zero(magnitude);
  const int64_t mantissa = magnitude >> zeros;
  return {bits >> 31 ? -mantissa : mantissa, (biased ? int(biased) - 150 : -149) + zeros};
}

// The quick path holds where each of share * others, center * c + 0.5 and their sum is a double: each is a whole
// multiple of 2^lowest, the lowest bit of the three terms, and none can reach 2^53 of those units, nor 2^31 in
// value, which keeps the truncation to 32 bits exact too.
ExactDiscRounding::ExactDiscRounding(float share, float center, uint64_t most_others)
    : share_bits_(ToBinary(share)), center_bits_(ToBinary(center)), quick_(false), avx2_(UseAvx2()) {
  const Uint128 largest_others = std::min<uint64_t>(most_others, std::numeric_limits<uint32_t>::max());
  struct Term {
    Binary bits;
    Uint128 largest_factor;
  };
  const Term terms[] = {{share_bits_, largest_others}, {center_bits_, 255}, {{1, -1}, 1}};
  int lowest = 0;
  for (const Term& term : terms) {
    if (term.bits.mantissa != 0 && term.largest_factor != 0) lowest = std::min(lowest, term.bits.exponent);
  }
  Uint128 largest = 0;  // In units of 2^lowest.
  for (const Term& term : terms) {
    if (term.bits.mantissa == 0 || term.largest_factor == 0) continue;
    const int shift = term.bits.exponent - lowest;
    if (shift > 62) return;  // The term alone passes 2^53 units.
    largest += (Uint128(std::abs(term.bits.mantissa)) << shift) * term.largest_factor;
  }
  quick_ = largest < Uint128{1} << std::min(53, 31 - lowest);
  // Every weight whose term counts is then 2^-63 or more, as the half lies no more than 62 bits above the lowest bit:
  // a normal float, which converts exactly in any mode. A share that meets only others of 0 gives 0 whatever it
  // converts to.
  share_ = quick_ ? share : 0;
  center_ = quick_ ? center : 0;
}

uint8_t ExactDiscRounding::Round(uint32_t others, uint8_t center_sample) const {
  if (!quick_) return RoundExactly(others, center_sample);
  return TruncSaturate<uint8_t>(share_ * double(others) + (center_ * double(center_sample) + 0.5));
}

void ExactDiscRounding::RoundRow(const uint32_t* others, const uint8_t* centers, ptrdiff_t count, uint8_t* out) const {
  ptrdiff_t done = 0;
  if (quick_) {
    if (avx2_) done = RoundQuickRowAvx2(share_, center_, others, centers, count, out);
    done += RoundQuickRowSse2(share_, center_, others + done, centers + done, count - done, out + done);
  }
  for (ptrdiff_t i = done; i < count; ++i) out[i] = Round(others[i], centers[i]);
}

// The value is first + second + 1/2, where first = a * 2^ea and second = b * 2^eb are the two products as integers
// times powers of two (|a| < 2^56, |b| < 2^32). Where their exponents lie within 60 of each other, the two add
// exactly in 128 bits. Otherwise the one with the lower exponent, the small one, is less than 2^-5 of the big one's
// lowest bit, and:
// - where that bit is 1 or more, the big one is a whole number, which floor(big + small + 1/2) takes out whole, and
//   from 2^41 on it decides the byte alone;
// - where it is 1/2 or less, big + 1/2 is a multiple of that bit, and the small one moves the floor only where
//   big + 1/2 is whole, down by one where it is negative.
uint8_t ExactDiscRounding::RoundExactly(uint32_t others, uint8_t center_sample) const {
  struct Term {
    Int128 mantissa;
    int exponent;
  };
  Term big{Int128{share_bits_.mantissa} * others, share_bits_.exponent};
  Term small{Int128{center_bits_.mantissa} * center_sample, center_bits_.exponent};
  if (big.mantissa == 0) std::swap(big, small);
  if (small.mantissa == 0) return Saturate<uint8_t>(FloorOfHalfMore(big.mantissa, big.exponent).whole);
  if (big.exponent < small.exponent) std::swap(big, small);
  const int apart = big.exponent - small.exponent;
  if (apart <= 60) {
    return Saturate<uint8_t>(FloorOfHalfMore((big.mantissa << apart) + small.mantissa, small.exponent).whole);
  }
  if (big.exponent >= 0) {
    if (BitWidth(big.mantissa) + big.exponent > 41) return big.mantissa < 0 ? 0 : 255;
    const int64_t whole = int64_t(big.mantissa << big.exponent);
    return Saturate<uint8_t>(whole + FloorOfHalfMore(small.mantissa, small.exponent).whole);
  }
  Floor floor = FloorOfHalfMore(big.mantissa, big.exponent);
  if (floor.exact && small.mantissa < 0) --floor.whole;
  return Saturate<uint8_t>(floor.whole);
}

}  // namespace kojx::filter
