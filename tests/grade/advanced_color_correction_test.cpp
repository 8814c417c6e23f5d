#include "jx/grade/advanced_color_correction.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "grade/advanced/fixed8_lanes.h"
#include "grade/outside_input.h"
#include "support/accepted_formats.h"
#include "support/effect_contract.h"
#include "support/frame.h"
#include "support/paths.h"
#include "support/runs.h"
#include "support/status.h"

namespace jxtest {
namespace {

using Correction = OneInputRun<koJXAdvancedColorCorrectionImg>;

/// The secondary table that changes nothing: cell (k, l) holds the codes of its own chroma.
std::vector<uint32_t> IdentitySecondary() {
  std::vector<uint32_t> table(128 * 128);
  for (uint32_t k = 0; k < 128; ++k) {
    for (uint32_t l = 0; l < 128; ++l) table[128 * k + l] = (8 * k) << 10 | 8 * l;
  }
  return table;
}

TEST(AdvancedColorCorrection, KeepsTheContract) {
  EXPECT_TRUE(KeepsContract<koJXAdvancedColorCorrectionImg>(
      [](koJXAdvancedColorCorrectionImg& effect) {
        effect.ColorModel = oxelColorModel(0);
        effect.CbOffset = 0.05;
        effect.AlphaGain = 0.9;
        effect.ScaleChromaWithLuma = 1;
        effect.LumaClipMax = 0.95;
      },
      {.formats = {OXELUID_CbYCrY_16, OXELUID_YCC709_422_16_SF_ODD, OXELUID_CbYCrYA_24, OXELUID_CbYCrY709A_FLOAT,
                   OXELUID_CbYCrYA_S2_14, OXELUID_CbYCrY_FLOAT},
       .in_place = true}));
  EXPECT_TRUE(KeepsContract<koJXAdvancedColorCorrectionImg>(
      [](koJXAdvancedColorCorrectionImg& effect) {
        effect.CrOffset = -0.05;
        effect.AlphaOffset = 0.1;
        effect.PreserveLuma = 1;
        effect.ChromaClipMin = -0.3;
      },
      {.formats = {OXELUID_RGBA_RAW_32, OXELUID_RGBA_S2_14, OXELUID_RGBA_FLOAT}, .in_place = true}));
}

TEST(AdvancedColorCorrection, TakesTwentyFiveFormatsAndTheirColorModels) {
  std::set<std::string> names;
  for (const oxelColorModel model : {oxelColorModelYCC, oxelColorModelYCC709}) {
    for (const _hmwUID& format :
         AcceptedFormats<koJXAdvancedColorCorrectionImg>([&](auto& e) { e.ColorModel = model; })) {
      names.insert(FormatName(format));
    }
  }
  EXPECT_EQ(names.size(), 25u);

  const Frame video(OXELUID_RGBA_RAW_32_VIDEO, 2, 1), rgba(OXELUID_RGBA_RAW_32, 2, 1), ycc(OXELUID_CbYCrY_16, 2, 1);
  koJXAdvancedColorCorrectionImg effect;
  Connect(effect, video, video);
  EXPECT_EQ(VerifyError(effect), oxelErrFormatNotSupported);
  EXPECT_EQ(ExecuteError(effect), oxelErrFormatNotSupported);
  Connect(effect, rgba, rgba);
  effect.ColorModel = oxelColorModel(0);
  EXPECT_EQ(VerifyError(effect), oxelErrColorModelMismatch);
  Connect(effect, ycc, ycc);
  EXPECT_EQ(VerifyError(effect), oxelErrNone);
  effect.ColorModel = oxelColorModelYCC709;
  EXPECT_EQ(VerifyError(effect), oxelErrColorModelMismatch);
}

TEST(AdvancedColorCorrection, WorksOutTheLevelsOfTheLumaTable) {
  struct Case {
    double low, high;
    int size;
    unsigned restrict;
    std::array<int, 6> expected;  // black, white, chroma mid, chroma max, luma index bounds
    int channel_max;
  };
  const Case cases[] = {
      {-16.0 / 219, 239.0 / 219, 4096, 0, {256, 3760, 2048, 3840, 0, 4095}, 8191},
      {-16.0 / 219, 239.0 / 219, 4096, 1, {256, 3760, 2048, 3840, 0, 4080}, 8191},
      {-16.0 / 219, 239.0 / 219, 2048, 0, {128, 1880, 1024, 1920, 0, 2047}, 8191},
      {-16.0 / 219, 239.0 / 219, 4000, 0, {251, 3685, 2005, 3758, 0, 3999}, 8191},
      {0, 1, 4096, 0, {0, 4095, 2091, 4182, 0, 4095}, 8191},
      {0, 1, 4096, 1, {0, 4095, 2091, 4182, 0, 4095}, 8191},  // kept inside the table
      {-16.0 / 219, 239.0 / 219, 8192, 1, {512, 7520, 4096, 7680, 0, 8160}, 8160},
      // Ranges that lie beyond the table keep both bounds inside it, in order.
      {2, 3, 4096, 1, {-8190, -4095, -6099, -4008, 0, 0}, 8191},
      {-3, -2, 4096, 1, {12285, 16380, 14376, 16467, 4095, 4095}, 8191},
  };
  for (const Case& c : cases) {
    Correction effect(Frame(OXELUID_RGBA_FLOAT, 1, 1));
    effect.LutRangeMin = c.low;
    effect.LutRangeMax = c.high;
    effect.LumaLutSize = c.size;
    effect.RestrictLutRange = c.restrict;
    effect.VerifyAndRun();
    EXPECT_EQ((std::array{effect.LutBlackLevel, effect.LutWhiteLevel, effect.LutChromaMidLevel,
                          effect.LutChromaMaxLevel, effect.LumaLutMinIndex, effect.LumaLutMaxIndex}),
              c.expected)
        << c.size << " " << c.low;
    EXPECT_EQ(effect.ChannelLutMaxIndex, c.channel_max);
    EXPECT_EQ(effect.ChannelLutMinIndex, effect.LumaLutMinIndex);
  }
}

TEST(AdvancedColorCorrection, MapsChannelsIntoTheirTablesIndices) {
  static const uint16_t kIdentity[8192] = {};
  Correction bytes(Frame(OXELUID_RGBA_RAW_32, 1, 1));
  bytes.RedLut = kIdentity;
  bytes.ChannelLutScale = 2;
  bytes.ChannelLutOffset = 256;
  bytes.VerifyAndRun();
  EXPECT_DOUBLE_EQ(bytes.PreLutMatrix(0, 0), 438);
  EXPECT_DOUBLE_EQ(bytes.PreLutMatrix(0, 3), 288);
  EXPECT_TRUE(bytes.HasPreLutMatrix && bytes.HasPostLutMatrix);
  Correction floats(Frame(OXELUID_RGBA_FLOAT, 1, 1));
  floats.GreenLut = kIdentity;
  floats.VerifyAndRun();
  EXPECT_DOUBLE_EQ(floats.PreLutMatrix(1, 1), 3504);
  EXPECT_DOUBLE_EQ(floats.PreLutMatrix(1, 3), 2304);
  EXPECT_EQ(floats.ConvertInputToYCC, 0);
  EXPECT_EQ(floats.ConvertOutputToRGB, 0);
}

TEST(AdvancedColorCorrection, DefaultsChangeNothing) {
  for (const Path path : kBothPaths) {
    for (const _hmwUID& format : {OXELUID_RGBA_RAW_32, OXELUID_RGBA_S2_14, OXELUID_RGBA_FLOAT, OXELUID_YCC_422_16,
                                  OXELUID_CbYCrY_16, OXELUID_CbYCrY_S2_14, OXELUID_CbYCrYA_FLOAT}) {
      const Frame in = Frame::Noise(format, 18, 3);
      Correction effect(in);
      effect.ColorModel = oxelColorModel(oxelIsFormatRGB(format) ? oxelColorModelYCC : 0);
      EXPECT_TRUE(SamePixels(effect.VerifyAndRun(), in)) << FormatName(format);
      EXPECT_FALSE(effect.HasPreLutMatrix || effect.HasPostLutMatrix);
      if (oxelIsFormatRGB(format)) {
        EXPECT_FALSE(effect.ConvertInputToYCC || effect.ConvertOutputToRGB);
      }
    }
  }
}

TEST(AdvancedColorCorrection, OffsetsChromaOfRgb) {
  for (const Path path : kBothPaths) {
    Correction effect(Frame::Solid(OXELUID_RGBA_RAW_32, 13, 1, {200, 100, 50, 7}));
    effect.CbOffset = 0.1;
    // Converted Y 123, Cb 91, Cr 175; the codes of the offsets carry the bias of chroma: -106 and -128.
    EXPECT_EQ(effect.VerifyAndRun().Row(), Frame::Solid(OXELUID_RGBA_RAW_32, 13, 1, {200, 92, 94, 7}).Row());
  }
}

TEST(AdvancedColorCorrection, AppliesAnInputMatrixToYcc) {
  const double halve_chroma[16] = {1, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, 1};
  for (const Path path : kBothPaths) {
    Correction effect(Frame::FromRow(OXELUID_CbYCrY_16, {201, 100, 100, 100, 200, 100, 100, 100}));
    effect.InputYCCMatrix = halve_chroma;
    EXPECT_EQ(effect.VerifyAndRun().Row(), Samples(165, 100, 114, 100, 164, 100, 114, 100));
  }
}

TEST(AdvancedColorCorrection, SecondaryTablesReplaceChromaAndChangeLuma) {
  std::vector<uint32_t> table = IdentitySecondary();
  for (const Path path : kBothPaths) {
    // Every chroma stays, but 255, which reads cell 127 twice and becomes 254.
    std::vector<double> in, expected;
    for (int x = 0; x < 256; x += 2) {
      in.insert(in.end(), {double(x + 1), 50, double(255 - x), 60});
      expected.insert(expected.end(), {double(x == 254 ? 254 : x + 1), 50, double(x == 0 ? 254 : 255 - x), 60});
    }
    Correction effect(Frame::FromRow(OXELUID_CbYCrY_16, in));
    effect.SecondaryTable = table.data();
    EXPECT_EQ(effect.VerifyAndRun().Row(), Samples(expected));
  }
  // Changes of luma in 10-bit steps, of the cell (50, 30) that chroma (100, 60) reads alone, down as well as up, on a
  // row wide enough for the vector kernels.
  for (const int change : {-3, -9, 5, 6}) {
    table[128 * 50 + 30] = IdentitySecondary()[128 * 50 + 30] | uint32_t(change & 0x7FF) << 20;
    for (const Path path : kBothPaths) {
      std::vector<double> pairs;
      for (int pair = 0; pair < 8; ++pair) pairs.insert(pairs.end(), {100, 100, 60, 100});
      Correction effect(Frame::FromRow(OXELUID_CbYCrY_16, pairs));
      effect.SecondaryTable = table.data();
      const Samples out = effect.VerifyAndRun().Row();
      const int luma = 100 + (change == -3 ? -1 : change == -9 ? -2 : change == 5 ? 1 : 2);
      for (int x = 1; x < 32; x += 2) EXPECT_EQ(out[x], luma) << change << " " << x;
    }
  }
}

TEST(AdvancedColorCorrection, RefusesTablesOfAGeometryThatThePathCannotRead) {
  const std::vector<uint32_t> table(128 * 128);
  const std::vector<float> floats(128 * 128);
  const std::vector<uint16_t> lut(4096);
  const std::vector<double> offsets(2 * 4096);
  struct Case {
    const char* name;
    _hmwUID format;
    std::function<void(koJXAdvancedColorCorrectionImg&)> set;
  };
  const Case cases[] = {
      {"8-bit secondary of side 64", OXELUID_CbYCrY_16,
       [&](auto& e) {
         e.SecondaryTable = table.data();
         e.SecondaryTableDim = 64;
       }},
      {"float luma table of no levels", OXELUID_CbYCrY_FLOAT,
       [&](auto& e) {
         e.LumaLut = lut.data();
         e.LumaLutSize = 0;
       }},
      {"S2.14 level offsets of no levels", OXELUID_RGBA_S2_14,
       [&](auto& e) {
         e.LevelChromaOffsets = offsets.data();
         e.LumaLutSize = -4;
       }},
      {"float alpha table of no entries", OXELUID_RGBA_FLOAT,
       [&](auto& e) {
         e.AlphaLut = lut.data();
         e.AlphaLutSize = 0;
       }},
      {"float secondary of side 0", OXELUID_CbYCrY_FLOAT,
       [&](auto& e) {
         e.SecondaryCbTable = e.SecondaryCrTable = floats.data();
         e.SecondaryTableDim = 0;
       }},
      {"8-bit channel table of no entries", OXELUID_RGBA_RAW_32,
       [&](auto& e) {
         e.RedLut = lut.data();
         e.ChannelLutSize = 0;
       }},
      {"float channel table of no entries", OXELUID_CbYCrY_FLOAT,
       [&](auto& e) {
         e.BlueLut = lut.data();
         e.ChannelLutSize = 0;
       }},
      {"S2.14 secondary of side 0", OXELUID_CbYCrY_S2_14,
       [&](auto& e) {
         e.SecondaryTable = table.data();
         e.SecondaryTableDim = 0;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Frame in = Frame::Noise(c.format, 8, 2), out = in.Blank();
    koJXAdvancedColorCorrectionImg effect;
    effect.ColorModel = oxelIsFormatRGB(c.format) ? oxelColorModelYCC : oxelColorModel(0);
    Connect(effect, in, out);
    c.set(effect);
    EXPECT_EQ(VerifyError(effect), oxelErrInvalidLUT);
    EXPECT_EQ(ExecuteError(effect), oxelErrInvalidLUT);
    EXPECT_TRUE(SamePixels(out, in.Blank()));
  }
}

TEST(AdvancedColorCorrection, CorrectsAlpha) {
  Correction rgba(Frame::FromRow(OXELUID_RGBA_RAW_32, {10, 20, 30, 100}), koJXModeAllChannels);
  rgba.AlphaOffset = 0.1;  // (100 * 256 + 6528 + 128) >> 8
  EXPECT_EQ(rgba.VerifyAndRun().Row(), Samples(10, 20, 30, 126));
  rgba.SetProcessingMode(koJXModeColor);
  EXPECT_EQ(rgba.VerifyAndRun().Row(), Samples(10, 20, 30, 100));

  // A separate plane, with offsets by the LUT luma and a clip; an odd last pixel is left alone.
  std::array<int16_t, 256> by_luma = {};
  by_luma[100] = 5;
  Frame plane = Frame::Solid(OXELUID_CbYCrYA_24, 5, 1, {128, 100, 128, 100, 0});
  plane.SetAlphaRow(0, {0, 40, 200, 250, 90});
  for (const Path path : kBothPaths) {
    Correction ycca(plane, koJXModeAllChannels);
    ycca.AlphaGain = 0.5;
    ycca.LevelAlphaOffsets = by_luma.data();
    ycca.AlphaClipMax = 100.0 / 255;
    EXPECT_EQ(ycca.VerifyAndRun().AlphaRow(), Samples(5, 25, 100, 100, 0));
    ycca.SetProcessingMode(koJXModeColor);
    EXPECT_EQ(ycca.Run().AlphaRow(), plane.AlphaRow());
  }
}

TEST(AdvancedColorCorrection, ScalesChromaWithTheChangeOfLuma) {
  // The LUT luma is 116 and the matrix takes it to 66, so chroma moves half as far from 128.
  const double halve_luma[16] = {0.5, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  Correction effect(Frame::FromRow(OXELUID_CbYCrY_16, {228, 116, 28, 116}));
  effect.InputYCCMatrix = halve_luma;
  effect.ScaleChromaWithLuma = 1;
  EXPECT_EQ(effect.VerifyAndRun().Row(), Samples(178, 66, 78, 66));
}

TEST(AdvancedColorCorrection, ChannelTablesOfFloatImagesRoundToTheirLevels) {
  std::vector<uint16_t> identity(8192);
  for (int i = 0; i < 8192; ++i) identity[i] = uint16_t(i);
  const Frame in = Frame::Noise(OXELUID_RGBA_FLOAT, 9, 2);
  Correction effect(in);
  effect.RedLut = identity.data();
  EXPECT_TRUE(SamePixels(effect.VerifyAndRun(), in, 0.5 / 3504 + 1e-6));
}

TEST(AdvancedColorCorrection, FloatLumaTablesExtrapolateAndS2_14OnesOnlyOnRequest) {
  // A luma table of slope 1: entry i holds level i, which is luma (i - 256) / 3504.
  std::vector<uint16_t> levels(4096);
  for (int i = 0; i < 4096; ++i) levels[i] = uint16_t(i);
  const auto corrected = [&](const _hmwUID& format, double y, unsigned extrapolate) {
    std::vector<double> row;
    for (int pair = 0; pair < 4; ++pair) row.insert(row.end(), {0, y, 0, y});
    std::vector<double> lumas;
    for (const Path path : kBothPaths) {
      Correction effect(Frame::FromRow(format, row));
      effect.ColorModel = oxelColorModel(0);
      effect.LumaLut = levels.data();
      effect.ExtrapolateLuts = extrapolate;
      lumas.push_back(effect.VerifyAndRun().Row()[1]);
    }
    EXPECT_EQ(lumas[0], lumas[1]);
    return lumas[1];
  };
  // 1.2 lies beyond level 4095: the float table continues, S2.14 stops at the last entry unless asked, and when asked
  // continues by one level a level, as the float table's own slope does.
  EXPECT_NEAR(corrected(OXELUID_CbYCrY_FLOAT, 1.2, 0), 1.2, 1e-4);
  EXPECT_NEAR(corrected(OXELUID_CbYCrY_S2_14, 1.2 * 16384, 0), (4095.0 - 256) / 3504 * 16384, 1);
  EXPECT_NEAR(corrected(OXELUID_CbYCrY_S2_14, 0.5 * 16384, 1), 0.5 * 16384, 1);
  EXPECT_NEAR(corrected(OXELUID_CbYCrY_S2_14, 1.2 * 16384, 1), 1.2 * 16384, 2);
  EXPECT_NEAR(corrected(OXELUID_CbYCrY_S2_14, -0.1 * 16384, 1), -0.1 * 16384, 2);
}

TEST(AdvancedColorCorrection, S2_14AlphaTablesExtrapolateByOneEntryAnEntry) {
  // An alpha table of slope 1, on RGBA and on a separate alpha plane, on both paths.
  std::vector<uint16_t> identity(4096);
  for (int i = 0; i < 4096; ++i) identity[i] = uint16_t(i);
  for (const _hmwUID& format : {OXELUID_RGBA_S2_14, OXELUID_CbYCrYA_S2_14}) {
    for (const Path path : kBothPaths) {
      const Frame in = Frame::Noise(format, 16, 2);
      Correction effect(in, koJXModeAllChannels);
      effect.AlphaLut = identity.data();
      effect.AlphaGain = 1.5;  // Takes alpha up to 3, far beyond the table.
      effect.CbOffset = 0.01;  // A level matrix, after which the RGBA kernels correct alpha.
      effect.ExtrapolateLuts = 1;
      const Frame out = effect.VerifyAndRun();
      for (int x = 0; x < 16; ++x) {
        for (int y = 0; y < 2; ++y) {
          const double a = std::clamp(in.Alpha(x, y) * 1.5, -32768.0, 32767.0);
          EXPECT_NEAR(out.Alpha(x, y), a, 2.5) << FormatName(format) << " " << x << " " << y;
        }
      }
    }
  }
}

}  // namespace
}  // namespace jxtest

namespace jxtest {
namespace {

/// Every stage of an 8-bit correction at once, with tables that keep the lanes of the vector kernels in range.
struct EightBitStages {
  std::vector<uint16_t> luma = std::vector<uint16_t>(256), alpha = luma, channel = std::vector<uint16_t>(8192);
  std::vector<int16_t> alpha_by_luma = std::vector<int16_t>(256);
  std::vector<double> chroma_by_luma = std::vector<double>(512);
  std::vector<uint32_t> secondary = IdentitySecondary();

  EightBitStages() {
    for (int i = 0; i < 256; ++i) {
      luma[i] = uint16_t(std::min(255, 10 + i * 9 / 10));
      alpha[i] = uint16_t(255 - i);
      alpha_by_luma[i] = int16_t(i % 7 - 3);
      chroma_by_luma[2 * i] = (i % 5) * 0.01;
      chroma_by_luma[2 * i + 1] = -(i % 3) * 0.01;
    }
    for (int i = 0; i < 8192; ++i) channel[i] = uint16_t(i < 2048 ? i : 2048 + (i - 2048) * 7 / 8);
    for (uint32_t k = 0; k < 128; ++k) secondary[128 * k + 5] |= uint32_t((int(k) % 9 - 4) & 0x7FF) << 20;
  }

  void Give(koJXAdvancedColorCorrectionImg& effect) const {
    effect.LumaLut = luma.data();
    effect.AlphaLut = alpha.data();
    effect.LevelAlphaOffsets = alpha_by_luma.data();
    effect.LevelChromaOffsets = chroma_by_luma.data();
    effect.RedLut = effect.BlueLut = channel.data();
    effect.SecondaryTable = secondary.data();
    effect.CbOffset = 0.02;
    effect.AlphaGain = 0.9;
    effect.AlphaOffset = 0.05;
    effect.LumaClipMax = 0.97;
  }
};

TEST(AdvancedColorCorrection, TheRgbaVectorKernelAgreesWithTheGenericRows) {
  const EightBitStages stages;
  const Frame in = Frame::Noise(OXELUID_RGBA_RAW_32, 37, 5);
  for (const unsigned mode : {unsigned{koJXModeAllChannels}, unsigned{koJXModeChannel0 | koJXModeAlpha}}) {
    std::vector<Frame> results;
    for (const Path path : kBothPaths) {
      Correction effect(in, mode);
      stages.Give(effect);
      results.push_back(effect.VerifyAndRun());
    }
    EXPECT_TRUE(SamePixels(results[0], results[1])) << mode;
  }
  // Chroma that follows luma rests on the processor's reciprocal there.
  std::vector<Frame> results;
  for (const Path path : kBothPaths) {
    Correction effect(in);
    stages.Give(effect);
    effect.ScaleChromaWithLuma = 1;
    results.push_back(effect.VerifyAndRun());
  }
  EXPECT_TRUE(SamePixels(results[0], results[1], 2));
}

TEST(AdvancedColorCorrection, TheCbYCrYVectorKernelsAgreeWithTheGenericRows) {
  EightBitStages stages;
  const std::vector<uint32_t> without_luma_changes = IdentitySecondary();
  const Frame in = Frame::Noise(OXELUID_CbYCrY_16, 37, 4);
  for (const bool luma_changes : {false, true}) {
    for (const int scale : {0, 1}) {
      std::vector<Frame> results;
      for (const Path path : kBothPaths) {
        Correction effect(in);
        stages.Give(effect);
        if (!luma_changes) effect.SecondaryTable = without_luma_changes.data();
        effect.ScaleChromaWithLuma = scale;
        results.push_back(effect.VerifyAndRun());
      }
      EXPECT_TRUE(SamePixels(results[0], results[1], scale ? 2 : 0)) << luma_changes << scale;
    }
  }
}

// Both paths give the same bytes on rows of every width either side of one, two and four steps, on lines that are
// padded and start off a 16-byte boundary, and neither writes past a row's end.
TEST(AdvancedColorCorrection, TheEightBitVectorKernelsAgreeWithTheGenericRowsOnEveryWidthAndPlacement) {
  const EightBitStages stages;
  const std::vector<uint32_t> without_luma_changes = IdentitySecondary();
  const Placement placements[] = {{}, {.padding = 5, .misalignment = 3}, {.padding = 16, .misalignment = 8}};
  for (const _hmwUID& format : {OXELUID_RGBA_RAW_32, OXELUID_CbYCrY_16, OXELUID_CbYCrYA_24}) {
    for (const bool luma_changes : {false, true}) {
      for (int width = 1; width <= 34; ++width) {
        for (const Placement& placement : placements) {
          Frame in(format, width, 3, placement);
          in.FillNoise(uint32_t(width), NoiseRange::kWide);
          std::vector<Frame> results;
          for (const Path path : kBothPaths) {
            Correction effect(in);
            effect.output = Frame(format, width, 3, placement);
            Connect(effect, effect.input, effect.output);
            stages.Give(effect);
            if (!luma_changes) effect.SecondaryTable = without_luma_changes.data();
            if (oxelIsFormatRGB(format)) effect.ColorModel = oxelColorModelYCC;
            results.push_back(effect.VerifyAndRun());
            EXPECT_TRUE(results.back().PaddingIsIntact()) << FormatName(format) << " " << width;
          }
          EXPECT_TRUE(SamePixels(results[0], results[1]))
              << FormatName(format) << " " << luma_changes << " " << width << " " << placement.misalignment;
        }
      }
    }
  }
}

/// Every stage of an S2.14 or float correction, with tables of the default sizes.
struct NormalisedStages {
  std::vector<uint16_t> luma = std::vector<uint16_t>(4096), alpha = luma, channel = std::vector<uint16_t>(8192);
  std::vector<int16_t> alpha_by_luma = std::vector<int16_t>(4096);
  std::vector<double> chroma_by_luma = std::vector<double>(8192);
  std::vector<uint32_t> secondary = IdentitySecondary();

  NormalisedStages() {
    for (int i = 0; i < 4096; ++i) {
      luma[i] = uint16_t(100 + i * 15 / 16);
      alpha[i] = uint16_t(4095 - i);
      alpha_by_luma[i] = int16_t(i % 11 - 5);
      chroma_by_luma[2 * i] = (i % 5) * 0.01;
      chroma_by_luma[2 * i + 1] = -(i % 3) * 0.01;
    }
    for (int i = 0; i < 8192; ++i) channel[i] = uint16_t(i < 2304 ? i : 2304 + (i - 2304) * 7 / 8);
    for (uint32_t k = 0; k < 128; ++k) secondary[128 * k + 70] |= uint32_t((int(k) % 9 - 4) & 0x7FF) << 20;
  }

  void Give(koJXAdvancedColorCorrectionImg& effect) const {
    effect.ColorModel = oxelColorModel(0);
    effect.LumaLut = luma.data();
    effect.AlphaLut = alpha.data();
    effect.LevelAlphaOffsets = alpha_by_luma.data();
    effect.LevelChromaOffsets = chroma_by_luma.data();
    effect.GreenLut = channel.data();
    effect.SecondaryTable = secondary.data();
    effect.CrOffset = 0.02;
    effect.AlphaGain = 0.9;
    effect.ChromaClipMax = 0.45;
  }
};

TEST(AdvancedColorCorrection, TheNormalisedVectorKernelsAgreeWithTheGenericRows) {
  const NormalisedStages stages;
  for (const _hmwUID& format :
       {OXELUID_RGBA_FLOAT, OXELUID_RGBA_S2_14, OXELUID_CbYCrY_FLOAT, OXELUID_CbYCrY709_S2_14}) {
    const Frame in = Frame::Noise(format, 23, 3);
    for (const int scale : {0, 1}) {
      // Kept luma, after a red table that changes it.
      for (const int preserve : {0, 1}) {
        std::vector<Frame> results;
        for (const Path path : kBothPaths) {
          Correction effect(in);
          stages.Give(effect);
          if (oxelIsFormatRGB(format)) effect.ColorModel = oxelColorModelYCC;
          effect.ScaleChromaWithLuma = scale;
          effect.PreserveLuma = preserve;
          if (preserve) effect.RedLut = stages.channel.data();
          results.push_back(effect.VerifyAndRun());
        }
        // Ties of table positions and the reciprocal of chroma scaling aside, they differ only in the last bits.
        const double tolerance = oxelIsFormatFloat(format) ? (scale ? 2e-3 : 1e-5) : (scale ? 40 : 1);
        EXPECT_TRUE(SamePixels(results[0], results[1], tolerance)) << FormatName(format) << scale << preserve;
      }
    }
  }
}

/// FNV-1a over the bits of every sample of a frame, as its rows give them.
uint64_t BitsHash(const Frame& frame) {
  uint64_t hash = 14695981039346656037u;
  for (int y = 0; y < frame.Height(); ++y) {
    for (const double sample : frame.Row(y)) {
      uint64_t bits;
      std::memcpy(&bits, &sample, sizeof bits);
      for (int k = 0; k < 64; k += 8) hash = (hash ^ (bits >> k & 0xFF)) * 1099511628211u;
    }
  }
  return hash;
}

// The vector kernels of S2.14 and float images keep the bits recorded here, which differ from the generic rows' in the
// last places: wide noise with NaN, the infinities and both zeros, every table extrapolating, matrices before and
// after the channel tables, crossed clips and chroma scaled with luma, on widths either side of a step.
TEST(AdvancedColorCorrection, TheNormalisedVectorKernelsKeepTheirBits) {
  const NormalisedStages stages;
  const std::vector<double> input_matrix = {0.9,   0.05, -0.02, 0, 0.1,  1.1,   0.03, 0,
                                            -0.04, 0.02, 0.95,  0, 0.01, -0.02, 0.03, 1};
  const std::vector<double> output_matrix = {1.05, -0.03, 0.02, 0, 0.04,  0.9,  -0.01, 0,
                                             0.02, 0.06,  1.1,  0, -0.01, 0.02, 0,     1};
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  struct Case {
    _hmwUID format;
    int width;
    bool extreme;
    uint64_t hash;
  };
  const Case cases[] = {
      {OXELUID_RGBA_FLOAT, 5, false, 14700199274964823406u},
      {OXELUID_RGBA_FLOAT, 13, true, 15082642920702311682u},
      {OXELUID_RGBA_FLOAT, 38, false, 5836444490640688467u},
      {OXELUID_RGBA_S2_14, 7, true, 6068702991388677512u},
      {OXELUID_RGBA_S2_14, 37, false, 14690954330827193528u},
      {OXELUID_CbYCrY_FLOAT, 6, true, 3594595222073615509u},
      {OXELUID_CbYCrY_FLOAT, 38, false, 4497259808299792825u},
      {OXELUID_CbYCrY709_S2_14, 10, false, 3269471240637550152u},
      {OXELUID_CbYCrY709_S2_14, 22, true, 17515861485953987329u},
  };
  for (const Case& c : cases) {
    Frame in = Frame::Noise(c.format, c.width, 3, 7, NoiseRange::kWide);
    if (oxelIsFormatFloat(c.format)) {
      const float specials[] = {nan, inf, -inf, -0.0f, 0.0f, -nan, 1e30f, -1e30f};
      float* first = in.At<float>(0, 1);
      for (int i = 0; i < 8; ++i) first[3 * i % (2 * c.width)] = specials[i];
    }
    Correction effect(in, koJXModeAllChannels);
    stages.Give(effect);
    effect.RedLut = effect.BlueLut = stages.channel.data();
    effect.ExtrapolateLuts = 1;
    effect.InputYCCMatrix = input_matrix.data();
    effect.OutputRGBMatrix = output_matrix.data();
    if (oxelIsFormatRGB(c.format)) effect.ColorModel = oxelColorModelYCC;
    if (c.extreme) {
      effect.ScaleChromaWithLuma = 1;
      effect.CrOffset = 3e30;
      effect.LumaClipMin = 0.8;
      effect.LumaClipMax = 0.2;
      effect.ChromaClipMin = -0.1;
    }
    const Frame out = effect.VerifyAndRun();
    EXPECT_EQ(BitsHash(out), c.hash) << FormatName(c.format) << " " << c.width << " " << c.extreme;
  }
}

// Each channel keeps its own table and end slopes, and S2.14 channels extrapolate without being asked when matrices
// stand on both sides of the tables: wide noise, a table per channel, matrices before and after; last bits aside.
TEST(AdvancedColorCorrection, TheNormalisedVectorKernelsKeepEachChannelsTable) {
  const NormalisedStages stages;
  std::vector<uint16_t> red(8192), blue(8192);
  for (int i = 0; i < 8192; ++i) {
    red[i] = uint16_t(i + i % 7 * 40);
    blue[i] = uint16_t(std::max(i - i % 5 * 40, 0));
  }
  const std::vector<double> input_matrix = {0.9,   0.05, -0.02, 0, 0.1,  1.1,   0.03, 0,
                                            -0.04, 0.02, 0.95,  0, 0.01, -0.02, 0.03, 1};
  const std::vector<double> output_matrix = {1.05, -0.03, 0.02, 0, 0.04,  0.9,  -0.01, 0,
                                             0.02, 0.06,  1.1,  0, -0.01, 0.02, 0,     1};
  for (const _hmwUID& format :
       {OXELUID_RGBA_FLOAT, OXELUID_RGBA_S2_14, OXELUID_CbYCrY_FLOAT, OXELUID_CbYCrY709_S2_14}) {
    const Frame in = Frame::Noise(format, 23, 3, 5, NoiseRange::kWide);
    std::vector<Frame> results;
    for (const Path path : kBothPaths) {
      Correction effect(in);
      stages.Give(effect);
      effect.RedLut = red.data();
      effect.BlueLut = blue.data();
      effect.SecondaryTable = nullptr;
      effect.InputYCCMatrix = input_matrix.data();
      effect.OutputRGBMatrix = output_matrix.data();
      if (oxelIsFormatRGB(format)) effect.ColorModel = oxelColorModelYCC;
      results.push_back(effect.VerifyAndRun());
    }
    EXPECT_TRUE(SamePixels(results[0], results[1], oxelIsFormatFloat(format) ? 1e-4 : 1)) << FormatName(format);
  }
}

// Where extrapolation starts, half an entry beyond each end of a table, the vector kernels keep the bits recorded
// here: fine ramps through both ends of the luma and channel tables.
TEST(AdvancedColorCorrection, TheNormalisedVectorKernelsExtrapolateFromTheirThresholds) {
  const NormalisedStages stages;
  const std::pair<_hmwUID, uint64_t> cases[] = {{OXELUID_RGBA_FLOAT, 8747539697294743912u},
                                                {OXELUID_CbYCrY_FLOAT, 14501112179214283954u}};
  for (const auto& [format, hash] : cases) {
    Frame in(format, 1024, 4);
    const int per_row = oxelIsFormatRGB(format) ? 4096 : 2048;
    for (int y = 0; y < 4; ++y) {
      float* samples = in.At<float>(0, y);
      for (int i = 0; i < per_row; ++i) samples[i] = -0.25f + 1.5f * float(y * per_row + i) / float(4 * per_row);
    }
    Correction effect(in);
    stages.Give(effect);
    effect.RedLut = effect.BlueLut = stages.channel.data();
    effect.SecondaryTable = nullptr;
    if (oxelIsFormatRGB(format)) effect.ColorModel = oxelColorModelYCC;
    EXPECT_EQ(BitsHash(effect.VerifyAndRun()), hash) << FormatName(format);
  }
}

TEST(AdvancedColorCorrection, TheAlphaPlaneVectorKernelsAgreeWithTheGenericRows) {
  const EightBitStages bytes;
  const NormalisedStages normalised;
  for (const _hmwUID& format : {OXELUID_CbYCrYA_24, OXELUID_CbYCrY709A_S2_14, OXELUID_CbYCrYA_FLOAT}) {
    const Frame in = Frame::Noise(format, 37, 3);
    for (const unsigned extrapolate : {0u, 1u}) {
      std::vector<Frame> results;
      for (const Path path : kBothPaths) {
        Correction effect(in, koJXModeAlpha);
        if (oxelIsFormat8Bit(format)) {
          bytes.Give(effect);
        } else {
          normalised.Give(effect);
        }
        effect.ColorModel = oxelColorModel(0);
        effect.ExtrapolateLuts = extrapolate;
        effect.AlphaClipMin = 0.1;
        results.push_back(effect.VerifyAndRun());
      }
      const double tolerance = oxelIsFormatFloat(format) ? 1e-5 : oxelIsFormat8Bit(format) ? 0 : 1;
      EXPECT_TRUE(SamePixels(results[0], results[1], tolerance)) << FormatName(format) << extrapolate;
    }
  }
}

// A restricted range puts the luma table's lowest index above 0: with -0.5 to 0.5 it is 1749, black 2048 and a unit
// 4095 levels. No table indexed by luma is read below that index on either path, and below it they extrapolate from
// its entry: a grey of luma -0.2 lies at level 1229, where every table here holds something else.
TEST(AdvancedColorCorrection, ReadsNoLumaLevelBelowARestrictedRange) {
  constexpr int kLow = 1749;
  std::vector<uint16_t> luma(4096);
  std::vector<int16_t> alpha_by_luma(4096);
  std::vector<double> chroma_by_luma(8192);
  for (int i = 0; i < 4096; ++i) {
    luma[i] = uint16_t(i < kLow ? 0 : 3000);
    alpha_by_luma[i] = int16_t(i < kLow ? 2000 : 0);
    chroma_by_luma[2 * i] = i < kLow ? 0.25 : 0;
  }
  const double grey = -0.2, alpha = 0.5, looked_up = (3000.0 - 2048) / 4095;
  for (const _hmwUID& format :
       {OXELUID_RGBA_FLOAT, OXELUID_RGBA_S2_14, OXELUID_CbYCrY_FLOAT, OXELUID_CbYCrYA_FLOAT, OXELUID_CbYCrYA_S2_14}) {
    const bool rgb = oxelIsFormatRGB(format), s2_14 = !oxelIsFormatFloat(format);
    const double unit = s2_14 ? 16384 : 1;
    Frame in(format, 10, 1);
    std::vector<double> row;
    for (int x = 0; x < 10; ++x) {
      if (rgb) {
        row.insert(row.end(), {grey * unit, grey * unit, grey * unit, alpha * unit});
      } else {
        row.insert(row.end(), {0, grey * unit});  // Cb or Cr, then the pixel's luma
      }
    }
    in.SetRow(0, row);
    if (in.HasAlphaPlane()) in.SetAlphaRow(0, Samples::Repeated(alpha * unit, 10));
    for (const bool through_table : {false, true}) {
      for (const Path path : kBothPaths) {
        Correction effect(in, koJXModeAllChannels);
        effect.ColorModel = rgb ? oxelColorModelYCC : oxelColorModel(0);
        effect.LutRangeMin = -0.5;
        effect.LutRangeMax = 0.5;
        effect.RestrictLutRange = 1;
        if (through_table) effect.LumaLut = luma.data();
        effect.LevelAlphaOffsets = alpha_by_luma.data();
        effect.LevelChromaOffsets = chroma_by_luma.data();
        const Frame out = effect.VerifyAndRun();
        ASSERT_EQ(effect.LumaLutMinIndex, kLow);
        const double y = through_table ? looked_up : grey;
        for (int x = 0; x < 10; ++x) {
          const std::string where = FormatName(format) + " " + std::to_string(x) + " " + std::to_string(through_table);
          const Samples got = out.Row();
          if (rgb) {
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[4 * x + k] / unit, y, 2e-4) << where << " " << k;
          } else {
            EXPECT_NEAR(got[2 * x] / unit, 0, 2e-4) << where << " chroma";
            EXPECT_NEAR(got[2 * x + 1] / unit, y, 2e-4) << where;
          }
          if (rgb || out.HasAlphaPlane()) {
            EXPECT_NEAR(out.Alpha(x, 0) / unit, alpha, 2e-4) << where;
          }
        }
      }
    }
  }
}

// Both paths agree on restricted and open ranges, with luma below the table and beyond it, on every format that a
// vector kernel takes, with tables extrapolating and not.
TEST(AdvancedColorCorrection, TheVectorKernelsAgreeWithTheGenericRowsOnEveryLumaRange) {
  const EightBitStages bytes;
  const NormalisedStages normalised;
  struct Range {
    double low, high;
    unsigned restrict;
  };
  const Range ranges[] = {{-16.0 / 219, 239.0 / 219, 0}, {-16.0 / 219, 239.0 / 219, 1}, {-0.5, 0.5, 0}, {-0.5, 0.5, 1}};
  for (const _hmwUID& format :
       {OXELUID_RGBA_RAW_32, OXELUID_CbYCrY_16, OXELUID_CbYCrYA_24, OXELUID_RGBA_S2_14, OXELUID_RGBA_FLOAT,
        OXELUID_CbYCrY709_S2_14, OXELUID_CbYCrY_FLOAT, OXELUID_CbYCrYA_S2_14, OXELUID_CbYCrYA_FLOAT}) {
    const Frame in = Frame::Noise(format, 37, 3, 11, NoiseRange::kWide);
    for (const Range& range : ranges) {
      for (const unsigned extrapolate : {0u, 1u}) {
        std::vector<Frame> results;
        for (const Path path : kBothPaths) {
          Correction effect(in, koJXModeAllChannels);
          if (oxelIsFormat8Bit(format)) {
            bytes.Give(effect);
          } else {
            normalised.Give(effect);
            effect.RedLut = normalised.channel.data();
          }
          effect.ColorModel = oxelIsFormatRGB(format) ? oxelColorModelYCC : oxelColorModel(0);
          effect.LutRangeMin = range.low;
          effect.LutRangeMax = range.high;
          effect.RestrictLutRange = range.restrict;
          effect.ExtrapolateLuts = extrapolate;
          results.push_back(effect.VerifyAndRun());
        }
        const double tolerance = oxelIsFormatFloat(format) ? 1e-4 : oxelIsFormat8Bit(format) ? 0 : 1;
        EXPECT_TRUE(SamePixels(results[0], results[1], tolerance))
            << FormatName(format) << " " << range.low << " " << range.restrict << " " << extrapolate;
      }
    }
  }
}

// Every entry of the 8-bit kernels' secondary means is the rounded mean of its four cells, on tables of noise whose
// changes of luma wrap when four are summed, with and without them.
TEST(AdvancedColorCorrection, MakesEachSecondaryMeanFromItsFourCells) {
  std::vector<uint8_t> chroma(2 * 128 * 128);
  std::vector<int16_t> delta(128 * 128);
  uint32_t state = 12345;
  const auto next = [&] { return state = state * 1664525u + 1013904223u, state >> 8; };
  for (uint8_t& value : chroma) value = uint8_t(next());
  for (int16_t& value : delta) value = int16_t(next() % 7 == 0 ? (next() & 1 ? 32767 : -32768) : next());
  for (const bool luma_changes : {false, true}) {
    kojx::grade::ColorCorrectionParams p;
    p.SecondaryCbTable = chroma.data();
    p.SecondaryCrTable = chroma.data() + 128 * 128;
    p.SecondaryDeltaLuma = luma_changes ? delta.data() : nullptr;
    ASSERT_TRUE(kojx::grade::lanes::MakeSecondaryMeans(p));
    int wrong = 0;
    for (int a = 0; a < 256; ++a) {
      for (int b = 0; b < 256; ++b) {
        using kojx::grade::lanes::SecondaryMean4;
        const int cb = (SecondaryMean4(p.SecondaryCbTable, a, b) + 2) >> 2;
        const int cr = (SecondaryMean4(p.SecondaryCrTable, a, b) + 2) >> 2;
        const int change = luma_changes ? int16_t(SecondaryMean4(delta.data(), a, b) + 2) >> 2 : 0;
        wrong += p.SecondaryMeans[256 * a + b] != (uint32_t(cb) | uint32_t(cr) << 8 | uint32_t(uint16_t(change)) << 16);
      }
    }
    EXPECT_EQ(wrong, 0) << luma_changes;
  }
}

// The 8-bit vector kernels keep the bytes recorded here, which differ from the generic rows' where the lanes saturate
// or round otherwise: every stage at once, per-level matrices or one level matrix, chroma offsets that saturate,
// crossed clips, chroma scaled with luma, restricted luma ranges, some channels off, and a change of luma or none, on
// widths either side of a step and with the row's last pair standing alone.
TEST(AdvancedColorCorrection, TheEightBitVectorKernelsKeepTheirBits) {
  const EightBitStages stages;
  const std::vector<uint32_t> without_luma_changes = IdentitySecondary();
  const std::vector<double> input_matrix = {0.9,   0.05, -0.02, 0, 0.1,  1.1,   0.03, 0,
                                            -0.04, 0.02, 0.95,  0, 0.01, -0.02, 0.03, 1};
  const std::vector<double> output_matrix = {1.05, -0.03, 0.02, 0, 0.04,  0.9,  -0.01, 0,
                                             0.02, 0.06,  1.1,  0, -0.01, 0.02, 0,     1};
  enum Variant { kEveryStage, kExtreme, kOneLevelMatrix };
  struct Case {
    _hmwUID format;
    int width;
    Variant variant;
    bool luma_changes;
    uint64_t hash;
  };
  const Case cases[] = {
      {OXELUID_RGBA_RAW_32, 8, kEveryStage, true, 7547493813495786304u},
      {OXELUID_RGBA_RAW_32, 23, kEveryStage, true, 13578434620096330337u},
      {OXELUID_RGBA_RAW_32, 17, kExtreme, true, 6270086425219574823u},
      {OXELUID_RGBA_RAW_32, 40, kExtreme, false, 5528699258422425789u},
      {OXELUID_RGBA_RAW_32, 15, kOneLevelMatrix, false, 14296345884642025198u},
      {OXELUID_RGBA_RAW_32, 33, kOneLevelMatrix, true, 1485749511992683387u},
      {OXELUID_CbYCrY_16, 8, kEveryStage, true, 9189113760430056916u},
      {OXELUID_CbYCrY_16, 10, kEveryStage, false, 11058829816684219651u},
      {OXELUID_CbYCrY_16, 17, kExtreme, true, 14320924800084361445u},
      {OXELUID_CbYCrY_16, 24, kExtreme, false, 2111196406172082725u},
      {OXELUID_CbYCrY_16, 38, kOneLevelMatrix, true, 3815815100126611915u},
      {OXELUID_CbYCrY_16, 16, kOneLevelMatrix, false, 13795749421519631131u},
      {OXELUID_CbYCrYA_24, 26, kEveryStage, true, 4890163124092616111u},
      {OXELUID_CbYCrYA_24, 9, kExtreme, false, 10742766225275456485u},
  };
  for (const Case& c : cases) {
    const Frame in = Frame::Noise(c.format, c.width, 3, 13, NoiseRange::kWide);
    const bool some_channels = c.variant == kOneLevelMatrix && oxelIsFormatRGB(c.format);
    Correction effect(in, some_channels ? koJXModeChannel0 | koJXModeChannel2 | koJXModeAlpha : koJXModeAllChannels);
    stages.Give(effect);
    if (!c.luma_changes) effect.SecondaryTable = without_luma_changes.data();
    if (oxelIsFormatRGB(c.format)) effect.ColorModel = oxelColorModelYCC;
    if (c.variant == kExtreme) {
      effect.ScaleChromaWithLuma = 1;
      effect.CrOffset = 3;
      effect.CbOffset = -3;
      effect.LumaClipMin = 0.8;
      effect.LumaClipMax = 0.2;
      effect.ChromaClipMin = -0.1;
      effect.LutRangeMin = -0.5;
      effect.LutRangeMax = 0.5;
      effect.RestrictLutRange = 1;
      effect.AlphaGain = 40;
    }
    if (c.variant == kOneLevelMatrix) {
      effect.LevelChromaOffsets = nullptr;
      effect.InputYCCMatrix = input_matrix.data();
      (oxelIsFormatRGB(c.format) ? effect.OutputRGBMatrix : effect.OutputYCCMatrix) = output_matrix.data();
      effect.PreserveLuma = 1;
    }
    const Frame out = effect.VerifyAndRun();
    EXPECT_EQ(BitsHash(out), c.hash) << FormatName(c.format) << " " << c.width << " " << c.variant;
  }
}

}  // namespace
}  // namespace jxtest

namespace jxtest {
namespace {

TEST(AdvancedColorCorrection, TheVectorKernelsLeaveTablesTheyCannotReadToTheGenericRows) {
  // A new Cb without a new Cr, which the generic rows allow.
  std::vector<float> new_cb(128 * 128);
  for (int i = 0; i < 128 * 128; ++i) new_cb[i] = float(i / 128 - 64) / 112 * 0.5f;
  // Per-level alpha offsets by a luma table of 2048 levels, with an alpha table of 4096 entries.
  std::vector<uint16_t> luma(2048), alpha(4096);
  std::vector<int16_t> alpha_by_luma(2048);
  for (int i = 0; i < 2048; ++i) {
    luma[i] = uint16_t(2047 - i);
    alpha_by_luma[i] = int16_t(i % 13 - 6);
  }
  for (int i = 0; i < 4096; ++i) alpha[i] = uint16_t(i / 2);
  struct Case {
    _hmwUID format;
    unsigned mode;
  };
  for (const Case c : {Case{OXELUID_CbYCrY_FLOAT, koJXModeColor}, Case{OXELUID_CbYCrYA_FLOAT, koJXModeAlpha},
                       Case{OXELUID_CbYCrYA_S2_14, koJXModeAlpha}}) {
    const Frame in = Frame::Noise(c.format, 24, 2);
    std::vector<Frame> results;
    for (const Path path : kBothPaths) {
      Correction effect(in, c.mode);
      effect.ColorModel = oxelColorModel(0);
      effect.SecondaryCbTable = new_cb.data();
      effect.LumaLutSize = 2048;
      effect.LumaLut = luma.data();
      effect.LevelAlphaOffsets = alpha_by_luma.data();
      effect.AlphaLut = alpha.data();
      effect.ExtrapolateLuts = 1;
      results.push_back(effect.VerifyAndRun());
    }
    EXPECT_TRUE(SamePixels(results[0], results[1])) << FormatName(c.format);
  }
}

TEST(AdvancedColorCorrection, RefusesAWholeFormatWithoutAKernelBeforeTheColorIsWritten) {
  ExpectAWholeFormatWithoutAKernelRefusedBeforeTheColorIsWritten<koJXAdvancedColorCorrectionImg>(
      [](koJXAdvancedColorCorrectionImg& effect) { effect.CbOffset = 40; });
}

TEST(AdvancedColorCorrection, ARegionOutsideTheInputGetsTheDefaultColorOrFails) {
  ExpectTheDefaultColorOutsideTheInput<koJXAdvancedColorCorrectionImg>();
}

// Luma that is not a number, on a range whose lowest luma index is above 0, reads the lowest index's entry of every
// table indexed by luma without its slope, in the columns that each path corrects.
TEST(AdvancedColorCorrection, TakesLumaThatIsNotANumberAlikeOnBothPathsOfARestrictedRange) {
  const NormalisedStages normalised;
  const double kNaN = std::numeric_limits<double>::quiet_NaN();
  for (const _hmwUID& format : {OXELUID_RGBA_FLOAT, OXELUID_CbYCrY_FLOAT, OXELUID_CbYCrYA_FLOAT}) {
    const bool rgb = oxelIsFormatRGB(format);
    Frame in(format, 10, 1);
    std::vector<double> row;
    for (int x = 0; x < 10; ++x) {
      if (rgb) {
        row.insert(row.end(), {kNaN, 0.1, -0.1, 0.5});
      } else {
        row.insert(row.end(), {x % 4 < 2 ? 0.1 : -0.1, kNaN});  // Cb or Cr, then the pixel's luma
      }
    }
    in.SetRow(0, row);
    if (in.HasAlphaPlane()) in.SetAlphaRow(0, Samples::Repeated(0.5, 10));
    std::vector<Frame> results;
    for (const Path path : kBothPaths) {
      Correction effect(in, koJXModeAllChannels);
      normalised.Give(effect);
      effect.ColorModel = rgb ? oxelColorModelYCC : oxelColorModel(0);
      effect.LutRangeMin = -0.5;
      effect.LutRangeMax = 0.5;
      effect.RestrictLutRange = 1;
      results.push_back(effect.VerifyAndRun());
      ASSERT_GT(effect.LumaLutMinIndex, 0);
    }
    // RGBA is held to its alpha alone: its colour, not a number in every channel, is clipped otherwise by each path.
    if (!rgb) {
      EXPECT_TRUE(SamePixels(results[0], results[1], 1e-4)) << FormatName(format);
    }
    if (rgb || results[0].HasAlphaPlane()) {
      for (int x = 0; x < 10; ++x) {
        EXPECT_NEAR(results[0].Alpha(x, 0), results[1].Alpha(x, 0), 1e-4) << FormatName(format) << " " << x;
      }
    }
  }
}

// On a narrow range a luma's level before black is added passes 16 bits. With -0.05 to 0.05 (black 2048, a unit of
// 40950) bright luma lies beyond the table's top; with 0.45 to 0.5 (black -36855, a unit of 81900) luma 0.48 lies at
// level 2455, inside it. The S2.14 alpha planes without extrapolation take each level as the generic rows do.
TEST(AdvancedColorCorrection, TakesLumaLevelsBeyondSixteenBitsAsTheGenericRowsDo) {
  struct Case {
    double low, high, luma;
    int level;
  };
  const Case cases[] = {{-0.05, 0.05, 0.9, 4095}, {-0.05, 0.05, 1.9, 4095}, {0.45, 0.5, 0.48, 2455}};
  for (const Case& c : cases) {
    std::vector<int16_t> alpha_by_luma(4096);
    alpha_by_luma[c.level] = 4095;  // alpha 1 more at the level alone
    Frame in(OXELUID_CbYCrYA_S2_14, 10, 1);
    std::vector<double> row;
    for (int x = 0; x < 10; ++x) row.insert(row.end(), {0, std::round(c.luma * 16384)});
    in.SetRow(0, row);
    in.SetAlphaRow(0, Samples::Repeated(0, 10));
    for (const Path path : kBothPaths) {
      Correction effect(in, koJXModeAllChannels);
      effect.ColorModel = oxelColorModel(0);
      effect.LutRangeMin = c.low;
      effect.LutRangeMax = c.high;
      effect.LevelAlphaOffsets = alpha_by_luma.data();
      const Frame out = effect.VerifyAndRun();
      for (int x = 0; x < 10; ++x) EXPECT_EQ(out.Alpha(x, 0), 16384) << c.low << " " << c.luma << " " << x;
    }
  }
}

// Tables of more than 32768 levels and entries are read at their own indices in every column: a luma table that turns
// luma 0.1 into 0.9, per-level offsets of chroma and alpha that change only the brightest levels, and an alpha curve
// that keeps alpha, each of 65536 entries.
TEST(AdvancedColorCorrection, ReadsTablesOfMoreThanSixteenBitsOfEntriesAlikeOnBothPaths) {
  constexpr int kSize = 65536;
  std::vector<uint16_t> luma(kSize), alpha(kSize);
  std::vector<int16_t> alpha_by_luma(kSize);
  std::vector<double> chroma_by_luma(2 * kSize);
  for (int i = 0; i < kSize; ++i) {
    luma[i] = uint16_t(kSize - 1 - i);
    alpha[i] = uint16_t(i);
    alpha_by_luma[i] = int16_t(i >= 40000 ? 8000 : 0);
    chroma_by_luma[2 * i] = i >= 40000 ? 0.25 : 0;
  }
  for (const _hmwUID& format : {OXELUID_RGBA_FLOAT, OXELUID_RGBA_S2_14, OXELUID_CbYCrY_FLOAT, OXELUID_CbYCrY_S2_14,
                                OXELUID_CbYCrYA_FLOAT, OXELUID_CbYCrYA_S2_14}) {
    const bool rgb = oxelIsFormatRGB(format), s2_14 = !oxelIsFormatFloat(format);
    const double unit = s2_14 ? 16384 : 1;
    Frame in(format, 10, 1);
    std::vector<double> row;
    for (int x = 0; x < 10; ++x) {
      if (rgb) {
        row.insert(row.end(), {0.1 * unit, 0.1 * unit, 0.1 * unit, 0.6 * unit});
      } else {
        row.insert(row.end(), {0, std::round(0.1 * unit)});  // Cb or Cr, then the pixel's luma
      }
    }
    in.SetRow(0, row);
    if (in.HasAlphaPlane()) in.SetAlphaRow(0, Samples::Repeated(std::round(0.6 * unit), 10));
    for (const unsigned extrapolate : {0u, 1u}) {
      std::vector<Frame> results;
      for (const Path path : kBothPaths) {
        Correction effect(in, koJXModeAllChannels);
        effect.ColorModel = rgb ? oxelColorModelYCC : oxelColorModel(0);
        effect.LutRangeMin = 0;
        effect.LutRangeMax = 1;
        effect.LumaLutSize = effect.AlphaLutSize = kSize;
        effect.ExtrapolateLuts = extrapolate;
        effect.LumaLut = luma.data();
        effect.AlphaLut = alpha.data();
        effect.LevelAlphaOffsets = alpha_by_luma.data();
        effect.LevelChromaOffsets = chroma_by_luma.data();
        results.push_back(effect.VerifyAndRun());
      }
      const std::string where = FormatName(format) + " " + std::to_string(extrapolate);
      const double tolerance = s2_14 ? 1 : 1e-4;
      EXPECT_TRUE(SamePixels(results[0], results[1], tolerance)) << where;
      if (rgb || results[1].HasAlphaPlane()) {
        for (int x = 0; x < 10; ++x) EXPECT_NEAR(results[0].Alpha(x, 0), results[1].Alpha(x, 0), tolerance) << where;
      }
    }
  }
}

}  // namespace
}  // namespace jxtest
