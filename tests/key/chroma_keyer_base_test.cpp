#include "jx/key/chroma_keyer_base.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "jx/composite/copy_over.h"
#include "jx/image/image_tools.h"
#include "jx/key/chroma_keyer_adapters.h"
#include "jx/key/dyadic_keyers.h"
#include "support/accepted_formats.h"
#include "support/formats.h"
#include "support/paths.h"
#include "support/runs.h"
#include "support/slots_over_output.h"
#include "support/status.h"

namespace jxtest {
namespace {

using Keyer = TwoInputRun<koJXDyadicChromaKeyer>;

/// A host that turns the SSE2 switch off after building the keyer.
struct ScalarAfterwards : Keyer {
  ScalarAfterwards(const Frame& key, const Frame& fill) : Keyer(key, fill) { m_bUseSSE2 = 0; }
};

/// A three-input keyer with its own frames: key source, foreground, background, and an output like the first.
template <class Effect>
struct ThreeInputRun : Effect {
  ThreeInputRun(const Frame& key, const Frame& fill, const Frame& back, unsigned mode = koJXModeAllChannels)
      : inputs{key, fill, back}, output(key.Blank()) {
    IWGImage* images[3] = {inputs[0], inputs[1], inputs[2]};
    this->SetInputImages(images, 3);
    this->SetOutputImg(output);
    this->SetProcessingMode(mode);
  }
  const Frame& VerifyAndRun() {
    EXPECT_TRUE(VerifiesAndExecutes(*this));
    return output;
  }
  Frame inputs[3];
  Frame output;
};

const std::vector<uint8_t>& Ramp8() {
  static const std::vector<uint8_t> ramp = [] {
    std::vector<uint8_t> r(256);
    for (int i = 0; i < 256; ++i) r[size_t(i)] = uint8_t(i);
    return r;
  }();
  return ramp;
}

TEST(ChromaKeyerBase, VerifiesFormatsAndParameters) {
  for (const int model : {64, 512}) {
    EXPECT_EQ(AcceptedFormats<koJXDyadicChromaKeyer>([model](koJXDyadicChromaKeyer& k) {
                k.KeyType = 5;
                k.m_ColorModel = oxelColorModel(model);
              }).size(),
              10u)
        << model;
  }
  EXPECT_TRUE(AcceptedFormats<koJXDyadicChromaKeyer>([](koJXDyadicChromaKeyer& k) {
                k.KeyType = 5;
                k.m_ColorModel = oxelColorModelHLS;
              }).empty());

  const uint8_t* table = Ramp8().data();
  const struct {
    const char* what;
    void (*set)(koJXChromaKeyerBase&, const uint8_t*);
    int result;
    bool lacks_table = false;  ///< Execute refuses it too; it runs whatever else Verify refuses.
  } cases[] = {
      {"type 0", [](koJXChromaKeyerBase& k, const uint8_t*) { k.KeyType = 0; }, oxelFailure},
      {"type 9", [](koJXChromaKeyerBase& k, const uint8_t*) { k.KeyType = 9; }, oxelSuccess},
      {"negative gain", [](koJXChromaKeyerBase& k, const uint8_t*) { k.Gain = -0.1; }, oxelFailure},
      {"clip beyond 1", [](koJXChromaKeyerBase& k, const uint8_t*) { k.ClipHigh = 1.5; }, oxelFailure},
      {"softness 1.5", [](koJXChromaKeyerBase& k, const uint8_t*) { k.KeyType = 5, k.Softness = 1.5; }, oxelFailure},
      {"offset -1", [](koJXChromaKeyerBase& k, const uint8_t*) { k.DominantOffset = -1; }, oxelSuccess},
      {"screen gain", [](koJXChromaKeyerBase& k, const uint8_t*) { k.KeyType = 2, k.ScreenGain = 2; }, oxelFailure},
      {"HSL without tables", [](koJXChromaKeyerBase& k, const uint8_t*) { k.KeyType = 3; }, oxelFailure, true},
      {"HSL hue alone", [](koJXChromaKeyerBase& k, const uint8_t* t) { k.KeyType = 3, k.HueTable = t; }, oxelSuccess},
      {"HSL without lightness",
       [](koJXChromaKeyerBase& k, const uint8_t* t) { k.KeyType = 3, k.HueTable = k.SaturationTable = t; }, oxelFailure,
       true},
      {"HSL limits",
       [](koJXChromaKeyerBase& k, const uint8_t* t) { k.KeyType = 3, k.HueTable = t, k.LightnessHigh2 = 2; },
       oxelFailure},
      {"luma table", [](koJXChromaKeyerBase& k, const uint8_t*) { k.KeyType = 7, k.UseLumaTable = 1; }, oxelFailure,
       true},
      {"spectra level", [](koJXChromaKeyerBase& k, const uint8_t*) { k.KeyType = 7, k.Level = 1.1; }, oxelFailure},
  };
  for (const auto& c : cases) {
    Keyer keyer(Frame(OXELUID_RGBA_RAW_32, 2, 1), Frame(OXELUID_RGBA_RAW_32, 2, 1));
    keyer.KeyType = 1;
    c.set(keyer, table);
    EXPECT_EQ(keyer.Verify(), c.result) << c.what;
    EXPECT_EQ(keyer.GetLastError().GetErrorCode(), oxelErrNone) << c.what;
    EXPECT_EQ(keyer.Execute(), c.lacks_table ? oxelFailure : oxelSuccess) << c.what;
  }
}

TEST(ChromaKeyerBase, RefusesRunsThatItCannotKeyWritingNothing) {
  // Without Verify: a format outside the keyer's, and an HSL key that lacks its tables.
  {
    Keyer keyer(Frame::Noise(OXELUID_BGR_RAW_24, 4, 2), Frame::Noise(OXELUID_BGR_RAW_24, 4, 2, 2));
    keyer.KeyType = 5;
    EXPECT_EQ(ExecuteError(keyer), oxelErrFormatNotSupported);
    EXPECT_EQ(keyer.output, Frame(OXELUID_BGR_RAW_24, 4, 2));
  }
  const uint8_t* table = Ramp8().data();
  for (const bool with_saturation : {false, true}) {
    Keyer keyer(Frame::Noise(OXELUID_RGBA_RAW_32, 4, 2), Frame::Noise(OXELUID_RGBA_RAW_32, 4, 2, 2));
    keyer.KeyType = 3;
    if (with_saturation) keyer.HueTable = keyer.SaturationTable = table;
    EXPECT_EQ(ExecuteError(keyer), oxelErrInvalidLUT);
    EXPECT_EQ(keyer.output, Frame(OXELUID_RGBA_RAW_32, 4, 2));
  }
  {
    Keyer keyer(Frame::Noise(OXELUID_CbYCrYA_FLOAT, 4, 2), Frame::Noise(OXELUID_CbYCrYA_FLOAT, 4, 2, 2));
    keyer.KeyType = 7;
    keyer.UseLumaTable = 1;
    EXPECT_EQ(ExecuteError(keyer), oxelErrInvalidLUT);
  }
}

TEST(ChromaKeyerBase, KeepsTheContractForEveryKeyType) {
  static const std::vector<uint8_t> ramp = Ramp8();
  static const std::vector<int16_t> ramp14 = [] {
    std::vector<int16_t> r(16385);
    for (int i = 0; i <= 16384; ++i) r[size_t(i)] = int16_t(16384 - i);
    return r;
  }();
  static const std::vector<float> rampf = [] {
    std::vector<float> r(16385);
    for (int i = 0; i <= 16384; ++i) r[size_t(i)] = float(i) / 16384;
    return r;
  }();
  static const std::vector<float> luma(256, 0.25f);
  for (int type = 1; type <= 9; ++type) {
    for (const int extra : {0, 1}) {
      const auto set_up = [type, extra](koJXChromaKeyerBase& k, const Scene& scene) {
        k.KeyType = type;
        k.m_ColorModel = oxelIsFormat709(scene.format) ? oxelColorModelYCC709 : oxelColorModelYCC;
        k.KeyColor = koJXColor(0.1, 0.8, 0.3);
        k.KeyAngle = 40, k.Gain = 0.2, k.Lift = 0.05, k.Softness = 0.2, k.WedgeSoftness = 0.3, k.KeyHue = 80;
        k.HueWidth = 60, k.Tolerance = 0.3, k.ScreenGain = 0.5, k.ScreenWeight1 = 0.5, k.ScreenWeight2 = 0.2;
        k.SaturationHigh1 = 0.9, k.LightnessHigh1 = 0.8, k.SaturationLow2 = 0.1, k.SaturationHigh2 = 0.6;
        k.DominantSoftness = 0.3, k.DominantOffset = 0.1, k.PivotPosition = 0.3, k.InnerEdgePosition = 0.5;
        k.KeyDepth = 0.5, k.GainReduction = 0.2, k.Level = 0.6, k.DarkChromaBoost = 0.5, k.InnerRadius = 0.3;
        k.OuterRadius = 0.5, k.ScreenCombine = extra, k.UseLumaTable = extra, k.LumaTable = luma.data();
        k.ShowKeyPlot = extra && (type == 1 || type == 8);
        k.m_ShowMatte = extra && type == 5;
        k.m_InvertKey = extra;
        k.m_MinWithFillAlpha = extra;
        const bool s2_14 = oxelIsFormatS2_14(scene.format), real = !s2_14 && oxelIsFormatFloat(scene.format);
        const void* table = s2_14  ? static_cast<const void*>(ramp14.data())
                            : real ? static_cast<const void*>(rampf.data())
                                   : static_cast<const void*>(ramp.data());
        k.HueTable = table;
        if (extra) k.SaturationTable = k.LightnessTable = table;
        if (extra && type == 2) k.AlphaTable = table;
      };
      EXPECT_TRUE(KeepsContract<koJXDyadicChromaKeyer>(
          [&](koJXDyadicChromaKeyer& k, const Scene& scene) { set_up(k, scene); }, {.in_place = true}))
          << type << " " << extra;
      if (extra == 0 || type == 4 || type == 6) {
        EXPECT_TRUE(KeepsContract<koJX3InputsChromaKeyer>([&](koJX3InputsChromaKeyer& k, const Scene& scene) {
          set_up(k, scene);
        })) << type
            << " " << extra;
      }
    }
  }
}

TEST(ChromaKeyerBase, AngleKeyOfABlueScreen) {
  // Cb 240, Cr 110 is pure blue; the table's entries at the key, near it, and at grey.
  const Frame key =
      Frame::FromRow(OXELUID_CbYCrYA_24, {240, 41, 110, 41, 230, 41, 112, 41, 128, 126, 128, 126}, {9, 9, 9, 9, 9, 9});
  const Frame fill = Frame::FromRow(OXELUID_CbYCrYA_24, {1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4}, {9, 9, 9, 9, 9, 9});
  Keyer keyer(key, fill);
  keyer.KeyType = 1;
  keyer.KeyColor = koJXColor(0, 0, 1);
  keyer.Gain = 1;
  // The second pixel of a pair takes the chroma halfway to the next pair; that of the last pair, the first's alpha.
  EXPECT_EQ(keyer.VerifyAndRun().AlphaRow(), Samples(76, 134, 192, 255, 255, 255));
  EXPECT_EQ(keyer.output.Row(), fill.Row());

  // A grey key colour keys nothing; in RGBA the pixel's chroma comes from its RGB.
  Keyer rgba(Frame::FromRow(OXELUID_RGBA_RAW_32, {0, 0, 255, 9, 128, 128, 128, 9}),
             Frame::FromRow(OXELUID_RGBA_RAW_32, {1, 2, 3, 4, 1, 2, 3, 4}), koJXModeAllChannels);
  rgba.KeyType = 1;
  rgba.KeyColor = koJXColor(0, 0, 1);
  rgba.Gain = 1;
  EXPECT_EQ(rgba.VerifyAndRun().Row(), Samples(1, 2, 3, 76, 1, 2, 3, 255));
  rgba.KeyColor = koJXColor(0.5, 0.5, 0.5);
  EXPECT_EQ(rgba.VerifyAndRun().Row(), Samples(1, 2, 3, 255, 1, 2, 3, 255));
  // The default mode disables alpha: the dominant input's stays.
  rgba.SetProcessingMode(7);
  EXPECT_EQ(rgba.VerifyAndRun().Row(), Samples(1, 2, 3, 9, 1, 2, 3, 9));
}

TEST(ChromaKeyerBase, MixesEightBitVideoOverTheBackground) {
  // No key (type 9) and a table that turns the 0 into 128: luma 200 and Cb 60 over 50 and 200.
  std::vector<uint8_t> half(256, 128);
  const Frame key = Frame::FromRow(OXELUID_CbYCrYA_24, {128, 16, 128, 16}, {255, 255});
  const Frame fill = Frame::FromRow(OXELUID_CbYCrYA_24, {60, 200, 60, 200}, {255, 255});
  const Frame back = Frame::FromRow(OXELUID_CbYCrYA_24, {200, 50, 200, 50}, {100, 100});
  ThreeInputRun<koJX3InputsChromaKeyer> keyer(key, fill, back);
  keyer.KeyType = 9;
  keyer.AlphaTable = half.data();
  EXPECT_EQ(keyer.VerifyAndRun().Row(), Samples(130, 125, 130, 125));
  EXPECT_EQ(keyer.output.AlphaRow(), Samples(178, 178));
  keyer.m_StraightMix = 0;
  EXPECT_EQ(keyer.VerifyAndRun().Row()[1], 114);
  keyer.m_ShowMatte = 1;
  EXPECT_EQ(keyer.VerifyAndRun().Row(), Samples(128, 125, 128, 125));
  EXPECT_EQ(keyer.output.AlphaRow(), Samples(255, 255));
}

TEST(ChromaKeyerBase, MixesFloatOverABackgroundWithItsAlphaInThePlainOrder) {
  // A key of 0.7 through the table; 0.3 over 0.6 at background alpha 0.5, where f a + p - p a rounds to another float.
  const std::vector<float> table(16385, 0.7f);
  const float p = 0.6f * 0.5f;
  const float mixed = p + (0.3f - p) * 0.7f;
  ASSERT_NE(mixed, 0.3f * 0.7f + p - p * 0.7f);
  const float alpha = 0.7f + (1 - 0.7f) * 0.5f;
  const Frame rgba_key = Frame::FromRow(OXELUID_RGBA_FLOAT, {0, 0, 0, 1});
  ThreeInputRun<koJX3InputsChromaKeyer> rgba(rgba_key, Frame::FromRow(OXELUID_RGBA_FLOAT, {0.3f, 0.3f, 0.3f, 1}),
                                             Frame::FromRow(OXELUID_RGBA_FLOAT, {0.6f, 0.6f, 0.6f, 0.5f}));
  const Frame ycc_key = Frame::FromRow(OXELUID_CbYCrYA_FLOAT, {0, 0, 0, 0}, {1, 1});
  ThreeInputRun<koJX3InputsChromaKeyer> ycc(
      ycc_key, Frame::FromRow(OXELUID_CbYCrYA_FLOAT, {0.3f, 0.3f, 0.3f, 0.3f}, {1, 1}),
      Frame::FromRow(OXELUID_CbYCrYA_FLOAT, {0.6f, 0.6f, 0.6f, 0.6f}, {0.5f, 0.5f}));
  for (auto* keyer : {&rgba, &ycc}) {
    keyer->KeyType = 9;
    keyer->AlphaTable = table.data();
    keyer->m_StraightMix = 0;
  }
  EXPECT_EQ(rgba.VerifyAndRun().Row(), Samples(mixed, mixed, mixed, alpha));
  EXPECT_EQ(ycc.VerifyAndRun().Row(), Samples(mixed, mixed, mixed, mixed));
  EXPECT_EQ(ycc.output.AlphaRow(), Samples(alpha, alpha));
}

TEST(ChromaKeyerBase, ThreeInputsNeedThreeAndNoFiltering) {
  const Frame frame = Frame::Noise(OXELUID_RGBA_RAW_32, 4, 2);
  ThreeInputRun<koJX3InputsChromaKeyer> keyer(frame, frame, frame);
  keyer.KeyType = 5;
  EXPECT_EQ(keyer.Verify(), oxelSuccess);
  keyer.SetDoFiltering(1);
  EXPECT_EQ(VerifyError(keyer), oxelErrFormatNotSupported);
  keyer.SetDoFiltering(0);
  IWGImage* two[2] = {frame, frame};
  keyer.SetInputImages(two, 2);
  EXPECT_EQ(VerifyError(keyer), oxelErrNoInputImage);
  EXPECT_EQ(ExecuteError(keyer), oxelErrNoInputImage);

  ThreeInputRun<koJX3InputsLumaKeyer> luma(frame, frame, frame);
  luma.SetDoFiltering(1);
  EXPECT_EQ(VerifyError(luma), oxelErrFormatNotSupported);
}

// With filtering on, Verify refuses a keyer of three inputs with oxelErrFormatNotSupported whatever it found before; a
// mask that Execute refuses only once it has laid out the slots gets that code too, and the call writes nothing.
template <class Keyer>
void ExpectAMaskRefusedWithTheCodeOfVerify() {
  const Frame frame = Frame::Noise(OXELUID_RGBA_RAW_32, 4, 2), v210(OXELUID_CbYCrY_V210, 4, 2);
  const Frame mono(OXELUID_MONO_RAW_8, 4, 2);
  const struct {
    const Frame* mask;
    koJXImageChannel channel;
    int own_code;
  } masks[] = {
      {&v210, koJXImageChannelLuma, oxelErrMaskFormatNotSupported},
      {&mono, koJXImageChannelAlpha, oxelErrInvalidMaskChannel},
  };
  for (const auto& m : masks) {
    for (const int filtering : {1, 0}) {
      SCOPED_TRACE(testing::Message() << (&m - masks) << (filtering ? " filtering" : ""));
      ThreeInputRun<Keyer> keyer(frame, frame, frame);
      keyer.SetMask(frame.Bounds(), *m.mask, m.channel);
      keyer.SetDoFiltering(filtering);
      const int code = filtering ? oxelErrFormatNotSupported : m.own_code;
      EXPECT_EQ(VerifyError(keyer), code);
      EXPECT_EQ(ExecuteError(keyer), code);
      EXPECT_EQ(keyer.output, frame.Blank());
    }
  }
}

// The same for a region outside the output and inputs of two formats, which Execute refused with their own codes.
template <class Keyer>
void ExpectWhatExecuteChecksRefusedWithTheCodeOfVerify() {
  const Frame frame = Frame::Noise(OXELUID_RGBA_RAW_32, 4, 2), wide = Frame::Noise(OXELUID_RGBA_RAW_64, 4, 2);
  for (const bool placed_outside : {true, false}) {
    SCOPED_TRACE(placed_outside ? "outside the output" : "of two formats");
    ThreeInputRun<Keyer> keyer(frame, placed_outside ? frame : wide, frame);
    if (placed_outside) keyer.SetOutputOffset({0, 1});
    keyer.SetDoFiltering(1);
    EXPECT_EQ(VerifyError(keyer), oxelErrFormatNotSupported);
    EXPECT_EQ(ExecuteError(keyer), oxelErrFormatNotSupported);
    EXPECT_EQ(keyer.output, frame.Blank());
  }
}

TEST(ChromaKeyerBase, ThreeInputKeyersRefuseAMaskWithTheCodeOfVerify) {
  ExpectAMaskRefusedWithTheCodeOfVerify<koJX3InputsChromaKeyer>();
  ExpectAMaskRefusedWithTheCodeOfVerify<koJX3InputsLumaKeyer>();
  ExpectAMaskRefusedWithTheCodeOfVerify<koJX3InputsSpectraKeyer>();
  ExpectWhatExecuteChecksRefusedWithTheCodeOfVerify<koJX3InputsChromaKeyer>();
  ExpectWhatExecuteChecksRefusedWithTheCodeOfVerify<koJX3InputsLumaKeyer>();
  ExpectWhatExecuteChecksRefusedWithTheCodeOfVerify<koJX3InputsSpectraKeyer>();
}

/// The 4:2:2 rows pair a region's pixels from its first column, and read each input's chroma sample where the output
/// has its own: from an odd column, or from an input whose pairs start on one, they would key one pair's chroma by
/// another's pixel, or take Cr for Cb. Over inputs at column 0 or 1 and regions from column 0 or 1 of widths 7 and 8,
/// at output column 0 or 1, Execute refuses only what Verify refuses, with its code, and writes nothing, and with
/// `cuts_every_pair` all of that. `place(run, columns)` places the inputs by the first bits of `columns`, which
/// holds `input_bits` of them.
template <class Run, class Make, class Place>
void ExpectEveryPairKeptTogether(const Make& make, const Place& place, int input_bits, bool cuts_every_pair = true) {
  int refused = 0, keyed = 0;
  for (const _hmwUID& format : {OXELUID_CbYCrY_16, OXELUID_CbYCrYA_S2_14, OXELUID_CbYCrY709_FLOAT}) {
    const Frame key = Frame::Noise(format, 12, 2, 1), fill = Frame::Noise(format, 12, 2, 2);
    const Frame back = Frame::Noise(format, 12, 2, 3);
    for (int columns = 0; columns < 8 << input_bits; ++columns) {
      SCOPED_TRACE(testing::Message() << FormatName(format) << ", columns " << columns);
      const std::unique_ptr<Run> run = make(key, fill, back, format);
      place(*run, columns);
      const int region = columns >> input_bits;
      run->SetROI({region & 1, 0, 7 + (region >> 1 & 1), 2});
      run->SetOutputOffset({region >> 2 & 1, 0});
      const int verified = VerifyError(*run);
      const int executed = ExecuteError(*run);
      if (verified == oxelErrNone) {
        EXPECT_EQ(executed, oxelErrNone);
        ++keyed;
      } else if (executed != oxelErrNone) {
        EXPECT_EQ(executed, verified);
        EXPECT_EQ(run->output, run->output.Blank());
        ++refused;
      } else {
        EXPECT_FALSE(cuts_every_pair && verified == oxelErrInvalidYCCRegion);
      }
    }
  }
  EXPECT_GT(keyed, 0);
  EXPECT_GT(refused, keyed);
}

template <class Effect, class SetUp>
void ExpectEveryPairKeptTogetherByThreeInputs(const SetUp& set_up) {
  ExpectEveryPairKeptTogether<ThreeInputRun<Effect>>(
      [&](const Frame& key, const Frame& fill, const Frame& back, const _hmwUID& format) {
        auto run = std::make_unique<ThreeInputRun<Effect>>(key, fill, back);
        set_up(*run, format);
        return run;
      },
      [](ThreeInputRun<Effect>& run, int columns) {
        const koJXVector2l offsets[3] = {{columns & 1, 0}, {columns >> 1 & 1, 0}, {columns >> 2 & 1, 0}};
        run.SetInputImageOffsets(offsets, 3);
      },
      3);
}

template <class Effect, class SetUp>
void ExpectEveryPairKeptTogetherByTwoInputs(const SetUp& set_up, bool cuts_every_pair = true) {
  ExpectEveryPairKeptTogether<TwoInputRun<Effect>>(
      [&](const Frame& key, const Frame& fill, const Frame&, const _hmwUID& format) {
        auto run = std::make_unique<TwoInputRun<Effect>>(key, fill);
        set_up(*run, format);
        return run;
      },
      [](TwoInputRun<Effect>& run, int columns) {
        run.SetInputOffset({columns & 1, 0});
        if (columns & 2) run.SetDominantInput(run.b);
      },
      2, cuts_every_pair);
}

TEST(ChromaKeyerBase, KeyersRefuseInExecuteTheRegionsThatCutPairs) {
  const auto chroma = [](auto& keyer, const _hmwUID&) { keyer.KeyType = 5; };
  const auto luma = [](auto& keyer, const _hmwUID&) { keyer.SetLumaCurve(0.3, 0.6); };
  koJXSpectraTables tables;
  tables.m_KeyParams.m_KeyColor = koJXColor(0, 0, 1, 1);
  tables.m_KeyParams.m_HueWidth = 40;
  tables.CalcParams(true);
  const auto spectra = [&](auto& keyer, const _hmwUID& format) {
    keyer.m_SpectraTables = &tables;
    keyer.m_ColorModel = oxelIsFormat709(format) ? oxelColorModelYCC709 : oxelColorModelYCC;
  };
  ExpectEveryPairKeptTogetherByThreeInputs<koJX3InputsChromaKeyer>(chroma);
  ExpectEveryPairKeptTogetherByThreeInputs<koJX3InputsLumaKeyer>(luma);
  ExpectEveryPairKeptTogetherByThreeInputs<koJX3InputsSpectraKeyer>(spectra);
  ExpectEveryPairKeptTogetherByTwoInputs<koJXDyadicChromaKeyer>(chroma);
  ExpectEveryPairKeptTogetherByTwoInputs<koJXDyadicSpectraKeyer>(spectra);
  // The two-input luma keyer keys each pixel by the key source's luma alone and copies the fill's samples where the
  // output has its own: a region that starts or ends inside a pair leaves that pair half of the fill and half of what
  // lay there, which Verify refuses and Execute too.
  ExpectEveryPairKeptTogetherByTwoInputs<koJXDyadicLumaKeyer>(luma);
  const Frame key = Frame::Noise(OXELUID_CbYCrY_16, 8, 1),
              fill = Frame::Solid(OXELUID_CbYCrY_16, 8, 1, {50, 90, 200, 90});
  TwoInputRun<koJXDyadicLumaKeyer> keyer(key, fill);
  keyer.SetLumaCurve(0.3, 0.6);
  keyer.SetROI({0, 0, 6, 1});
  keyer.SetInputOffset({1, 0});
  EXPECT_EQ(VerifyError(keyer), oxelErrInvalidYCCRegion);
  EXPECT_EQ(ExecuteError(keyer), oxelErrInvalidYCCRegion);
  EXPECT_EQ(keyer.output, keyer.output.Blank());
  // From column 2 the fill keeps its pairs.
  keyer.SetInputOffset({2, 0});
  keyer.VerifyAndRun();
  for (int x = 2; x < 6; ++x) EXPECT_EQ(keyer.output.Pixel(x), Samples(x % 2 ? 200 : 50, 90)) << x;
  // A mask image that a keyer does not take on YCbCr comes before the pairs that its rectangle cuts, in Execute too.
  const Frame mask(OXELUID_MONO_RAW_8, 8, 1);
  TwoInputRun<koJXDyadicLumaKeyer> two(key, fill);
  two.SetLumaCurve(0.3, 0.6);
  ThreeInputRun<koJX3InputsChromaKeyer> three(key, fill, key);
  three.KeyType = 5;
  for (koJXImgProc* masked : std::initializer_list<koJXImgProc*>{&two, &three}) {
    masked->SetMask({1, 0, 8, 1}, mask, koJXImageChannelMono);
    EXPECT_EQ(VerifyError(*masked), oxelWarnMaskNotSupported);
    EXPECT_EQ(ExecuteError(*masked), oxelWarnMaskNotSupported);
  }
  EXPECT_EQ(two.output, two.output.Blank());
  EXPECT_EQ(three.output, three.output.Blank());
}

/// `like` with the luma (and the alpha) of each pixel of `from` that lies `shift` pixels to its left.
Frame LumaShifted(const Frame& from, const Frame& like, int shift) {
  Frame out = like;
  for (int y = 0; y < from.Height(); ++y) {
    for (int x = std::max(shift, 0); x < std::min(from.Width() + shift, from.Width()); ++x) {
      const Samples own = out.Pixel(x, y);
      std::vector<double> pixel(own.begin(), own.end());
      const Samples source = from.Pixel(x - shift, y);
      for (size_t i = 1; i < pixel.size(); ++i) pixel[i] = source[i];
      out.SetPixel(x, y, Samples(pixel));
    }
  }
  return out;
}

/// The luma keyers read only the key source's luma, so on 4:2:2 it may lie at any column: Verify and Execute take it,
/// and give the bytes of a key source at the output's columns with the same luma. Where it is the dominant input and is
/// copied beside the part that all inputs cover, its chroma would land on the other sample of each pair: both refuse,
/// and nothing is written.
TEST(ChromaKeyerBase, LumaKeyersTakeAKeySourceAtAnyColumn) {
  for (const _hmwUID& format : {OXELUID_CbYCrY_16, OXELUID_CbYCrYA_S2_14, OXELUID_CbYCrY709_FLOAT}) {
    SCOPED_TRACE(FormatName(format));
    const Frame key = Frame::Noise(format, 14, 2, 1), fill = Frame::Noise(format, 14, 2, 2);
    const Frame back = Frame::Noise(format, 14, 2, 3), narrow = Frame::Noise(format, 12, 2, 4);
    const Frame aligned = LumaShifted(key, Frame::Noise(format, 14, 2, 5), 1);
    // Three inputs, the key source at column 1; the dominant is the key source unless another is named.
    for (int dominant = -1; dominant < 3; ++dominant) {
      SCOPED_TRACE(testing::Message() << "dominant " << dominant);
      const koJXVector2l offsets[3] = {{1, 0}, {0, 0}, {0, 0}};
      ThreeInputRun<koJX3InputsLumaKeyer> shifted(key, fill, back), twin(aligned, fill, back);
      for (auto* run : {&shifted, &twin}) {
        run->SetLumaCurve(0.3, 0.6);
        run->SetROI({2, 0, 10, 2});
        if (dominant >= 0) run->SetDominantInput(run->inputs[dominant]);
      }
      shifted.SetInputImageOffsets(offsets, 3);
      EXPECT_EQ(ExecuteError(twin), oxelErrNone);
      EXPECT_EQ(VerifyError(shifted), VerifyError(twin));
      EXPECT_EQ(ExecuteError(shifted), oxelErrNone);
      EXPECT_EQ(shifted.output, twin.output);

      // A fill and background two pixels narrower leave the key source alone beside them.
      ThreeInputRun<koJX3InputsLumaKeyer> beside(key, narrow, narrow);
      beside.SetLumaCurve(0.3, 0.6);
      beside.SetInputImageOffsets(offsets, 3);
      beside.SetROI({2, 0, 12, 2});
      if (dominant >= 0) beside.SetDominantInput(beside.inputs[dominant]);
      const int expected = dominant <= 0 ? oxelErrInvalidYCCRegion : oxelErrNone;
      EXPECT_EQ(VerifyError(beside) == oxelErrInvalidYCCRegion, expected != oxelErrNone);
      EXPECT_EQ(ExecuteError(beside), expected);
      if (expected != oxelErrNone) {
        EXPECT_EQ(beside.output, beside.output.Blank());
      }
    }
    // Two inputs: the key source A at an odd column of the output, the fill B on its columns, 12 or 6 wide.
    for (const int fill_width : {12, 6}) {
      for (const bool a_dominant : {true, false}) {
        SCOPED_TRACE(testing::Message() << "fill width " << fill_width << ", A dominant " << a_dominant);
        const Frame two_fill = Frame::Noise(format, fill_width, 2, 2);
        TwoInputRun<koJXDyadicLumaKeyer> shifted(key, two_fill), twin(LumaShifted(key, aligned, -1), two_fill);
        for (auto* run : {&shifted, &twin}) {
          run->SetLumaCurve(0.3, 0.6);
          if (!a_dominant) run->SetDominantInput(run->b);
        }
        shifted.SetROI({1, 0, 8, 2});
        shifted.SetInputOffset({1, 0});
        twin.SetROI({0, 0, 8, 2});
        EXPECT_EQ(ExecuteError(twin), oxelErrNone);
        const bool copies_a = a_dominant && fill_width < 8;
        const int expected = copies_a ? oxelErrInvalidYCCRegion : oxelErrNone;
        EXPECT_EQ(VerifyError(shifted) == oxelErrInvalidYCCRegion, copies_a);
        EXPECT_EQ(ExecuteError(shifted), expected);
        EXPECT_EQ(shifted.output, copies_a ? shifted.output.Blank() : twin.output);
      }
    }
  }
}

/// A keyer whose processor's SSE2 switch can be set, and whose rows' switch read. The rows' vector and plain kernels
/// give the same bytes, so their switch is all that shows which ran.
template <class Run>
struct SwitchProbe : Run {
  using Run::Run;
  int& Sse2() { return this->m_bUseSSE2; }
  bool VectorRows() const { return this->use_sse2_; }
};

TEST(ChromaKeyerBase, EveryKeyerTakesTheProcessorsSwitchAtEachRun) {
  const Frame frame = Frame::Noise(OXELUID_RGBA_RAW_32, 4, 2);
  const auto check = [](auto& keyer) {
    EXPECT_EQ(keyer.VectorRows(), keyer.Sse2() != 0);
    for (const int on : {0, 1, 0}) {
      keyer.Sse2() = on;
      EXPECT_TRUE(VerifiesAndExecutes(keyer));
      EXPECT_EQ(keyer.VectorRows(), on != 0) << keyer.GetActualClassName() << " " << on;
    }
  };
  for (const Path path : kBothPaths) {
    SwitchProbe<Keyer> dyadic(frame, frame);
    dyadic.KeyType = 5;
    check(dyadic);
    SwitchProbe<ThreeInputRun<koJX3InputsChromaKeyer>> three(frame, frame, frame);
    three.KeyType = 5;
    check(three);
    SwitchProbe<TwoInputRun<koJXDyadicLumaKeyer>> luma(frame, frame);
    luma.SetLumaCurve(0.3, 0.6);
    check(luma);
    SwitchProbe<ThreeInputRun<koJX3InputsLumaKeyer>> three_luma(frame, frame, frame);
    three_luma.SetLumaCurve(0.3, 0.6);
    check(three_luma);
  }
}

TEST(ChromaKeyerBase, ThreeInputLumaAndSpectraKeyersKeepTheContract) {
  EXPECT_TRUE(KeepsContract<koJX3InputsLumaKeyer>([](koJX3InputsLumaKeyer& k) { k.SetLumaCurve(0.3, 0.6); }));
  auto tables = std::make_unique<koJXSpectraTables>();
  tables->m_KeyParams.m_KeyColor = koJXColor(0, 0, 1, 1);
  tables->m_KeyParams.m_HueWidth = 40;
  tables->CalcParams(true);
  koJXSpectraTables* shared = tables.get();
  EXPECT_TRUE(KeepsContract<koJX3InputsSpectraKeyer>([shared](koJX3InputsSpectraKeyer& k, const Scene& scene) {
    k.m_SpectraTables = shared;
    k.m_ColorModel = oxelIsFormat709(scene.format) ? oxelColorModelYCC709 : oxelColorModelYCC;
  }));
}

TEST(ChromaKeyerBase, BypassLaysTheDominantOverTheForeground) {
  const Frame a = Frame::Noise(OXELUID_RGBA_RAW_32, 6, 3), b = Frame::Noise(OXELUID_RGBA_RAW_32, 6, 3, 2);
  Keyer keyer(a, b);
  keyer.KeyType = 5;
  keyer.Bypass = 1;
  keyer.VerifyAndRun();
  // The copy lays input B (the foreground) over input A (the dominant): B everywhere.
  EXPECT_EQ(keyer.output, b);
}

TEST(ChromaKeyerBase, BypassTakesAMaskOnYCbCrAsItsCopyLaysTheForegroundThroughIt) {
  // Without Bypass the keys of YCbCr take no mask, and Verify says so.
  for (const _hmwUID& format : {OXELUID_CbYCrY_16, OXELUID_CbYCrYA_S2_14, OXELUID_CbYCrY709A_FLOAT}) {
    SCOPED_TRACE(FormatName(format));
    const Frame a = Frame::Noise(format, 8, 3), b = Frame::Noise(format, 8, 3, 2);
    const Frame mask = Frame::Noise(MaskFormatFor(format), 8, 3, 4);
    TwoInputRun<koJXCopyOverImg> copy(a, b);
    copy.UseMask(mask);
    const Frame& expected = copy.Run();
    for (const int bypass : {1, 0}) {
      Keyer keyer(a, b);
      ThreeInputRun<koJX3InputsChromaKeyer> three(b, b, a);
      for (koJXChromaKeyerBase* k :
           {static_cast<koJXChromaKeyerBase*>(&keyer), static_cast<koJXChromaKeyerBase*>(&three)}) {
        k->KeyType = 5;
        k->Bypass = bypass;
        k->m_ColorModel = oxelIsFormat709(format) ? oxelColorModelYCC709 : oxelColorModelYCC;
      }
      keyer.UseMask(mask);
      three.SetMask(mask.Bounds(), mask, koJXImageChannelMono);
      if (!bypass) {
        EXPECT_EQ(VerifyError(keyer), oxelWarnMaskNotSupported);
        EXPECT_EQ(VerifyError(three), oxelWarnMaskNotSupported);
        continue;
      }
      EXPECT_TRUE(SameBytes(keyer.VerifyAndRun(), expected));
      EXPECT_TRUE(SameBytes(three.VerifyAndRun(), expected));
    }
  }
}

TEST(ChromaKeyerBase, DistanceWedgeAndSectorKeys) {
  // Blue keyed out by each of the chroma-plane keys; grey and yellow kept.
  const Samples pixels = {0, 0, 255, 9, 128, 128, 128, 9, 255, 255, 0, 9};
  for (const int type : {5, 6, 8}) {
    Keyer keyer(Frame::FromRow(OXELUID_RGBA_RAW_32, pixels), Frame::FromRow(OXELUID_RGBA_RAW_32, pixels),
                koJXModeAllChannels);
    keyer.KeyType = type;
    keyer.KeyColor = koJXColor(0, 0, 1);
    keyer.Gain = 0.1, keyer.Softness = 0.1;
    keyer.KeyHue = 255.0 * (std::atan2(-0.0813, 0.5) - 1.9198621771937625) / (2 * 3.141592653589793);
    keyer.HueWidth = 30, keyer.Tolerance = 0.2, keyer.OuterRadius = 0.5;
    const Frame& out = keyer.VerifyAndRun();
    EXPECT_EQ(out.Sample(0, 0, 3), 0) << type;
    EXPECT_EQ(out.Sample(1, 0, 3), 255) << type;
    EXPECT_EQ(out.Sample(2, 0, 3), 255) << type;
  }
  // A wedge without width keys nothing.
  Keyer keyer(Frame::FromRow(OXELUID_RGBA_RAW_32, pixels), Frame::FromRow(OXELUID_RGBA_RAW_32, pixels),
              koJXModeAllChannels);
  keyer.KeyType = 6;
  EXPECT_EQ(keyer.VerifyAndRun().Sample(0, 0, 3), 255);
  EXPECT_EQ(keyer.WedgeEmpty, 1);
}

TEST(ChromaKeyerBase, ScreenAndDominantKeysOfAGreenScreen) {
  // Pure green, grey and a pale green: keyed, kept, and for the dominant key half way through its band (127.49999 in
  // single precision).
  const Samples pixels = {0, 255, 0, 9, 128, 128, 128, 9, 100, 140, 100, 9};
  const struct {
    int type;
    int alphas[3];
  } cases[] = {{2, {0, 255, 255}}, {4, {0, 255, 127}}};
  for (const auto& c : cases) {
    Keyer keyer(Frame::FromRow(OXELUID_RGBA_RAW_32, pixels), Frame::FromRow(OXELUID_RGBA_RAW_32, pixels));
    keyer.KeyType = c.type;
    keyer.KeyColor = koJXColor(0, 1, 0);
    keyer.ScreenGain = 0.5, keyer.ScreenWeight1 = 0.5, keyer.ScreenWeight2 = 0.5;
    keyer.DominantSoftness = 0.3137254901960784;
    const Frame& out = keyer.VerifyAndRun();
    for (int x = 0; x < 3; ++x) EXPECT_EQ(out.Sample(x, 0, 3), c.alphas[x]) << c.type << " " << x;
  }
  // On 4:2:2 the same colours in video levels. The screen key gives the second pixel of a pair the chroma halfway to
  // the next pair; the dominant key does not.
  const Frame ycc = Frame::FromRow(OXELUID_CbYCrYA_24, {54, 145, 34, 145, 128, 126, 128, 126}, {9, 9, 9, 9});
  for (const int type : {2, 4}) {
    Keyer keyer(ycc, ycc);
    keyer.KeyType = type;
    keyer.KeyColor = koJXColor(0, 1, 0);
    keyer.ScreenGain = 0.5, keyer.ScreenWeight1 = 0.5, keyer.ScreenWeight2 = 0.5;
    keyer.DominantSoftness = 0.3;
    EXPECT_EQ(keyer.VerifyAndRun().AlphaRow(), type == 2 ? Samples(0, 28, 255, 255) : Samples(0, 0, 255, 255)) << type;
  }
}

TEST(ChromaKeyerBase, SampleTypesKeyAlike) {
  // One picture in 8 bits, S2.14 and float: the keys agree up to the rounding of each type, in RGBA and in 4:2:2.
  const Frame noise = Frame::Noise(OXELUID_RGBA_RAW_32, 32, 1, 5);
  const Samples bytes = noise.Row();
  std::vector<double> s2_14, real;
  for (size_t i = 0; i < bytes.size(); ++i) {
    s2_14.push_back(std::round(bytes[i] * 16384 / 255));
    real.push_back(bytes[i] / 255);
  }
  const Frame ycc = Frame::Noise(OXELUID_CbYCrYA_24, 32, 1, 6);
  const Samples codes = ycc.Row();
  std::vector<double> ycc14, yccf;
  for (size_t i = 0; i < codes.size(); ++i) {
    const bool luma = i % 2 == 1;
    const double value = luma ? (codes[i] - 16) / 219 : (codes[i] - 128) / 224;
    ycc14.push_back(std::round(value * 16384));
    yccf.push_back(value);
  }
  const Samples opaque = Samples::Repeated(1, 32);
  for (int type = 1; type <= 8; ++type) {
    if (type == 3) continue;
    const auto alphas = [type](const Frame& picture, bool rgba, double unity) {
      Keyer keyer(picture, picture);
      keyer.KeyType = type;
      keyer.KeyColor = koJXColor(0.2, 0.3, 0.9);
      keyer.KeyAngle = 60, keyer.Gain = 0.3, keyer.Softness = 0.3, keyer.KeyHue = -92, keyer.HueWidth = 60;
      keyer.Tolerance = 0.3, keyer.WedgeSoftness = 0.05, keyer.ScreenGain = 0.5, keyer.ScreenWeight1 = 0.5;
      keyer.DominantSoftness = 0.3, keyer.OuterRadius = 0.5, keyer.KeyDepth = 0.5, keyer.Level = 0.5;
      keyer.PivotPosition = 0.2, keyer.InnerEdgePosition = 0.3, keyer.GainReduction = 0.5;
      const Frame& out = keyer.VerifyAndRun();
      std::vector<double> result;
      for (int x = 0; x < 32; ++x) result.push_back((rgba ? out.Sample(x, 0, 3) : out.Alpha(x)) / unity);
      return result;
    };
    const struct {
      bool rgba;
      Frame pictures[3];
    } sets[] = {
        {true, {noise, Frame::FromRow(OXELUID_RGBA_S2_14, s2_14), Frame::FromRow(OXELUID_RGBA_FLOAT, real)}},
        {false,
         {ycc, Frame::FromRow(OXELUID_CbYCrYA_S2_14, ycc14, Samples::Repeated(16384, 32)),
          Frame::FromRow(OXELUID_CbYCrYA_FLOAT, yccf, opaque)}},
    };
    for (const auto& set : sets) {
      const auto bytes_key = alphas(set.pictures[0], set.rgba, 255);
      const auto fixed_key = alphas(set.pictures[1], set.rgba, 16384);
      const auto float_key = alphas(set.pictures[2], set.rgba, 1);
      // The sector key scales 8-bit 4:2:2 chroma by (c / 255 - 0.5), not by its video range.
      const bool bytes_alike = set.rgba || type != 8;
      int apart = 0;
      for (int x = 0; x < 32; ++x) {
        apart += bytes_alike && std::abs(bytes_key[size_t(x)] - float_key[size_t(x)]) > 0.03;
        apart += std::abs(fixed_key[size_t(x)] - float_key[size_t(x)]) > 0.03;
      }
      EXPECT_LE(apart, 3) << type << (set.rgba ? " RGBA" : " 4:2:2");
    }
  }
}

TEST(ChromaKeyerBase, DistanceKeyOfEightBitRgba) {
  // The key of each pixel of a noise frame, from the formula: Rec. 601 chroma in double, the radii in float.
  const Frame noise = Frame::Noise(OXELUID_RGBA_RAW_32, 64, 4, 7);
  Keyer keyer(noise, noise);
  keyer.KeyType = 5;
  keyer.KeyColor = koJXColor(0.2, 0.3, 0.9);
  keyer.Gain = 0.2, keyer.Softness = 0.3;
  const float inner = 0.2f, outer = float(0.2 + 0.3), scale = 1 / (outer - inner);
  const float key_cb = float(-0.16873589158058167 * 0.2 - 0.33126410841941833 * 0.3 + 0.5 * 0.9);
  const float key_cr = float(0.5 * 0.2 - 0.4186875820159912 * 0.3 - 0.08131241053342819 * 0.9);
  const Frame& keyed = keyer.VerifyAndRun();
  int soft = 0;
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 64; ++x) {
      const Samples p = noise.Pixel(x, y);
      const double r = p[0] / 255.0, g = p[1] / 255.0, b = p[2] / 255.0;
      const double cb = (-0.16874 * r + -0.33126 * g) + 0.5 * b - key_cb;
      const double cr = (0.5 * r + -0.41869 * g) + -0.08131 * b - key_cr;
      const double s = cb * cb + cr * cr;
      int alpha = 255;
      if (s <= double{inner * inner} + 1e-7) {
        alpha = 0;
      } else if (s < double{outer * outer} - 1e-7) {
        alpha = int(255.0 * double{scale} * (std::sqrt(s) - double{inner}) + 0.5);
        ++soft;
      }
      ASSERT_EQ(keyed.Sample(x, y, 3), alpha) << x << " " << y;
    }
  }
  EXPECT_GT(soft, 20);
}

