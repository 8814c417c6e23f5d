/*
 * Runs koJXYUVKeyer on RGBA and YCC frames, mostly with a blue key, and checks the derived integer
 * coefficients, the mattes and the composites. The keyer turns the key colour, clips and spill
 * settings into a coefficient record, computes a matte from it and shows B where the matte is low
 * and A where it is high. Scalar code works on pairs of video pixels and SSE2 code on blocks,
 * which may differ slightly, so the tests state where the two must agree exactly and where a
 * tolerance holds.
 */
#include "jx/key/yuv_keyer.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "support/accepted_formats.h"
#include "support/runs.h"
#include "support/status.h"

namespace jxtest {
namespace {

using Keyer = TwoInputRun<koJXYUVKeyer>;

void BlueScreen(koJXYUVKeyer& keyer) {
  keyer.SetKeyColor(koJXColor(0, 0, 1));
  keyer.SetCoefficients(1, 1, 0);
}

TEST(YuvKeyer, TakesSevenFormatsUnderEachYccModelAndTwelveUnderNone) {
  EXPECT_EQ(AcceptedFormats<koJXYUVKeyer>().size(), 7u);
  EXPECT_EQ(AcceptedFormats<koJXYUVKeyer>([](koJXYUVKeyer& k) { k.m_ColorModel = oxelColorModelYCC709; }).size(), 7u);
  EXPECT_EQ(AcceptedFormats<koJXYUVKeyer>([](koJXYUVKeyer& k) { k.m_ColorModel = oxelColorModelNone; }).size(), 12u);
}

TEST(YuvKeyer, KeepsTheContract) {
  const auto set_up = [](koJXYUVKeyer& keyer, const Scene& scene) {
    BlueScreen(keyer);
    // The box starts on column 1, in the middle of a chroma pair.
    keyer.SetCropBox({1, 0, scene.size.x - 1, scene.size.y});
  };
  EXPECT_TRUE(KeepsContract<koJXYUVKeyer>(set_up));
  EXPECT_TRUE(KeepsContract<koJXYUVKeyer>(
      [](koJXYUVKeyer& keyer, const Scene& scene) {
        BlueScreen(keyer);
        keyer.SetCropBox({0, 0, scene.size.x, scene.size.y});
        keyer.m_ColorModel = oxelColorModelNone;
        keyer.SetApplySpillCorrectionFlag(0);
      },
      {.sizes = {{1, 1}, {7, 2}, {33, 3}, {40, 2}}}));
}

TEST(YuvKeyer, DerivesTheCoefficientRecord) {
  koJXYUVKeyer keyer;
  BlueScreen(keyer);
  koJXYUVKeyer::koJXYuvKeyerCoefficients c;
  keyer.ComputeKeyingCoefficients(0, c);
  // The matrix entries are scaled by 512: 596 / 512 = 1.164 is the luma factor 255 / 219, and 1033
  // / 512 = 2.018 is what Cb adds to blue. m_KeyConst is the 136 of m_PartnerConst plus 255, so
  // the key row less the screen row gives 255 - (blue - green).
  const int expected[] = {596,  -201, -416, 391,   596, 1033, 0, -277, 817, -223, -201,
                          -416, 136,  255,  -4096, 0,   20,   0, 128,  0,   256,  255};
  // Compared with `expected` by index, so the two lists must keep the same order and length.
  const int actual[] = {c.m_KeyY,           c.m_KeyCb,
                        c.m_KeyCr,          c.m_KeyConst,
                        c.m_ScreenY,        c.m_ScreenCb,
                        c.m_ScreenCr,       c.m_ScreenConst,
                        c.m_RedCr,          c.m_RedConst,
                        c.m_PartnerCb,      c.m_PartnerCr,
                        c.m_PartnerConst,   c.m_KeyScreen,
                        c.m_ScreenWeight,   c.m_SpillThresholdQ,
                        c.m_SpillSoftnessQ, c.m_SpillLumaOffsetQ,
                        c.m_SpillLumaGainQ, c.m_ClipLowQ,
                        c.m_ClipSlope8,     c.m_ClipHighQ};
  for (size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(actual[i], expected[i]) << i;
  // Clips at 0 and 1 give a slope of 1: 65536 with 16 fraction bits, and 256 in m_ClipSlope8 with
  // 8.
  EXPECT_EQ(c.m_ClipSlope, 65536);
  EXPECT_EQ(c.m_ClipOffset, 0);

  // Clips this close give a slope near 1e9 before scaling, too large for either field once scaled,
  // so each saturates at its type's maximum instead of wrapping.
  keyer.SetClipValues(0.5, 0.5 + 1e-9);
  keyer.ComputeKeyingCoefficients(0, c);
  EXPECT_EQ(c.m_ClipSlope, INT32_MAX);
  EXPECT_EQ(c.m_ClipSlope8, INT16_MAX);
  // Levels are stored on the byte scale and halves round away from zero: 0.1 * 255 = 25.5 becomes
  // 26, and the offset -25.5 below becomes -26.
  keyer.SetSpillThresholdAndSoftness(0.1, 0.05);
  EXPECT_EQ(keyer.m_SpillThreshold, 26);
  EXPECT_EQ(keyer.m_SpillSoftness, 13);
  // The first argument lands in the gain and the second in the offset.
  keyer.SetSpillLuminanceOffsetAndGain(1.2, -0.1);
  EXPECT_EQ(keyer.m_SpillLumaGain, 1.2);
  EXPECT_EQ(keyer.m_SpillLumaOffset, -26);
}

TEST(YuvKeyer, KeysRgbaByTheDifference) {
  // The raw matte is 255 - (blue - green): for {40, 100, 200} it is 155. With the low clip at 0.5,
  // byte 128, that becomes (155 - 128) * 255 / 127 = 54. In the last case 255 - 176 = 79 just
  // reaches the high clip, 0.31 * 255 = 79 in whole bytes, and counts as fully kept.
  const struct {
    double low, high;
    Samples pixel;
    int matte;
  } cases[] = {
      {0, 1, {40, 100, 200, 7}, 155},    {0.5, 1, {40, 100, 200, 7}, 54}, {0.5, 1, {0, 0, 255, 7}, 0},
      {0.5, 1, {100, 100, 100, 7}, 255}, {0.1, 1, {0, 0, 0, 0}, 255},     {0.06, 0.31, {0, 0, 176, 7}, 255},
  };
  for (const auto& [low, high, pixel, matte] : cases) {
    Keyer keyer(Frame::FromRow(OXELUID_RGBA_RAW_32, pixel), Frame::FromRow(OXELUID_RGBA_RAW_32, {1, 2, 3, 4}));
    BlueScreen(keyer);
    keyer.SetClipValues(low, high);
    keyer.SetOutputMatteFlag(1);
    EXPECT_EQ(keyer.VerifyAndRun().Pixel(0), Samples(matte, matte, matte, 255)) << low << " " << matte;
  }
  // Without matte output: keyed out shows B opaque, kept shows A opaque.
  Keyer keyer(Frame::FromRow(OXELUID_RGBA_RAW_32, {0, 0, 255, 9, 100, 100, 100, 9}),
              Frame::FromRow(OXELUID_RGBA_RAW_32, {1, 2, 3, 4, 1, 2, 3, 4}));
  BlueScreen(keyer);
  keyer.SetClipValues(0.5, 1);
  keyer.SetApplySpillCorrectionFlag(0);
  EXPECT_EQ(keyer.Run().Row(), Samples(1, 2, 3, 255, 100, 100, 100, 255));
}

TEST(YuvKeyer, KeysPairsOfVideo) {
  // The key colour's own pair keys out (matte 1 of 255); a grey pair keeps, spill correction leaving it alone.
  const Frame a = Frame::FromRow(OXELUID_CbYCrY_16, {240, 41, 110, 41, 240, 41, 110, 41, 128, 126, 128, 126});
  const Frame b = Frame::FromRow(OXELUID_CbYCrY_16, {100, 50, 150, 60, 100, 50, 150, 60, 100, 50, 150, 60});
  for (const Path path : kBothPaths) {
    // By the coefficient record the blue pair gives -69564 / 512 + 391 = 255.1 for the key row and
    // 272356 / 512 - 277 = 254.95 for the screen row. Whole-number rounding leaves a matte of 1,
    // not 0, hence the tolerance against B.
    Keyer keyer(a, b);
    BlueScreen(keyer);
    keyer.SetCropBox({0, 0, 6, 1});
    const Samples row = keyer.VerifyAndRun().Row();
    EXPECT_EQ(Samples(row[8], row[9], row[10], row[11]), Samples(128, 126, 128, 126));
    // Matte 1: almost all of B.
    EXPECT_NEAR(row[1], 50, 1);
    EXPECT_NEAR(row[0], 100, 1);
  }
}

TEST(YuvKeyer, LaysTheRowOutByTheCropBox) {
  const Frame a = Frame::Solid(OXELUID_YCC_422_16, 16, 1, {126, 128, 126, 128});
  const Frame b = Frame::Solid(OXELUID_YCC_422_16, 16, 1, {60, 90, 70, 160});
  Keyer keyer(a, b);
  BlueScreen(keyer);
  // The box covers columns 3 to 13. Pairs begin on even columns, so column 3 is the second half of
  // a pair, while columns 12 and 13 make a whole one.
  keyer.SetCropBox({3, 0, 11, 1});
  const Frame& out = keyer.VerifyAndRun();
  for (int x = 0; x < 16; ++x) {
    const Samples expected = x < 3 || x > 13 ? b.Pixel(x) : a.Pixel(x);
    if (x == 3) {
      // The pair across the left edge keeps B's chroma; only its second pixel's luma is keyed.
      EXPECT_EQ(out.Pixel(x), Samples(126, 160));
    } else {
      EXPECT_EQ(out.Pixel(x), expected) << x;
    }
  }
  // Seven pixels, no margins: three pairs keyed, the last column from B.
  const Frame a7 = Frame::Solid(OXELUID_CbYCrY_16, 7, 1, {128, 126, 128, 126});
  const Frame b7 = Frame::Solid(OXELUID_CbYCrY_16, 7, 1, {90, 60, 160, 70});
  Keyer seven(a7, b7);
  BlueScreen(seven);
  seven.SetCropBox({0, 0, 7, 1});
  // Column 6 has no partner to form a pair with, so it stays B's although the box includes it.
  EXPECT_EQ(seven.VerifyAndRun().Pixel(6), b7.Pixel(6));
  EXPECT_EQ(seven.output.Pixel(5), a7.Pixel(5));
}

/// Video of legal colours, from blue screen to grey: noise would leave the RGB gamut, where the paths part by design.
Frame ScreenVideo(int width, int height) {
  Frame frame(OXELUID_CbYCrY_16, width, height);
  uint32_t seed = 7;
  // Unsigned arithmetic wraps by definition, so the sequence is the same on every run.
  const auto next = [&] { return int((seed = seed * 1103515245 + 12345) >> 16 & 0xFF); };
  for (int y = 0; y < height; ++y) {
    std::vector<double> row;
    // Each step writes Cb, Y, Cr, Y for two columns, so `width` must be even.
    for (int x = 0; x < width; x += 2) {
      // Blue is at least 128 and red and green are at most 127, so each colour lies on the key's
      // side of grey.
      const int blue = 128 + next() / 2, red = next() / 2, green = next() / 2;
      // The factors have 16 fraction bits. 8421376 is 128.5 and 1081344 is 16.5 on that scale: the
      // offsets 128 and 16 plus a half, so that the shift rounds to nearest.
      row.push_back((-9714 * red - 19071 * green + 28784 * blue + 8421376) >> 16);
      row.push_back((16829 * red + 33039 * green + 6416 * blue + 1081344) >> 16);
      row.push_back((28784 * red - 24103 * green - 4681 * blue + 8421376) >> 16);
      row.push_back((16829 * red + 33039 * green + 6416 * blue + 1081344) >> 16);
    }
    frame.SetRow(y, Samples(row));
  }
  return frame;
}

TEST(YuvKeyer, TheSse2BlocksStayCloseToThePairs) {
  const Frame a = ScreenVideo(64, 4), b = Frame::Noise(OXELUID_CbYCrY_16, 64, 4, 4);
  Frame results[2] = {a.Blank(), a.Blank()};
  for (const Path path : kBothPaths) {
    Keyer keyer(a, b);
    BlueScreen(keyer);
    keyer.SetCropBox({0, 0, 64, 4});
    keyer.SetClipValues(0.2, 0.6);
    // The flag serves as the index: SSE2 goes to 0 and scalar to 1.
    results[path.scalar] = keyer.VerifyAndRun();
  }
  int differing = 0;
  for (int y = 0; y < 4; ++y) {
    const Samples sse2 = results[0].Row(y), scalar = results[1].Row(y);
    for (size_t i = 0; i < sse2.size(); ++i) {
      EXPECT_LE(std::abs(sse2[i] - scalar[i]), 6) << i;
      differing += sse2[i] != scalar[i];
    }
  }
  // Shows that the two paths really ran different code; a path switch without effect would pass
  // the tolerance above.
  EXPECT_GT(differing, 0);
  // Rows narrower than two blocks take the pairs alone, so both paths agree.
  const Frame narrow_a = a.Crop({0, 0, 14, 4}), narrow_b = b.Crop({0, 0, 14, 4});
  Frame narrow[2] = {narrow_a.Blank(), narrow_a.Blank()};
  for (const Path path : kBothPaths) {
    Keyer keyer(narrow_a, narrow_b);
    BlueScreen(keyer);
    keyer.SetCropBox({0, 0, 14, 4});
    narrow[path.scalar] = keyer.VerifyAndRun();
  }
  EXPECT_EQ(narrow[0], narrow[1]);
}

TEST(YuvKeyer, RefusesModelsThatDoNotFit) {
  const Frame ycc(OXELUID_YCC_422_16, 4, 1), rgba(OXELUID_RGBA_RAW_32, 4, 1), alpha(OXELUID_CbYCrYA_24, 4, 1);
  Keyer keyer(ycc, ycc);
  // The model has to suit the frame in both directions: this YCC format is refused under the 709
  // model, and RGBA under no model.
  keyer.m_ColorModel = oxelColorModelYCC709;
  EXPECT_EQ(VerifyError(keyer), oxelErrColorModelMismatch);
  Keyer opaque(rgba, rgba);
  opaque.m_ColorModel = oxelColorModelNone;
  EXPECT_EQ(VerifyError(opaque), oxelErrColorModelMismatch);
  Keyer other(alpha, alpha);
  EXPECT_EQ(VerifyError(other), oxelErrFormatNotSupported);
  // Execute refuses the format as well, so a caller that skips Verify gets the same code.
  EXPECT_EQ(ExecuteError(other), oxelErrFormatNotSupported);
}

}  // namespace
}  // namespace jxtest

namespace jxtest {
namespace {

TEST(YuvKeyer, KeysSplitFieldImagesRowByRowAsFrames) {
  // The same picture as a split-field image and as a frame keys the same, crop box and all.
  const auto frame_of = [](const Frame& split) {
    std::vector<Samples> rows;
    for (int y = 0; y < split.Height(); ++y) rows.push_back(split.Row(y));
    return Frame::FromRows(OXELUID_CbYCrY_16, rows);
  };
  for (const _hmwUID& format : {OXELUID_CbYCrY_16_SF_TFF, OXELUID_CbYCrY_16_SF_TFL}) {
    for (const Path path : kBothPaths) {
      // Noise outside the RGB gamut does no harm here, because the two images of each comparison
      // are keyed on the same path.
      const Frame a = Frame::Noise(format, 40, 9, 3), b = Frame::Noise(format, 40, 9, 4);
      Keyer split(a, b), whole(frame_of(a), frame_of(b));
      for (koJXYUVKeyer* keyer : {static_cast<koJXYUVKeyer*>(&split), static_cast<koJXYUVKeyer*>(&whole)}) {
        BlueScreen(*keyer);
        keyer->SetCropBox({2, 1, 30, 5});
      }
      split.Run();
      whole.Run();
      for (int y = 0; y < 9; ++y) {
        EXPECT_EQ(split.output.Row(y), whole.output.Row(y)) << FormatName(format) << " " << y;
      }
    }
  }
}

}  // namespace
}  // namespace jxtest
