/*
 * Checks a rounder of share * others + center * c to a byte against a slow model that forms the
 * same sum without rounding error. The model takes the floats apart into integers, adds both
 * products and a half in wide fixed point and limits the floor to a byte, so ties go up. Worked
 * cases hold the model and the rounder to known bytes, disc weights and random weights compare the
 * two, and the last test holds whole rows to single calls. Fixed seeds make the random sequences
 * repeat.
 */
#include "filter/convolve/exact_rounding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "support/paths.h"

namespace jxtest {
namespace {

using kojx::filter::ExactDiscRounding;

/// The value share * others + center * c + 1/2 in fixed point: 384 bits in two's complement, in units of 2^-160, which
/// hold every product of a finite float and a 32-bit integer exactly.
class ExactValue {
 public:
  // The weight must be finite, as an exponent field of 255 would be read like an ordinary one. The
  // mantissa has at most 24 bits, so its product with the factor stays below 2^56. Working on the
  // bits counts denormals in full even where the thread reads them as 0.
  void Add(float weight, uint32_t factor) {
    const auto bits = std::bit_cast<uint32_t>(weight);
    const uint32_t biased = bits >> 23 & 0xFF;
    const uint64_t mantissa = biased ? (bits & 0x7FFFFF) | 0x800000 : bits & 0x7FFFFF;
    // A denormal has the exponent of the least normal float but no implicit bit. For 0.5, biased
    // is 126 and the mantissa 2^23, which gives 2^23 * 2^-24. With the 160 fraction bits added,
    // positions run from 11 to 264.
    const int exponent = biased ? int(biased) - 150 : -149;
    AddAt(mantissa * factor, exponent + kFractionBits, bits >> 31);
  }

  /// floor(value) limited to 0 .. 255.
  uint8_t Byte() const {
    if (limbs_[kLimbs - 1] >> 63) return 0;
    // Limb 3 begins at 2^32, so a bit set here or above puts the value far past 255.
    for (int i = 3; i < kLimbs; ++i) {
      if (limbs_[i]) return 255;
    }
    // The integer part begins 32 bits into limb 2, and dropping the bits below it is the floor.
    // The limit comes before the cast, which would turn 256 into 0.
    return uint8_t(std::min<uint64_t>(limbs_[2] >> 32, 255));
  }

  void AddHalf() { AddAt(1, kFractionBits - 1, false); }

 private:
  static constexpr int kLimbs = 6;
  static constexpr int kFractionBits = 160;

  void AddAt(uint64_t magnitude, int bit, bool negative) {
    std::array<uint64_t, kLimbs> term{};
    const int limb = bit / 64, shift = bit % 64;
    term[limb] = magnitude << shift;
    // A shift by 64 is undefined, hence the test. The highest position, 264, falls in limb 4, so
    // limb + 1 stays within the array.
    if (shift) term[limb + 1] = magnitude >> (64 - shift);
    if (negative) {
      bool carry = true;
      for (uint64_t& word : term) {
        // Negates by inverting and adding 1, which moves up only while words come out 0. A
        // magnitude of 0 therefore stays 0.
        word = ~word + carry;
        carry = carry && word == 0;
      }
    }
    bool carry = false;
    for (int i = 0; i < kLimbs; ++i) {
      const uint64_t sum = limbs_[i] + term[i];
      // Compares with the old limb, so it must come before the store. A sum that wrapped is at
      // most 2^64 - 2, so the incoming carry can't wrap it again and one bit of carry is enough.
      const bool next = sum < limbs_[i] || (carry && sum == UINT64_MAX);
      limbs_[i] = sum + carry;
      carry = next;
    }
  }