TEST(ChromaKeyerBase, VectorKeysGiveTheScalarBytes) {
  // The distance key of 8-bit RGBA and the spectra wedge of every sample type, SSE2 and AVX2 against the scalar keys,
  // on noise at widths either side of the vector steps and of the runs that the rows key at once, in both colour
  // models, within a window, with the switches that finish the key, and for the wedge with dark chroma pushed, the
  // planes screened, a luma table and NaN.
  std::vector<float> luma(256);
  for (int i = 0; i < 256; ++i) luma[size_t(i)] = float(i % 7) / 8;
  // A 4:2:2 format takes only its own colour model; RGBA takes both.
  enum Models { k601, k709, kBoth };
  const struct {
    int type;
    const _hmwUID* format;
    NoiseRange range;
    Models models;
  } cases[] = {{5, &OXELUID_RGBA_RAW_32, NoiseRange::kNominal, kBoth},
               {5, &OXELUID_BGRA_RAW_32_VIDEO, NoiseRange::kNominal, kBoth},
               {7, &OXELUID_CbYCrYA_FLOAT, NoiseRange::kWide, k601},
               {7, &OXELUID_CbYCrY_16, NoiseRange::kNominal, k601},
               {7, &OXELUID_CbYCrY709A_S2_14, NoiseRange::kNominal, k709},
               {7, &OXELUID_RGBA_FLOAT, NoiseRange::kWide, kBoth},
               {7, &OXELUID_RGBA_RAW_32, NoiseRange::kNominal, kBoth}};
  for (const auto& [type, format, range, models] : cases) {
    for (const int width : {1, 3, 5, 8, 9, 63, 64, 65, 131}) {
      Frame key = Frame::Noise(*format, width, 3, uint32_t(width), range);
      const Frame fill = Frame::Noise(*format, width, 3, 9);
      if (*format == OXELUID_CbYCrYA_FLOAT && width % 2 == 0) {
        const Samples original = key.Row(1);
        std::vector<double> row(original.begin(), original.end());
        row[size_t(width) % row.size()] = std::numeric_limits<double>::quiet_NaN();
        key.SetRow(1, Samples(row));
      }
      for (int variant = 0; variant < 4; ++variant) {
        SCOPED_TRACE(testing::Message() << type << " " << width << " " << variant);
        const auto keyed = [&]<class Run = Keyer>(Path::Kind kind, bool avx2_off = false) {
          const Path path(kind);
          const Avx2OffGuard off(avx2_off);
          Run keyer(key, fill);
          keyer.KeyType = type;
          keyer.KeyColor = koJXColor(0.1, 0.7, 0.3);
          keyer.Gain = 0.15, keyer.Softness = 0.35;
          keyer.HueWidth = 50, keyer.PivotPosition = 0.3, keyer.InnerEdgePosition = 0.5, keyer.KeyDepth = 0.5;
          keyer.Level = 0.5, keyer.GainReduction = 0.4, keyer.DarkChromaBoost = variant % 2 == 0 ? 0.6 : 0;
          const bool rec709 = models == kBoth ? variant % 2 == 1 : models == k709;
          keyer.m_ColorModel = rec709 ? oxelColorModelYCC709 : oxelColorModelYCC;
          if (variant == 1) keyer.ScreenCombine = 1, keyer.UseLumaTable = 1, keyer.LumaTable = luma.data();
          if (variant == 2) keyer.m_CropBox = {width > 2 ? 1 : 0, 1, std::max(width - 3, 1), 1};
          if (variant == 3) keyer.m_InvertKey = 1, keyer.m_MinWithFillAlpha = 1;
          return keyer.VerifyAndRun();
        };
        const Frame scalar = keyed(Path::kScalar);
        EXPECT_EQ(keyed(Path::kSse2, true), scalar);
        EXPECT_EQ(keyed(Path::kSse2), scalar);
        // Built with SSE2, then turned off by the host: the scalar keys.
        EXPECT_EQ(keyed.operator()<ScalarAfterwards>(Path::kSse2), scalar);
      }
    }
  }
}

