/*
 * Tests the conversion of RGB images to YCbCr, in 4:2:2 pairs and with full chroma, against a
 * model in double precision. ExactYcc converts one input pixel, ExactPixel arranges and filters
 * the results as the output format stores them, and ConvertsToExactYcc compares a converted frame
 * with that. The later tests fix what the model leaves open: how ties round, where dithering
 * applies and how it is seeded, and where vector blocks give way to scalar code. Several of them
 * pick an input whose exact result lies near a rounding boundary, so that the output code reveals
 * which path produced a pixel.
 */
#include "jx/convert/rgb_to_ycc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "convert/ycc_model.h"
#include "jx/base/cpu_support.h"
#include "jx/convert/convert_image.h"
#include "support/effect_contract.h"
#include "support/paths.h"
#include "support/runs.h"
#include "support/status.h"

namespace jxtest {
namespace {

using Converter = koJXRGBAORDIB2YCCA;
using kojx::FindFormat;
using kojx::FormatInfo;

Frame ToYcc(const Frame& in, const _hmwUID& format, const ConvertOptions& options = {}) {
  return Converted<Converter>(in, format, options);
}

/// The normalised YCbCr of a pixel. Edge pixels repeat.
Ycca ExactYcc(const Frame& in, int x, const FormatInfo& to) {
  const FormatInfo& from = FindFormat(in.Format());
  const Scales scales = ScalesOf(from);
  // The filter asks for up to two pixels beyond either end of the row, and clamping gives it the
  // edge pixel there.
  const Samples pixel = in.Pixel(std::clamp(x, 0, in.Width() - 1));
  const bool bgr = oxelIsFormatBGR(in.Format());
  const double red = scales.color.Decode(pixel[bgr ? 2 : 0]);
  const double blue = scales.color.Decode(pixel[bgr ? 0 : 2]);
  const double alpha = from.HasAlpha() ? scales.alpha.Decode(pixel[3]) : 1;
  return ToYcca({red, scales.color.Decode(pixel[1]), blue, alpha}, to);
}

/// The unrounded samples of an output pixel.
Samples ExactPixel(const Frame& in, int x, const FormatInfo& to, const ConvertOptions& options) {
  // Columns count in the whole input, not in the region, so the filter's taps may read real pixels
  // just outside the region.
  const int column = options.roi.offset.x + x;
  const Scales scales = ScalesOf(to);
  const Ycca own = ExactYcc(in, column, to);
  const double y = scales.color.Encode(own.y);
  const double alpha = scales.alpha.Encode(own.alpha);
  if (to.IsYcc4444()) return {scales.chroma.Encode(own.cb), y, scales.chroma.Encode(own.cr), alpha};
  if (!to.HasPixelPairs()) return {y, scales.chroma.Encode(own.cb), scales.chroma.Encode(own.cr), alpha};

  // Both pixels of a pair take their chroma from the even one: the even pixel stores its Cb and
  // the odd pixel its Cr. For x = 5 the centre is the column of x = 4.
  const auto tap = [&](int distance) {
    const Ycca pixel = ExactYcc(in, column - x % 2 + distance, to);
    return x % 2 == 0 ? pixel.cb : pixel.cr;
  };
  // The weights -1, 2, 6, 2, -1 sum to 8, so flat colour passes unchanged. The taps are
  // neighbouring input pixels, not neighbouring pairs.
  const double chroma = options.filter ? (6 * tap(0) + 2 * (tap(-1) + tap(1)) - tap(-2) - tap(2)) / 8 : tap(0);
  std::vector<double> samples = {scales.chroma.Encode(chroma), y};
  // The order of the samples depends on the input format as well as on the output format.
  if (IsLumaFirst(to, FindFormat(in.Format()))) std::swap(samples[0], samples[1]);
  if (to.HasAlpha()) samples.push_back(alpha);
  return samples;
}

// The input is two pixels wider than the output, so a region can start at column 3 and still fill
// 13 pixels, up to the input's right edge.
bool ConvertsToExactYcc(const _hmwUID& from, const _hmwUID& to, const ConvertOptions& options) {
  const Frame in = Frame::Noise(from, 16, 2);
  return ConvertsExactly<Converter>(in, Frame(to, 14, 2), options,
                                    [&](int x) { return ExactPixel(in, x, FindFormat(to), options); });
}

TEST(RgbToYcc, EveryAcceptedPairIsConverted) {
  const ConvertOptions cases[] = {
      {.roi = {0, 0, 14, 2}}, {.roi = {3, 0, 13, 2}}, {.filter = false, .roi = {1, 0, 13, 2}}};
  // The number is pinned so that a pair which drops out of the supported set fails here, instead
  // of just being left out of the loops below.
  EXPECT_EQ(CountPairs(Converter::IsFormatSupported), 724);
  for (const Path path : kBothPaths) {
    for (const ConvertOptions& options : cases) {
      const auto converts = [&](const _hmwUID& from, const _hmwUID& to) {
        return ConvertsToExactYcc(from, to, options);
      };
      EXPECT_EQ(CountConvertedPairs<Converter>(converts), 724);
    }
  }
}

TEST(RgbToYcc, ExecuteRefusesOnlyWhatVerifyRefusesAndWithItsCode) {
  ExpectExecuteToRefuseOnlyWhatVerifyRefuses<Converter>();
}

// Verify is the stricter of the two: it refuses these pairs, yet running the conversion gives the
// exact samples. A refusal by Verify therefore doesn't foretell one by Execute.
TEST(RgbToYcc, VerifyRefusesSomePairsThatExecuteConverts) {
  const std::pair<_hmwUID, _hmwUID> pairs[] = {{OXELUID_RGBA_RAW_32, OXELUID_CbYCrY_10_6_FR},
                                               {OXELUID_DIB_RAW_24, OXELUID_CbYCrY709A_24},
                                               {OXELUID_BGRA_RAW_32, OXELUID_CbYCrA_10_6_4444}};
  for (const auto& [from, to] : pairs) {
    const Frame in(from, 2, 1), out(to, 2, 1);
    EXPECT_EQ(VerifyError(Connected<Converter>(in, out)), oxelErrFormatRefused);
    EXPECT_TRUE(ConvertsToExactYcc(from, to, {.roi = {0, 0, 14, 2}}));
  }
}

TEST(RgbToYcc, RefusesAPairWithoutRowsOnlyWhereARowIsConverted) {
  ExpectOnlyRunsOfRowsToRefuse<Converter>(OXELUID_RGBA_HALF, OXELUID_CbYCrY_16);
  ExpectOnlyRunsOfRowsToRefuse<Converter>(OXELUID_DIB_RAW_32, OXELUID_CbYCrA_8_4444);
  ExpectOnlyRunsOfRowsToRefuse<Converter>(OXELUID_RGBA_10_6, OXELUID_YCCA_RAW_32);
}

TEST(RgbToYcc, AsksForRowsWithoutThrowingWhereMemoryRunsOut) {
  ExpectTheQuestionOfRowsToSurviveAFailingAllocation<Converter>(OXELUID_RGBA_FLOAT, OXELUID_CbYCrY_FLOAT);
  ExpectTheQuestionOfRowsToSurviveAFailingAllocation<Converter>(OXELUID_RGBA_RAW_32, OXELUID_CbYCrA_8_4444);
  int needs_intermediate = -1;
  // The guard lives to the end of the test, so the call below has to find its answer while
  // allocation fails.
  const FailingAllocation allocation(0);
  EXPECT_EQ(koJXIsConversionSupported(OXELUID_RGBA_FLOAT, OXELUID_CbYCrY_FLOAT, needs_intermediate), 1);
}

TEST(RgbToYcc, RefusesToStartInsideAnOutputPair) {
  const Frame in = Frame::Noise(OXELUID_RGBA_RAW_32, 4, 1);
  Frame pairs(OXELUID_CbYCrY_16, 6, 1), packed(OXELUID_YCCA_RAW_32, 6, 1);
  // Offset 1 would begin on the Cr half of a pair. The 4:4:4:4 output below has whole pixels and
  // takes the same offset.
  EXPECT_EQ(ConversionError<Converter>(in, pairs, {.offset = {1, 0}}), oxelErrInvalidYCCRegion);
  EXPECT_EQ(pairs, pairs.Blank());
  EXPECT_EQ(ConversionError<Converter>(in, packed, {.offset = {1, 0}}), oxelErrNone);
}

TEST(RgbToYcc, FilterSpreadsChromaButNotLuma) {
  Frame in(OXELUID_RGB_10LE, 6, 1);
  in.SetPixel(2, 0, {1023, 0, 0});
  // Red alone has a Cb of 128 - 37.8 and a Cr of 128 + 112. At pixel 2 the weight 6/8 gives 99.6
  // and 212; at pixels 0 and 4 the weight -1/8 gives 132.7 and 114. Luma stays at pixel 2.
  EXPECT_EQ(ToYcc(in, OXELUID_CbYCrY_16).Row(), Samples(133, 16, 114, 16, 100, 81, 212, 16, 133, 16, 114, 16));
}

TEST(RgbToYcc, TheOddLastByteIsTruncated) {
  const Frame gray = Frame::Solid(OXELUID_RGBA_RAW_32, 5, 1, {128, 128, 128, 255});
  // The exact Y is 16 + 128 / 255 * 219 = 125.93. Four pixels round it to 126, while the last one,
  // which has no partner, cuts it to 125 and its chroma from just below 128 to 127.
  EXPECT_EQ(ToYcc(gray, OXELUID_YCC_422_16).Row(), Samples(126, 128, 126, 128, 126, 128, 126, 128, 125, 127));
}

TEST(RgbToYcc, ByteBlocksUseCoarserWeights) {
  // Y is 121.5025 with the weights of the pairs, and 121.4997 with those of the blocks.
  const auto lumas = [](const Frame& in) {
    const Frame out = ToYcc(in, OXELUID_YCC_422_16);
    return Samples(out.Sample(0, 0), out.Sample(3, 0), out.Sample(4, 0));
  };
  const Frame rgba = Frame::Solid(OXELUID_RGBA_RAW_32, 6, 1, {0, 185, 125, 255});
  // Pixels 0 and 3 lie in a block of four and pixel 4 after it. Input of three bytes a pixel, and
  // the scalar path, give 122 throughout.
  EXPECT_EQ(lumas(rgba), Samples(121, 121, 122));
  EXPECT_EQ(lumas(Frame::Solid(OXELUID_RGB_RAW_24, 6, 1, {0, 185, 125})), Samples(122, 122, 122));
  const ScalarPathGuard guard;
  EXPECT_EQ(lumas(rgba), Samples(122, 122, 122));
}

TEST(RgbToYcc, FilteredBytesRoundHalvesUp) {
  // Filtered, blue is -0.5, 3 and -0.5 at the even pixels, and Cb is 128 + 0.511 * blue.
  Frame in(OXELUID_RGBA_RAW_32_VIDEO, 6, 1);
  in.SetPixel(2, 0, {0, 0, 4, 0});
  const Frame out = ToYcc(in, OXELUID_CbYCrY_16);
  // Were -0.5 rounded away from zero to -1, Cb would be 127.49 and the outer samples 127. The
  // middle one is 128 + 0.511 * 3 = 129.53.
  EXPECT_EQ(Samples(out.Sample(0, 0), out.Sample(2, 0), out.Sample(4, 0)), Samples(128, 130, 128));
}

TEST(RgbToYcc, BlocksRoundTiesToEvenAndTheRestAwayFromZero) {
  // An alpha of 2.5 codes in S2.14 shows which pixels lie in blocks.
  const Frame in = Frame::Solid(OXELUID_RGBA_FLOAT, 15, 1, {0, 0, 0, 2.5 / 16384});
  const auto pixels_in_blocks = [&](const _hmwUID& format, const ConvertOptions& options) {
    const Samples alphas = ToYcc(in, format, options).AlphaRow();
    // A tie to even gives 2 and rounding away from zero gives 3, so the index of the first 3 is
    // the number of pixels converted in blocks.
    return std::ranges::find(alphas, 3) - alphas.begin();
  };
  EXPECT_EQ(pixels_in_blocks(OXELUID_CbYCrYA_S2_14, {.filter = true}), 12);
  EXPECT_EQ(pixels_in_blocks(OXELUID_CbYCrYA_S2_14, {.filter = false}), 8);
  EXPECT_EQ(pixels_in_blocks(OXELUID_CbYCrA_S2_14_4444, {}), 12);
  EXPECT_EQ(pixels_in_blocks(OXELUID_CbYCrA_S2_14_4444, {.dither = true}), 0);
  const ScalarPathGuard guard;
  EXPECT_EQ(pixels_in_blocks(OXELUID_CbYCrYA_S2_14, {}), 0);
}

TEST(RgbToYcc, InputsWithoutAlphaRoundHalvesUpEverywhere) {
  // In 10.6 codes this is a luma of exactly 100.5, which ties to even would turn into 100.
  constexpr int kGray = 100 * 256 + 128;
  const Frame out = ToYcc(Frame::Solid(OXELUID_RGB_10_6, 9, 1, {kGray, kGray, kGray}), OXELUID_YCC_422_16);
  for (int x = 0; x < 9; ++x) EXPECT_EQ(out.Sample(x, 0), 101);
}

TEST(RgbToYcc, HugeValuesSaturateAndNaNGivesTheLowestCode) {
  const struct {
    _hmwUID format;
    double lowest, highest;
  } outputs[] = {{OXELUID_CbYCrY_16, 0, 255}, {OXELUID_CbYCrY_10_6, 0, 65535}, {OXELUID_CbYCrY_S2_14, -32768, 32767}};
  for (const auto& [format, lowest, highest] : outputs) {
    for (const double value : {1e30, -1e30, double{NAN}}) {
      for (const Frame& in : {Frame::Solid(OXELUID_RGBA_FLOAT, 7, 1, {value, value, value, 1}),
                              Frame::Solid(OXELUID_RGB_FLOAT, 7, 1, {value, value, value})}) {
        for (const bool dither : {false, true}) {
          const Frame out = ToYcc(in, format, {.dither = dither});
          // The comparison is false for NaN, so NaN shares the expectation of the negative value.
          // Seven pixels cover a block of four and the three after it.
          for (int x = 0; x < 7; ++x) EXPECT_EQ(out.Sample(x, 0, 1), value > 0 ? highest : lowest);
        }
      }
    }
  }
}

TEST(RgbToYcc, DitherKeepsTheMeanWhereItApplies) {
  // All four frames hold the same gray: 102 / 255 is 0.4, and 26522 / 256 is 103.6, the luma that
  // 0.4 gives as 16 + 0.4 * 219.
  const Frame bytes = Frame::Solid(OXELUID_RGBA_RAW_32, 200, 1, {102, 102, 102, 255});
  const Frame floats = Frame::Solid(OXELUID_RGBA_FLOAT, 200, 1, {0.4, 0.4, 0.4, 1});
  const Frame without_alpha = Frame::Solid(OXELUID_RGB_FLOAT, 200, 1, {0.4, 0.4, 0.4});
  const Frame ten_six = Frame::Solid(OXELUID_RGBA_10_6, 200, 1, {26522, 26522, 26522, 0});
  const auto mean_luma = [](const Frame& in, const _hmwUID& format) {
    return MeanSample(ToYcc(in, format, {.dither = true}), 1);
  };
  for (const Path path : kBothPaths) {
    for (const _hmwUID& format : {OXELUID_CbYCrY_16, OXELUID_CbYCrA_8_4444}) {
      EXPECT_NEAR(mean_luma(bytes, format), 103.6, 0.01);
      EXPECT_NEAR(mean_luma(floats, format), 103.6, 0.01);
    }
    // Dithering doesn't apply to these inputs, so each pixel rounds 103.6 to 104 and the mean
    // moves with it.
    EXPECT_EQ(mean_luma(without_alpha, OXELUID_CbYCrY_16), 104);
    EXPECT_EQ(mean_luma(ten_six, OXELUID_CbYCrY_16), 104);
  }
}

TEST(RgbToYcc, DitherStartsAgainAfterTheBlocks) {
  const Frame in = Frame::Solid(OXELUID_RGBA_FLOAT, 7, 16, {0.4, 0.3, 0.2, 0.35});
  const Frame out = ToYcc(in, OXELUID_CbYCrYA_24, {.dither = true});
  // Pixels 4 to 6 follow the only block, and their dither repeats that of pixels 0 to 2. Since 4
  // is even, Cb and Cr fall on the same places in both crops.
  EXPECT_EQ(out.Crop({4, 0, 3, 16}), out.Crop({0, 0, 3, 16}));
}

TEST(RgbToYcc, DitherIsSeededByTheInputRow) {
  const Frame floats = Frame::Noise(OXELUID_RGBA_FLOAT, 32, 8);
  // A region that starts at row 3 must dither as the whole image does there, so that converting in
  // bands leaves no seams.
  EXPECT_EQ(ToYcc(floats, OXELUID_CbYCrY_16, {.dither = true, .roi = {0, 3, 32, 4}}),
            ToYcc(floats, OXELUID_CbYCrY_16, {.dither = true}).Crop({0, 3, 32, 4}));

  // Between 8-bit formats the seeds run backwards over the rows that are written, unless the fields are split.
  const Frame bytes = Frame::Solid(OXELUID_RGBA_RAW_32, 32, 8, {10, 120, 200, 255});
  const Frame split = ToYcc(bytes, OXELUID_CbYCrY_16_SF_TFF, {.dither = true});
  const Frame whole = ToYcc(bytes, OXELUID_CbYCrY_16, {.dither = true});
  const Frame odd =
      ToYcc(bytes, OXELUID_CbYCrY_16, {.dither = true, .mode = koJXModeAllChannels | koJXModeSkipEvenLines});
  // The frame is one flat colour, so rows can differ by their seed alone. Without this check the
  // comparisons below could pass on identical rows.
  EXPECT_NE(split.Row(0), split.Row(7));
  for (int y = 0; y < 8; ++y) EXPECT_EQ(whole.Row(y), split.Row(7 - y));
  // With even lines skipped the backward count begins at row 1, which takes the seed that row 0
  // has in the whole image: row 1 matches split row 7, and row 7 matches split row 1.
  for (int y = 1; y < 8; y += 2) EXPECT_EQ(odd.Row(y), split.Row(8 - y));
}

TEST(RgbToYcc, OnlyRunsBetweenBytesIgnoreTheInterrupt) {
  const Frame in = Frame::Noise(OXELUID_RGBA_RAW_32, 4, 3);
  EXPECT_EQ(RowsWrittenWhenInterrupted<Converter>(in, OXELUID_CbYCrY_16), 3);
  EXPECT_EQ(RowsWrittenWhenInterrupted<Converter>(in, OXELUID_CbYCrY_10_6), 1);
  // This output is bytes too, but it has no pixel pairs, and its run stops after the first row.
  EXPECT_EQ(RowsWrittenWhenInterrupted<Converter>(in, OXELUID_YCCA_RAW_32), 1);
}

TEST(RgbToYcc, ByteCoefficientsAreTheExactWeightsRounded) {
  // The weights of Y, Cb and Cr start at these slots, each as three numbers in the order red,
  // green, blue.
  constexpr int kFirstSlots[] = {0, 5, 8};
  for (const _hmwUID& to : {OXELUID_CbYCrY_16, OXELUID_CbYCrY709_16}) {
    for (const _hmwUID& from : {OXELUID_RGB_RAW_24, OXELUID_RGB_RAW_24_VIDEO}) {
      int integers[15];
      long long words[3];
      Converter().InitCoeff(from, to, integers, words);
      const auto [kr, kb] = LumaShares(FindFormat(to));
      const double span = ScalesOf(FindFormat(from)).color.span;
      const double shares[] = {kr, 1 - kr - kb, kb};
      for (int i = 0; i < 3; ++i) {
        // Chroma is the difference from luma, scaled to span 224 codes. For red in Y, with a share
        // of 0.299 and a span of 255, the weight is 0.2568, or 16829 in units of 1/65536.
        const double weights[] = {shares[i] * 219 / span, ((i == 2) - shares[i]) / (2 - 2 * kb) * 224 / span,
                                  ((i == 0) - shares[i]) / (2 - 2 * kr) * 224 / span};
        for (int channel = 0; channel < 3; ++channel) {
          EXPECT_EQ(integers[kFirstSlots[channel] + i], std::lround(weights[channel] * 65536));
          // Each word packs three signed 16-bit weights with red lowest. The cast drops the higher
          // ones and restores the sign, which chroma weights need.
          EXPECT_EQ(static_cast<int16_t>(words[channel] >> 16 * i), std::lround(weights[channel] * 32768));
        }
      }
    }
  }
}

TEST(RgbToYcc, LineFunctionsConvertOneRow) {
  Converter converter;
  int integers[15];
  long long words[3];
  converter.InitCoeff(OXELUID_BGRA_RAW_32, OXELUID_CbYCrYA_24, integers, words);
  const Frame in = Frame::Noise(OXELUID_BGRA_RAW_32, 203, 1);
  const ConvertOptions middle = {.roi = {1, 0, 201, 1}};
  const uint8_t* source = in.At<uint8_t>(1);
  Frame out(OXELUID_CbYCrYA_24, 201, 1);
  uint8_t* pairs = out.At<uint8_t>();
  uint8_t* alpha = out.AlphaAt<uint8_t>();

  // The source points at column 1 of 203, so -1 and 201 are the image's first and last columns as
  // seen from there. They bound the filter's taps, while the later 201 is the width to write.
  converter.Convert8_RGBA2YCCA422_Line_SSE2(source, -1, 201, pairs, alpha, 201, integers, words, 1, 1, 1);
  EXPECT_TRUE(SamePixels(out, ToYcc(in, out.Format(), middle)));
  converter.Convert8_RGBA2YCCA422_Line(source, -1, 201, pairs, alpha, 201, integers, 1, 1, 1, 1);
  // Set only after the direct call, the guard puts the reference conversion on the scalar path,
  // which is the one the line function above must match.
  const ScalarPathGuard guard;
  EXPECT_TRUE(SamePixels(out, ToYcc(in, out.Format(), middle)));

  // Each Y is 125.93 and each chroma just below or at 128. Y starts with nothing, and Cb with a half.
  const std::vector<uint8_t> gray(4 * 3, 128);
  std::vector<uint8_t> row(8);
  converter.Convert8_RGBA2YCCA422_Line_Dithering(gray.data(), 0, 3, row.data(), nullptr, 4, integers, 0, 0, 0, 0, 0.0f,
                                                 0.5f, 0.0f);
  // Sums are truncated and the fraction is carried on: 125.93 gives 125, then 125.93 + 0.93 =
  // 126.86 gives 126, and 126.79 and 126.72 follow. The half given to Cb lifts it from just below
  // 128 to 128.
  EXPECT_EQ(Samples(row), Samples(125, 128, 126, 128, 126, 128, 126, 128));
}

TEST(RgbToYcc, Avx2ByteBlocksGiveTheSse2Bytes) {
  if (!kojx::ProcessorHasAvx2()) GTEST_SKIP() << "The processor has no AVX2.";
  // Either side of the blocks of 4 and 16 pixels, from regions that start anywhere in the image and end at its edge or
  // before it, so that the filter's taps at both ends and the scalar tail move about.
  const _hmwUID* const sources[] = {&OXELUID_BGRA_RAW_32, &OXELUID_RGBA_RAW_32_VIDEO};
  const _hmwUID* const outputs[] = {&OXELUID_CbYCrY709_16, &OXELUID_YCC_422_16, &OXELUID_CbYCrYA_24};
  uint32_t seed = 0;
  for (const int width : {1, 2, 3, 4, 5, 7, 8, 9, 11, 12, 13, 15, 16, 17, 19, 23, 24, 25, 31, 32, 33, 35, 67}) {
    for (const int beyond : {0, 1, 2, 3, 6}) {
      ++seed;
      // One counter picks formats and start, so not every combination occurs: the BGRA source
      // always starts at an even column and the other at an odd one. Seed 7 takes the second
      // source, the first output and column 3.
      ExpectSameWithAndWithoutAvx2<Converter>(*sources[seed % 2], *outputs[seed / 2 % 3], static_cast<int>(seed % 4),
                                              width, beyond, seed);
    }
  }
}

TEST(RgbToYcc, KeepsTheContract) {
  const Contract pairs = {.formats = {OXELUID_BGRA_RAW_32, OXELUID_RGB_RAW_24, OXELUID_RGBA_S2_14, OXELUID_RGBA_FLOAT},
                          .output_formats = {OXELUID_CbYCrYA_24, OXELUID_YCC_422_16_SF_PAL, OXELUID_CbYCrYA_10_6,
                                             OXELUID_CbYCrY709_FLOAT, OXELUID_CbYCrA_8_4444}};
  EXPECT_TRUE(KeepsContract<Converter>(pairs));
  EXPECT_TRUE(KeepsContract<Converter>(
      [](Converter& converter) {
        converter.SetDoFiltering(0);
        converter.SetDoDithering(1);
      },
      pairs));
  // Agreement of the paths is demanded here of inputs without alpha. Float input with alpha
  // couldn't meet it, since blocks round its ties to even and scalar code doesn't.
  EXPECT_TRUE(KeepsContract<Converter>(
      Contract{.formats = {OXELUID_RGB_10BE, OXELUID_RGB_16BE_QTVIDEO, OXELUID_RGB_S2_14, OXELUID_BGR_RAW_24},
               .output_formats = {OXELUID_CbYCrY_10_6, OXELUID_CbYCrY_S2_14, OXELUID_CbYCrY_FLOAT},
               .sizes = {{1, 1}, {7, 2}, {1001, 3}},
               .noise = NoiseRange::kWide,
               .paths_agree = true}));
  EXPECT_TRUE(KeepsContract<Converter>(Contract{.formats = {OXELUID_RGB_10BE, OXELUID_RGB_16, OXELUID_BGRA_10_6},
                                                .output_formats = {OXELUID_CbYCrY_16}}));
  EXPECT_TRUE(KeepsContract<Converter>(
      Contract{.formats = {OXELUID_BGR_RAW_24, OXELUID_DIB_RAW_32}, .output_formats = {OXELUID_YCCA_RAW_32}}));
}

}  // namespace
}  // namespace jxtest