  std::array<uint64_t, kLimbs> limbs_{};
};

uint8_t Model(float share, float center, uint32_t others, uint8_t c) {
  ExactValue value;
  value.Add(share, others);
  value.Add(center, c);
  value.AddHalf();
  return value.Byte();
}

struct Weights {
  float share;
  float center;
  uint64_t most_others;
};

/// The disc of radius `radius` and degree `degree` as the blur weighs it.
Weights DiscOf(float radius, float degree) {
  int64_t points = 0;
  const int reach = int(radius);
  const float square = radius * radius;
  for (int y = -reach; y <= reach; ++y) {
    for (int x = -reach; x <= reach; ++x)
      points += float(x) * float(x) * square + float(y) * float(y) * square <= square * square;
  }
  const float share = degree / float(points);
  return {share, 1 - float(points - 1) * share, uint64_t(255) * uint64_t(points - 1)};
}

// A failed ASSERT_EQ leaves only this helper, so the calling loop goes on to its next value.
void ExpectModel(const Weights& weights, const ExactDiscRounding& rounding, uint32_t others, uint8_t c) {
  ASSERT_EQ(rounding.Round(others, c), Model(weights.share, weights.center, others, c))
      << "share " << weights.share << " center " << weights.center << " others " << others << " c " << int(c);
}

TEST(ExactDiscRounding, RoundsKnownValuesAtHalvesAndBothEnds) {
  const float below = std::nextafter(0.0625f, 0.0f), above = std::nextafter(0.0625f, 1.0f);
  const float least = std::numeric_limits<float>::denorm_min();
  struct Case {
    float share;
    float center;
    uint32_t others;
    uint8_t c;
    uint8_t byte;
  };
  // The bytes are worked by hand, so they test the model as well. In the first row 8 * 0.0625 +
  // 0.5 is exactly 1, while `below` falls just short of it and gives 0.
  const Case cases[] = {
      {0.0625f, 0.25f, 8, 0, 1},        // 0.5
      {below, 0.25f, 8, 0, 0},          // 0.5 less 8 of its ulps
      {above, 0.25f, 8, 0, 1},          // 0.5 and 8 of its ulps
      {0.0625f, 0.25f, 8, 2, 1},        // 1
      {0.0625f, 0.25f, 24, 0, 2},       // 1.5
      {0.0625f, 0.25f, 4072, 0, 255},   // 254.5
      {below, 0.25f, 4072, 0, 254},     // just below 254.5
      {0.0625f, 0.25f, 4087, 0, 255},   // 255.4375
      {0.0625f, 0.25f, 4088, 0, 255},   // 255.5
      {0.0625f, 1.0f, 4000, 255, 255},  // 505
      {-0.0625f, 0.25f, 7, 0, 0},       // -0.4375
      {-0.0625f, 0.25f, 8, 0, 0},       // -0.5
      {-0.0625f, 0.25f, 12, 0, 0},      // -0.75
      {-0.0625f, 0.25f, 24, 0, 0},      // -1.5
      {-0.0625f, 0.25f, 24, 10, 1},     // 1
      {-least, 0.5f, 1, 1, 0},          // 0.5 less the least float
      {-least, 0.5f, 0, 1, 1},          // 0.5
      {least, 0.5f, 1, 255, 128},       // 127.5 and the least float
      {-least, 0.5f, 1, 255, 127},      // 127.5 less the least float
      {least, least, 0xFFFFFFFF, 255, 0},
      {0x1p100f, -0x1p100f, 1, 1, 0},    // 0
      {0x1p100f, -0x1p100f, 2, 1, 255},  // 2^100
      {-0x1p127f, 0x1p127f, 1, 1, 0},    // 0
      {0x1p40f, -0.5f, 1, 255, 255},     // 2^40 - 127.5
      {0x1p-20f, -1e30f, 0xFFFFFFFF, 1, 0},
      {0x1p-20f, -1.0f, 200 << 20, 1, 199},
      {0x1p-10f, -0.25f, 2, 0, 0},                            // 2^-9
      {std::nextafter(0x1p-26f, 0.0f), 0.5f, 1 << 25, 8, 4},  // 4.5 less a little
      {0, 0.5f, 5, 3, 2},                                     // 1.5
      {1, 0.25f, 0x80000000, 0, 255},                         // 2^31
      // 200.5 less 2^-46 and 199.5 less 2^-46, which doubles round up to the half.
      {0x1.fffffep-23f, 0x1.000188p-25f, 840958002, 1, 200},
      {0x1.ffffeep-23f, 0x1.c01f7ep-23f, 836764096, 1, 199},
      {0.25f, 0, 6, 200, 2},  // 1.5
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(testing::Message() << "share " << test.share << " center " << test.center << " others " << test.others
                                    << " c " << int(test.c));
    EXPECT_EQ(Model(test.share, test.center, test.others, test.c), test.byte);
    // The bound given to the constructor must not change a result, be it exact or the largest
    // 32-bit sum.
    for (const uint64_t most : {uint64_t{test.others}, uint64_t{UINT32_MAX}}) {
      const ExactDiscRounding rounding(test.share, test.center, most);
      EXPECT_EQ(rounding.Round(test.others, test.c), test.byte);
      // Through a block of AVX2, one of SSE2 and a scalar tail.
      const std::vector<uint32_t> others(13, test.others);
      const std::vector<uint8_t> centers(13, test.c);
      std::vector<uint8_t> out(13);
      rounding.RoundRow(others.data(), centers.data(), 13, out.data());
      EXPECT_EQ(out, std::vector<uint8_t>(13, test.byte));
    }
  }
}

TEST(ExactDiscRounding, RoundsDiscWeightsAsTheirExactSum) {
  struct Disc {
    float radius;
    float degree;
    bool quick;
  };
  const Disc discs[] = {{25, 1, true},  {29, 1, true},      {30, 1, true},     {50, 1, true},   {100, 1, true},
                        {200, 1, true}, {1000, 1, true},    {30, 0.3f, true},  {3, 0.3f, true}, {30, 1e-30f, false},
                        {30, -2, true}, {30, 1e20f, false}, {3, 1e20f, false}, {1, 1, true}};
  std::mt19937_64 random(76);
  for (const Disc& disc : discs) {
    SCOPED_TRACE(testing::Message() << "radius " << disc.radius << " degree " << disc.degree);
    const Weights weights = DiscOf(disc.radius, disc.degree);
    const ExactDiscRounding rounding(weights.share, weights.center, weights.most_others);
    EXPECT_EQ(rounding.IsQuick(), disc.quick);
    const auto most = uint32_t(weights.most_others);
    std::uniform_int_distribution<uint32_t> any_others(0, most);
    // Draws int because the standard distribution doesn't support uint8_t as its result type.
    std::uniform_int_distribution<int> any_sample(0, 255);
    for (int i = 0; i < 3000; ++i) {
      const auto c = uint8_t(any_sample(random));
      // Anywhere, a flat neighbourhood, and where the value comes near each half.
      ExpectModel(weights, rounding, any_others(random), c);
      // With all neighbours equal to c the sum is c * (points - 1). The product needs 64 bits,
      // since 255 * most passes 32 bits for the larger discs.
      ExpectModel(weights, rounding, uint32_t(uint64_t(c) * most / 255), c);
      const double half = any_sample(random) + 0.5;
      // Solves share * others + center * c = half for others. For radius 1, degree 1, c = 100 and
      // half = 50.5 this is about (50.5 - 20) / 0.2 = 152.5, and the steps try the sums on both
      // sides.
      const double near = (half - double(weights.center) * c) / double(weights.share);
      if (!(near > -3 && near < most + 3.0)) continue;
      for (int step = -2; step <= 2; ++step) {
        // The clamp keeps the cast to uint32_t in range when a step goes below 0 or past the
        // largest sum.
        const double others = std::clamp(std::round(near) + step, 0.0, double(most));
        ExpectModel(weights, rounding, uint32_t(others), c);
      }
    }
  }
}

/// A float of any sign and exponent, denormals among them, finite and not 0. Its bits tell 0: loading the library
/// has this thread read a denormal as 0, which a comparison with 0 would then leave out.
float AnyFinite(std::mt19937_64& random) {
  for (;;) {
    const auto bits = uint32_t(random());
    if (std::isfinite(std::bit_cast<float>(bits)) && (bits & 0x7FFFFFFF) != 0) return std::bit_cast<float>(bits);
  }
}

/// `value` scaled to [2^-below, 2^(1 - below)) in magnitude.
float Near(float value, int below) { return std::ldexp(value, -std::ilogb(value) - below); }

TEST(ExactDiscRounding, RoundsAnyFiniteWeightsAsTheirExactSum) {
  std::mt19937_64 random(7676);
  int quick = 0;
  for (int i = 0; i < 4000; ++i) {
    // Weights of every size, and of sizes that come near each other or near 1, where their terms cancel or tie.
    Weights weights{AnyFinite(random), AnyFinite(random), random() >> (random() % 64)};
    switch (i % 4) {
      case 1:
        // The terms cancel near others = k * c, where k is the random factor. The product can
        // overflow to infinity, which the check after the switch skips.
        weights.center = -weights.share * float(1 + random() % 300);
        break;
      case 2:
        weights.share = Near(weights.share, int(random() % 30));
        weights.center = Near(weights.center, int(random() % 3));
        break;
      case 3:
        weights.center = Near(weights.center, int(random() % 3));
        break;
    }
    if (!std::isfinite(weights.share) || !std::isfinite(weights.center)) continue;
    const ExactDiscRounding rounding(weights.share, weights.center, weights.most_others);
    quick += rounding.IsQuick();
    const auto most = uint32_t(std::min<uint64_t>(weights.most_others, UINT32_MAX));
    for (int j = 0; j < 20; ++j) {
      // Tries both ends of the range first. The 1 is added in 64 bits, as in 32 it would wrap to 0
      // for the largest bound and make the modulus 0.
      const uint32_t others = j == 0 ? most : j == 1 ? 0 : uint32_t(random() % (uint64_t{most} + 1));
      ExpectModel(weights, rounding, others >> (j % 5 == 4 ? random() % 32 : 0), uint8_t(random()));
    }
  }
  // Fails if too few random weights report IsQuick for the comparison to cover that case.
  EXPECT_GT(quick, 100);
}

TEST(ExactDiscRounding, RoundsRowsAsSingleValuesAtEveryCount) {
  const Weights roundings[] = {DiscOf(30, 1), DiscOf(200, 1), DiscOf(30, 1e20f), DiscOf(30, -2)};
  std::mt19937_64 random(767);
  for (const bool avx2_off : {false, true}) {
    // Set before the roundings are built, so their constructors and their rows run under the same
    // setting.
    const Avx2OffGuard guard(avx2_off);
    for (const Weights& weights : roundings) {
      const ExactDiscRounding rounding(weights.share, weights.center, weights.most_others);
      for (ptrdiff_t count = 0; count <= 40; ++count) {
        SCOPED_TRACE(testing::Message() << "count " << count << (avx2_off ? " without AVX2" : ""));
        std::vector<uint32_t> others(count + 1);
        std::vector<uint8_t> centers(count + 1);
        for (ptrdiff_t i = 0; i <= count; ++i) {
          others[i] = uint32_t(random() % (weights.most_others + 1));
          centers[i] = uint8_t(random());
        }
        // The row starts at index 1, leaving one marked byte before it and eight after, so a write
        // outside the row shows, even at count 0.
        std::vector<uint8_t> out(count + 9, 0xA5);
        rounding.RoundRow(others.data() + 1, centers.data() + 1, count, out.data() + 1);
        EXPECT_EQ(out[0], 0xA5);
        for (ptrdiff_t i = 0; i < count; ++i) ASSERT_EQ(out[i + 1], rounding.Round(others[i + 1], centers[i + 1]));
        EXPECT_TRUE(std::all_of(out.begin() + count + 1, out.end(), [](uint8_t byte) { return byte == 0xA5; }));
      }
    }
  }
}

}  // namespace
}  // namespace jxtest
