/*
 * Checks the colour conversions behind the scopes against fixed numbers, first through the bare
 * converter tqvComponent and then through tqvColor, which adds a unit, a range and a stored
 * triple. In the converter tests, SetRGB or SetYCbCr fills the float members m_fY, m_fCb and
 * m_fCr, or a test writes them directly, and the getters turn them into output values. The matrix
 * and level flags are therefore set before the calls that use them. Many expected values depend on
 * truncation rather than rounding.
 */
#include "jx/scopes/scope_color.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace jxtest {
namespace {

using Triple = std::array<int, 3>;

// Takes the converter by reference because a dithering converter keeps a remainder from one call
// to the next.
Triple YCbCrOf(tqvComponent<unsigned char>& converter) {
  unsigned char y, cb, cr;
  converter.GetYCbCr(&y, &cb, &cr);
  return {y, cb, cr};
}

TEST(ScopeComponent, ConvertsEightBitRgbWithIntegerWeights) {
  // Row one: luma is 0.114 * 255 = 29.07, stored as 29, and Cr is (0.5 - 0.081) * 255 = 106.8,
  // stored as 106. A type outside the two matrices yields zero luma and neutral chroma.
  const struct {
    tqvComponentType type;
    bool video;
    Triple rgb, ycbcr;
  } cases[] = {
      {tqvComponentRec601, false, {0, 0, 255}, {29, 255, 106}},
      {tqvComponentRec709, true, {0, 0, 255}, {31, 239, 116}},
      {tqvComponentRec709, false, {255, 255, 255}, {255, 127, 127}},
      {tqvComponentRec709, true, {255, 255, 255}, {235, 127, 127}},
      {tqvComponentRec709, true, {0, 0, 0}, {16, 127, 127}},
      // The 709 chroma weights reach 0.511, which the clamp takes back to 0.5.
      {tqvComponentRec709, false, {255, 0, 0}, {54, 97, 255}},
      {tqvComponentRec709, true, {255, 0, 0}, {62, 101, 239}},
      {tqvComponentType(2), false, {200, 100, 50}, {0, 127, 127}},
  };
  for (const auto& c : cases) {
    tqvComponent<unsigned char> converter;
    converter.m_eComponentType = c.type;
    converter.m_bVideoLevels = c.video;
    converter.SetRGB(c.rgb[0], c.rgb[1], c.rgb[2]);
    EXPECT_EQ(YCbCrOf(converter), c.ycbcr) << c.type << " " << c.video << " " << c.rgb[0];
  }
}

// The 8-bit conversion divides each weighted sum by the unit and by 1000 in single precision; on the unit 255 it works
// faster, and must give the same floats for every RGB triple.
TEST(ScopeComponent, EightBitRgbGivesTheQuotientsOfTheWeightedSums) {
  // Thousandths, Rec. 709 first, with rows Y, Cb, Cr and columns R, G, B. Each luma row sums to
  // 1000 and each chroma row to 0, so greys have no chroma.
  const int weights[2][3][3] = {{{213, 715, 72}, {-117, -394, 511}, {511, -464, -47}},
                                {{299, 587, 114}, {-169, -331, 500}, {500, -419, -81}}};
  const auto clamp = [](float value, float low, float high) { return value < low ? low : value < high ? value : high; };
  for (int matrix = 0; matrix < 2; ++matrix) {
    tqvComponent<unsigned char> converter;
    converter.m_eComponentType = matrix == 0 ? tqvComponentRec709 : tqvComponentRec601;
    volatile float unit = 255.0f;  // so that the reference divides at run time
    for (int r = 0; r < 256; ++r) {
      for (int g = 0; g < 256; ++g) {
        // Tests one blue in three; the start shifts with r + g, so three neighbouring greens
        // together cover every blue.
        for (int b = (r + g) % 3; b < 256; b += 3) {
          converter.SetRGB(uint8_t(r), uint8_t(g), uint8_t(b));
          const float got[3] = {converter.m_fY, converter.m_fCb, converter.m_fCr};
          for (int k = 0; k < 3; ++k) {
            const auto& w = weights[matrix][k];
            // The two divisions stay separate and in this order: each rounds, and dividing once by
            // 255000 could change the last bit that the exact comparison sees.
            const float quotient = float(w[0] * r + w[1] * g + w[2] * b) / unit / 1000.0f;
            const float expected = k == 0 ? clamp(quotient, 0, 1) : clamp(quotient, -0.5f, 0.5f);
            ASSERT_EQ(got[k], expected) << matrix << " " << r << " " << g << " " << b << " output " << k;
          }
        }
      }
    }
  }
}

TEST(ScopeComponent, ChromaBelowHalfTheUnitIsSlightlyOffNeutral) {
  tqvComponent<unsigned char> converter;
  converter.m_eComponentType = tqvComponentRec601;
  converter.m_bVideoLevels = false;
  converter.SetYCbCr(255, 127, 127);
  unsigned char r, g, b;
  // 127 / 255 lies about 0.002 below one half, so red is (1 - 1.403 * 0.002) * 255 = 254.3, cut to
  // 254, while green is pushed above 1 and clamped.
  converter.GetRGB(&r, &g, &b);
  EXPECT_EQ(Triple({r, g, b}), Triple({254, 255, 254}));

  converter.m_eComponentType = tqvComponentType(7);
  converter.GetRGB(&r, &g, &b);
  EXPECT_EQ(Triple({r, g, b}), Triple({0, 0, 0}));
}

TEST(ScopeComponent, VideoLevelChromaExtremesTruncate) {
  tqvComponent<unsigned char> converter;
  converter.m_fY = 1;
  // Video chroma spans 224 steps around 127.5, so the extremes are 15.5 and 239.5, and both lose
  // their half.
  converter.m_fCb = -0.5f;
  converter.m_fCr = 0.5f;
  EXPECT_EQ(YCbCrOf(converter), Triple({235, 15, 239}));
}

TEST(ScopeComponent, CarriesRemaindersWhenAsked) {
  tqvComponent<unsigned char> converter;
  converter.m_bVideoLevels = false;
  converter.m_bDither = true;
  converter.m_fY = 0.5f;  // 127.5 each time: the half is carried into every second value.
  int sum = 0;
  for (int i = 0; i < 4; ++i) sum += YCbCrOf(converter)[0];
  EXPECT_EQ(sum, 127 + 128 + 127 + 128);
}

TEST(ScopeComponent, Amplitudes) {
  tqvComponent<float> converter;
  EXPECT_EQ(converter.GetNTSCAmplitude(), 0);
  EXPECT_EQ(converter.GetPALAmplitude(), 0);
  converter.m_fCb = 0.25f;
  converter.m_fCr = -0.25f;
  const float u = 1.773f * 0.25f, v = 1.403f * -0.25f;
  const float i = -0.27f * u + 0.74f * v, q = 0.41f * u + 0.48f * v;
  EXPECT_FLOAT_EQ(converter.GetNTSCAmplitude(), std::sqrt(i * i + q * q));
  // 0.874089 is 1.773 * 0.493 and 1.230431 is 1.403 * 0.877. The sign of Cr drops out in the
  // square.
  EXPECT_FLOAT_EQ(converter.GetPALAmplitude(), std::hypot(0.874089f * 0.25f, 1.230431f * 0.25f));
}

TEST(ScopeColor, ClampsOnlyTheStoredTriple) {
  tqvColor<unsigned char> color(0, 0, 0, 220);
  // Neutral chroma is half the unit, here 220 / 2.
  EXPECT_EQ(color.m_Cb, 110);
  EXPECT_EQ(color.m_eComponentType, tqvComponentRec601);
  color.SetRGB(200, 10, 250);
  EXPECT_EQ(Triple({color.m_R, color.m_G, color.m_B}), Triple({200, 10, 220}));

  tqvColor<float> floats(0, 0, 0, 1.0f);
  floats.SetRGB(-0.2f, 0.5f, 1.7f);
  EXPECT_EQ(floats.m_R, 0);
  EXPECT_EQ(floats.m_G, 0.5f);
  EXPECT_EQ(floats.m_B, 1.0f);

  // In colour space YCbCr SetRGB converts and leaves R, G and B alone.
  tqvColor<unsigned char> ycc(1, 2, 3, 255);
  ycc.m_eColorspace = tqvColorspaceYCbCr;
  ycc.SetRGB(0, 0, 255);
  EXPECT_EQ(Triple({ycc.m_Y, ycc.m_Cb, ycc.m_Cr}), Triple({29, 255, 106}));
  EXPECT_EQ(Triple({ycc.m_R, ycc.m_G, ycc.m_B}), Triple({1, 2, 3}));
  unsigned char r, g, b;
  // Both directions truncate, so the round trip may miss by one.
  ycc.GetRGB(&r, &g, &b);
  EXPECT_NEAR(r, 0, 1);
  EXPECT_NEAR(b, 255, 1);

  ycc.m_eColorspace = tqvColorspaceRGB;
  ycc.SetComponent(255, 127, 127);
  EXPECT_EQ(Triple({ycc.m_R, ycc.m_G, ycc.m_B}), Triple({254, 255, 254}));
}

TEST(ScopeColor, SetUnitResetsChromaAndKeepsABadRange) {
  tqvColor<unsigned char> color(10, 20, 30, 255);
  // Values off neutral, so that the reset by SetUnit shows even when the unit passed is 0.
  color.m_Cb = color.m_Cr = 3;
  color.SetUnit(0);
  EXPECT_EQ(color.m_Unit, 255);
  EXPECT_EQ(color.m_Cb, 127);
  // A minimum above the maximum leaves the full range of 0 to 255 in place.
  color.SetUnit(255, 10, 5);
  EXPECT_EQ(color.m_Min, 0);
  EXPECT_EQ(color.m_Max, 255);
  color.SetUnit(200, 10, 150);
  EXPECT_EQ(color.m_Min, 10);
  EXPECT_EQ(color.m_Max, 150);
  EXPECT_EQ(color.m_R, 10);

  tqvColor<float> floats;
  floats.SetUnit(-1.0f);
  EXPECT_EQ(floats.m_Unit, 0);
  floats.SetUnit(1.0f);
  EXPECT_EQ(floats.m_Cr, 0.5f);
}

}  // namespace
}  // namespace jxtest