TEST(ChromaKeyerBase, TheWedgeMeansChromaKeepingEachPairsOwnNan) {
  // Float pairs whose chroma are NaN of both signs by turns: the second pixel of each pair takes the mean with the next
  // pair's chroma, which keeps the pair's own NaN on every path, whichever order a sum of two NaNs would take.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<double> row;
  for (int pair = 0; pair < 7; ++pair) {
    const double own = pair % 2 == 0 ? -nan : nan;
    for (const double sample : {own, 0.4, -own, 0.6}) row.push_back(sample);
  }
  const Frame key = Frame::FromRow(OXELUID_CbYCrYA_FLOAT, Samples(row), Samples(std::vector<double>(14, 1.0)));
  const auto keyed = [&](Path::Kind kind, bool avx2_off) {
    const Path path(kind);
    const Avx2OffGuard off(avx2_off);
    Keyer keyer(key, key);
    keyer.KeyType = 7;
    keyer.KeyColor = koJXColor(0.1, 0.7, 0.3);
    keyer.HueWidth = 50, keyer.PivotPosition = 0.3, keyer.InnerEdgePosition = 0.5, keyer.KeyDepth = 0.5;
    keyer.m_ShowMatte = 1;
    return keyer.VerifyAndRun();
  };
  // The matte shows as luma: the second pixel of each pair is NaN, of the sign of its own pair's chroma.
  const auto expect_own_nans = [](const Samples& shown, int first_pair, int pairs) {
    for (int pair = 0; pair < pairs; ++pair) {
      EXPECT_TRUE(std::isnan(shown[4 * pair + 3])) << pair;
      EXPECT_EQ(std::signbit(shown[4 * pair + 3]), (first_pair + pair) % 2 == 0) << pair;
    }
  };
  for (const auto& [kind, avx2_off] : {std::pair{Path::kScalar, false}, {Path::kSse2, true}, {Path::kSse2, false}}) {
    SCOPED_TRACE(testing::Message() << kind << avx2_off);
    expect_own_nans(keyed(kind, avx2_off).Row(), 0, 7);
  }
  // A key source that is a second image over the output's memory, one pair on, is keyed pair by pair, each pair read
  // before the pair that it lies over is written.
  for (const Path path : kBothPaths) {
    SCOPED_TRACE("key source over the output");
    const Frame memory = key;
    void *video = nullptr, *alpha = nullptr;
    memory.Image2()->GetPixelArray(&video, &alpha);
    const auto view = [&](int first_pair) {
      iptr<IWGImage2> image;
      EXPECT_EQ(koJXCreateImage(IID_IWGImage2, image.Receive()), oxelResultOk);
      EXPECT_EQ(image->SetPixelArray(12, 1, OXELUID_CbYCrYA_FLOAT, static_cast<float*>(video) + 4 * first_pair,
                                     static_cast<float*>(alpha) + 2 * first_pair, 0, 0),
                oxelResultOk);
      return image;
    };
    const iptr<IWGImage2> source = view(1), output = view(0);
    koJXDyadicChromaKeyer keyer;
    Connect(keyer, source.Get(), key, output.Get());
    keyer.KeyType = 7;
    keyer.KeyColor = koJXColor(0.1, 0.7, 0.3);
    keyer.HueWidth = 50, keyer.PivotPosition = 0.3, keyer.InnerEdgePosition = 0.5, keyer.KeyDepth = 0.5;
    keyer.m_ShowMatte = 1;
    ASSERT_TRUE(VerifiesAndExecutes(keyer));
    // The last pair of the view has no next pair.
    expect_own_nans(memory.Row(), 1, 5);
  }
}

