#include "jx/grade/legalize.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "jx/convert/convert_image.h"
#include "jx/grade/color_correction.h"
#include "support/accepted_formats.h"
#include "support/effect_contract.h"
#include "support/formats.h"
#include "support/frame.h"
#include "support/pairs_422.h"
#include "support/paths.h"
#include "support/runs.h"
#include "support/status.h"

namespace jxtest {
namespace {

using Limiter = koJXLegalizeImg;

/// Between the two byte orders of a 4:2:2 row.
Samples SwapPairs(const Samples& row) {
  std::vector<double> values(row.begin(), row.end());
  for (size_t i = 0; i + 3 < values.size(); i += 4) {
    std::swap(values[i], values[i + 1]);
    std::swap(values[i + 2], values[i + 3]);
  }
  return values;
}

float CompositeE(const Limiter& l, float luma) { return luma * l.m_fLumaScale + l.m_fLumaOffset; }

/// A quiet NaN of each sign by turns, whose payload tells `i` apart from its neighbours.
float DistinctNan(size_t i) {
  return std::bit_cast<float>(0x7FC00000u | uint32_t(i % 0x400000) | uint32_t(i % 2) << 31);
}

TEST(Legalize, KeepsTheContractInEveryMode) {
  for (const uint32_t mode : {1u, 4u, 5u, 6u, 7u, 8u, 9u}) {
    EXPECT_TRUE(KeepsContract<Limiter>([mode](Limiter& l) { l.m_nMode = mode; }, {.in_place = true})) << mode;
  }
  for (const uint32_t mode : {2u, 3u}) {
    EXPECT_TRUE(KeepsContract<Limiter>(
        [mode](Limiter& l) { l.m_nMode = mode; },
        {.formats = {OXELUID_CbYCrY_16, OXELUID_YCC709_422_16, OXELUID_RGBA_RAW_32}, .in_place = true}))
        << mode;
  }
  EXPECT_TRUE(KeepsContract<Limiter>(
      [](Limiter& l) {
        l.m_nMode = koJXLegalizeSafeRGBAndComposite;
        l.m_bInterpolatedChroma = 1;
        l.m_fRGBMin = 0.1f;
        l.m_fRGBMax = 0.9f;
      },
      {.in_place = true}));
}

TEST(Legalize, VerifiesFormatsModesAndLevel) {
  EXPECT_EQ(AcceptedFormats<Limiter>().size(), 23u);
  const Frame ycc(OXELUID_CbYCrY_FLOAT, 2, 1), wide(OXELUID_RGBA_RAW_64, 2, 1);
  Limiter l;
  Connect(l, ycc, ycc);
  for (const uint32_t mode : {0u, 10u}) {
    l.m_nMode = mode;
    EXPECT_EQ(VerifyError(l), oxelErrInvalidMode);
    EXPECT_EQ(ExecuteError(l), oxelErrInvalidMode);
  }
  l.m_nMode = koJXLegalizeGainReduction;
  EXPECT_EQ(VerifyError(l), oxelErrFormatNotSupported);
  EXPECT_EQ(ExecuteError(l), oxelErrFormatNotSupported);
  l.m_nMode = koJXLegalizeRGBClip;
  l.m_dfLevel = 100.0;
  EXPECT_EQ(VerifyError(l), oxelErrNone);
  l.m_dfLevel = 100.01;
  EXPECT_EQ(VerifyError(l), oxelErrLevelOutOfRange);
  l.m_dfLevel = 50;
  Connect(l, wide, wide);
  EXPECT_EQ(VerifyError(l), oxelErrFormatNotSupported);
  EXPECT_EQ(ExecuteError(l), oxelErrFormatNotSupported);
}

TEST(Legalize, DerivesTheCompositeScales) {
  Limiter l;
  const Limiter defaults;
  l.SetSafeColorParams(1, 0, 1, -19.5, 109.5);
  EXPECT_NEAR(l.m_fLumaScale, defaults.m_fLumaScale, 1e-4);
  EXPECT_NEAR(l.m_fLumaOffset, defaults.m_fLumaOffset, 1e-4);
  EXPECT_NEAR(l.m_fCbScale, defaults.m_fCbScale, 1e-4);
  EXPECT_NEAR(l.m_fCrScale, defaults.m_fCrScale, 1e-4);
  EXPECT_NEAR(l.m_fInvLumaScale, 0.00544764f, 1e-8);
  EXPECT_FLOAT_EQ(defaults.m_fInvLumaScale, 0.0054f);

  struct Case {
    double min, max;
    float luma_scale, luma_min, luma_max;
  };
  for (const Case c : {Case{50, 51, 5920, 0.459459f, 0.502703f}, Case{131, 132, 5920, 1.302703f, 1.0f},
                       Case{50, 53, 92.5f * 256 / 3, 0.459459f, 0.491892f}}) {
    l.SetSafeColorParams(1, 0, 1, c.min, c.max);
    EXPECT_NEAR(l.m_fLumaScale, c.luma_scale, 1e-2) << c.min;
    EXPECT_NEAR(l.m_fLumaMin, c.luma_min, 1e-6) << c.min;
    EXPECT_NEAR(l.m_fLumaMax, c.luma_max, 1e-6) << c.min;
  }
  l.SetSafeColorParams(0, -1, 2, -20, 120);
  EXPECT_FLOAT_EQ(l.m_fLumaMin, -0.2f);
  EXPECT_FLOAT_EQ(l.m_fLumaMax, 1.2f);
  l.SetSafeColorParams(0, 0.1, 0.9, -20, 120);
  EXPECT_FLOAT_EQ(l.m_fLumaMin, 0.1f);
  EXPECT_FLOAT_EQ(l.m_fLumaMax, 0.9f);

  float scales[4], offsets[4];
  l.InitScalesAndOffsets(OXELUID_CbYCrY_16, 1, 1, scales, offsets);
  EXPECT_FLOAT_EQ(scales[1], 1.0f / 219);
  EXPECT_FLOAT_EQ(offsets[1], -16.0f / 219);
  EXPECT_FLOAT_EQ(scales[0], 1.0f / 224);
  EXPECT_FLOAT_EQ(offsets[0], -0.5f - 16.0f / 224);
  EXPECT_EQ(scales[2], scales[0]);
  l.InitScalesAndOffsets(OXELUID_YCC_422_16, 0, 0, scales, offsets);
  EXPECT_FLOAT_EQ(scales[0], 16384);
  EXPECT_FLOAT_EQ(scales[1], 16384);
  EXPECT_FLOAT_EQ(offsets[1], 0);
}

TEST(Legalize, ReportsItsCounters) {
  Limiter l;
  char buffer[403];
  EXPECT_EQ(l.GetAnalysisStats(buffer), 102);
  EXPECT_EQ(std::string(buffer).substr(0, 20), "SCL: R(0: 0 0 | 0: 0");
  for (auto& record : l.m_aAnalysis) record = {0x80000000u, 0x80000000u, 0x80000001u};
  EXPECT_EQ(l.GetAnalysisStats(buffer), 402);
}

TEST(Legalize, CorrectsTheCompositeExcess) {
  Limiter l;
  // e = 100 and a = 50, all of it in Cb.
  const float luma = (100 - l.m_fLumaOffset) / l.m_fLumaScale;
  float y = luma, cb = 50 / l.m_fCbScale, cr = 0;
  int above = 0, below = 0;
  l.SCLCompositeClip(&y, &cb, &cr, 1, &above, &below);
  EXPECT_EQ(above, 1);
  EXPECT_EQ(below, 0);
  EXPECT_NEAR(CompositeE(l, y), 89, 0.2);
  EXPECT_NEAR(cb * l.m_fCbScale, 39, 1e-3);
  y = luma, cb = 50 / l.m_fCbScale;
  l.SCLCompositeYOnlyClip(&y, &cb, &cr, &above, &below);
  EXPECT_NEAR(CompositeE(l, y), 89, 0.2);
  EXPECT_NEAR(cb * l.m_fCbScale, 50, 1e-3);
  // A legal pixel is left alone.
  y = 0.5f, cb = 0.05f, cr = 0.05f;
  l.SCLCompositeClip(&y, &cb, &cr, 1, &above, &below);
  EXPECT_EQ(above + below, 0);
  EXPECT_EQ(y, 0.5f);

  // Normalised (0.5, 0.5, 0.5) breaks the window above; with words only flags and clamps.
  float line[4] = {0.5f, 0.5f, 0.5f, 1.5f};
  uint32_t words[2] = {};
  l.ProcessYCCA444_CompositeLimit_Line(line, line, 1, words);
  EXPECT_EQ(words[0], uint32_t{Limiter::kCompositeAbove});
  EXPECT_EQ(line[0], 0.5f);
  float pair[4] = {0.5f, 0.5f, 0.5f, 1.5f};
  std::memset(words, 0, sizeof words);
  l.ProcessYCC422_CompositeLimit_Line(pair, pair, 2, words);
  EXPECT_EQ(words[0], uint32_t{Limiter::kCompositeAbove});
  EXPECT_EQ(words[1], uint32_t{Limiter::kCompositeAbove | Limiter::kLumaAbove});
  EXPECT_EQ(pair[0], 0.5f);
  EXPECT_EQ(pair[3], 1.0f);
}

TEST(Legalize, CountsRunsOnEveryThreadAlike) {
  Limiter l;
  uint32_t words[6] = {Limiter::kRedAbove, Limiter::kRedAbove, Limiter::kRedAbove, Limiter::kRedAbove, 0, 0};
  float line[12] = {};
  l.GenerateAnalysisImageLine(line, line, 6, words);
  EXPECT_EQ(l.m_aAnalysis[1].m_nMaxRun, 4u);
  EXPECT_EQ(l.m_aAnalysis[1].m_nCount, 4u);
  EXPECT_EQ(l.m_aAnalysis[1].m_nLongRunCount, 1u);
  // The second pair reached a run of four and turns red; the first was dimmed.
  EXPECT_NEAR(line[4 + 1], 65.0f / 219, 1e-6);
  EXPECT_EQ(line[1], 0.0f);

  // An odd count works on whole pairs only.
  Limiter odd;
  uint32_t three[3] = {Limiter::kLumaBelow, Limiter::kLumaBelow, Limiter::kLumaBelow};
  odd.GenerateAnalysisImageLine(line, nullptr, 3, three);
  EXPECT_EQ(odd.m_aAnalysis[6].m_nCount, 2u);

  const Frame in = Frame::Noise(OXELUID_CbYCrY_S2_14, 64, 97, 3, NoiseRange::kWide);
  std::string reports[2];
  for (const unsigned concurrency : {1u, 0u}) {
    OneInputRun<Limiter> run(in);
    run.m_nMode = koJXLegalizeSafeRGBAndComposite;
    run.m_bAnalysis = 1;
    run.SetProcessingConcurrency(concurrency);
    run.Run();
    char buffer[403];
    run.GetAnalysisStats(buffer);
    reports[concurrency == 0] = buffer;
  }
  EXPECT_EQ(reports[0], reports[1]);
  EXPECT_NE(reports[0].find("YC("), std::string::npos);
}

TEST(Legalize, CountsAndMarksAsThePairByPairWalk) {
  // The walk of the analysis as a host would write it from CheckAnalysisLimit: pair by pair, each group's below bit
  // then its above bit, on the first pixel then the second. Words of every density, runs that cross blocks of pairs,
  // pairs with no flag, lone last pixels, and records that already hold counts.
  using Record = Limiter::koJXSCLAnalysisLimit;
  struct Walk {
    Record records[10] = {};
    std::vector<int> markers;
  };
  const auto walk = [](const std::vector<uint32_t>& words, Walk& into) {
    uint32_t runs[10] = {};
    into.markers.clear();
    for (size_t x = 0; x + 1 < words.size(); x += 2) {
      int marker = -1;
      for (int group = 0; group < 5; ++group) {
        int reached = 0;
        for (const int bit : {2 * group, 2 * group + 1}) {
          for (const uint32_t word : {words[x], words[x + 1]}) {
            Limiter::CheckAnalysisLimit(word, 1u << bit, reached, runs[bit], &into.records[bit], 4);
          }
        }
        if (reached && marker < 0) marker = group;
      }
      into.markers.push_back(marker);
    }
  };
  // Red, green, blue, white and yellow as Cb, Y and Cr.
  const float markers[5][3] = {{-38.0f / 224, 65.0f / 219, 0.5f},
                               {-74.0f / 224, 129.0f / 219, -94.0f / 224},
                               {0.5f, 25.0f / 219, -18.0f / 224},
                               {0.0f, 1.0f, 0.0f},
                               {-0.5f, 194.0f / 219, 18.0f / 224}};
  std::mt19937 random(40);
  for (const int count : {1, 2, 3, 8, 9, 511, 512, 513, 514, 1029, 1600}) {
    // How often a pixel has each bit, and how often a pair has none, which ends every run.
    for (const auto& [density, breaks] : {std::pair{0.05, 0.1}, {0.5, 0.1}, {0.8, 0.1}, {0.97, 0.05}, {1.0, 0.002}}) {
      SCOPED_TRACE(testing::Message() << count << " pixels, density " << density);
      std::bernoulli_distribution set(density), quiet(breaks);
      std::vector<uint32_t> words(static_cast<size_t>(count));
      for (size_t x = 0; x < words.size(); ++x) {
        if (x % 2 == 0 && quiet(random)) {
          words[x] = 0;
          if (x + 1 < words.size()) words[++x] = 0;
          continue;
        }
        for (int bit = 0; bit < 10; ++bit) words[x] |= set(random) ? 1u << bit : 0u;
      }
      Frame noise = Frame::Noise(OXELUID_CbYCrY_FLOAT, 2 * (count / 2 + 1), 1, uint32_t(count), NoiseRange::kWide);
      std::vector<float> line(2 * size_t(count) + 2);
      std::memcpy(line.data(), noise.At<float>(), line.size() * sizeof(float));
      for (size_t i = 1; i < line.size(); i += 11) line[i] = i % 2 ? NAN : -0.0f;

      Walk expected;
      walk(words, expected);
      walk(words, expected);
      Limiter limiter;
      std::vector<float> picture(line.size(), 7.0f);
      limiter.GenerateAnalysisImageLine(line.data(), nullptr, count, words.data());
      limiter.GenerateAnalysisImageLine(line.data(), picture.data(), count, words.data());
      for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(limiter.m_aAnalysis[k].m_nCount, expected.records[k].m_nCount) << k;
        EXPECT_EQ(limiter.m_aAnalysis[k].m_nMaxRun, expected.records[k].m_nMaxRun) << k;
        EXPECT_EQ(limiter.m_aAnalysis[k].m_nLongRunCount, expected.records[k].m_nLongRunCount) << k;
      }
      std::vector<float> drawn(line.size(), 7.0f);
      for (size_t k = 0; k < expected.markers.size(); ++k) {
        const float* in = line.data() + 4 * k;
        float* out = drawn.data() + 4 * k;
        if (const int marker = expected.markers[k]; marker >= 0) {
          out[0] = markers[marker][0], out[1] = out[3] = markers[marker][1], out[2] = markers[marker][2];
        } else {
          out[0] = in[0] / 3.0f, out[1] = std::max(0.0f, in[1]) / 3.0f, out[2] = in[2] / 3.0f;
          out[3] = std::max(0.0f, in[3]) / 3.0f;
        }
      }
      EXPECT_EQ(std::memcmp(picture.data(), drawn.data(), drawn.size() * sizeof(float)), 0);
      std::vector<float> in_place = line;
      Limiter again;
      again.GenerateAnalysisImageLine(in_place.data(), in_place.data(), count, words.data());
      EXPECT_EQ(std::memcmp(in_place.data(), drawn.data(), 4 * expected.markers.size() * sizeof(float)), 0);
    }
  }
}

TEST(Legalize, Rec601EightBitModes) {
  struct Case {
    Samples pixel;  // Cb Y Cr Y
    Samples clipped;
    Samples shown;  // R G B of the first pixel
  };
  const Case cases[] = {
      {{16, 235, 16, 235}, {55, 167, 66, 167}, {255, 117, 117}},
      {{240, 16, 240, 16}, {}, {8, 255, 8}},
      {{90, 81, 240, 81}, {}, {40, 42, 40}},
      {{90, 81, 241, 81}, {}, {0, 0, 255}},
      {{128, 235, 128, 235}, {128, 235, 128, 235}, {117, 117, 117}},
      {{128, 16, 128, 16}, {128, 16, 128, 16}, {8, 8, 8}},
      {{128, 240, 128, 240}, {128, 235, 128, 235}, {0, 0, 255}},
  };
  for (const Case& c : cases) {
    const Frame in = Frame::FromRow(OXELUID_CbYCrY_16, c.pixel);
    OneInputRun<Limiter> clip(in);
    if (c.clipped.size() != 0) {
      EXPECT_EQ(clip.VerifyAndRun().Row(), c.clipped);
    }
    OneInputRun<Limiter> show(in);
    show.m_nMode = koJXLegalizeShowIllegal;
    const Frame shown = show.VerifyAndRun();
    // The output is 4:2:2 again: convert the marking the same way to compare.
    Frame marked = Frame::FromRow(OXELUID_RGBA_RAW_32,
                                  {c.shown[0], c.shown[1], c.shown[2], 255, c.shown[0], c.shown[1], c.shown[2], 255});
    Frame expected = in.Blank();
    ASSERT_EQ(koJXConvertImage(marked, expected, OXELUID_NULL, 1, nullptr, nullptr, 0xF, 0), oxelResultOk);
    EXPECT_EQ(shown.Row(), expected.Row()) << c.pixel[1];
  }
}

TEST(Legalize, LeavesALoneLastPixelInModesOneToFive) {
  for (const uint32_t mode : {1u, 2u, 3u, 4u, 5u}) {
    Frame frame = Frame::FromRow(OXELUID_CbYCrY_16, {16, 235, 16, 235, 77, 99});
    Limiter l;
    l.m_nMode = mode;
    Connect(l, frame, frame);
    EXPECT_EQ(ExecuteError(l), oxelErrNone) << mode;
    const Samples row = frame.Row();
    EXPECT_EQ(row[4], 77) << mode;
    EXPECT_EQ(row[5], 99) << mode;
  }
}

TEST(Legalize, YFirstAndCbFirstAgree) {
  const Frame cb_first = Frame::Noise(OXELUID_CbYCrY_16, 18, 3, 5, NoiseRange::kWide);
  Frame y_first(OXELUID_YCC_422_16, 18, 3);
  for (int y = 0; y < 3; ++y) y_first.SetRow(y, SwapPairs(cb_first.Row(y)));
  for (const uint32_t mode : {1u, 2u, 3u, 4u, 6u, 7u, 8u}) {
    OneInputRun<Limiter> a(cb_first), b(y_first);
    a.m_nMode = b.m_nMode = mode;
    const Frame out_a = a.VerifyAndRun(), out_b = b.VerifyAndRun();
    for (int y = 0; y < 3; ++y) EXPECT_EQ(out_a.Row(y), SwapPairs(out_b.Row(y))) << "mode " << mode << " row " << y;
  }
}

TEST(Legalize, GainAndSaturationLines) {
  Limiter l;
  OneInputRun<Limiter> gain(Frame::FromRow(OXELUID_YCC_422_16, {235, 16, 235, 16}));
  gain.m_nMode = koJXLegalizeGainReduction;
  EXPECT_EQ(gain.VerifyAndRun().Row(), Samples(159, 55, 159, 55));

  uint8_t line[8] = {240, 235, 240, 235, 240, 126, 240, 126};
  l.ProcessYCC422_AdjustSaturation_Line(line, line, 4, oxelColorModelYCC, 1);
  EXPECT_EQ(line[0], 128);
  EXPECT_EQ(line[2], 128);
  EXPECT_EQ(line[4], 191);
  EXPECT_EQ(line[6], 191);
}

TEST(Legalize, LumaAndSaturationKeepsLegalColours) {
  struct Case {
    _hmwUID format;
    Samples pair;
  };
  for (const Case& c :
       {Case{OXELUID_CbYCrY_16, {100, 120, 150, 120}}, Case{OXELUID_CbYCrY_16, {128, 235, 128, 235}},
        Case{OXELUID_CbYCrY_S2_14, {-1000, 8192, 2000, 8192}}, Case{OXELUID_CbYCrY_FLOAT, {-0.1, 0.5, 0.15, 0.5}}}) {
    const Frame flat = Frame::Solid(c.format, 6, 2, c.pair);
    OneInputRun<Limiter> run(flat);
    run.m_nMode = koJXLegalizeLumaAndSaturation;
    EXPECT_TRUE(SamePixels(run.VerifyAndRun(), flat)) << FormatName(c.format);
  }
  // With level 0 the luma is only clamped and chroma falls in range.
  OneInputRun<Limiter> run(Frame::FromRow(OXELUID_CbYCrY_16, {16, 240, 16, 240}));
  run.m_nMode = koJXLegalizeLumaAndSaturation;
  run.m_dfLevel = 0;
  const Samples out = run.VerifyAndRun().Row();
  EXPECT_EQ(out[1], 235);
  EXPECT_EQ(out[0], 128);
}

TEST(Legalize, SafeColourKeepsWhatIsLegal) {
  const Frame bytes = Frame::Noise(OXELUID_CbYCrY_16, 20, 2, 7);
  for (const Path path : kBothPaths) {
    OneInputRun<Limiter> run(bytes);
    run.m_nMode = koJXLegalizeSafeComposite;
    run.m_fLumaScale = 1, run.m_fLumaOffset = 0, run.m_fCbScale = 0, run.m_fCrScale = 0;
    run.m_fLumaMin = -10, run.m_fLumaMax = 10;
    EXPECT_TRUE(SamePixels(run.VerifyAndRun(), bytes, 1));
  }
  const Frame floats = FlatRow(OXELUID_CbYCrY_FLOAT, 8, 0.4);
  OneInputRun<Limiter> run(floats);
  run.m_nMode = koJXLegalizeSafeComposite;
  EXPECT_TRUE(SamePixels(run.VerifyAndRun(), floats));

  // A row of one pixel gets black and neutral chroma; of three, the last copies its neighbours.
  OneInputRun<Limiter> one(Frame::FromRow(OXELUID_CbYCrY_16, {200, 50}));
  one.m_nMode = koJXLegalizeSafeRGB;
  EXPECT_EQ(one.Run().Row(), Samples(128, 16));
  OneInputRun<Limiter> three(Frame::FromRow(OXELUID_CbYCrY_16, {100, 60, 150, 90, 7, 7}));
  three.m_nMode = koJXLegalizeSafeComposite;
  const Samples out = three.Run().Row();
  EXPECT_EQ(out[4], out[0]);
  EXPECT_EQ(out[5], out[3]);
}

TEST(Legalize, TheVectorLinesGiveTheScalarBits) {
  // Float lines either side of the blocks of four and of eight pairs, wide noise with NaN, the infinities and both
  // zeros, where many pixels leave the composite window, and again with NaNs that differ from each other, where two
  // meet in many sums; and on 8-bit and float frames through the whole effect.
  for (const int pairs : {1, 4, 5, 6, 8, 9, 13, 16, 17, 18, 24, 25, 33, 40}) {
    // NaNs that differ from each other: none, in every sample of each fifth pair from pair 0 to 4, so that a block of
    // four holds them in each of its places or only the pair after it does, or in every third sample.
    for (const int nans : {-1, 0, 1, 2, 3, 4, 5}) {
      SCOPED_TRACE(testing::Message() << pairs << " pairs, NaNs " << nans);
      Frame noise = Frame::Noise(OXELUID_CbYCrY_FLOAT, 2 * pairs, 1, uint32_t(pairs), NoiseRange::kWide);
      std::vector<float> line(4 * size_t(pairs));
      std::memcpy(line.data(), noise.At<float>(), line.size() * sizeof(float));
      const float specials[] = {NAN, INFINITY, -INFINITY, -0.0f, 0.0f, 1e-8f, 0.5f, -0.5f, 1.0f, 3.0f};
      for (size_t i = 0; i < line.size(); i += 7) line[i] = specials[(i / 7) % std::size(specials)];
      for (size_t i = 0; i < line.size(); ++i) {
        if (nans == 5 ? i % 3 == 1 : int(i / 4 % 5) == nans) line[i] = DistinctNan(i);
      }
      for (const int interpolated : {0, 1}) {
        for (const bool flags : {false, true}) {
          std::vector<std::vector<float>> results;
          std::vector<std::vector<uint32_t>> words;
          for (const Path path : kBothPaths) {
            Limiter limiter;
            limiter.m_bInterpolatedChroma = interpolated;
            std::vector<float> out(line.size() + 4, 7.0f);
            std::vector<uint32_t> flagged(2 * size_t(pairs), Limiter::kRedAbove);
            limiter.ProcessYCC422_CompositeLimit_Line(line.data(), out.data(), 2 * pairs,
                                                      flags ? flagged.data() : nullptr);
            results.push_back(out);
            words.push_back(flagged);
            std::vector<float> in_place = line;
            limiter.ProcessYCC422_CompositeLimit_Line(in_place.data(), in_place.data(), 2 * pairs,
                                                      flags ? flagged.data() : nullptr);
            EXPECT_EQ(std::memcmp(in_place.data(), out.data(), line.size() * sizeof(float)), 0);
          }
          EXPECT_EQ(std::memcmp(results[0].data(), results[1].data(), results[0].size() * sizeof(float)), 0);
          EXPECT_EQ(words[0], words[1]);
        }
      }
      // The RGB limits, with their flags.
      std::vector<std::vector<float>> limited;
      std::vector<std::vector<uint32_t>> rgb_words;
      for (const Path path : kBothPaths) {
        Limiter limiter;
        std::vector<float> out(line.size(), 7.0f);
        std::vector<uint32_t> flagged(size_t(pairs), Limiter::kLumaAbove);
        limiter.ProcessRGBALimit_Line(line.data(), out.data(), pairs, flagged.data());
        limited.push_back(out);
        rgb_words.push_back(flagged);
      }
      EXPECT_EQ(std::memcmp(limited[0].data(), limited[1].data(), line.size() * sizeof(float)), 0);
      EXPECT_EQ(rgb_words[0], rgb_words[1]);
      // The RGB limit of 4:2:2 lines, on whole pairs and with a lone last pixel, with and without flags.
      for (const int count : {2 * pairs, 2 * pairs - 1}) {
        for (const bool flags : {false, true}) {
          std::vector<std::vector<float>> results;
          std::vector<std::vector<uint32_t>> words;
          for (const Path path : kBothPaths) {
            Limiter limiter;
            std::vector<float> out(line.size() + 4, 7.0f), work(4 * size_t(count) + 4, 5.0f);
            std::vector<uint32_t> flagged(size_t(count), Limiter::kLumaAbove);
            uint32_t* flag_words = flags ? flagged.data() : nullptr;
            limiter.ProcessYCC422_RGBLimit_Line(line.data(), out.data(), count, flag_words, 0, 0, work.data());
            results.push_back(out);
            words.push_back(flagged);
            std::vector<float> in_place = line;
            limiter.ProcessYCC422_RGBLimit_Line(in_place.data(), in_place.data(), count, flag_words, 0, 0, work.data());
            EXPECT_EQ(std::memcmp(in_place.data(), out.data(), 2 * size_t(count / 2 * 2) * sizeof(float)), 0);
          }
          EXPECT_EQ(std::memcmp(results[0].data(), results[1].data(), results[0].size() * sizeof(float)), 0);
          EXPECT_EQ(words[0], words[1]);
        }
      }
    }
  }
  for (const int width : {2, 8, 9, 10, 11, 17, 18, 19, 38}) {
    const Frame bytes = Frame::Noise(OXELUID_CbYCrY_16, width, 3, 9);
    const Frame rgba = Frame::Noise(OXELUID_RGBA_RAW_32, width, 2, 9);
    // Float RGBA and 4:2:2 with NaN, the infinities and both zeros, where a NaN of the input meets the NaN that an
    // infinity makes in one sum: each keeps its first on both paths.
    Frame rgba_floats = Frame::Noise(OXELUID_RGBA_FLOAT, width, 2, 9, NoiseRange::kWide);
    Frame floats = Frame::Noise(OXELUID_CbYCrY709_FLOAT, width, 2, 9, NoiseRange::kWide);
    const float specials[] = {INFINITY, -INFINITY, -0.0f, 0.0f, 1.0f, NAN};
    for (int i = 0; i < 4 * width; i += 5) rgba_floats.At<float>()[i] = specials[(i / 5) % std::size(specials)];
    for (int i = 0; i < 2 * width; i += 3) floats.At<float>()[i] = specials[(i / 3) % std::size(specials)];
    // The second rows with NaNs that differ from each other, in every sample of some pixels and pairs, so that a
    // block of pixels or pairs holds them only in its last pixel or only in the pair after it.
    for (int i = 0; i < 4 * width; ++i) {
      if (i / 4 % 9 == 7) rgba_floats.At<float>(0, 1)[i] = DistinctNan(size_t(i));
    }
    for (int i = 0; i < 2 * width; ++i) {
      if (i / 4 % 5 == 4) floats.At<float>(0, 1)[i] = DistinctNan(size_t(i));
    }
    const Frame fixed = Frame::Noise(OXELUID_CbYCrY_S2_14, width, 2, 9, NoiseRange::kWide);
    for (const uint32_t mode : {koJXLegalizeSafeRGB, koJXLegalizeSafeComposite, koJXLegalizeSafeRGBAndComposite}) {
      SCOPED_TRACE(testing::Message() << "width " << width << ", mode " << mode);
      std::vector<Frame> outputs;
      for (const Path path : kBothPaths) {
        for (const Frame* in :
             {&bytes, static_cast<const Frame*>(&floats), &rgba, static_cast<const Frame*>(&rgba_floats)}) {
          OneInputRun<Limiter> run(*in);
          run.m_nMode = mode;
          run.m_bInterpolatedChroma = 1;
          outputs.push_back(run.VerifyAndRun());
        }
        OneInputRun<Limiter> analysis(fixed);
        analysis.m_nMode = mode;
        analysis.m_bAnalysis = 1;
        outputs.push_back(analysis.VerifyAndRun());
        // Red and blue alone: the other samples are the source's.
        for (const Frame* in : {&rgba, static_cast<const Frame*>(&rgba_floats)}) {
          OneInputRun<Limiter> run(*in, koJXModeChannel0 | koJXModeChannel2);
          run.m_nMode = mode;
          outputs.push_back(run.VerifyAndRun());
        }
      }
      for (int k = 0; k < 7; ++k) EXPECT_TRUE(SameBytes(outputs[k], outputs[k + 7]));
    }
  }
}

/// The composite limit of a float 4:2:2 line with interpolated chroma, with and without flags and in place, gives the
/// same floats and flags on the AVX2 twin, the SSE2 lanes and the scalar pairs. Gives the corrected line of one.
std::vector<float> ExpectRebuildsAlike(const std::vector<float>& line) {
  const int pairs = int(line.size() / 4);
  std::vector<float> corrected;
  for (const bool flags : {false, true}) {
    std::vector<std::vector<float>> results;
    std::vector<std::vector<uint32_t>> words;
    for (const bool avx2 : {true, false}) {
      for (const Path path : kBothPaths) {
        if (avx2 && path.scalar) continue;
        Avx2OffGuard sse2_only(!avx2);
        for (const bool in_place : {false, true}) {
          Limiter limiter;
          limiter.m_bInterpolatedChroma = 1;
          std::vector<float> out(line.size() + 4, 7.0f);
          if (in_place) std::copy(line.begin(), line.end(), out.begin());
          std::vector<uint32_t> flagged(2 * size_t(pairs), 0);
          limiter.ProcessYCC422_CompositeLimit_Line(in_place ? out.data() : const_cast<float*>(line.data()), out.data(),
                                                    2 * pairs, flags ? flagged.data() : nullptr);
          results.push_back(out);
          words.push_back(flagged);
        }
      }
    }
    for (size_t i = 1; i < results.size(); ++i) {
      EXPECT_EQ(std::memcmp(results[0].data(), results[i].data(), results[0].size() * sizeof(float)), 0) << i;
      EXPECT_EQ(words[0], words[i]) << i;
    }
    if (!flags) corrected = results[0];
  }
  return corrected;
}

TEST(Legalize, RebuildsTheDecodersPixelsInLanesWithTheScalarBits) {
  // Nominal noise, where only a few of the pixels that a decoder rebuilds leave the window, at scattered places of the
  // blocks of four and of eight pairs, and one lone pair of such a line, on lines either side of those blocks.
  for (const int pairs : {2, 9, 16, 17, 24, 25, 33, 64, 67, 250}) {
    SCOPED_TRACE(testing::Message() << pairs << " pairs");
    const Frame noise = Frame::Noise(OXELUID_CbYCrY_FLOAT, 2 * pairs, 1, uint32_t(pairs + 3));
    std::vector<float> line(noise.At<float>(), noise.At<float>() + 4 * size_t(pairs));
    // Chroma at a third, as the colours of a picture mostly have it.
    for (size_t i = 0; i < line.size(); i += 2) line[i] /= 3;
    const std::vector<float> corrected = ExpectRebuildsAlike(line);
    // The line holds rebuilt pixels that left the window and were corrected, else it would test nothing of them.
    if (pairs >= 64) {
      Limiter plain;
      std::vector<float> out(line.size() + 4, 7.0f);
      plain.ProcessYCC422_CompositeLimit_Line(const_cast<float*>(line.data()), out.data(), 2 * pairs, nullptr);
      EXPECT_NE(out, corrected);
    }
  }
  // Lines of luma either side of the range and chroma of every size, where many rebuilt pixels leave the window, and
  // where the chroma that one rebuild scales down takes the next pair's rebuilt pixel out of it: the lanes must test
  // the pairs after a rebuild again on what it left. About one line in three hundred has such a pair.
  std::mt19937 random(5);
  std::uniform_real_distribution<float> luma(-0.1f, 1.1f), chroma(-0.6f, 0.6f);
  for (int n = 0; n < 3000; ++n) {
    const float scale = std::array{0.2f, 0.33f, 0.5f, 1.0f}[n % 4];
    std::vector<float> line(4 * size_t(17 + n % 24));
    for (size_t i = 0; i < line.size(); ++i) line[i] = i % 2 == 1 ? luma(random) : scale * chroma(random);
    SCOPED_TRACE(testing::Message() << "random line " << n);
    ExpectRebuildsAlike(line);
    if (HasFailure()) break;
  }
}

TEST(Legalize, TheRgbClipOfEightBitPairsGivesTheScalarBytesInLanes) {
  // Both byte orders and matrices, widths either side of the blocks of four and of eight pairs and of the pair that
  // must follow them, odd widths with a lone last pixel, on misaligned lines that end in padding which must stay as it
  // is, and in place, where each pair must be read before the pair before it is written; the AVX2 twin, where the
  // processor has it, against the SSE2 kernel and both against the scalar rows.
  for (const _hmwUID& format : {OXELUID_CbYCrY_16, OXELUID_CbYCrY709_16, OXELUID_YCC_422_16, OXELUID_YCC709_422_16}) {
    for (const int width : {2, 7, 8, 9, 10, 11, 16, 17, 18, 19, 34, 35, 36, 40, 51, 66}) {
      for (const int misalignment : {0, 2, 6}) {
        SCOPED_TRACE(testing::Message() << FormatName(format) << ", width " << width << ", misaligned by "
                                        << misalignment);
        const Placement placement = {.padding = 32, .misalignment = misalignment};
        Frame in(format, width, 3, placement);
        in.FillNoise(uint32_t(width + misalignment));
        std::vector<Frame> results;
        for (const bool avx2 : {true, false}) {
          for (const Path path : kBothPaths) {
            if (avx2 && path.scalar) continue;
            Avx2OffGuard sse2_only(!avx2);
            Frame out(format, width, 3, placement);
            Frame same = in;
            for (Frame* target : {&out, &same}) {
              Limiter effect;
              effect.m_nMode = koJXLegalizeRGBClip;
              Connect(effect, target == &same ? same : in, *target);
              EXPECT_TRUE(VerifiesAndExecutes(effect));
              EXPECT_TRUE(target->PaddingIsIntact());
              results.push_back(*target);
            }
          }
        }
        // A lone last pixel is neither read nor written, so the runs in place and not are compared apart.
        for (size_t i = 2; i < results.size(); ++i) EXPECT_TRUE(SameBytes(results[i % 2], results[i])) << i;
      }
    }
  }
}

TEST(Legalize, ShowsIllegalFloatPixelsInLanesWithTheScalarBits) {
  // Wide noise with NaN, the infinities, both zeros and values at the edges of the ranges, on widths either side of
  // the blocks of four and of eight pixels, misaligned lines that end in padding, and in place; the output's alpha
  // stays as it is.
  const float specials[] = {NAN, INFINITY, -INFINITY, -0.0f, 0.0f, 1.0f, 0.5f, -0.5f, 1.0000001f, -1e-8f, 2.0f};
  for (const int width : {1, 3, 4, 5, 7, 8, 9, 13, 16, 21}) {
    for (const int misalignment : {0, 4, 12}) {
      SCOPED_TRACE(testing::Message() << "width " << width << ", misaligned by " << misalignment);
      const Placement placement = {.padding = 32, .misalignment = misalignment};
      Frame in(OXELUID_RGBA_FLOAT, width, 3, placement);
      in.FillNoise(uint32_t(width), NoiseRange::kWide);
      float* samples = in.At<float>();
      for (int i = 0; i < 4 * width; i += 3) samples[i] = specials[(i / 3) % std::size(specials)];
      std::vector<Frame> results;
      for (const Path path : kBothPaths) {
        Frame out(OXELUID_RGBA_FLOAT, width, 3, placement);
        out.FillNoise(7);
        Frame same = in;
        for (Frame* target : {&out, &same}) {
          Limiter effect;
          effect.m_nMode = koJXLegalizeShowIllegal;
          Connect(effect, target == &same ? same : in, *target);
          EXPECT_TRUE(VerifiesAndExecutes(effect));
          EXPECT_TRUE(target->PaddingIsIntact());
          results.push_back(*target);
        }
      }
      EXPECT_TRUE(SameBytes(results[0], results[2]));
      EXPECT_TRUE(SameBytes(results[1], results[3]));
    }
  }
}

TEST(Legalize, ShowsIllegalFloatPixelsOfEdgeValuesInLanesWithTheScalarBits) {
  // Every pixel of three of these values: black, white and the primaries put luma and chroma exactly on their limits,
  // and NaNs of both signs, or a NaN and an infinite difference, meet in one sum, which keeps its first operand's NaN:
  // (-NaN, NaN, NaN) marks -NaN.
  const float values[] = {NAN, -NAN, INFINITY, -INFINITY, -0.0f, 0.0f, 1e-40f, -1e-40f, 0.5f, 1.0f, 1.0000001f, 2.0f};
  constexpr int kCount = std::size(values);
  Frame in(OXELUID_RGBA_FLOAT, kCount * kCount * kCount, 1);
  in.Paint([&](int x, int) {
    return Samples(values[x % kCount], values[x / kCount % kCount], values[x / kCount / kCount], 0.25);
  });
  std::vector<Frame> results;
  for (const Path path : kBothPaths) {
    Frame out = in.Blank();
    Limiter effect;
    effect.m_nMode = koJXLegalizeShowIllegal;
    Connect(effect, in, out);
    EXPECT_TRUE(VerifiesAndExecutes(effect));
    const float* marked = out.At<float>(1);
    EXPECT_TRUE(std::isnan(marked[0]) && std::signbit(marked[0]) && std::signbit(marked[1]) && std::signbit(marked[2]));
    results.push_back(out);
  }
  EXPECT_TRUE(SameBytes(results[0], results[1]));
}

TEST(Legalize, RgbaModes) {
  OneInputRun<Limiter> fixed(Frame::FromRow(OXELUID_RGBA_S2_14, {20000, 0, 0, -5}));
  EXPECT_EQ(fixed.VerifyAndRun().Row(), Samples(16384, 0, 0, 0));
  OneInputRun<Limiter> floats(Frame::FromRow(OXELUID_RGBA_FLOAT, {1.5, 0.5, -0.2, 2.0}));
  EXPECT_EQ(floats.VerifyAndRun().Row(), Samples(1.0, 0.5, 0.0, 1.0));

  OneInputRun<Limiter> show(Frame::FromRow(OXELUID_RGBA_FLOAT, {1.2, 0.5, 0.5, 0.25, 2, 2, 2, 0.5}));
  show.m_nMode = koJXLegalizeShowIllegal;
  const Samples shown = show.VerifyAndRun().Row();
  const double half = (0.299f * 1.2f + 0.587f * 0.5f + 0.114f * 0.5f) * 0.5f;
  EXPECT_NEAR(shown[0], half + 0.4, 1e-6);
  EXPECT_NEAR(shown[1], half, 1e-6);
  EXPECT_EQ(shown[3], 0);  // alpha is not written
  EXPECT_EQ(Samples(std::vector<double>(shown.begin() + 4, shown.end())), Samples(0, 0, 1, 0));

  // Mode 4 brings every pixel inside the RGB range; level 0 keeps luma.
  const Frame noise = Frame::Noise(OXELUID_RGBA_FLOAT, 16, 4, 9, NoiseRange::kWide);
  OneInputRun<Limiter> adjust(noise);
  adjust.m_nMode = koJXLegalizeLumaAndSaturation;
  const Frame adjusted = adjust.VerifyAndRun();
  for (int y = 0; y < 4; ++y) {
    const Samples row = adjusted.Row(y);
    for (size_t i = 0; i < row.size(); ++i) {
      if (i % 4 != 3) {
        EXPECT_TRUE(row[i] >= -1e-5 && row[i] <= 1 + 1e-5) << row[i];
      }
    }
  }

  // On 8-bit RGBA, mode 5 is the grey of the colour correction.
  const Frame bytes = Frame::FromRow(OXELUID_RGBA_RAW_32, {200, 100, 50, 77});
  OneInputRun<Limiter> grey(bytes, koJXModeColor);
  grey.m_nMode = koJXLegalizeShowIllegal;
  EXPECT_EQ(grey.VerifyAndRun().Row(), Samples(62, 62, 62, 77));
  for (const uint32_t mode : {1u, 2u, 3u, 4u}) {
    OneInputRun<Limiter> copy(bytes);
    copy.m_nMode = mode;
    EXPECT_EQ(copy.VerifyAndRun().Row(), bytes.Row()) << mode;
  }
}

TEST(Legalize, RgbaSafeColourMixesByMaskAndChannels) {
  const Frame in = Frame::FromRow(OXELUID_RGBA_RAW_32, {255, 0, 0, 200, 255, 0, 0, 100, 255, 0, 0, 10});
  OneInputRun<Limiter> limited(in);
  limited.m_nMode = koJXLegalizeSafeRGB;
  limited.m_fRGBMax = 0.5f;
  const Samples full = limited.VerifyAndRun().Row();
  EXPECT_EQ(full, Samples(128, 0, 0, 200, 128, 0, 0, 100, 128, 0, 0, 10));
  limited.SetProcessingMode(koJXModeChannel1 | koJXModeAlpha);
  EXPECT_EQ(limited.Run().Row(), in.Row());
  limited.SetProcessingMode(koJXModeAllChannels);
  const Samples mixed = limited.Through(Frame::FromRow(OXELUID_MONO_RAW_8, {0, 255, 128})).Row();
  EXPECT_EQ(mixed, Samples(255, 0, 0, 200, 128, 0, 0, 100, 191, 0, 0, 10));
}

TEST(Legalize, CopiesAndKeepsTheAlphaPlane) {
  const Frame in = Frame::Noise(OXELUID_CbYCrYA_24, 10, 3, 4, NoiseRange::kWide);
  for (const uint32_t mode : {1u, 5u, 8u, 9u}) {
    OneInputRun<Limiter> run(in);
    run.m_nMode = mode;
    const Frame out = run.VerifyAndRun();
    for (int y = 0; y < 3; ++y) EXPECT_EQ(out.AlphaRow(y), in.AlphaRow(y)) << mode;
    if (mode == 9) {
      EXPECT_TRUE(SamePixels(out, in));
    }
  }
}

TEST(Legalize, RefusesARowItCannotAllocate) {
  EXPECT_TRUE(KeepsContract<Limiter>(
      [](Limiter& l) { l.m_nMode = koJXLegalizeSafeRGB; },
      {.formats = {OXELUID_CbYCrY_16, OXELUID_RGBA_FLOAT}, .roi = false, .fields = false, .mask = false}));
}

/// The legaliser, and the colour correction that it runs to show what is illegal, refuse in Execute each 4:2:2
/// placement that Verify refuses for cutting pairs, with its code and before they write, and keep whole the pairs of
/// the others.
TEST(Legalize, ExecuteRefusesThePlacementsThatCutPairsAsVerifyDoes) {
  const PairSweep legalised = ExpectOneInputKeepsThePairsThatVerifyKeeps<koJXLegalizeImg>();
  EXPECT_GT(legalised.accepted, 0);
  EXPECT_GT(legalised.refused, legalised.accepted);
  const PairSweep corrected = ExpectOneInputKeepsThePairsThatVerifyKeeps<koJXColorCorrectionImg>();
  EXPECT_GT(corrected.accepted, 0);
  EXPECT_GT(corrected.refused, corrected.accepted);
}

}  // namespace
}  // namespace jxtest
