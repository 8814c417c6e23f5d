/*
 * Checks the pattern generator by drawing small frames and comparing exact samples. The fixture
 * holds one effect, and Draw points it at a frame and a region, runs it and hands the frame back.
 * GoogleTest builds a new fixture for each test, but within a test the level, alpha and colour
 * model persist from one draw to the next.
 */
#include "jx/generate/test_pattern.h"

#include "support/accepted_formats.h"
#include "support/effect_contract.h"
#include "support/frame.h"
#include "support/status.h"

namespace jxtest {
namespace {

class TestPattern : public testing::Test {
 protected:
  // An empty region means the whole frame. The pattern is a plain int so that a bare number such
  // as 7 can be passed.
  Frame Draw(int pattern, Frame out, const koJXBbox2l& roi = {}) {
    effect_.m_nPattern = pattern;
    effect_.SetOutputImg(out);
    effect_.SetROI(roi.IsEmpty() ? out.Bounds() : roi);
    EXPECT_TRUE(VerifiesAndExecutes(effect_));
    return out;
  }

  koJXPatternGeneratorImg effect_;
};

TEST_F(TestPattern, KeepsTheContract) {
  for (const koJXPattern pattern : {koJXPatternSpectrum, koJXPatternWhite}) {
    EXPECT_TRUE(KeepsContract<koJXPatternGeneratorImg>([&](auto& effect) { effect.m_nPattern = pattern; }));
  }
}

TEST_F(TestPattern, BlackAndWhite) {
  effect_.m_dfLevel = 0.5;
  effect_.m_dfAlpha = 0.25;
  // Level scales the whole 8-bit luma code, its offset of 16 included: 16 * 0.5 = 8, and 235 * 0.5
  // = 117.5 rounds to 118.
  const struct {
    _hmwUID format;
    Samples black, white;
  } cases[] = {
      {OXELUID_RGBA_RAW_32, {0, 0, 0, 64}, {128, 128, 128, 64}},
      {OXELUID_RGBA_S2_14, {0, 0, 0, 4096}, {8192, 8192, 8192, 4096}},
      {OXELUID_CbYCrYA_24, {128, 8, 128, 8, 64}, {128, 118, 128, 118, 64}},
      {OXELUID_CbYCrY709_S2_14, {0, 0, 0, 0}, {0, 8192, 0, 8192}},
      {OXELUID_CbYCrYA_FLOAT, {0, 0, 0, 0, 0.25}, {0, 0.5, 0, 0.5, 0.25}},
  };
  for (const auto& [format, black, white] : cases) {
    // Starting from noise exposes pixels left unwritten.
    EXPECT_EQ(Draw(7, Frame::Noise(format, 3, 2)), Frame::Solid(format, 3, 2, black));
    EXPECT_EQ(Draw(koJXPatternWhite, Frame::Noise(format, 3, 2)), Frame::Solid(format, 3, 2, white));
  }
}

TEST_F(TestPattern, RgbSpectrum) {
  const Frame blank(OXELUID_RGBA_RAW_32, 720, 486);
  const Frame whole = Draw(koJXPatternSpectrum, blank);
  EXPECT_EQ(whole.Pixel(0, 0), Samples(77, 255, 29, 255));
  EXPECT_EQ(whole.Pixel(0, 485), Samples(255, 208, 29, 255));
  EXPECT_EQ(whole.Pixel(719, 485), Samples(255, 120, 255, 255));
  // The spectrum is laid out over the image, not the region, so a part must match the same pixels
  // of the whole.
  const koJXBbox2l part(101, 7, 30, 5);
  EXPECT_TRUE(SamePixelsInside(part, Draw(koJXPatternSpectrum, blank, part), whole));

  effect_.m_eColorModel = oxelColorModelYCC709;
  EXPECT_EQ(Draw(koJXPatternSpectrum, blank, {0, 0, 1, 1}).Pixel(0, 0), Samples(55, 255, 18, 255));
}

TEST_F(TestPattern, YccSpectrumWritesWholePairsWithChromaInItsPlace) {
  effect_.m_dfLevel = 0.5;
  // Three columns from x = 1 hold one whole pair, so column 3 stays blank. Pixel 1 takes Cr and
  // pixel 2 Cb, as their columns in the image demand.
  const Frame bytes = Draw(koJXPatternSpectrum, Frame(OXELUID_CbYCrYA_24, 4, 4), {1, 0, 3, 4});
  EXPECT_EQ(bytes.Row(0), Samples(0, 0, 72, 126, 128, 126, 0, 0));
  EXPECT_EQ(bytes.Row(3), Samples(0, 0, 240, 126, 128, 126, 0, 0));
  EXPECT_EQ(bytes.AlphaRow(0), Samples(0, 255, 255, 0));
  // Cb is x / width - 0.5 and Cr is (y + 1) / height - 0.5: at x = 0, y = 0 that gives -8192 and
  // -4096.
  EXPECT_EQ(Draw(koJXPatternSpectrum, Frame(OXELUID_CbYCrY_S2_14, 4, 4)).Row(0),
            Samples(-8192, 8192, -4096, 8192, 0, 8192, -4096, 8192));
  EXPECT_EQ(Draw(koJXPatternSpectrum, Frame(OXELUID_CbYCrY_FLOAT, 2, 1)).Row(0), Samples(-0.5, 0.5, 0.5, 0.5));
}

TEST_F(TestPattern, FailuresRecordNoCode) {
  const Frame out(OXELUID_RGBA_FLOAT, 2, 2);
  effect_.SetOutputImg(out);
  EXPECT_EQ(VerifyError(effect_), kNoCode);
  effect_.m_nPattern = koJXPatternWhite;
  effect_.m_dfAlpha = 1.0000001;
  EXPECT_EQ(VerifyError(effect_), kNoCode);

  // Alpha must return to its range first, or the count below would find no format that runs.
  effect_.m_dfAlpha = 0;
  EXPECT_EQ(CountFormatsThatRun(effect_, [](auto& effect, const Frame& frame) { effect.SetOutputImg(frame); }), 15);
}

}  // namespace
}  // namespace jxtest