TEST(ChromaKeyerBase, TheWedgePushesDarkChromaNoFurtherThanItsLimits) {
  // Dark pixels whose chroma the push takes past -0.5714286 or 0.56696427 key as the unpushed pixels at those limits,
  // on every path. The keys are soft there, so that a limit a little off shows.
  const float low = -0.5714286f, high = 0.56696427f, y = 0.1f;
  int soft[2] = {};
  for (const double red : {0.1, 0.3, 0.5, 0.7, 0.9}) {
    for (const double blue : {0.1, 0.3, 0.5, 0.7, 0.9}) {
      for (const auto& [cb, cr] : {std::pair{-0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}, {0.5f, -0.5f}}) {
        const auto keyed = [&](Path::Kind kind, bool avx2_off, double boost, float at_cb, float at_cr) {
          const Path path(kind);
          const Avx2OffGuard off(avx2_off);
          std::vector<double> pairs, fill;
          for (int i = 0; i < 12; ++i) pairs.insert(pairs.end(), {at_cb, y, at_cr, y});
          for (int i = 0; i < 12; ++i) fill.insert(fill.end(), {0.2, 0.5, 0.3, 0.5});
          const Samples opaque = Samples::Repeated(1, 24);
          Keyer keyer(Frame::FromRow(OXELUID_CbYCrYA_FLOAT, pairs, opaque),
                      Frame::FromRow(OXELUID_CbYCrYA_FLOAT, fill, opaque));
          keyer.KeyType = 7;
          keyer.KeyColor = koJXColor(red, 0.3, blue);
          keyer.HueWidth = 120, keyer.PivotPosition = 0.2, keyer.InnerEdgePosition = 0.6, keyer.KeyDepth = 0.05;
          keyer.Level = 0.5, keyer.GainReduction = 1, keyer.DarkChromaBoost = boost;
          return keyer.VerifyAndRun().AlphaRow();
        };
        const Samples at_limits = keyed(Path::kScalar, false, 0, cb < 0 ? low : high, cr < 0 ? low : high);
        if (at_limits[0] > 0 && at_limits[0] < 1) ++soft[cb < 0 ? 0 : 1];
        for (const auto& [kind, avx2_off] :
             {std::pair{Path::kScalar, false}, {Path::kSse2, true}, {Path::kSse2, false}}) {
          EXPECT_EQ(keyed(kind, avx2_off, 0.6, cb, cr), at_limits) << red << " " << blue << " " << cb << " " << cr;
        }
      }
    }
  }
  EXPECT_GE(soft[0], 2);
  EXPECT_GE(soft[1], 2);
}

