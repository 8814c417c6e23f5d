#include "jx/grade/scc_cruncher.h"

#include <cmath>
#include <vector>

#include "fake_cc_params.h"
#include "jx/grade/advanced_color_correction.h"
#include "support/failing_allocation.h"
#include "support/frame.h"
#include "support/paths.h"
#include "support/runs.h"

namespace jxtest {
namespace {

/// A cruncher with its own map buffers.
struct Secondary : SCCCruncher {
  std::vector<uint32_t> words = std::vector<uint32_t>(128 * 128);
  std::vector<float> cb = std::vector<float>(128 * 128), cr = cb, luma = cb;

  Secondary() {
    m_pVectorMap = words.data();
    m_pCbMap = cb.data();
    m_pCrMap = cr.data();
    m_pLumaMap = luma.data();
  }

  uint32_t Word(int column, int row) const { return words[128 * row + column]; }
  static double CrOf(uint32_t word) { return (int(word & 0x3FF) - 512) / 1024.0; }
  static double CbOf(uint32_t word) { return (int(word >> 10 & 0x3FF) - 512) / 1024.0; }
  static int LumaOf(uint32_t word) { return static_cast<int>(word << 1) >> 21; }
};

/// The chroma of hue 0 (red) at half saturation and lightness, and of its opposite, in Rec. 601.
constexpr double kRedCr = 0.2556969, kRedCb = -0.0862985;

FakeCCParams::Vector RedToCyan(int shape) {
  return {.shape = shape,
          .values = {{PROP_SOURCE_SATURATION, 50},
                     {PROP_TARGET_SATURATION, 50},
                     {PROP_SOURCE_LIGHTNESS, 50},
                     {PROP_TARGET_LIGHTNESS, 50},
                     {PROP_TARGET_HUE, 180},
                     {PROP_LUMA_OFFSET, 20}}};
}

TEST(SCCCruncher, KeepsTheBasesDataTypeAndColourModels) {
  SCCCruncher cruncher;
  EXPECT_EQ(cruncher.GetImageDataType(), OXEL_CHANNEL_8BIT);
  cruncher.SetImageDataType(OXEL_CHANNEL_16BIT);
  EXPECT_EQ(cruncher.GetImageDataType(), OXEL_CHANNEL_16BIT);
  cruncher.SetImageDataType(oxelChannelType(5));
  EXPECT_EQ(cruncher.GetImageDataType(), OXEL_CHANNEL_8BIT);
  cruncher.SetColorModel(oxelColorModelYCC709, oxelColorModel(-1));
  EXPECT_EQ(cruncher.GetInputColorModel(), oxelColorModelYCC709);
  EXPECT_EQ(cruncher.GetOutputColorModel(), oxelColorModelYCC709);
  cruncher.SetColorModel(64, 3);
  EXPECT_EQ(cruncher.GetColorModel(), oxelColorModelYCC);
  EXPECT_EQ(cruncher.GetOutputColorModel(), oxelColorModelYCC709);
  EXPECT_STREQ(cruncher.GetActualClassName(), "SCCCruncher");
}

TEST(SCCCruncher, ConvertsHlsToStudioChroma) {
  const double hue = 0, lightness = 0.5, saturation = 1;
  double y, cb, cr;
  SCCCruncher::ConvertHLStoYCbCr(&hue, &lightness, &saturation, &y, &cb, &cr, oxelColorModelYCC);
  EXPECT_NEAR(y, 0.299, 1e-12);
  EXPECT_NEAR(cb, -0.172588309, 1e-12);
  EXPECT_NEAR(cr, 0.511415524, 1e-12);
  SCCCruncher::ConvertHLStoYCbCr(&hue, &lightness, &saturation, &y, &cb, &cr, oxelColorModelYCC709);
  EXPECT_NEAR(y, 0.2126, 1e-12);
}

TEST(SCCCruncher, WithoutVectorsRendersTheIdentity) {
  FakeCCParams params = FakeCCParams::Secondary({});
  Secondary cruncher;
  cruncher.SetSourceParams(&params);
  ASSERT_EQ(cruncher.CrunchParams(0), oxelResultOk);
  for (int j = 0; j < 128; ++j) {
    for (int i = 0; i < 128; ++i) ASSERT_EQ(cruncher.Word(i, j), uint32_t(8 * j) << 10 | 8 * i) << i << " " << j;
  }
  EXPECT_EQ(cruncher.Word(64, 64), 0x80200u);
  EXPECT_EQ(cruncher.m_pLumaMap, nullptr);
  EXPECT_EQ(cruncher.cb[128 * 64 + 64], 0);
  EXPECT_EQ(cruncher.m_pColumnFirstRow[5], 128u);
  EXPECT_EQ(cruncher.m_pColumnLastRow[5], 0u);
  EXPECT_EQ(cruncher.m_nFirstColumn, 127);
  EXPECT_EQ(cruncher.m_nLastColumn, 0);

  // As the correction's secondary table it leaves every chroma as it is, but 255, which reads one cell twice.
  for (const Path path : kBothPaths) {
    OneInputRun<koJXAdvancedColorCorrectionImg> correction(
        Frame::FromRow(OXELUID_CbYCrY_16, {0, 16, 255, 235, 255, 100, 127, 60, 128, 1, 200, 2, 17, 3, 254, 4}));
    correction.SecondaryTable = cruncher.words.data();
    EXPECT_EQ(correction.VerifyAndRun().Row(),
              Samples(0, 16, 254, 235, 254, 100, 127, 60, 128, 1, 200, 2, 17, 3, 254, 4));
  }
}

TEST(SCCCruncher, IsolatingWithoutVectorsNeutralisesEveryCell) {
  FakeCCParams params = FakeCCParams::Secondary({}, false);
  Secondary cruncher;
  cruncher.SetProgramParams(&params);
  ASSERT_EQ(cruncher.CrunchParams(0), oxelResultOk);
  EXPECT_EQ(cruncher.Word(3, 90), 512u << 10 | 512);
  EXPECT_EQ(cruncher.m_pColumnFirstRow[3], 0u);
  EXPECT_EQ(cruncher.m_pColumnLastRow[3], 127u);
  EXPECT_EQ(cruncher.m_nLastRow, 127);
}

TEST(SCCCruncher, RefusesToCrunchIntoNothing) {
  SCCCruncher cruncher;
  EXPECT_EQ(cruncher.CrunchParams(0), oxelResultInvalidArgument);
  FakeCCParams params = FakeCCParams::Secondary({});
  cruncher.SetSourceParams(&params);
  EXPECT_EQ(cruncher.CrunchParams(0), oxelResultInvalidArgument);
}

TEST(SCCCruncher, VectorsMoveTheirSourceColourToTheTarget) {
  for (const int shape : {0, 1}) {
    FakeCCParams params = FakeCCParams::Secondary({RedToCyan(shape)});
    Secondary cruncher;
    cruncher.SetSourceParams(&params);
    ASSERT_EQ(cruncher.CrunchParams(0), oxelResultOk);
    // The cell of the source colour goes to the opposite chroma, and its luma changes by 20 percent.
    const uint32_t moved = cruncher.Word(97, 53);
    EXPECT_NEAR(Secondary::CrOf(moved), -kRedCr, 0.01) << shape;
    EXPECT_NEAR(Secondary::CbOf(moved), -kRedCb, 0.01) << shape;
    EXPECT_EQ(Secondary::LumaOf(moved), 205) << shape;  // 20 * 10.23, rounded
    EXPECT_NE(cruncher.m_pLumaMap, nullptr);
    EXPECT_FLOAT_EQ(cruncher.luma[128 * 53 + 97], 205.0f / 876);
    EXPECT_LE(cruncher.m_pColumnFirstRow[97], 53u);
    EXPECT_GE(cruncher.m_pColumnLastRow[97], 53u);
    // The opposite colour lies outside the vector.
    EXPECT_EQ(cruncher.Word(31, 75), uint32_t(8 * 75) << 10 | 8 * 31) << shape;
    EXPECT_LT(cruncher.m_nLastColumn - cruncher.m_nFirstColumn, 127);
  }
}

TEST(SCCCruncher, AnInvertedVectorMovesAllThatItDoesNotSelect) {
  FakeCCParams::Vector vector = RedToCyan(0);
  vector.inverted = 1;
  FakeCCParams params = FakeCCParams::Secondary({vector});
  Secondary cruncher;
  cruncher.SetSourceParams(&params);
  ASSERT_EQ(cruncher.CrunchParams(0), oxelResultOk);
  EXPECT_EQ(cruncher.m_nFirstColumn, 0);
  EXPECT_EQ(cruncher.m_nLastColumn, 127);
  EXPECT_NE(cruncher.Word(31, 75), uint32_t(8 * 75) << 10 | 8 * 31);  // moved with the whole amount
  EXPECT_EQ(cruncher.Word(97, 53), uint32_t(8 * 53) << 10 | 8 * 97);  // in the core: weight 0
}

TEST(SCCCruncher, KeepsNoWedgeWhoseColoursAgree) {
  FakeCCParams::Vector same = {.values = {{PROP_AMOUNT, 150}}};
  FakeCCParams::Vector clipped = RedToCyan(1);
  clipped.values[PROP_AMOUNT] = -10;
  FakeCCParams params = FakeCCParams::Secondary({same, RedToCyan(0), clipped});
  Secondary cruncher;
  cruncher.SetSourceParams(&params);
  ASSERT_EQ(cruncher.InitializeData(), oxelResultOk);
  cruncher.CrunchSecondaryVectors(SRC_SOURCE);
  ASSERT_EQ(cruncher.m_pSourceWedges->size(), 1u);
  EXPECT_EQ(cruncher.m_pSourceWedges->begin()->first, 1);
  EXPECT_EQ(cruncher.m_pSourceWedges->begin()->second.m_dAmount, 1);
  ASSERT_EQ(cruncher.m_pSourceEllipses->size(), 1u);
  EXPECT_EQ(cruncher.m_pSourceEllipses->begin()->second.m_dAmount, 0);
}

TEST(SCCCruncher, LaysAnEllipseAcrossItsSourceChroma) {
  // With no property given, the tangential extent is 0.45 sqrt(0.45) / (0.1 sqrt(0.1)) times the radial one, so the
  // major axis lies across the source's chroma; softness 10 grows both axes by 0.1 * 10/51.
  FakeCCParams params = FakeCCParams::Secondary({{.shape = 1}});
  Secondary cruncher;
  cruncher.SetSourceParams(&params);
  ASSERT_EQ(cruncher.InitializeData(), oxelResultOk);
  cruncher.CrunchSecondaryVectors(SRC_SOURCE);
  ASSERT_EQ(cruncher.m_pSourceEllipses->size(), 1u);
  const SCCCruncher::EllipseVectorInfo& e = cruncher.m_pSourceEllipses->begin()->second;
  const double growth = 0.1 * 10 / 51;
  EXPECT_EQ(e.m_bRadialMajor, 0);
  EXPECT_NEAR((e.m_dMajorAxis - growth) / (e.m_dMinorAxis - growth), 0.45 * std::sqrt(0.45) / (0.1 * std::sqrt(0.1)),
              1e-9);
  EXPECT_DOUBLE_EQ(e.m_dSoftness, growth);
  // The foci lie on the major axis, across the source's chroma direction, symmetric about the centre.
  const double fx = e.m_dFocus1[0] - e.m_dCenter[0], fy = e.m_dFocus1[1] - e.m_dCenter[1];
  EXPECT_NEAR(std::hypot(fx, fy), e.m_dFocalHalfDistance, 1e-12);
  EXPECT_NEAR(e.m_dFocalHalfDistance, std::sqrt(e.m_dMajorAxis * e.m_dMajorAxis - e.m_dMinorAxis * e.m_dMinorAxis),
              1e-12);
  EXPECT_NEAR(fx * e.m_dSourceCos + fy * e.m_dSourceSin, 0, 1e-12);
  EXPECT_NEAR(e.m_dFocus2[0], 2 * e.m_dCenter[0] - e.m_dFocus1[0], 1e-12);
  EXPECT_NEAR(e.m_dFocalDistance, 2 * e.m_dFocalHalfDistance, 1e-12);
  // The source chroma lands on the target's: both are the default colour, so the transform is the identity.
  EXPECT_NEAR(e.m_dRotCos, 1, 1e-12);
  EXPECT_NEAR(e.m_dOffsetX, 0, 1e-12);
  EXPECT_NEAR(e.m_dMajorDiameterSq, 4 * e.m_dMajorAxis * e.m_dMajorAxis, 1e-12);
}

TEST(SCCCruncher, ReportsAFailedAllocation) {
  FakeCCParams params = FakeCCParams::Secondary({RedToCyan(0)});
  for (int index = 0;; ++index) {
    Secondary cruncher;
    cruncher.SetSourceParams(&params);
    int result;
    {
      FailingAllocation failing(index);
      result = cruncher.CrunchParams(0);
      if (!failing.HasFailed()) break;
    }
    EXPECT_TRUE(result == oxelResultOutOfMemory || result == oxelResultOk) << index;
    // The next crunch starts afresh.
    EXPECT_EQ(cruncher.CrunchParams(0), oxelResultOk);
  }
}

}  // namespace
}  // namespace jxtest
