/*
 * Checks four classes that make or show an alpha channel. The luma and linear keyers take a key
 * source and a fill, and write the fill's colours with a computed alpha; koJXLumKeyImg keys a
 * single input through lookup tables, and koJXOutputAlpha turns an input's alpha into a grey
 * picture. Each test sets up a runner, then compares exact samples or the recorded error code.
 * Several tests reuse one runner, so a setting stays in force until a later line changes it.
 */
#include <vector>

#include "jx/key/linear_keyer.h"
#include "jx/key/lum_key.h"
#include "jx/key/luma_keyer.h"
#include "jx/key/output_alpha.h"
#include "support/accepted_formats.h"
#include "support/runs.h"
#include "support/status.h"

namespace jxtest {
namespace {

// ---- koJXLumaKeyer

using LumaKeyer = TwoInputRun<koJXLumaKeyer>;

TEST(LumaKeyer, KeepsTheContractOnFourFormats) {
  EXPECT_EQ(AcceptedFormats<koJXLumaKeyer>([](koJXLumaKeyer& k) { k.SetGain(1); }).size(), 4u);
  EXPECT_TRUE(KeepsContract<koJXLumaKeyer>([](koJXLumaKeyer& k) { k.SetGain(1.5), k.SetBrightness(0.1); },
                                           {.noise = NoiseRange::kWide}));
}

// Alpha is luma times gain, plus brightness as a share of full scale, clamped at 0. The first row,
// with weights 0.299, 0.587 and 0.114, has luma 124.2; times 1.5 is 186.3, plus 25.5 is 211.8,
// stored as 212. Model 512 weighs red by 0.2126, so the float row gives 0.2126 + 0.1.
TEST(LumaKeyer, ScalesTheLumaByGainAndBrightness) {
  const struct {
    _hmwUID format;
    double gain, brightness;
    int model;
    Samples key, alpha;
  } cases[] = {
      {OXELUID_RGBA_RAW_32, 1.5, 0.1, 64, {200, 100, 50, 0}, {212}},
      {OXELUID_RGBA_RAW_32, 1, 0, 64, {255, 255, 255, 0}, {255}},
      {OXELUID_RGBA_RAW_32, 1, 0, 64, {128, 128, 128, 0}, {128}},
      {OXELUID_RGBA_RAW_32, 2, -0.5, 64, {100, 100, 100, 0}, {73}},
      {OXELUID_RGBA_S2_14, 1, 0, 64, {-32768, -32768, -32768, 0}, {0}},
      {OXELUID_RGBA_S2_14, 1, 0, 64, {8192, 8192, 8192, 0}, {8192}},
      {OXELUID_RGBA_RAW_64, 1, 0, 512, {65535, 65535, 65535, 0}, {65535}},
      {OXELUID_RGBA_FLOAT, 1, 0.1, 512, {1, 0, 0, 0}, {0.3126f}},
  };
  for (const auto& [format, gain, brightness, model, key, alpha] : cases) {
    SCOPED_TRACE(FormatName(format));
    const Frame fill = Frame::FromRow(format, {1, 2, 3, 4});
    LumaKeyer keyer(Frame::FromRow(format, key), fill);
    keyer.SetGain(gain);
    keyer.SetBrightness(brightness);
    keyer.m_ColorModel = model;
    const Samples pixel = keyer.VerifyAndRun().Pixel(0);
    EXPECT_EQ(Samples(pixel[0], pixel[1], pixel[2]), Samples(1, 2, 3));
    if (format == OXELUID_RGBA_FLOAT) {
      EXPECT_FLOAT_EQ(float(pixel[3]), float(alpha[0]));
    } else {
      EXPECT_EQ(pixel[3], alpha[0]);
    }
  }
}

TEST(LumaKeyer, ReversesAndKeepsTheFillAlpha) {
  const Frame key = Frame::FromRow(OXELUID_RGBA_RAW_32, {128, 128, 128, 0});
  LumaKeyer keyer(key, Frame::FromRow(OXELUID_RGBA_RAW_32, {1, 2, 3, 40}));
  // No gain has been set, and the grey key gives alpha 0. Reversing makes that 255, and keeping
  // the original alpha then brings back the fill's 40.
  EXPECT_EQ(keyer.Run().Alpha(0), 0);
  keyer.SetReverseFlag(1);
  EXPECT_EQ(keyer.Run().Alpha(0), 255);
  keyer.SetKeepOrigAlphaFlag(1);
  EXPECT_EQ(keyer.Run().Alpha(0), 40);
}

TEST(LumaKeyer, RefusesBadSettingsAndFormats) {
  const Frame frame(OXELUID_RGBA_RAW_32, 2, 1), bgra(OXELUID_BGRA_RAW_32, 2, 1), rgb(OXELUID_RGB_RAW_24, 2, 1);
  LumaKeyer keyer(frame, frame, koJXModeChannel0 | koJXModeChannel1);
  EXPECT_EQ(VerifyError(keyer), oxelWarnKeyerParameterOutOfRange);
  // Puts the mode right again, so that the colour model is what the next Verify refuses.
  keyer.SetProcessingMode(koJXModeColor);
  keyer.m_ColorModel = 4;
  EXPECT_EQ(VerifyError(keyer), oxelErrColorModelMismatch);
  LumaKeyer other(bgra, bgra);
  EXPECT_EQ(VerifyError(other), oxelErrFormatNotSupported);
  EXPECT_EQ(ExecuteError(other), oxelErrNone);  // runs, reading the first three samples
  LumaKeyer packed(rgb, rgb);
  EXPECT_EQ(ExecuteError(packed), oxelErrFormatNotSupported);
  EXPECT_EQ(packed.output, rgb.Blank());
}

// ---- koJXLinearKeyer

using LinearKeyer = TwoInputRun<koJXLinearKeyer>;

TEST(LinearKeyer, KeepsTheContractOnFourFormats) {
  const auto set_up = [](koJXLinearKeyer& keyer, const Scene& scene) {
    keyer.SetKeyColor(koJXColor(0, 0, 1));
    keyer.SetSoftness(0.5);
    keyer.SetProcessingMode(koJXModeAllChannels);
    // The box must follow each scene's size, because Verify refuses one that reaches outside the
    // input.
    keyer.SetCropBox(koJXBbox2l(0, 0, scene.size.x, scene.size.y));
  };
  EXPECT_EQ(AcceptedFormats<koJXLinearKeyer>().size(), 4u);
  EXPECT_TRUE(KeepsContract<koJXLinearKeyer>(set_up, {.noise = NoiseRange::kWide}));
}

// Alpha is 1 - (lead + threshold) / softness, where lead is the key channel minus the larger of
// the other two. In the S2_14 row the lead is 8000 - 2000 = 6000, and 16384 - 6000 / 0.5 = 4384.
// In the float row 1 - (0.2 + 0.1) / 0.5 = 0.4. With no softness the ramp is a hard cut: a green
// lead of 10 gives 0, a lead of -10 gives 255.
TEST(LinearKeyer, RampsTheAlphaOverTheSoftness) {
  const struct {
    _hmwUID format;
    koJXColor key_color;
    double threshold, softness;
    Samples pixel;
    double alpha;
  } cases[] = {
      {OXELUID_RGBA_RAW_32, {0, 0, 1}, 0, 0.5, {10, 20, 84, 0}, 128},
      {OXELUID_RGBA_RAW_32, {0, 1, 0}, 0, 0, {10, 20, 5, 0}, 0},
      {OXELUID_RGBA_RAW_32, {0, 1, 0}, 0, 0, {10, 20, 30, 0}, 255},
      {OXELUID_RGBA_RAW_32, {0.5, 0.5, 0.5}, 0, 0, {0, 0, 255, 0}, 255},  // green keys, not blue
      {OXELUID_RGBA_S2_14, {0, 0, 1}, 0, 0.5, {1000, 2000, 8000, 0}, 4384},
      {OXELUID_RGBA_RAW_64, {0, 0, 1}, 0, 0.5, {0, 0, 16384, 0}, 32768},
      {OXELUID_RGBA_FLOAT, {0, 0, 1}, 0.1, 0.5, {0.1f, 0.2f, 0.4f, 0}, 0.4f},
  };
  for (const auto& [format, key_color, threshold, softness, pixel, alpha] : cases) {
    SCOPED_TRACE(FormatName(format));
    LinearKeyer keyer(Frame::FromRow(format, pixel), Frame::FromRow(format, {1, 2, 3, 4}));
    keyer.SetKeyColor(key_color);
    keyer.SetThreshold(threshold);
    keyer.SetSoftness(softness);
    const Samples out = keyer.VerifyAndRun().Pixel(0);
    EXPECT_NEAR(out[3], alpha, format == OXELUID_RGBA_FLOAT ? 1e-6 : 0);
    EXPECT_EQ(out[2], 3);
  }
}

TEST(LinearKeyer, RefusesBadSettings) {
  const Frame frame(OXELUID_RGBA_RAW_32, 4, 2);
  LinearKeyer keyer(frame, frame, koJXModeColor);
  EXPECT_EQ(VerifyError(keyer), oxelWarnKeyerParameterOutOfRange);
  keyer.SetProcessingMode(koJXModeAllChannels);
  keyer.SetThreshold(1.5);
  EXPECT_EQ(VerifyError(keyer), oxelWarnKeyerParameterOutOfRange);
  // Each bad setting is mended before the next is made, so every code has one cause.
  keyer.SetThreshold(0);
  keyer.SetCropBox({0, 0, 5, 2});
  EXPECT_EQ(VerifyError(keyer), oxelErrCropBoxOutsideInput);
  const Frame packed(OXELUID_CbYCrY_16, 4, 2);
  LinearKeyer ycc(packed, packed);
  // Verify refuses the format first, and Execute records its code.
  EXPECT_EQ(ExecuteError(ycc), oxelErrFormatNotSupported);
}

// ---- koJXLumKeyImg

using LumKey = OneInputRun<koJXLumKeyImg>;

std::vector<uint8_t> Identity() {
  std::vector<uint8_t> table(256);
  for (int i = 0; i < 256; ++i) table[i] = uint8_t(i);
  return table;
}

TEST(LumKeyImg, KeysByTheHostsTables) {
  const std::vector<uint8_t> identity = Identity();
  std::vector<uint8_t> inverse(256);
  for (int i = 0; i < 256; ++i) inverse[i] = uint8_t(255 - i);
  LumKey key(Frame::FromRow(OXELUID_RGBA_RAW_32, {200, 100, 50, 255, 200, 100, 50, 60, 200, 100, 50, 0}));
  // The luminance table is required, while the matte table is optional: the run below succeeds
  // before one is set.
  EXPECT_EQ(VerifyError(key), oxelErrInvalidLUT);
  EXPECT_EQ(ExecuteError(key), oxelErrInvalidLUT);
  key.SetLuminanceMapLUT(identity.data());
  static_cast<IWGImage2*>(key.output)->SetAllAttributes(koJXImageAttrPremultiplied | koJXImageAttrFilledAlpha);
  EXPECT_EQ(key.VerifyAndRun().AlphaRow(), Samples(125, 125, 125));
  EXPECT_EQ(
      static_cast<IWGImage2*>(key.output)->GetAllAttributes() & (koJXImageAttrPremultiplied | koJXImageAttrFilledAlpha),
      0u);
  key.SetMatteMapLUT(inverse.data());
  // The matte table acts on the luminance table's result: 255 - 125 = 130.
  EXPECT_EQ(key.Run().AlphaRow(), Samples(130, 130, 130));
  key.SetMatteMapLUT(nullptr);
  key.KeepOriginalAlpha(1);
  // The lower of matte and source alpha is kept: 125 against 255, 60 and 0.
  EXPECT_EQ(key.Run().AlphaRow(), Samples(125, 60, 0));
  key.KeepOriginalAlpha(0);
  // Where the mask is 0 the source pixel passes through with its own alpha, 255 and 0 at the two
  // ends; only the middle pixel is keyed.
  EXPECT_EQ(key.Through(Frame::FromRow(OXELUID_MONO_RAW_8, {0, 255, 0})).AlphaRow(), Samples(255, 125, 0));
  EXPECT_EQ(key.output.Pixel(0), Samples(200, 100, 50, 255));
  EXPECT_TRUE(KeepsContract<koJXLumKeyImg>([&](koJXLumKeyImg& k) { k.SetLuminanceMapLUT(inverse.data()); }));
}

TEST(LumKeyImg, ARefusedRunWritesNothing) {
  LumKey key(Frame::Solid(OXELUID_RGBA_RAW_32, 4, 2, {1, 2, 3, 4}));
  // The region, offset and red default colour are there so that a border fill or a partial copy
  // would show in the blank output.
  key.SetROI({0, 0, 2, 2});
  key.SetOutputOffset({1, 0});
  key.SetDefaultColor(koJXColor(1, 0, 0, 1));
  EXPECT_EQ(ExecuteError(key), oxelErrInvalidLUT);
  EXPECT_EQ(key.output, Frame(OXELUID_RGBA_RAW_32, 4, 2));
}

// ---- koJXOutputAlpha

using OutputAlpha = OneInputRun<koJXOutputAlpha>;

TEST(OutputAlpha, KeepsTheContractOnElevenFormats) {
  EXPECT_EQ(AcceptedFormats<koJXOutputAlpha>().size(), 11u);
  EXPECT_TRUE(KeepsContract<koJXOutputAlpha>([](koJXOutputAlpha& a) { a.SetShowReverseFlag(1); }));
}

TEST(OutputAlpha, ShowsTheAlphaAsGrey) {
  OutputAlpha shown(Frame::FromRow(OXELUID_RGBA_RAW_32, {10, 20, 30, 200}), koJXModeColor);
  // Colour mode leaves the source's alpha of 200 in place. With all channels the alpha mode
  // decides the fourth sample: opaque by default, or the shown value itself when computed.
  EXPECT_EQ(shown.VerifyAndRun().Pixel(0), Samples(200, 200, 200, 200));
  shown.SetProcessingMode(koJXModeAllChannels);
  EXPECT_EQ(shown.Run().Pixel(0), Samples(200, 200, 200, 255));
  shown.SetShowReverseFlag(1);
  shown.SetAlphaMode(koJXAlphaModeComputed);
  EXPECT_EQ(shown.Run().Pixel(0), Samples(55, 55, 55, 55));
  shown.SetAlphaMode(koJXAlphaMode(4));
  EXPECT_EQ(VerifyError(shown), oxelErrInvalidAlphaMode);
  // Run goes ahead with the mode that Verify refused, and the alpha comes out as 0.
  EXPECT_EQ(shown.Run().Pixel(0), Samples(55, 55, 55, 0));

  OutputAlpha deep(Frame::FromRow(OXELUID_RGBA_S2_14, {0, 0, 0, -16384}));
  deep.SetShowReverseFlag(1);
  // Reversing gives 16384 + 16384 = 32768, one more than the sample type holds, so the colour
  // stops at 32767. Opaque alpha is still 16384.
  EXPECT_EQ(deep.Run().Pixel(0), Samples(32767, 32767, 32767, 16384));

  OutputAlpha masked(Frame::FromRow(OXELUID_RGBA_RAW_32, {0, 0, 0, 255}));
  masked.SetAlphaMode(koJXAlphaModeComputed);
  // A mask of 128 blends the shown white halfway over the black source, while alpha stays 255
  // because both sides have 255.
  EXPECT_EQ(masked.Through(Frame::FromRow(OXELUID_MONO_RAW_8, {128})).Pixel(0), Samples(128, 128, 128, 255));
}

// Eight-bit luma is squeezed into 16 to 235 with neutral chroma, so alpha 128 gives 16 + 128 * 219
// / 255, about 126. S2_14 needs no such scaling: 100 stays 100. The mode affects only the output's
// alpha plane, not the luma.
TEST(OutputAlpha, ShowsAPlaneAsLuma) {
  const struct {
    _hmwUID format;
    koJXAlphaMode mode;
    Samples alpha, pixels, plane;
  } cases[] = {
      {OXELUID_CbYCrYA_24, koJXAlphaModeOpaque, {255, 0, 128}, {128, 235, 128, 16, 128, 126}, {255, 255, 255}},
      {OXELUID_CbYCrYA_24, koJXAlphaModeZero, {255, 0}, {128, 235, 128, 16}, {0, 0}},
      {OXELUID_YCCA_24, koJXAlphaModeComputed, {255, 0}, {235, 128, 16, 128}, {255, 0}},
      {OXELUID_CbYCrYA_S2_14, koJXAlphaModeComputed, {16384, 100}, {0, 16384, 0, 100}, {16384, 100}},
  };
  for (const auto& [format, mode, alpha, pixels, plane] : cases) {
    SCOPED_TRACE(FormatName(format));
    const int width = int(alpha.size());
    Frame input(format, width, 1);
    input.SetAlphaRow(0, alpha);
    OutputAlpha shown(input);
    shown.SetAlphaMode(mode);
    const Frame& out = shown.VerifyAndRun();
    EXPECT_EQ(out.Row(), pixels);
    EXPECT_EQ(out.AlphaRow(), plane);
  }
}

TEST(OutputAlpha, RunsUnverifiedFormatsOfItsTypes) {
  OutputAlpha deep(Frame::FromRow(OXELUID_RGBA_RAW_64, {0, 0, 0, 1000}));
  EXPECT_EQ(VerifyError(deep), oxelErrFormatNotSupported);
  EXPECT_EQ(deep.Run().Pixel(0), Samples(1000, 1000, 1000, 65535));
  OutputAlpha words(Frame::FromRow(OXELUID_CbYCrYA_10_6, {1, 2, 3, 4}, {0, 65535}));
  EXPECT_EQ(VerifyError(words), oxelErrFormatNotSupported);
  const Frame& shown = words.Run();
  // The luma limits are 16 * 257 = 4112 and 235 * 257 = 60395, around a neutral chroma of 32768.
  EXPECT_EQ(shown.Row(), Samples(32768, 4112, 32768, 60395));
  EXPECT_EQ(shown.AlphaRow(), Samples(65535, 65535));
  OutputAlpha mono(Frame(OXELUID_MONO_RAW_8, 2, 1));
  // Verify refuses it first.
  EXPECT_EQ(ExecuteError(mono), oxelErrFormatNotSupported);
  OutputAlpha packed(Frame(OXELUID_RGB_RAW_24, 2, 1));
  EXPECT_EQ(ExecuteError(packed), oxelErrFormatNotSupported);
}

// The interrupt is honoured after the first row: row 0 is written, row 1 stays blank, and Execute
// still reports success.
TEST(OutputAlpha, AnInterruptedRunSucceeds) {
  OutputAlpha shown(Frame::Solid(OXELUID_RGBA_RAW_32, 1, 3, {0, 0, 0, 9}));
  shown.SetInterruptFct([] { return 1; });
  EXPECT_EQ(shown.Execute(), oxelSuccess);
  EXPECT_EQ(shown.output.Pixel(0, 0), Samples(9, 9, 9, 255));
  EXPECT_EQ(shown.output.Pixel(0, 1), Samples(0, 0, 0, 0));
}

}  // namespace
}  // namespace jxtest