TEST(ChromaKeyerBase, KeysOnTheirOwnInputsAsIntoACopy) {
  // The keys that run ahead of the writes, past the end of a run and across several, with a mask, a matte, a disabled
  // channel and the rest of the key's finish: a run into the key source or the fill, in place or two pixels (and a
  // row) either way, gives the bytes of the same run into a copy of that input.
  const struct {
    int type;
    const _hmwUID* format;
  } keys[] = {{5, &OXELUID_RGBA_RAW_32}, {7, &OXELUID_RGBA_FLOAT}, {7, &OXELUID_CbYCrYA_FLOAT}};
  for (const auto& [type, format] : keys) {
    const Frame key = Frame::Noise(*format, 131, 4, 3), fill = Frame::Noise(*format, 131, 4, 4);
    const Frame mask = Frame::Noise(MaskFormatFor(*format), 131, 4, 5);
    for (int variant = 0; variant < 5; ++variant) {
      const std::pair<koJXBbox2l, koJXVector2l> places[] = {
          {{0, 0, 131, 4}, {0, 0}}, {{2, 1, 126, 3}, {0, 0}}, {{0, 0, 126, 3}, {2, 1}}, {{0, 0, 126, 4}, {2, 0}}};
      for (const auto& [roi, offset] : places) {
        for (const int onto : {0, 1}) {
          if (variant == 1 && *format != OXELUID_RGBA_RAW_32) continue;  // Masks are for 8 bits.
          SCOPED_TRACE(testing::Message()
                       << type << " " << variant << " " << offset.x << " " << roi.offset.x << " " << onto);
          const auto keyed = [&](bool in_place) {
            Frame inputs[2] = {key, fill};
            Frame output = inputs[onto];
            koJXDyadicChromaKeyer keyer;
            Connect(keyer, inputs[0], inputs[1], in_place ? inputs[onto] : output);
            keyer.SetProcessingMode(variant == 2 ? 7u : unsigned{koJXModeAllChannels});
            keyer.SetROI(roi);
            keyer.SetOutputOffset(offset);
            if (variant == 1) keyer.SetMask(mask.Bounds(), mask, koJXImageChannelMono);
            keyer.KeyType = type;
            keyer.KeyColor = koJXColor(0.1, 0.7, 0.3);
            keyer.Gain = 0.15, keyer.Softness = 0.35, keyer.HueWidth = 50, keyer.PivotPosition = 0.3;
            keyer.InnerEdgePosition = 0.5, keyer.KeyDepth = 0.5, keyer.Level = 0.5, keyer.GainReduction = 0.4;
            keyer.m_ShowMatte = variant == 3;
            if (variant == 4) keyer.m_InvertKey = 1, keyer.m_MinWithFillAlpha = 1;
            EXPECT_TRUE(VerifiesAndExecutes(keyer));
            return in_place ? inputs[onto] : output;
          };
          EXPECT_EQ(keyed(true), keyed(false));
        }
      }
    }
  }
}

