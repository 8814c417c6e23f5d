#include "jx/grade/cc_cruncher.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "fake_cc_params.h"
#include "jx/base/error_codes.h"

namespace jxtest {
namespace {

/// A cruncher of 8-bit data with its own output tables, and a set that asks for the full correction.
struct Primary : CCCruncher {
  std::vector<uint16_t> luma = std::vector<uint16_t>(256), alpha = luma, red = std::vector<uint16_t>(1024), green = red,
                        blue = red;
  std::array<double, 16> chroma_matrix = {}, channel_matrix = {};
  FakeCCParams params;

  Primary() {
    m_pLumaLut = luma.data();
    m_pAlphaLut = alpha.data();
    m_pRedLut = red.data();
    m_pGreenLut = green.data();
    m_pBlueLut = blue.data();
    m_pChromaMatrix = chroma_matrix.data();
    m_pChannelMatrix = channel_matrix.data();
    params.preview_mode = 2;
    params.preview_channel = 7;
    SetSourceParams(&params);
  }
};

TEST(CCCruncher, LaysOutTheLevelsOfEachDataType) {
  struct Case {
    uint32_t count;
    std::array<int64_t, 8> expected;  // black, white, mid, table size, offset, black index, white index, top index
  };
  const Case cases[] = {
      {1024, {64, 940, 502, 2048, 512, 576, 1452, 1535}},
      {4096, {256, 3760, 2008, 8192, 2048, 2304, 5808, 6143}},
      {1000, {63, 921, 492, 2000, 500, 563, 1421, 1499}},
      {32768, {2048, 30080, 16064, 32768, 0, 2048, 30080, 32767}},
  };
  for (const Case& c : cases) {
    CCCruncher cruncher;
    cruncher.m_uLevelCount = c.count;
    cruncher.SetImageDataType(OXEL_CHANNEL_16BIT);
    EXPECT_EQ((std::array<int64_t, 8>{cruncher.m_uBlackLevel, cruncher.m_uWhiteLevel, cruncher.m_uMidLevel,
                                      cruncher.m_nRgbLutSize, cruncher.m_nRgbLevelOffset, cruncher.m_uRgbBlackIndex,
                                      cruncher.m_uRgbWhiteIndex, cruncher.m_nRgbMaxIndex}),
              c.expected)
        << c.count;
  }
  CCCruncher cruncher;
  cruncher.SetImageDataType(oxelChannelType(5));
  EXPECT_EQ(cruncher.GetImageDataType(), OXEL_CHANNEL_8BIT);
  EXPECT_EQ(cruncher.m_nRgbLutSize, 1024);
  EXPECT_EQ(cruncher.m_uRgbWhiteIndex, 726u);
  EXPECT_EQ(cruncher.m_uMidLevel, 126u);
}

TEST(CCCruncher, EnablesAGroupThroughItsMembers) {
  FakeCCParams params;
  CCCruncher cruncher;
  EXPECT_EQ(cruncher.IsParameterEnabled(&params, PROP_RGB), 0);
  params.answers[48] = 1;
  for (const PropertyVal_t group : {PROP_RGB, PROP_COLOR, PROP_PRIMARY}) {
    EXPECT_EQ(cruncher.IsParameterEnabled(&params, group), 1) << group;
  }
  EXPECT_EQ(cruncher.IsParameterEnabled(&params, PROP_LEVELS), 0);
  params.answers[PROP_RGB] = 0;
  EXPECT_EQ(cruncher.IsParameterEnabled(&params, PROP_RGB), 0);
}

TEST(CCCruncher, ResetsWhenThereIsNothingToCrunch) {
  Primary cruncher;
  cruncher.luma[3] = 9;
  cruncher.SetSourceParams(nullptr);
  EXPECT_EQ(cruncher.CrunchParams(0), oxelResultInvalidArgument);
  EXPECT_EQ(cruncher.luma[3], 3);
  EXPECT_EQ(cruncher.chroma_matrix[5], 1);
}

TEST(CCCruncher, MasterContrastTurnsTheLumaTableAboutTheMiddle) {
  Primary cruncher;
  cruncher.params.Enable({{PROP_MASTER_CONTRAST, 50}});
  ASSERT_EQ(cruncher.CrunchParams(0), oxelResultOk);
  EXPECT_EQ(cruncher.m_bLumaLutSet, 1);
  EXPECT_EQ(cruncher.luma[150], 184);  // 126 + tan(3 pi / 8) * 24
  EXPECT_EQ(cruncher.luma[100], 63);
  EXPECT_EQ(cruncher.luma[255], 255);
  EXPECT_EQ(cruncher.luma[0], 0);
}

TEST(CCCruncher, BuildsSetupCurves) {
  CCCruncher cruncher;
  std::vector<double> curve(256);
  cruncher.GenerateSetupCurve(1, 0, 10, 0, 0, curve.data(), 0);
  EXPECT_NEAR(curve[0], 37.9, 1e-9);
  EXPECT_NEAR(curve[200], 37.9, 1e-9);
  cruncher.GenerateSetupCurve(1, 100, 0, 100, 0, curve.data(), 0);
  EXPECT_EQ(curve[125], 0);
  EXPECT_EQ(curve[126], 255);
  cruncher.GenerateSetupCurve(2, 100, 0, 0, 0, curve.data(), 0);
  EXPECT_NEAR(curve[64], 255 * std::sqrt(64.0 / 255), 1e-6);
  std::vector<double> extended(1024);
  cruncher.GenerateSetupCurve(1, 100, 0, 0, 0, extended.data(), 1);
  EXPECT_EQ(extended[1023], 1023);
}

TEST(CCCruncher, PosterizesAndSolarizesLevels) {
  CCCruncher cruncher;
  std::vector<unsigned short> table(256);
  cruncher.GeneratePosterizeTable(20, table.data());
  EXPECT_EQ((std::array{table[35], table[36], table[100], table[251], table[255]}),
            (std::array<unsigned short, 5>{0, 42, 84, 252, 255}));
  for (const unsigned level : {0u, 26u, 27u, unsigned(-1)}) {
    cruncher.GeneratePosterizeTable(level, table.data());
    EXPECT_EQ(table[100], 100) << level;
  }
  cruncher.GenerateSolarizeTable(50, table.data());
  EXPECT_EQ(table[205], 205);
  EXPECT_EQ(table[206], 205);
  EXPECT_EQ(table[255], 156);

  Primary primary;
  primary.params.Enable({{PROP_POSTERIZE, 20}});
  ASSERT_EQ(primary.CrunchParams(0), oxelResultOk);
  EXPECT_EQ(primary.luma[36], 42);
  primary.params.Enable({{PROP_POSTERIZE, 27}});
  ASSERT_EQ(primary.CrunchParams(0), oxelResultOk);
  EXPECT_EQ(primary.luma[36], 36);
}

TEST(CCCruncher, InvertsLumaAboutTheVideoRangeWhenOneSetAsks) {
  Primary cruncher;
  cruncher.params.Enable({{PROP_INVERT_LUMA, 1}});
  ASSERT_EQ(cruncher.CrunchParams(0), oxelResultOk);
  EXPECT_EQ((std::array{cruncher.luma[0], cruncher.luma[16], cruncher.luma[235], cruncher.luma[255]}),
            (std::array<uint16_t, 4>{251, 235, 16, 0}));
  FakeCCParams program = cruncher.params;
  cruncher.SetProgramParams(&program);
  ASSERT_EQ(cruncher.CrunchParams(0), oxelResultOk);
  EXPECT_EQ(cruncher.luma[16], 16);
}

TEST(CCCruncher, ComposesAlphaGainsAndNarrowsClips) {
  Primary cruncher;
  cruncher.params.Enable({{PROP_MASTER_GAIN, 100}, {1004, 50}, {60, 10}, {61, 90}});
  FakeCCParams program = cruncher.params;
  program.Enable({{60, 20}, {61, 95}});
  cruncher.SetProgramParams(&program);
  ASSERT_EQ(cruncher.CrunchParams(0), oxelResultOk);
  EXPECT_DOUBLE_EQ(cruncher.m_dAlphaGain, 0.25);
  EXPECT_DOUBLE_EQ(cruncher.m_dLumaClipLow, 0.2);
  EXPECT_DOUBLE_EQ(cruncher.m_dLumaClipHigh, 0.9);
  EXPECT_EQ(cruncher.m_dChromaClipLow, -32768);
}

TEST(CCCruncher, MapsChannelSlopesAndMatrices) {
  EXPECT_EQ(CCCruncher::Contrast2Slope(-100), 0);
  EXPECT_EQ(CCCruncher::Contrast2Slope(0), 1);
  EXPECT_EQ(CCCruncher::Contrast2Slope(100), 100);
  EXPECT_NEAR(CCCruncher::Contrast2Slope(50), std::tan(3 * std::numbers::pi / 8), 1e-12);
  EXPECT_EQ(CCCruncher::Contrast2Slope(99), 100);

  // Hue 90 at full saturation takes (Cb, Cr) = (1, 0) to (0, -1).
  Primary cruncher;
  cruncher.params.Enable({{PROP_MASTER_HUE, 90}, {PROP_MASTER_SATURATION, 100}});
  ASSERT_EQ(cruncher.CrunchParams(0), oxelResultOk);
  EXPECT_EQ(cruncher.m_bChromaMatrixSet, 1);
  const auto& m = cruncher.chroma_matrix;  // column after column
  EXPECT_NEAR(m[5], 0, 1e-12);             // Cb from Cb
  EXPECT_NEAR(m[6], -1, 1e-12);            // Cr from Cb
}

TEST(CCCruncher, GainsOfRgbShapeTheExtendedTables) {
  Primary cruncher;
  cruncher.params.Enable({{49, 200}});
  ASSERT_EQ(cruncher.CrunchParams(0), oxelResultOk);
  EXPECT_EQ(cruncher.m_bGreenLutSet, 1);
  EXPECT_EQ(cruncher.m_bRedLutSet, 0);
  EXPECT_EQ(cruncher.red[400], 400);
  // Black stays, and the span from black doubles: index 288 + 2 * (400 - 288).
  EXPECT_EQ(cruncher.green[288], 288);
  EXPECT_NEAR(cruncher.green[400], 512, 1);

  // An incremental crunch of the green gain alone redoes the tables and nothing else.
  cruncher.luma[5] = 77;
  const PropertyVal_t changes[] = {PropertyVal_t(49), PROP_END};
  cruncher.params.controls[49] = 150;
  cruncher.IncrementalCrunchParams(0, changes);
  EXPECT_NEAR(cruncher.green[400], 456, 1);
  EXPECT_EQ(cruncher.luma[5], 77);
}

TEST(CCCruncher, PreviewsTheDominantTonalRange) {
  Primary cruncher;
  std::vector<double> w0(256, 40), w1(256, 40), w2(256, 20);
  for (int i = 0; i < 10; ++i) w0[i] = 20, w2[i] = 40;
  cruncher.m_pSrcRangeWeight0 = w0.data();
  cruncher.m_pSrcRangeWeight1 = w1.data();
  cruncher.m_pSrcRangeWeight2 = w2.data();
  cruncher.params.preview_mode = 1;
  ASSERT_EQ(cruncher.CrunchParams(0), oxelResultOk);
  EXPECT_EQ(cruncher.luma[100], 255);  // a tie goes to the first range
  EXPECT_EQ(cruncher.luma[5], 126);
  EXPECT_EQ(cruncher.chroma_matrix[5], 0);
}

TEST(CCCruncher, HueOffsetsMoveTheChannelsApart) {
  // Amount 100 at angle 0 is red: half the black-to-white span up in red, down in green and blue.
  Primary cruncher;
  cruncher.params.Enable({{76, 0}, {77, 100}});
  ASSERT_EQ(cruncher.CrunchParams(0), oxelResultOk);
  EXPECT_EQ(cruncher.red[400], 619);
  EXPECT_EQ(cruncher.green[400], 181);
  EXPECT_EQ(cruncher.blue[1000], 781);
  EXPECT_EQ(cruncher.red[900], 1023);
}

TEST(CCCruncher, OffsetsAlphaByTonalRange) {
  Primary cruncher;
  std::vector<double> full(256, 100), none(256, 0);
  std::vector<double> offsets(256);
  std::vector<int16_t> rounded(256);
  cruncher.m_pSrcRangeWeight0 = full.data();
  cruncher.m_pSrcRangeWeight1 = cruncher.m_pSrcRangeWeight2 = none.data();
  cruncher.m_pdAlphaOffsets = offsets.data();
  cruncher.m_psAlphaOffsets = rounded.data();
  cruncher.params.Enable({{19, 0}, {1019, 10}});
  ASSERT_EQ(cruncher.CrunchParams(0), oxelResultOk);
  EXPECT_EQ(cruncher.m_bAlphaOffsetsSet, 1);
  EXPECT_DOUBLE_EQ(offsets[40], 25.5);
  EXPECT_EQ(rounded[40], 26);
  cruncher.params.controls[1019] = -10;
  ASSERT_EQ(cruncher.CrunchParams(0), oxelResultOk);
  EXPECT_EQ(rounded[40], -26);
}

TEST(CCCruncher, MapsRgbThroughTheHostsLevelsCurvesAndClips) {
  Primary cruncher;
  std::vector<double> master(1024), red_curve(1024);
  for (int i = 0; i < 1024; ++i) {
    master[i] = i - 3.2;
    red_curve[i] = 2.0 * i;
  }
  cruncher.m_pSrcMasterLevels = master.data();
  cruncher.m_pSrcRedCurve = red_curve.data();
  cruncher.params.Enable({{88, 0}, {136, 0}, {PROP_GREEN_CLIP, 0}, {69, 0}, {70, 100}});
  ASSERT_EQ(cruncher.CrunchParams(0), oxelResultOk);
  // The master levels move every table down by 3.2, rounded; the red curve doubles, up to the last index.
  EXPECT_EQ(cruncher.blue[400], 397);
  EXPECT_EQ(cruncher.blue[1], 0);
  EXPECT_EQ(cruncher.red[300], 594);
  EXPECT_EQ(cruncher.red[600], 1023);
  // Green is clipped to the indices of video black and white.
  EXPECT_EQ(cruncher.green[100], 288);
  EXPECT_EQ(cruncher.green[900], 726);
  EXPECT_EQ(cruncher.green[500], 497);
  EXPECT_EQ(cruncher.m_bGreenLutSet, 1);
}

TEST(CCCruncher, BlendsRangeGammasLevelByLevel) {
  // Range 0 owns the lower half of the levels, nothing the upper half.
  Primary cruncher;
  std::vector<double> w0(256, 0), none(256, 0);
  for (int i = 0; i < 128; ++i) w0[i] = 100;
  cruncher.m_pSrcRangeWeight0 = w0.data();
  cruncher.m_pSrcRangeWeight1 = cruncher.m_pSrcRangeWeight2 = none.data();
  cruncher.params.Enable({{44, 2}});
  ASSERT_EQ(cruncher.CrunchParams(0), oxelResultOk);
  EXPECT_EQ(cruncher.m_bRedLutSet, 1);
  // Level 100 sits at index 456, above black (288) and so lifted by the gamma; an unclaimed level keeps its entry.
  EXPECT_GT(cruncher.red[456], 456);
  EXPECT_EQ(cruncher.red[700], 700);
  // Between levels 127 and 128 (index 511), the upper level is weightless: the lower one's result.
  EXPECT_EQ(cruncher.red[511], cruncher.red[510]);
  // Below level 0 every index follows level 0, whose weight is full; below black the curve goes on straight with the
  // slope 1/2 of the power law there: 288 - (288 - 100) / 2.
  EXPECT_EQ(cruncher.red[100], 194);
}

TEST(CCCruncher, MixesChannelsAndPreviewsThem) {
  Primary cruncher;
  cruncher.params.answers[95] = 1;  // the red output only
  ASSERT_EQ(cruncher.CrunchParams(0), oxelResultOk);
  // Neutral entries of the host's (all zero) leave red at nothing: R' = 0.
  EXPECT_EQ(cruncher.m_bChannelMatrixSet, 1);
  EXPECT_EQ(cruncher.channel_matrix[0], 0);
  EXPECT_EQ(cruncher.channel_matrix[5], 1);

  // Red from its own inverse, and an entry of no source; green from half of Rec. 601 luma; blue left alone.
  Primary mixer;
  mixer.SetColorModel(oxelColorModelYCC, oxelColorModelYCC);
  mixer.params.answers[95] = mixer.params.answers[100] = 1;
  mixer.params.mixer[0] = {{{100, 0, 0, 1}, {30, 7, 0, 0}}};
  mixer.params.mixer[1] = {{{50, 3, 0, 0}}};
  mixer.params.mixer[2] = {{{100, 6, 0, 0}}};
  ASSERT_EQ(mixer.CrunchParams(0), oxelResultOk);
  const std::array<double, 16> expected = {-1, 0.1495, 0, 0, 0, 0.2935, 0, 0, 0, 0.057, 1, 0, 1, 0, 0, 1};
  for (int k = 0; k < 16; ++k) EXPECT_NEAR(mixer.channel_matrix[k], expected[k], 1e-6) << k;

  Primary preview;
  preview.params.preview_channel = 1;  // green as grey
  ASSERT_EQ(preview.CrunchParams(0), oxelResultOk);
  EXPECT_EQ(preview.m_bChannelMatrixSet, 1);
  for (int row = 0; row < 3; ++row) EXPECT_EQ(preview.channel_matrix[4 + row], 1) << row;
  EXPECT_EQ(preview.channel_matrix[0], 0);
  preview.params.preview_channel = 3;  // no correction at all
  ASSERT_EQ(preview.CrunchParams(0), oxelResultOk);
  EXPECT_EQ(preview.m_bChannelMatrixSet, 0);
}

TEST(CCCruncher, ShapesTheAlphaTable) {
  Primary cruncher;
  cruncher.params.Enable({{142, 100}, {143, 1}, {144, 10}});
  ASSERT_EQ(cruncher.CrunchParams(0), oxelResultOk);
  EXPECT_EQ(cruncher.m_bAlphaLutSet, 1);
  EXPECT_EQ(cruncher.alpha[0], 26);  // 25.5 rounded
  EXPECT_EQ(cruncher.alpha[100], 126);
  EXPECT_EQ(cruncher.alpha[240], 255);
}

TEST(CCCruncher, AnIncrementalCrunchRedoesWhatTheChangesFeed) {
  Primary cruncher;
  cruncher.params.Enable({{PROP_MASTER_CONTRAST, 50}, {48, 150}});
  ASSERT_EQ(cruncher.CrunchParams(0), oxelResultOk);
  const std::vector<uint16_t> luma = cruncher.luma, red = cruncher.red;
  cruncher.luma[200] = 1;
  cruncher.red[500] = 2;
  // Nothing changed: nothing is redone.
  const PropertyVal_t none[] = {PROP_END};
  cruncher.IncrementalCrunchParams(0, none);
  EXPECT_EQ(cruncher.luma[200], 1);
  // A control that feeds both redoes both.
  const PropertyVal_t both[] = {PropertyVal_t(147), PROP_END};
  cruncher.IncrementalCrunchParams(0, both);
  EXPECT_EQ(cruncher.luma, luma);
  EXPECT_EQ(cruncher.red, red);
}

}  // namespace
}  // namespace jxtest
