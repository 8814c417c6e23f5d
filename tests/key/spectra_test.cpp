/*
 * Checks the spectra keyer from its number conversions up to whole pictures. Key parameters go
 * into a koJXSpectraTables, whose CalcParams and GetCbCrLut turn them into a table with a matte
 * and a corrected chroma for each 8-bit Cb and Cr pair. The keyers hold only a pointer to those
 * tables, look up each pixel's chroma in them, and write the corrected fill with the matte as
 * alpha. Changed parameters reach the table only after CalcParams has seen them, and the test's
 * tables must outlive the keyer's runs.
 */
#include <cmath>
#include <memory>
#include <vector>

#include "jx/key/dyadic_keyers.h"
#include "jx/key/spectra_tables.h"
#include "support/accepted_formats.h"
#include "support/runs.h"
#include "support/status.h"

namespace jxtest {
namespace {

using namespace kojx::key;
using Entry = koJXSpectraTables::CbCrLutEntry;

// The table scale is the 8-bit code times 256: luma 0 to 16384 maps to 16 * 256 = 4096 up to 235 *
// 256 = 60160, and chroma 0 to 128 * 256 = 32768. GetY stops at 65535 above but may fall below 0,
// as -1198 shows, so its result needs a signed type. SetCbCr undoes the chroma slope of 3.5:
// (65280 - 32768) / 3.5 is about 9289.
TEST(SpectraCodes, MapS2_14ToTheTableScaleAndBack) {
  EXPECT_EQ(GetY(0), 4096);
  EXPECT_EQ(GetY(16384), 60160);
  EXPECT_EQ(GetY(-1198), -3);
  EXPECT_EQ(GetY(32767), 65535);
  EXPECT_EQ(GetCbCr(-8192), 4096);
  EXPECT_EQ(GetCbCr(0), 32768);
  EXPECT_EQ(GetCbCr(8192), 61440);
  for (const int chroma : {-8192, 0, 8192}) EXPECT_EQ(SetCbCr(GetCbCr(int16_t(chroma))), chroma);
  EXPECT_EQ(SetCbCr(65280), 9289);
}

std::unique_ptr<koJXSpectraTables> BlueTables() {
  auto tables = std::make_unique<koJXSpectraTables>();
  tables->m_KeyParams.m_KeyColor = koJXColor(0, 0, 1, 1);
  tables->m_KeyParams.m_HueWidth = 40;
  tables->CalcParams(true);
  return tables;
}

TEST(SpectraTables, AFreshTableKeysNothing) {
  auto tables = std::make_unique<koJXSpectraTables>();
  // GetCbCrLut has to come first, since it leaves the tables built and no longer dirty. An entry's
  // index is Cr * 256 + Cb.
  const Entry* table = tables->GetCbCrLut();
  EXPECT_FALSE(tables->m_TablesDirty);
  EXPECT_EQ(tables->m_MatteGain, 1);
  for (const int index : {0, 128 * 256 + 128, 110 * 256 + 240, 65535}) {
    EXPECT_EQ(table[index].matte, 1);
    EXPECT_EQ(table[index].cb, index % 256);
    EXPECT_EQ(table[index].cr, index / 256);
  }
}

TEST(SpectraTables, KeysABlueScreen) {
  const auto tables = BlueTables();
  EXPECT_FLOAT_EQ(tables->m_KeyCb, 0.43921569f);
  EXPECT_FLOAT_EQ(tables->m_KeyCr, -0.07142525f);
  const Entry* table = tables->m_CbCrLut;
  const Entry& key = table[110 * 256 + 240];
  EXPECT_NEAR(key.matte, 0.005, 0.01);
  // At the key colour the corrected chroma is neutral, which takes the blue spill out of the fill.
  EXPECT_NEAR(key.cb, 128, 1);
  EXPECT_NEAR(key.cr, 128, 1);
  const Entry& neutral = table[128 * 256 + 128];
  EXPECT_NEAR(neutral.matte, 1, 1e-5);
  EXPECT_EQ(neutral.cb, 128);
  EXPECT_EQ(neutral.cr, 128);
  // This is the key's chroma mirrored about 128: 256 - 240 = 16 and 256 - 110 = 146. Table mattes
  // are not capped at 1, so code that stores one as alpha must clamp it.
  const Entry& opposite = table[146 * 256 + 16];
  EXPECT_NEAR(opposite.matte, 3.9, 0.1);
  EXPECT_EQ(opposite.cb, 16);
  EXPECT_EQ(opposite.cr, 146);
}

TEST(SpectraTables, RebuildsOnlyWhenTheShapeChanges) {
  const auto tables = BlueTables();
  // Luma boost is not part of the table's shape, so CalcParams takes it over without marking the
  // tables dirty.
  tables->m_KeyParams.m_LumaBoost = 0.5f;
  tables->CalcParams(false);
  EXPECT_FALSE(tables->m_TablesDirty);
  EXPECT_TRUE(tables->m_LumaBoostOn);
  const float keyed = tables->m_CbCrLut[110 * 256 + 240].matte;
  tables->m_KeyParams.m_HueWidth = 80;
  // A changed hue width makes the tables invalid at once, yet GetCbCrLut returns the old ones
  // until CalcParams(false) marks them dirty. The next GetCbCrLut then rebuilds them.
  EXPECT_EQ(tables->ValidTables(), 0);
  EXPECT_EQ(tables->GetCbCrLut()[110 * 256 + 240].matte, keyed);
  tables->CalcParams(false);
  EXPECT_TRUE(tables->m_TablesDirty);
  EXPECT_NE(tables->GetCbCrLut()[110 * 256 + 240].matte, keyed);
  tables->m_KeyParams.m_Lift = NAN;
  tables->CalcParams(true);
  EXPECT_EQ(tables->ValidTables(), 0);
}

TEST(SpectraTables, InvertsAndUnitesSoftly) {
  const auto plain = BlueTables();
  auto inverted = BlueTables();
  inverted->m_KeyParams.m_InvertMatte = true;
  inverted->CalcParams(true);
  for (const int index : {0, 110 * 256 + 240, 128 * 256 + 128, 146 * 256 + 16, 100 * 256 + 200}) {
    // Inversion is not clamped either: a matte near 3.9 becomes about -2.9. The chroma stays
    // uncorrected, even at the key colour.
    EXPECT_FLOAT_EQ(inverted->m_CbCrLut[index].matte, 1 - plain->m_CbCrLut[index].matte);
    EXPECT_EQ(inverted->m_CbCrLut[index].cb, index % 256);
  }
  auto soft = BlueTables();
  soft->m_KeyParams.m_SoftUnion = true;
  soft->CalcParams(true);
  for (int index = 0; index < 65536; index += 97)
    EXPECT_GE(soft->m_CbCrLut[index].matte + 1e-6f, plain->m_CbCrLut[index].matte);
}

// ---- The keyer

struct SpectraKeyer : TwoInputRun<koJXDyadicSpectraKeyer> {
  using TwoInputRun::TwoInputRun;
  std::unique_ptr<koJXSpectraTables> tables = BlueTables();
  // The keyer gets a bare pointer, so call this again whenever tables is replaced; otherwise it
  // points to the freed object. Until the first call the keyer has no tables, which the refusal
  // test relies on.
  void UseTables() { m_SpectraTables = tables.get(); }
};

TEST(DyadicSpectraKeyer, KeepsTheContractOnThreeFormats) {
  koJXSpectraTables tables;
  tables.m_KeyParams.m_KeyColor = koJXColor(0, 0, 1, 1);
  tables.m_KeyParams.m_HueWidth = 40;
  tables.m_KeyParams.m_LumaBoost = 0.5f;
  tables.CalcParams(true);
  const auto set_up = [&](koJXDyadicSpectraKeyer& keyer) { keyer.m_SpectraTables = &tables; };
  EXPECT_EQ(AcceptedFormats<koJXDyadicSpectraKeyer>(set_up).size(), 3u);
  EXPECT_TRUE(KeepsContract<koJXDyadicSpectraKeyer>(set_up));
}

TEST(DyadicSpectraKeyer, RebuildsPendingTablesOnceWhateverTheThreads) {
  // Tables whose shape changed since they were built, so that the run rebuilds them first.
  const auto pending = [] {
    auto tables = BlueTables();
    tables->m_KeyParams.m_HueWidth = 80;
    tables->CalcParams(false);
    return tables;
  };
  const Frame key = Frame::Noise(OXELUID_CbYCrYA_24, 38, 97), fill = Frame::Noise(OXELUID_CbYCrYA_24, 38, 97, 2);
  std::vector<Frame> outputs;
  for (const unsigned concurrency : {1u, 4u}) {
    SpectraKeyer keyer(key, fill);
    // Each run needs its own pending tables, because a run leaves them clean and a second one
    // would have nothing to rebuild.
    keyer.tables = pending();
    keyer.UseTables();
    keyer.SetProcessingConcurrency(concurrency);
    outputs.push_back(keyer.VerifyAndRun());
    EXPECT_FALSE(keyer.tables->m_TablesDirty);
  }
  SpectraKeyer built(key, fill);
  built.tables->m_KeyParams.m_HueWidth = 80;
  built.tables->CalcParams(true);
  built.UseTables();
  outputs.push_back(built.VerifyAndRun());
  EXPECT_EQ(outputs[0], outputs[1]);
  EXPECT_EQ(outputs[0], outputs[2]);
  // Guards against runs that agree only because nothing was keyed.
  EXPECT_NE(outputs[0], fill);
}

TEST(DyadicSpectraKeyer, RefusesFormatsWithoutAnAlphaPlaneAndMissingTables) {
  const Frame plain(OXELUID_CbYCrY_16, 2, 1), with_alpha(OXELUID_CbYCrYA_24, 2, 1);
  SpectraKeyer keyer(plain, plain);
  EXPECT_EQ(keyer.Verify(), oxelFailure);
  EXPECT_EQ(keyer.GetLastError().GetErrorCode(), oxelErrNone);
  EXPECT_EQ(ExecuteError(keyer), oxelErrInvalidLUT);
  keyer.UseTables();
  EXPECT_EQ(VerifyError(keyer), oxelErrFormatNotSupported);

  SpectraKeyer alpha(with_alpha, with_alpha);
  alpha.UseTables();
  EXPECT_EQ(alpha.Verify(), oxelSuccess);
  // Asking for the luma table without supplying one is an error, even with valid spectra tables.
  alpha.m_UseLumaLut = 1;
  EXPECT_EQ(alpha.Verify(), oxelFailure);
  EXPECT_EQ(ExecuteError(alpha), oxelErrInvalidLUT);
  EXPECT_EQ(alpha.output, with_alpha.Blank());
  // The vector form demands exactly 256 entries, and a refused one leaves m_LumaLut unset.
  EXPECT_EQ(alpha.SetLumaLut(std::vector<float>(255)), oxelFailure);
  EXPECT_EQ(alpha.m_LumaLut, nullptr);
  EXPECT_EQ(alpha.SetLumaLut(std::vector<float>(256)), oxelSuccess);
  EXPECT_EQ(alpha.Verify(), oxelSuccess);
}

TEST(DyadicSpectraKeyer, KeysBlueAndCorrectsTheFill) {
  // Pair 0 is the key colour, pair 1 grey, pair 2 opposite the key. The fill is the key source.
  const Frame key = Frame::FromRow(OXELUID_CbYCrYA_24, {240, 41, 110, 41, 128, 126, 128, 126, 16, 100, 146, 100},
                                   {255, 255, 255, 255, 255, 255});
  SpectraKeyer keyer(key, key);
  keyer.UseTables();
  const Frame& out = keyer.VerifyAndRun();
  const Samples alpha = out.AlphaRow();
  EXPECT_LE(alpha[0], 3);
  EXPECT_EQ(alpha[2], 255);
  EXPECT_EQ(alpha[3], 255);
  // The table matte here is about 3.9 and is clamped to full alpha.
  EXPECT_EQ(alpha[4], 255);
  EXPECT_NEAR(out.Sample(0, 0, 0), 128, 1);  // the key's chroma is corrected to grey
  EXPECT_EQ(out.Pixel(2), key.Pixel(2));
  EXPECT_EQ(out.Pixel(4), key.Pixel(4));
  // Pixel 1 averages its chroma with pair 1: between the key and grey.
  EXPECT_GT(alpha[1], alpha[0]);
}

TEST(DyadicSpectraKeyer, AGreyKeyGivesTheFillInEveryNumberFormat) {
  for (const _hmwUID& format : {OXELUID_CbYCrYA_24, OXELUID_CbYCrYA_S2_14, OXELUID_CbYCrYA_FLOAT}) {
    SCOPED_TRACE(FormatName(format));
    const Frame key = Frame::Noise(format, 6, 3);
    SpectraKeyer keyer(key, key);
    keyer.tables = std::make_unique<koJXSpectraTables>();
    keyer.UseTables();
    const Frame& out = keyer.VerifyAndRun();
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 6; ++x) {
        // A fresh table has matte 1 everywhere, so alpha is the format's own unity.
        EXPECT_EQ(out.Alpha(x, y), format == OXELUID_CbYCrYA_24 ? 255 : format == OXELUID_CbYCrYA_S2_14 ? 16384 : 1);
      }
    }
    if (format == OXELUID_CbYCrYA_24) {
      EXPECT_EQ(out.Row(1), key.Row(1));
    }
  }
}

