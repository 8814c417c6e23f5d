/*
 * Pins the arithmetic on single samples that blending relies on: products, quotients, mixes, and
 * conversion to and from floats. Functions that look interchangeable are compared at inputs where
 * their rounding differs, so replacing one by another fails here. Vector forms are held to their
 * scalar counterparts, with one value splatted over the lanes and one lane read back.
 */
#include "jx/pixel/sample_math.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "jx/pixel/norm_tables.h"
#include "jx/pixel/number_systems.h"
#include "jx/pixel/sample_mix.h"
#include "jx/pixel/sample_mix_sse2.h"

namespace jxtest {
namespace {

using namespace kojx;

uint8_t FirstByte(__m128i bytes) { return uint8_t(_mm_cvtsi128_si32(bytes)); }
// Reads the top lane, which a vector product that widens bytes to words computes in its upper
// half.
uint8_t LastByte(__m128i bytes) { return uint8_t(_mm_extract_epi16(bytes, 7) >> 8); }
__m128i SplatByte(int value) { return _mm_set1_epi8(char(value)); }

TEST(SampleMath, EveryFormOfTheByteProductAgrees) {
  int coarse_misses = 0;
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      const long exact = std::lround(a * b / 255.0);
      const uint8_t coarse = Mul8Coarse(uint8_t(a), uint8_t(b));
      ASSERT_EQ(Mul8(a, b), exact);
      ASSERT_EQ(oxelNormMult[a * 256 + b], exact);
      ASSERT_EQ(oxelInvNormMult[a * 256 + b], a + b - exact);
      ASSERT_EQ(LastByte(sse2::Mul8Bytes(SplatByte(a), SplatByte(b))), exact);
      ASSERT_EQ(LastByte(sse2::Mul8CoarseBytes(SplatByte(a), SplatByte(b))), coarse);
      ASSERT_EQ(FirstByte(sse2::Mul8CoarseWords(_mm_set1_epi16(short(a)), _mm_set1_epi16(short(b)))), coarse);
      // Adds signed differences, so a coarse product above the exact one would cancel one below
      // it. The total is 24 over all 65536 pairs.
      coarse_misses += int(exact - coarse);
    }
  }
  EXPECT_EQ(coarse_misses, 24);
}

TEST(SampleMath, QuotientTables) {
  // The row is the dividend and the column the divisor: 64 * 255 / 128 = 127.5 rounds up to 128. A
  // quotient above one saturates at 255, and division by zero gives 0.
  EXPECT_EQ(oxelNormDiv[64 * 256 + 128], 128);
  EXPECT_EQ(oxelNormDiv[200 * 256 + 100], 255);
  EXPECT_EQ(oxelNormDiv[9 * 256 + 0], 0);
  EXPECT_EQ(oxelHueTable[77 * 256 + 77], 43);
}

TEST(SampleMix, TheLookAlikesDiffer) {
  // The exact mix is 1.498, which rounds to 1. Rounding the two products separately makes 1 + 1 =
  // 2, the result of the next line.
  EXPECT_EQ(LerpNorm<uint8_t>(1, 128, 1), 1);
  EXPECT_EQ(LerpTable(1, 128, 1), 2);
  EXPECT_EQ(LerpNorm<uint8_t>(0, 152, 229), 137);
  EXPECT_EQ(LerpMinMax(0, 152, 229), 136);
  // Wipe weights count 65536ths, and integer results are floored: 10 - 1/65536 becomes 9, and -0.5
  // on the next line becomes -1.
  EXPECT_EQ(LerpWipe<uint8_t>(10, 9, 1), 9);
  EXPECT_EQ(LerpWipe<int16_t>(-1, 0, 32768), -1);
  EXPECT_EQ(LerpWipe(0.25f, 0.75f, 16384), 0.375f);
  EXPECT_EQ(LerpWipeTwoTerms(0.75f, 0.0f, 16384), 0.5625f);
  // The two float forms part in the last bit.
  EXPECT_NE(LerpWipe(0.3f, 0.2f, 1), LerpWipeTwoTerms(0.3f, 0.2f, 1));
}

TEST(SampleMix, VectorMinMaxMixEqualsTheScalarOne) {
  for (int from = 0; from < 256; from += 5) {
    for (int to = 0; to < 256; ++to) {
      for (int weight : {0, 1, 26, 128, 229, 255}) {
        ASSERT_EQ(FirstByte(sse2::LerpMinMax(SplatByte(from), SplatByte(to), SplatByte(weight))),
                  LerpMinMax(uint8_t(from), uint8_t(to), uint8_t(weight)));
      }
    }
  }
}