// The three-input keyers read their inputs' slots alone. A fill-in slot of an image over the output's memory in 4:2:2,
// whose copies serve only slots in the same columns, once had one of its own at each column: 300 fill-in slots at as
// many columns of a frame of 960 x 68 held 18.7 MB, where the run now copies the dominant slot alone (139 kB), with the
// bytes of a run from an image apart.
TEST(ChromaKeyerBase, ThreeInputKeyersCopyNoFillInSlot) {
  const SlotsOverOutput run = RunSlotsAtManyColumns<koJX3InputsLumaKeyer>(
      OXELUID_CbYCrY_16, 3, 300, [](koJX3InputsLumaKeyer& keyer) { keyer.SetLumaCurve(0.3, 0.6); });
  EXPECT_EQ(run.code, oxelErrNone);
  EXPECT_TRUE(run.as_apart);
  EXPECT_LE(run.held, 400'000u);
}

// A host's class derived from a three-input keyer may read fill-in slots with its own DoEffect: over the output's
// memory they are copied for it, where it read them in place after its rows had written them.
TEST(ChromaKeyerBase, AClassDerivedFromAThreeInputKeyerReadsCopiesOfItsSlots) {
  EXPECT_TRUE(DerivedClassReadsAsApart<koJX3InputsChromaKeyer>());
  EXPECT_TRUE(DerivedClassReadsAsApart<koJX3InputsLumaKeyer>());
  koJXSpectraTables tables;
  tables.m_KeyParams.m_KeyColor = koJXColor(0, 0, 1, 1);
  tables.CalcParams(true);
  EXPECT_TRUE(DerivedClassReadsAsApart<koJX3InputsSpectraKeyer>(
      OXELUID_CbYCrY_FLOAT, [&](koJX3InputsSpectraKeyer& k) { k.m_SpectraTables = &tables; }));
}

TEST(ChromaKeyerBase, SectorGeometry) {
  koJXChromaKeyerBase keyer;
  keyer.KeyType = 8;
  keyer.KeyColor = koJXColor(0, 0, 1);
  keyer.HueWidth = 30, keyer.Tolerance = 0.2, keyer.OuterRadius = 0.5;
  const Frame frame(OXELUID_RGBA_FLOAT, 2, 2);
  const koJXImageHelper view(frame.Image());
  keyer.KeyerPrepareData(view, {0, 0, 2, 2}, {0, 0, 2, 2}, {0, 0});
  double y, cb, cr, a;
  keyer.KeyColor.GetColorAsYCCA(&y, &cb, &cr, &a);
  EXPECT_EQ(keyer.CalculateQOKey(float(cb - 0.5), float(cr - 0.5), 0), 0.0f);
  EXPECT_EQ(keyer.CalculateQOKey(0, 0, 0), 1.0f);
  EXPECT_EQ(keyer.CalculateQOKey(-0.3f, 0.1f, 0), 1.0f);
  // Across the sector at the key's radius: keyed in the middle, a soft band, kept outside.
  const float radius = std::hypot(float(cb - 0.5), float(cr - 0.5)),
              axis = std::atan2(float(cr - 0.5), float(cb - 0.5));
  int soft = 0;
  for (int step = -60; step <= 60; ++step) {
    const float angle = axis + float(step) * 0.01f;
    const float k = keyer.CalculateQOKey(radius * std::cos(angle), radius * std::sin(angle), 0);
    EXPECT_GE(k, 0);
    EXPECT_LE(k, 1);
    soft += k > 0 && k < 1;
  }
  EXPECT_GT(soft, 4);
  keyer.ClipLow = 0.2, keyer.ClipHigh = 0.8;
  keyer.KeyerPrepareData(view, {0, 0, 2, 2}, {0, 0, 2, 2}, {0, 0});
  EXPECT_FLOAT_EQ(keyer.CalculateQOKey(float(cb - 0.5), float(cr - 0.5), 1), 0.2f);
  EXPECT_FLOAT_EQ(keyer.CalculateQOKey(0, 0, 1), 0.8f);

  // An 8-bit pair: its chroma c maps to (448 (c / 255 - 0.5) + 1) / 510.
  keyer.ClipLow = 0, keyer.ClipHigh = 1;
  const Frame frame8(OXELUID_CbYCrY_16, 2, 2);
  keyer.KeyerPrepareData(koJXImageHelper(frame8.Image()), {0, 0, 2, 2}, {0, 0, 2, 2}, {0, 0});
  const auto point = [](double c) { return float((448 * (c / 255 - 0.5) + 1) / 510); };
  for (const uint8_t cb : {200, 220, 235}) {
    const uint8_t pair[4] = {cb, 100, 112, 100};
    uint8_t a0 = 0, a1 = 0;
    keyer.CalculateQOAlphas<uint8_t>(pair, 0, 0, 1, 0, a0, a1);
    EXPECT_NEAR(a0, 255 * keyer.CalculateQOKey(point(cb), point(112), 0), 0.51) << int(cb);
    EXPECT_EQ(a1, a0);
  }

  // A grey key colour keys nothing, though its video-level chroma lies half a code from the centre, at 45 degrees.
  keyer.KeyColor = koJXColor(0.5, 0.5, 0.5);
  keyer.HueWidth = 90, keyer.Tolerance = 0.5, keyer.InnerRadius = 1, keyer.OuterRadius = 1;
  keyer.KeyerPrepareData(view, {0, 0, 2, 2}, {0, 0, 2, 2}, {0, 0});
  for (const float r : {0.001f, 0.01f, 0.1f, 0.3f}) EXPECT_EQ(keyer.CalculateQOKey(r, r, 0), 1.0f) << r;

  EXPECT_EQ(koJXChromaKeyerBase::TestLocation(1, 0, 2, 3), 0);
  EXPECT_EQ(koJXChromaKeyerBase::TestLocation(2.5f, 0, 2, 3), 1);
  EXPECT_EQ(koJXChromaKeyerBase::TestLocation(4, 0, 2, 3), 2);
  EXPECT_FLOAT_EQ(koJXChromaKeyerBase::CalculateDistanceToCircleAlongRay(0.25f, 0, 1, 2, 1), 1);
  EXPECT_FLOAT_EQ(koJXChromaKeyerBase::CalculateDistanceToCircleAlongRay(0.25f, 0, 1, 2, 0), 3);
  EXPECT_FLOAT_EQ(koJXChromaKeyerBase::CalculateDistanceToCircleAlongRay(0.25f, 0.3f, 1, 2, 0), 2);
  EXPECT_FLOAT_EQ(koJXChromaKeyerBase::DistanceToSemicircle(3, 0, 0, 0, 1), 2);
  EXPECT_FLOAT_EQ(koJXChromaKeyerBase::DistanceToSemicircle(3, 1, 0, 0, 0, 0, 0, 1, 1, 0, 1, 1), std::sqrt(10.f) - 1);
}

TEST(ChromaKeyerBase, SpectraWedgeKeysTheKeyColour) {
  // Float 4:2:2 pairs: the key colour's own chroma, and its opposite.
  const Frame key =
      Frame::FromRow(OXELUID_CbYCrYA_FLOAT,
                     {0.5, 0.1, -0.08131, 0.1, 0.5, 0.1, -0.08131, 0.1, -0.3, 0.5, 0.3, 0.5, -0.3, 0.5, 0.3, 0.5},
                     {1, 1, 1, 1, 1, 1, 1, 1});
  Keyer keyer(key, key);
  keyer.KeyType = 7;
  keyer.KeyColor = koJXColor(0, 0, 1);
  keyer.HueWidth = 40, keyer.Level = 0.5, keyer.GainReduction = 0.5, keyer.KeyDepth = 0.4;
  EXPECT_EQ(keyer.VerifyAndRun().AlphaRow(), Samples(0, 0, 0, 1, 1, 1, 1, 1));
  keyer.HueWidth = 0;
  EXPECT_EQ(keyer.VerifyAndRun().AlphaRow(), Samples(1, 1, 1, 1, 1, 1, 1, 1));
}

TEST(ChromaKeyerBase, SpectraWedgeOfFlatPlanesIsItsOffsetPlusOne) {
  // With the pivot at the key colour every plane is flat: each pixel's matte is Level 0.375's offset -0.5 plus 1,
  // times GainReduction 0.5's gain 1, and the luma table adds to mattes below 1.
  const std::vector<float> luma(256, 0.25f);
  for (const auto& [format, unity] : {std::pair{OXELUID_RGBA_RAW_32, 255.0},
                                      {OXELUID_RGBA_S2_14, 16384.0},
                                      {OXELUID_RGBA_FLOAT, 1.0},
                                      {OXELUID_CbYCrYA_24, 255.0}}) {
    const Frame frame = Frame::Noise(format, 4, 1);
    Keyer keyer(frame, frame, koJXModeAllChannels);
    keyer.KeyType = 7;
    keyer.KeyColor = koJXColor(0, 0, 1);
    keyer.HueWidth = 40, keyer.PivotPosition = 1, keyer.Level = 0.375, keyer.GainReduction = 0.5;
    const double half = unity == 255 ? 128 : unity / 2, more = unity == 255 ? 191 : unity * 0.75;
    keyer.VerifyAndRun();
    for (int x = 0; x < 4; ++x) EXPECT_EQ(keyer.output.Alpha(x, 0), half) << x;
    keyer.UseLumaTable = 1, keyer.LumaTable = luma.data();
    keyer.VerifyAndRun();
    for (int x = 0; x < 4; ++x) EXPECT_EQ(keyer.output.Alpha(x, 0), more) << x;
  }
}

TEST(ChromaKeyerBase, HslPieces) {
  // The single-pixel key: inside the windows the hue table's entry, outside unity; the union of three tables.
  koJXChromaKeyerBase keyer;
  keyer.KeyType = 3;
  keyer.SaturationHigh1 = 1, keyer.LightnessHigh1 = 0.6;
  const Frame frame(OXELUID_RGBA_RAW_32, 2, 2);
  keyer.KeyerPrepareData(koJXImageHelper(frame.Image()), {0, 0, 2, 2}, {0, 0, 2, 2}, {0, 0});
  std::vector<uint8_t> hue(256, 7), zero(256, 0), full(256, 255);
  const uint8_t dark[4] = {200, 100, 50, 0}, light[4] = {250, 250, 200, 0};
  uint8_t a0 = 0, a1 = 0;
  keyer.CalculateHSLAlpha<uint8_t>(dark, hue.data(), nullptr, nullptr, 1, 1, 0, a0, a1);
  EXPECT_EQ(a0, 7);
  keyer.CalculateHSLAlpha<uint8_t>(light, hue.data(), nullptr, nullptr, 1, 1, 0, a0, a1);
  EXPECT_EQ(a0, 255);
  keyer.CalculateHSLAlpha<uint8_t>(dark, zero.data(), zero.data(), zero.data(), 1, 1, 0, a0, a1);
  EXPECT_EQ(a0, 0);
  keyer.CalculateHSLAlpha<uint8_t>(dark, zero.data(), full.data(), zero.data(), 1, 1, 0, a0, a1);
  EXPECT_EQ(a0, 255);
  EXPECT_EQ(keyer.CombineHSLAlphas<float>(0.5f, 0.5f, 0), 0.75f);

  // S2.14 (1, 0, 0) has saturation 16385 by the formula: the table's last entry.
  std::vector<int16_t> none(16385, 0), last(16385, 0);
  last[16384] = 16384;
  const Frame frame14(OXELUID_RGBA_S2_14, 2, 2);
  keyer.KeyerPrepareData(koJXImageHelper(frame14.Image()), {0, 0, 2, 2}, {0, 0, 2, 2}, {0, 0});
  const int16_t red[4] = {1, 0, 0, 0};
  int16_t b0 = 0, b1 = 0;
  keyer.CalculateHSLAlpha<int16_t>(red, none.data(), last.data(), none.data(), 1, 1, 0, b0, b1);
  EXPECT_EQ(b0, 16384);
  Keyer run(Frame::FromRow(OXELUID_RGBA_S2_14, {1, 0, 0, 0}), Frame::FromRow(OXELUID_RGBA_S2_14, {0, 0, 0, 0}));
  run.KeyType = 3;
  run.HueTable = none.data(), run.SaturationTable = last.data(), run.LightnessTable = none.data();
  EXPECT_EQ(run.VerifyAndRun().Sample(0, 0, 3), 16384);
}

TEST(ChromaKeyerBase, S2_14HuesRoundButTheBlueSextantTruncates) {
  // A hue table that gives back its index shows the hue: 1000/6 rounds to 167 in the red sextant, while in the blue
  // one 10923.2 - 166.67 truncates to 10756 and in the green one 5461.33 - 166.67 rounds to 5295. The run's key and the
  // single-pixel key agree.
  std::vector<int16_t> hue(16385);
  for (int i = 0; i <= 16384; ++i) hue[size_t(i)] = int16_t(i);
  const Samples pixels = {16384, 1000, 0, 0, 0, 1000, 16384, 0, 1000, 16384, 0, 0};
  Keyer run(Frame::FromRow(OXELUID_RGBA_S2_14, pixels), Frame::FromRow(OXELUID_RGBA_S2_14, pixels),
            koJXModeAllChannels);
  run.KeyType = 3;
  run.HueTable = hue.data();
  run.SaturationHigh1 = 1, run.LightnessHigh1 = 1;
  const Frame& keyed = run.VerifyAndRun();
  const int expected[3] = {167, 10756, 5295};
  for (int x = 0; x < 3; ++x) {
    EXPECT_EQ(keyed.Alpha(x), expected[x]) << x;
    const int16_t pixel[4] = {int16_t(pixels[size_t(4 * x)]), int16_t(pixels[size_t(4 * x + 1)]),
                              int16_t(pixels[size_t(4 * x + 2)]), 0};
    int16_t a0 = 0, a1 = 0;
    run.CalculateHSLAlpha<int16_t>(pixel, hue.data(), nullptr, nullptr, 1, 1, 0, a0, a1);
    EXPECT_EQ(a0, expected[x]) << x;
  }
}

TEST(ChromaKeyerBase, EightBitYccHuesAgreeInTheRowsAndTheSinglePixelKey) {
  // An identity hue table shows the hue of Y 150, Cr 170 and three Cb: an orange, a yellower one and a violet. The run
  // converts in fixed point, the single-pixel key in float; both come to the same hues here.
  const Samples pairs = {100, 150, 170, 150, 60, 150, 170, 150, 200, 150, 170, 150};
  const Frame frame = Frame::FromRow(OXELUID_CbYCrYA_24, pairs, Samples::Repeated(255, 6));
  Keyer keyer(frame, frame);
  keyer.KeyType = 3;
  keyer.HueTable = Ramp8().data();
  keyer.SaturationHigh1 = 1, keyer.LightnessHigh1 = 1;
  EXPECT_EQ(keyer.VerifyAndRun().AlphaRow(), Samples(11, 11, 27, 27, 204, 204));
  for (int p = 0; p < 3; ++p) {
    const uint8_t pair[4] = {uint8_t(pairs[size_t(4 * p)]), 150, 170, 150};
    uint8_t a0 = 0, a1 = 0;
    keyer.CalculateHSLAlpha<uint8_t>(pair, Ramp8().data(), nullptr, nullptr, 0, 1, 0, a0, a1);
    EXPECT_EQ(a0, keyer.output.AlphaRow()[size_t(2 * p)]) << p;
  }
}

TEST(ChromaKeyerBase, YccSaturationTakesEachScalesBranchAtHalfLightness) {
  // Tables of hue and lightness at 0 and of saturation by its index show the saturation of a 4:2:2 pair. At half
  // lightness the two scales part: 8 bits takes d * 255 / (mn + mx) up to a lightness of 127 and
  // d * 255 / (510 - (mn + mx)) from 128 on, S2.14 the lower branch up to 8192 and the upper from 8193 on. Each pair
  // lies where the other branch gives another saturation.
  const struct {
    int cb, y, cr, lightness, saturation;
  } eight_bit[] = {{240, 40, 16, 127, 255}, {239, 42, 110, 128, 253}},
    s2_14[] = {{8128, 2064, -1472, 8192, 16383}, {8064, 2080, -1472, 8193, 16355}};
  koJXChromaKeyerBase keyer;
  keyer.KeyType = 3;
  const std::vector<uint8_t> zero8(256, 0);
  for (const auto& [cb, y, cr, lightness, saturation] : eight_bit) {
    const Frame frame(OXELUID_CbYCrYA_24, 2, 1);
    keyer.KeyerPrepareData(koJXImageHelper(frame.Image()), {0, 0, 2, 1}, {0, 0, 2, 1}, {0, 0});
    const uint8_t pair[4] = {uint8_t(cb), uint8_t(y), uint8_t(cr), uint8_t(y)};
    uint8_t a0 = 0, a1 = 0;
    keyer.CalculateHSLAlpha<uint8_t>(pair, zero8.data(), zero8.data(), Ramp8().data(), 0, 1, 0, a0, a1);
    EXPECT_EQ(a0, lightness);
    keyer.CalculateHSLAlpha<uint8_t>(pair, zero8.data(), Ramp8().data(), zero8.data(), 0, 1, 0, a0, a1);
    EXPECT_EQ(a0, saturation) << "8 bits at lightness " << lightness;
  }
  std::vector<int16_t> zero14(16385, 0), ramp14(16385);
  for (int i = 0; i <= 16384; ++i) ramp14[size_t(i)] = int16_t(i);
  for (const auto& [cb, y, cr, lightness, saturation] : s2_14) {
    const Frame frame(OXELUID_CbYCrYA_S2_14, 2, 1);
    keyer.KeyerPrepareData(koJXImageHelper(frame.Image()), {0, 0, 2, 1}, {0, 0, 2, 1}, {0, 0});
    const int16_t pair[4] = {int16_t(cb), int16_t(y), int16_t(cr), int16_t(y)};
    int16_t a0 = 0, a1 = 0;
    keyer.CalculateHSLAlpha<int16_t>(pair, zero14.data(), zero14.data(), ramp14.data(), 0, 1, 0, a0, a1);
    EXPECT_EQ(a0, lightness);
    keyer.CalculateHSLAlpha<int16_t>(pair, zero14.data(), ramp14.data(), zero14.data(), 0, 1, 0, a0, a1);
    EXPECT_EQ(a0, saturation) << "S2.14 at lightness " << lightness;
  }
}

TEST(ChromaKeyerBase, EightBitHslClipBoundsAreBytes) {
  // A union of 100 through the range -0.5 to 1.5: bounds 0 and 255 as bytes, scale 128, so 100 * 128 / 255 = 50.
  const std::vector<uint8_t> hue(256, 100), none(256, 0);
  const Frame frame = Frame::FromRow(OXELUID_RGBA_RAW_32, {200, 100, 50, 0});
  Keyer keyer(frame, frame, koJXModeAllChannels);
  keyer.KeyType = 3;
  keyer.HueTable = hue.data(), keyer.SaturationTable = none.data(), keyer.LightnessTable = none.data();
  keyer.RangeClipLow = -0.5, keyer.RangeClipHigh = 1.5;
  EXPECT_EQ(keyer.VerifyAndRun().Alpha(0), 50);
}

TEST(ChromaKeyerBase, KeyPlotMarksTheAxes) {
  Keyer keyer(Frame(OXELUID_RGBA_RAW_32, 8, 8), Frame(OXELUID_RGBA_RAW_32, 8, 8), koJXModeAllChannels);
  keyer.KeyType = 1;
  keyer.KeyColor = koJXColor(0, 0, 1);
  keyer.Gain = 1;
  keyer.ShowKeyPlot = 1;
  const Frame& out = keyer.VerifyAndRun();
  EXPECT_EQ(out.Pixel(4, 1), Samples(0, 0, 255, 255));
  EXPECT_EQ(out.Pixel(1, 4), Samples(0, 0, 255, 255));
  EXPECT_EQ(out.Pixel(1, 1)[3], 255);

  // 4:2:2, an odd width of one: the blue marker.
  Keyer ycc(Frame(OXELUID_CbYCrY_16, 1, 2), Frame(OXELUID_CbYCrY_16, 1, 2));
  ycc.KeyType = 8;
  ycc.KeyColor = koJXColor(0, 0, 1);
  ycc.ShowKeyPlot = 1;
  ycc.SetROI({0, 0, 1, 2});
  EXPECT_EQ(ycc.Run().Row(), Samples(240, 41));
}

TEST(ChromaKeyerBase, NanKeysStayInsideTheTables) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<float> table(16385, 0.5f);
  Keyer keyer(Frame::FromRow(OXELUID_RGBA_FLOAT, {nan, nan, nan, nan}),
              Frame::FromRow(OXELUID_RGBA_FLOAT, {0, 0, 0, 0}), koJXModeAllChannels);
  keyer.KeyType = 6;
  keyer.HueWidth = 30;
  keyer.AlphaTable = table.data();
  EXPECT_EQ(keyer.VerifyAndRun().Sample(0, 0, 3), 0.5);
  keyer.KeyType = 3;
  keyer.HueTable = keyer.SaturationTable = keyer.LightnessTable = table.data();
  keyer.VerifyAndRun();
}

}  // namespace
}  // namespace jxtest
