/*
 * Drives the hue keyer with lookup tables built so that the resulting alpha reveals which entry
 * was used. An identity hue table turns alpha into the pixel's hue code, and single entries
 * changed to 255 show the lightness, saturation and hue gates at work. Other tests cover missing
 * tables, the mask, the matte map, kept alpha and what Init resets.
 */
#include "jx/key/chroma_key.h"

#include <cstdint>
#include <vector>

#include "support/accepted_formats.h"
#include "support/runs.h"
#include "support/status.h"

namespace jxtest {
namespace {

using ChromaKey = OneInputRun<koJXChromaKeyImg>;

/// Hue tables that give each hue its own code as alpha, and gates that admit everything.
struct Tables {
  Tables() {
    // The inverse table is not handed over by Use; tests that want a matte map set it themselves.
    for (int i = 0; i < 256; ++i) hue[i] = uint8_t(i), inverse[i] = uint8_t(255 - i);
  }
  void Use(koJXChromaKeyImg& key) const {
    key.SetHueMapLUT(hue.data());
    key.SetLightnessMapLUT(lightness.data());
    key.SetSaturationMapLUT(saturation.data());
  }
  std::vector<uint8_t> hue = std::vector<uint8_t>(256);
  // An entry of 0 admits the pixel and 255 excludes it, so the zero-filled gates let everything
  // through.
  std::vector<uint8_t> lightness = std::vector<uint8_t>(256);
  std::vector<uint8_t> saturation = std::vector<uint8_t>(256);
  std::vector<uint8_t> inverse = std::vector<uint8_t>(256);
};

TEST(ChromaKeyImg, RefusesOtherFormatsAndMissingTables) {
  EXPECT_EQ(AcceptedFormats<koJXChromaKeyImg>([](koJXChromaKeyImg& key) {
              static const Tables tables;
              tables.Use(key);
            }).size(),
            1u);
  const Tables tables;
  void (koJXChromaKeyImg::*const setters[])(const void*) = {
      &koJXChromaKeyImg::SetHueMapLUT, &koJXChromaKeyImg::SetLightnessMapLUT, &koJXChromaKeyImg::SetSaturationMapLUT};
  for (const auto missing : setters) {
    ChromaKey key(Frame::Solid(OXELUID_RGBA_RAW_32, 4, 2, {1, 2, 3, 4}));
    // All three tables are set first and one is then taken away, so each round lacks exactly one.
    tables.Use(key);
    (key.*missing)(nullptr);
    key.SetROI({0, 0, 2, 2});
    key.SetOutputOffset({1, 0});
    EXPECT_EQ(VerifyError(key), oxelErrInvalidLUT);
    EXPECT_EQ(ExecuteError(key), oxelErrInvalidLUT);
    EXPECT_EQ(key.output, Frame(OXELUID_RGBA_RAW_32, 4, 2));
  }
  ChromaKey bgra(Frame(OXELUID_BGRA_RAW_32, 2, 1));
  tables.Use(bgra);
  EXPECT_EQ(VerifyError(bgra), oxelErrFormatNotSupported);
  EXPECT_EQ(ExecuteError(bgra), oxelErrFormatNotSupported);
}

TEST(ChromaKeyImg, KeepsTheContract) {
  const Tables tables;
  EXPECT_TRUE(KeepsContract<koJXChromaKeyImg>([&](koJXChromaKeyImg& key) {
    tables.Use(key);
    key.SetMatteMapLUT(tables.inverse.data());
  }));
}

TEST(ChromaKeyImg, KeysByHue) {
  // Hues of the primaries and secondaries, and of a mixed colour; a grey has hue 0.
  const struct {
    Samples pixel;
    // The circle spans 255 codes, 42.5 to a sextant, and halves round up: yellow is 43. For (200,
    // 100, 50) the hue is 42.5 * (100 - 50) / (200 - 50) = 14.17, so 14.
    int hue;
  } cases[] = {{{255, 0, 0, 255}, 0},     {{255, 255, 0, 255}, 43},  {{0, 255, 0, 255}, 85},
               {{0, 255, 255, 255}, 128}, {{0, 0, 255, 255}, 170},   {{255, 0, 255, 255}, 213},
               {{200, 100, 50, 255}, 14}, {{10, 20, 200, 255}, 168}, {{30, 200, 40, 255}, 88},
               {{90, 90, 90, 255}, 0}};
  const Tables tables;
  for (const auto& [pixel, hue] : cases) {
    ChromaKey key(Frame::FromRow(OXELUID_RGBA_RAW_32, pixel));
    tables.Use(key);
    // Set beforehand to show that the run clears both flags, as it writes a new alpha.
    static_cast<IWGImage2*>(key.output)->SetAllAttributes(koJXImageAttrPremultiplied | koJXImageAttrFilledAlpha);
    EXPECT_EQ(key.VerifyAndRun().Pixel(0), Samples(pixel[0], pixel[1], pixel[2], hue)) << hue;
    EXPECT_EQ(static_cast<IWGImage2*>(key.output)->GetAllAttributes() &
                  (koJXImageAttrPremultiplied | koJXImageAttrFilledAlpha),
              0u);
  }
}

TEST(ChromaKeyImg, GatesMapsMasksAndKeepsAlpha) {
  // (200, 100, 50): hue 14, lightness 125, saturation 153. Grey 90: hue 0, saturation 0.
  const Frame in =
      Frame::FromRow(OXELUID_RGBA_RAW_32, {200, 100, 50, 255, 200, 100, 50, 100, 200, 100, 50, 0, 90, 90, 90, 255});
  Tables tables;
  // Without this the grey, at hue 0, would get alpha 0 and look like a pixel whose alpha was never
  // written.
  tables.hue[0] = 7;
  {
    ChromaKey key(in);
    tables.Use(key);
    EXPECT_EQ(key.VerifyAndRun().AlphaRow(), Samples(14, 14, 14, 7));
    key.KeepOriginalAlpha(1);
    // The smaller of matte and original alpha wins: 14 against 100 stays 14, where a product would
    // give 5.
    EXPECT_EQ(key.Run().AlphaRow(), Samples(14, 14, 0, 7));
    key.KeepOriginalAlpha(0);
    // Where the mask is 0 the pixel is copied, alpha and all.
    EXPECT_EQ(key.Through(Frame::FromRow(OXELUID_MONO_RAW_8, {0, 255, 1, 0})).AlphaRow(), Samples(255, 14, 14, 255));
  }
  const struct {
    // Each number is the table entry to set to 255, or -1 to leave that table alone.
    int lightness, saturation, hue;
    bool matte;
    // With the matte map on, alpha passes through the inverse table: 14 becomes 241, 7 becomes 248
    // and a gated 255 becomes 0.
    Samples alpha;
  } gates[] = {
      {125, -1, -1, false, {255, 255, 255, 7}},  // an excluded lightness
      {-1, 153, -1, false, {255, 255, 255, 7}},  // an excluded saturation
      {-1, 0, -1, false, {14, 14, 14, 255}},     // the grey's saturation
      {-1, -1, 14, false, {255, 255, 255, 7}},   // an unkeyed hue
      {125, -1, -1, true, {0, 0, 0, 248}},       // the matte map of a gated pixel is MatteMapLUT[255]
      {-1, -1, -1, true, {241, 241, 241, 248}},
  };
  for (const auto& [lightness, saturation, hue, matte, alpha] : gates) {
    // A fresh copy for each case keeps one case's excluded entry out of the next.
    Tables gated = tables;
    if (lightness >= 0) gated.lightness[lightness] = 255;
    if (saturation >= 0) gated.saturation[saturation] = 255;
    if (hue >= 0) gated.hue[hue] = 255;
    ChromaKey key(in);
    gated.Use(key);
    if (matte) key.SetMatteMapLUT(gated.inverse.data());
    EXPECT_EQ(key.VerifyAndRun().AlphaRow(), alpha) << lightness << " " << saturation << " " << hue;
  }
}

TEST(ChromaKeyImg, KeepsTheOtherMembersAsTheyWere) {
  koJXChromaKeyImg key;
  double a = 1, b = 2, c = 3;
  key.SetConversionFactors(4, 5, 6);
  key.GetConversionFactors(&a, &b, &c);
  // The sum is that of the preset 1, 2 and 3, not the 15 of the factors passed to the setter.
  EXPECT_EQ(a + b + c, 6);
  // The result is the bitwise complement: 0xFFFF - 0x1234 = 0xEDCB.
  EXPECT_EQ(koJXChromaKeyImg::ChromaKey16(0x1234), 0xEDCB);
  const Tables tables;
  tables.Use(key);
  // Init drops all three tables, so a caller has to set them again after it.
  key.Init();
  EXPECT_EQ(key.GetHueMapLUT(), nullptr);
  EXPECT_EQ(key.GetLightnessMapLUT(), nullptr);
  EXPECT_EQ(key.GetSaturationMapLUT(), nullptr);
}

}  // namespace
}  // namespace jxtest