TEST(SampleMix, DeepSamples) {
  EXPECT_EQ(LerpNorm<uint16_t>(0, 65535, 32768), 32768);
  EXPECT_EQ(LerpNorm<uint16_t>(65535, 0, 65535), 0);
  EXPECT_EQ(LerpNorm<int16_t>(-32768, 32767, 32767), 32767);
  // A negative mask value counts as zero and one above full scale as one, so the mix never leaves
  // the range between its two samples here.
  EXPECT_EQ(ApplyMask<int16_t>(100, 900, -5), 100);
  EXPECT_EQ(ApplyMask(0.25f, 0.75f, 3.0f), 0.75f);
}

TEST(NumberSystems, BlendsRoundSymmetricallyAndZeroAlphaOverflows) {
  using Bytes = koJXFixedMath<koJXFixedPoint<UByte, 14>>;
  using Shorts = koJXFixedMath<koJXSignedFixedPoint<S2_14, 31>>;
  using Reals = koJXFixedMath<koJXFloatingPoint<Float>>;
  EXPECT_EQ(Bytes::BlendQ(100, 98, 128), 99);
  EXPECT_EQ(Bytes::BlendQ(0, 16384, 128), 8224);
  // The exact value is -1.5; halves go away from zero, so the results for -3 and 3 mirror each
  // other.
  EXPECT_EQ(Shorts::BlendQ(0, -3, 8192), -2);
  EXPECT_EQ(Shorts::BlendQ(0, 3, 8192), 2);
  // 128 * 255 / 64 = 510 is returned unclamped, so a caller that needs a byte has to limit it.
  EXPECT_EQ(Bytes::Unpremultiply(128, 64, 1), 510);
  EXPECT_EQ(Bytes::Unpremultiply(1, 0, 1), INT32_MAX);
  EXPECT_EQ(Shorts::Unpremultiply(-1, 0, 1), INT32_MIN);
  // Zero alpha gives a large value with the sign of the sample, but a float sample as small as
  // 5e-8 gives 0.
  EXPECT_EQ(Reals::Unpremultiply(-0.2f, 0, 0.5), -1e6f);
  EXPECT_EQ(Reals::Unpremultiply(5e-8f, 0, 0.5), 0);
}

template <class T, int kCount>
void ExpectRoundTrip() {
  T samples[kCount], copy[kCount];
  // Alternates between the two ends of the range, for instance 0, 254, 2, 252 for bytes. Floats
  // hold 8-bit and 16-bit integers exactly, so equality is the right test.
  for (int i = 0; i < kCount; ++i) samples[i] = T(i % 2 ? koJXFormat<T>::kMax - i : koJXFormat<T>::kMin + i);
  const auto values = sse2::LoadAsFloats<kCount>(samples);
  sse2::StoreRounded(copy, values);
  for (int i = 0; i < kCount; ++i) {
    EXPECT_EQ(values[i / 4][i % 4], samples[i]);
    EXPECT_EQ(copy[i], samples[i]);
  }
}

template <class T, sse2::OnNaN kOnNaN = sse2::OnNaN::kZero>
void ExpectStores(const std::array<T, 8>& expected) {
  ExpectRoundTrip<T, 4>();
  ExpectRoundTrip<T, 8>();
  ExpectRoundTrip<T, 16>();
  std::array<T, 8> stored;
  // The values of 1e30 lie outside the 32-bit integers, where the SSE2 conversion yields INT32_MIN
  // for either sign. Saturation must therefore happen while the values are still floats.
  sse2::StoreRounded<kOnNaN>(
      stored.data(), sse2::Floats<8>{_mm_setr_ps(0.5f, 1.5f, 2.5f, -3), _mm_setr_ps(1e30f, -1e30f, NAN, INFINITY)});
  EXPECT_EQ(stored, expected);
}

TEST(Sse2, StoresRoundTiesToEvenAndSaturateAtAnyMagnitude) {
  ExpectStores<uint8_t>({0, 2, 2, 0, 255, 0, 0, 255});
  ExpectStores<uint16_t>({0, 2, 2, 0, 65535, 0, 0, 65535});
  ExpectStores<int16_t>({0, 2, 2, -3, 32767, -32768, 0, 32767});
  ExpectStores<int16_t, sse2::OnNaN::kLowest>({0, 2, 2, -3, 32767, -32768, -32768, 32767});
}

TEST(Sse2, PremultiplyKeepsAlpha) {
  uint8_t pixel[4] = {200, 100, 50, 128};
  sse2::StoreNormalized(pixel, sse2::Premultiply(sse2::LoadNormalized(pixel)));
  EXPECT_EQ(std::to_array(pixel), (std::array<uint8_t, 4>{100, 50, 25, 128}));
  EXPECT_EQ(std::bit_cast<uint32_t>(UByte::kNormalization), 0x3B808081u);
}

}  // namespace
}  // namespace jxtest