TEST(DyadicSpectraKeyer, TheLumaLutAddsToMattesBelowOne) {
  const Frame key = Frame::FromRow(OXELUID_CbYCrYA_24, {240, 41, 110, 41}, {0, 0});
  SpectraKeyer keyer(key, key);
  keyer.UseTables();
  std::vector<float> lut(256, 0.0f);
  keyer.SetLumaLut(lut);
  keyer.m_UseLumaLut = 1;
  // An all-zero table adds nothing, so the result must match the run with the table switched off.
  const Samples zero_lut = keyer.VerifyAndRun().AlphaRow();
  keyer.m_UseLumaLut = 0;
  EXPECT_EQ(keyer.VerifyAndRun().AlphaRow(), zero_lut);
  // Both pixels have luma 41, so this one entry lifts their mattes past 1, stored as 255. The
  // input's alpha of 0 does not hold the result down.
  lut[41] = 1;
  keyer.SetLumaLut(lut.data());
  keyer.m_UseLumaLut = 1;
  EXPECT_EQ(keyer.VerifyAndRun().AlphaRow(), Samples(255, 255));
}

TEST(SpectraKeyerBase, MixesOverABackgroundAndKeysWholePixels) {
  auto tables = BlueTables();
  koJXSpectraKeyerBase keyer;
  keyer.m_SpectraTables = tables.get();
  const Frame key = Frame::FromRow(OXELUID_CbYCrYA_24, {128, 126, 128, 126}, {255, 255});
  const Frame back = Frame::FromRow(OXELUID_CbYCrYA_24, {10, 20, 30, 40}, {0, 0});
  Frame out = key.Blank();
  // Grey has matte 1, so nothing of the background's distinct samples may show in the result.
  koJXImageHelper key_view(key), back_view(back), out_view(out), none;
  ASSERT_EQ(keyer.DoEffect(key_view, key_view, &back_view, none, out_view, {0, 0, 2, 1}, koJXModeAllChannels),
            oxelSuccess);
  EXPECT_EQ(out.Row(), Samples(128, 126, 128, 126));

  // 4:4:4:4: each pixel by its own chroma; the fourth sample is the matte.
  const Frame pixels = Frame::FromRow(OXELUID_CbYCrA_8_4444, {240, 41, 110, 9, 128, 126, 128, 9});
  Frame keyed = pixels.Blank();
  koJXImageHelper pixel_view(pixels), keyed_view(keyed);
  ASSERT_EQ(keyer.DoEffect(pixel_view, pixel_view, nullptr, none, keyed_view, {0, 0, 2, 1}, koJXModeAllChannels),
            oxelSuccess);
  EXPECT_LE(keyed.Sample(0, 0, 3), 3);
  EXPECT_EQ(keyed.Pixel(1), Samples(128, 126, 128, 255));
  const Frame mono(OXELUID_MONO_RAW_8, 2, 1);
  koJXImageHelper mono_view(mono);
  // A format the base class cannot key is reported by the return value.
  EXPECT_EQ(keyer.DoEffect(mono_view, mono_view, nullptr, none, mono_view, {0, 0, 2, 1}, koJXModeAllChannels),
            oxelFailure);
}

}  // namespace
}  // namespace jxtest
