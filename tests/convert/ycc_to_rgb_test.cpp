/*
 * Checks koJXYCCA2RGBA against a model in double and pins down the rounding that differs between
 * its runs. ConvertsToExactRgb makes a noise frame and hands ConvertsExactly a function for the
 * expected pixel: CodesAt finds the Y, Cb and Cr that belong to a column, and ExactRgb decodes
 * them, applies the matrix and encodes the result for the output. Several later tests use solid
 * colors that sit on a rounding tie, so that the result tells whether a pixel went through a block
 * or through the code for the pixels left over. The last ones compare the AVX2 and SSE2 paths and
 * run the shared contract.
 */
#include "jx/convert/ycc_to_rgb.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <vector>

#include "convert/ycc_model.h"
#include "jx/base/cpu_support.h"
#include "support/effect_contract.h"
#include "support/paths.h"
#include "support/runs.h"
#include "support/status.h"

namespace jxtest {
namespace {

using Converter = koJXYCCA2RGBA;
using kojx::FindFormat;
using kojx::FormatInfo;

Frame ToRgb(const Frame& in, const _hmwUID& format, const ConvertOptions& options = {}) {
  return Converted<Converter>(in, format, options);
}

/// The codes of Y, Cb and Cr at a column of an image at least two pixels wide.
std::array<double, 3> CodesAt(const Frame& in, int x, const FormatInfo& to, bool filter) {
  const FormatInfo& from = FindFormat(in.Format());
  const Samples pixel = in.Pixel(x);
  // The samples of a 4:4:4:4 pixel lie as Cb, Y, Cr, whereas the formats of the next line begin
  // with Y.
  if (from.IsYcc4444()) return {pixel[1], pixel[0], pixel[2]};
  if (!from.HasPixelPairs()) return {pixel[0], pixel[1], pixel[2]};

  // The index of the chroma sample among a pixel's two; luma has the other, 1 - place. The order
  // can depend on the output as well, so both formats are asked.
  const int place = IsLumaFirst(from, to) ? 1 : 0;
  // Cb lies in the even column of a pair and Cr in the odd one, and each is held against the
  // image's edge by itself. In an image 5 wide, pixel 3 averages the Cb of columns 2 and 4 but
  // keeps the Cr of column 3, as there is no column 5.
  const auto chroma = [&](int column) {
    // An odd width leaves the last pixel without a Cr, so it takes that of the pair before: pixel
    // 4 of 5 reads column 3.
    if (column == in.Width()) return in.Sample(column - 2, 0, place);
    const bool interpolated = filter && x % 2 == 1 && column + 2 < in.Width();
    return (in.Sample(column, 0, place) + in.Sample(interpolated ? column + 2 : column, 0, place)) / 2;
  };
  return {pixel[1 - place], chroma(x - x % 2), chroma(x - x % 2 + 1)};
}

/// The unrounded samples of an output pixel.
Samples ExactRgb(const Frame& in, int x, const FormatInfo& to, bool filter) {
  const FormatInfo& from = FindFormat(in.Format());
  const Scales source = ScalesOf(from);
  const Scales output = ScalesOf(to);
  const auto [y, cb, cr] = CodesAt(in, x, to, filter);
  // A source without alpha counts as opaque, which an output with alpha must show as its code for
  // 1.
  const double opacity = from.HasAlpha() ? source.alpha.Decode(in.Alpha(x)) : 1;
  const auto [red, green, blue, alpha] =
      ToRgba({source.color.Decode(y), source.chroma.Decode(cb), source.chroma.Decode(cr), opacity}, from);

  std::vector<double> samples = {output.color.Encode(red), output.color.Encode(green), output.color.Encode(blue)};
  // The swap comes before alpha is added, so alpha stays last in both orders.
  if (oxelIsFormatBGR(*to.uid)) std::swap(samples[0], samples[2]);
  if (to.HasAlpha()) samples.push_back(output.alpha.Encode(alpha));
  return samples;
}

bool ConvertsToExactRgb(const _hmwUID& from, const _hmwUID& to, const ConvertOptions& options) {
  // The odd width 23 leaves the last pair without a Cr and so reaches that branch of the model.
  // V210 takes 24, a multiple of its groups of six pixels.
  const Frame in = Frame::Noise(from, oxelIsFormatV210(from) ? 24 : 23, 2);
  // The output's column 0 holds the region's first column, but pairs and neighbors are counted in
  // the image, so the model is given the input column.
  const auto exact = [&](int x) { return ExactRgb(in, options.roi.offset.x + x, FindFormat(to), options.filter); };
  return ConvertsExactly<Converter>(in, Frame(to, 23, 2), options, exact);
}

TEST(YccToRgb, EveryAcceptedPairIsConverted) {
  // The first region takes 23 columns from the left edge, the second stops short so that the
  // filter finds pairs beyond it, and the third is unfiltered with an odd width.
  const ConvertOptions cases[] = {
      {.roi = {0, 0, 23, 2}}, {.roi = {2, 0, 18, 2}}, {.filter = false, .roi = {0, 0, 21, 2}}};
  EXPECT_EQ(CountPairs(Converter::IsFormatSupported), 611);
  for (const Path path : kBothPaths) {
    for (const ConvertOptions& options : cases) {
      const auto converts = [&](const _hmwUID& from, const _hmwUID& to) {
        return ConvertsToExactRgb(from, to, options);
      };
      EXPECT_EQ(CountConvertedPairs<Converter>(converts), 611);
    }
  }
}

TEST(YccToRgb, ExecuteRefusesOnlyWhatVerifyRefusesAndWithItsCode) {
  ExpectExecuteToRefuseOnlyWhatVerifyRefuses<Converter>();
}

TEST(YccToRgb, VerifyRefusesAPairThatExecuteConverts) {
  const Frame in(OXELUID_CbYCrA_8_4444, 2, 1), out(OXELUID_DIB_RAW_32, 2, 1);
  EXPECT_EQ(VerifyError(Connected<Converter>(in, out)), oxelErrFormatRefused);
  EXPECT_TRUE(ConvertsToExactRgb(in.Format(), out.Format(), {.roi = {0, 0, 23, 2}}));
}

TEST(YccToRgb, RefusesAPairWithoutRowsOnlyWhereARowIsConverted) {
  ExpectOnlyRunsOfRowsToRefuse<Converter>(OXELUID_CbYCrY_V210, OXELUID_RGBA_RAW_32);
  ExpectOnlyRunsOfRowsToRefuse<Converter>(OXELUID_YCCA_RAW_64, OXELUID_RGBA_RAW_32);
  ExpectOnlyRunsOfRowsToRefuse<Converter>(OXELUID_YCCA_RAW_32, OXELUID_RGBA_FLOAT);
}

TEST(YccToRgb, AsksForRowsWithoutThrowingWhereMemoryRunsOut) {
  ExpectTheQuestionOfRowsToSurviveAFailingAllocation<Converter>(OXELUID_CbYCrY_FLOAT, OXELUID_RGBA_FLOAT);
  ExpectTheQuestionOfRowsToSurviveAFailingAllocation<Converter>(OXELUID_CbYCrY_16, OXELUID_RGBA_RAW_32);
}

TEST(YccToRgb, RefusesToStartInsideAnInputPair) {
  // Column 1 is the second half of a 4:2:2 pair, whose Cb lies outside the region. The packed
  // pixels carry their own Cb and Cr, so the same region converts.
  const Frame pairs = Frame::Noise(OXELUID_CbYCrY_FLOAT, 6, 1), packed(OXELUID_YCCA_RAW_32, 6, 1);
  Frame out(OXELUID_RGBA_RAW_32, 4, 1);
  EXPECT_EQ(VerificationError<Converter>(pairs, out, {.roi = {1, 0, 4, 1}}), oxelErrInvalidYCCRegion);
  EXPECT_EQ(ConversionError<Converter>(pairs, out, {.roi = {1, 0, 4, 1}}), oxelErrInvalidYCCRegion);
  // The refusal must come before the first write.
  EXPECT_EQ(out, out.Blank());
  EXPECT_EQ(ConversionError<Converter>(packed, out, {.roi = {1, 0, 4, 1}}), oxelErrNone);
}

TEST(YccToRgb, ByteBlocksUseCoarserGains) {
  // Green is 29 in blocks and 30 elsewhere.
  const auto pixels_in_blocks = [](int image_width, const _hmwUID& format, bool filter) {
    // The exact green is 1.1644 * (0 - 16) - 0.3918 * (84 - 128) - 0.8130 * (90 - 128), a hair
    // above 29.5, so slightly coarser gains tip it down to 29.
    const Frame in = Frame::Solid(OXELUID_CbYCrY_16, image_width, 1, {84, 0, 90, 0});
    const Frame out = ToRgb(in, format, {.filter = filter, .roi = {0, 0, 16, 1}});
    int count = 0;
    while (count < 16 && out.Sample(count, 0, 1) == 29) ++count;
    for (int x = count; x < 16; ++x) EXPECT_EQ(out.Sample(x, 0, 1), 30);
    return count;
  };
  EXPECT_EQ(pixels_in_blocks(16, OXELUID_RGBA_RAW_32, false), 16);
  // With the filter, blocks need image to the right of the region: 19 columns leave the last four
  // of the 16 pixels out, and 20 let them in. The 24-bit output below has no such blocks.
  EXPECT_EQ(pixels_in_blocks(19, OXELUID_RGBA_RAW_32, true), 12);
  EXPECT_EQ(pixels_in_blocks(20, OXELUID_RGBA_RAW_32, true), 16);
  EXPECT_EQ(pixels_in_blocks(20, OXELUID_RGB_RAW_24, true), 0);
}

TEST(YccToRgb, InterpolatedBytesRoundHalvesUp) {
  // Cb 100 and 103 give 102, so blue is 128 + 1.732 * (102 - 128). The first block and the pairs after it agree.
  Frame in = Frame::Solid(OXELUID_CbYCrY_16, 8, 1, {100, 128, 128, 128});
  // Rounding 101.5 down would give a blue of 81, and keeping the half would give 82, so 83 shows
  // that the average is rounded up first. Pixel 7 is left out of the check, as it has no pair to
  // its right.
  for (const int x : {2, 6}) in.SetPixel(x, 0, {103, 128});
  const Frame out = ToRgb(in, OXELUID_RGBA_RAW_32_VIDEO);
  for (const int x : {1, 3, 5}) EXPECT_EQ(out.Sample(x, 0, 2), 83);
}

TEST(YccToRgb, DeepBlocksRoundTiesToEven) {
  // Both inputs give a red of 100.5 codes, which shows which pixels lie in blocks.
  const auto pixels_in_blocks = [](const _hmwUID& from, const Samples& pair, const _hmwUID& to, int width) {
    const Frame out = ToRgb(Frame::Solid(from, width, 1, pair), to);
    int count = 0;
    while (count < width && out.Sample(count, 0, 0) == 100) ++count;
    return count;
  };
  const Samples floats = {0, 100.5 / 16384, 0, 100.5 / 16384};
  // Two blocks of four would fit in 9 pixels, yet the second one runs only once there is a tenth.
  EXPECT_EQ(pixels_in_blocks(OXELUID_CbYCrY_FLOAT, floats, OXELUID_RGBA_S2_14, 9), 4);
  EXPECT_EQ(pixels_in_blocks(OXELUID_CbYCrY_FLOAT, floats, OXELUID_RGBA_S2_14, 10), 8);

  // A 10.6 word is 256 times the byte code, and the video output keeps the same levels, so this
  // luma stays at 100.5.
  constexpr int kLuma = 100 * 256 + 128;
  const Samples words = {32768, kLuma, 32768, kLuma}, with_alpha = {32768, kLuma, 32768, kLuma, 0};
  EXPECT_EQ(pixels_in_blocks(OXELUID_CbYCrY_10_6, words, OXELUID_RGBA_RAW_32_VIDEO, 10), 8);
  EXPECT_EQ(pixels_in_blocks(OXELUID_CbYCrYA_10_6, with_alpha, OXELUID_RGBA_RAW_32_VIDEO, 10), 4);
  EXPECT_EQ(pixels_in_blocks(OXELUID_CbYCrY_10_6, words, OXELUID_RGB_RAW_24_VIDEO, 10), 0);
}

TEST(YccToRgb, ALonePixelHasNeutralCr) {
  // White comes out because the absent Cr counts as 128; a 0 in its place would pull red down to
  // about 51.
  const Frame bytes = Frame::FromRow(OXELUID_CbYCrY_16, {128, 235});
  EXPECT_EQ(ToRgb(bytes, OXELUID_RGB_RAW_24).Row(), Samples(255, 255, 255));
  EXPECT_EQ(ToRgb(bytes, OXELUID_RGBA_S2_14).Row(), Samples(16384, 16384, 16384, 16384));
  EXPECT_EQ(ToRgb(Frame::FromRow(OXELUID_CbYCrY_10_6, {32768, 60160}), OXELUID_RGB_RAW_24).Row(),
            Samples(255, 255, 255));

  // Only a run between bytes borrows it from left of the region.
  const Frame reddish = Frame::FromRow(OXELUID_CbYCrY_16, {128, 16, 240, 16, 128, 16});
  // Column 2 has no Cr, and column 1 holds 240, so red is 0.5 * 1.402 * 255 = 178.8. The S2.14 run
  // below takes a neutral Cr instead and gives black.
  EXPECT_EQ(ToRgb(reddish, OXELUID_RGB_RAW_24, {.roi = {2, 0, 1, 1}}).Row(), Samples(179, 0, 0));
  EXPECT_EQ(ToRgb(reddish, OXELUID_RGBA_S2_14, {.roi = {2, 0, 1, 1}}).Row(), Samples(0, 0, 0, 16384));
}

TEST(YccToRgb, DitherKeepsTheMeanAndSurvivesNaN) {
  for (const _hmwUID& format : {OXELUID_BGRA_RAW_32, OXELUID_RGB_RAW_24}) {
    Frame in = Frame::Solid(OXELUID_CbYCrY_FLOAT, 203, 1, {0, 100.3 / 255, 0, 100.3 / 255});
    // NaN must become 0 and infinity 255 without spoiling the pixels that follow, which the mean
    // over columns 2 to 201 would reveal.
    in.SetPixel(0, 0, {0, NAN});
    in.SetPixel(1, 0, {0, INFINITY});
    const Frame out = ToRgb(in, format, {.dither = true});
    for (int channel = 0; channel < 3; ++channel) {
      EXPECT_EQ(out.Sample(0, 0, channel), 0);
      EXPECT_EQ(out.Sample(1, 0, channel), 255);
      double sum = 0;
      for (int x = 2; x < 202; ++x) sum += out.Sample(x, 0, channel);
      EXPECT_NEAR(sum / 200, 100.3, 0.01);
      // The last of the 203 columns has no partner and must be 100.3 rounded plainly, so it stays
      // out of the mean.
      EXPECT_EQ(out.Sample(202, 0, channel), 100);
    }
  }
}

TEST(YccToRgb, DitherStartsByPlaceInBlocksAndAgainByColorAfterThem) {
  // Gray gives the three colors one value, so differences between samples come from the dither
  // alone. Width 6 is one block of four and two pixels after it.
  const Frame gray = Frame::Solid(OXELUID_CbYCrY_FLOAT, 6, 16, {0, 100.3 / 255, 0, 100.3 / 255});
  const Frame rgba = ToRgb(gray, OXELUID_RGBA_RAW_32, {.dither = true});
  const Frame bgra = ToRgb(gray, OXELUID_BGRA_RAW_32, {.dither = true});
  // After the block the pattern starts again, as at column 0.
  EXPECT_EQ(rgba.Crop({4, 0, 2, 16}), rgba.Crop({0, 0, 2, 16}));
  EXPECT_TRUE(SamePixelsInside({0, 0, 4, 16}, bgra, rgba));
  // Past the block the dither goes with the color: red matches red, at index 2 in BGRA and 0 in
  // RGBA.
  for (int y = 0; y < 16; ++y) EXPECT_EQ(bgra.Sample(4, y, 2), rgba.Sample(4, y, 0));
}

TEST(YccToRgb, DitherIsSeededByTheInputRow) {
  const Frame in = Frame::Noise(OXELUID_CbYCrYA_S2_14, 32, 8);
  // Row 3 must be dithered alike whether the run starts there or at row 0.
  EXPECT_EQ(ToRgb(in, OXELUID_RGBA_RAW_32, {.dither = true, .roi = {0, 3, 32, 4}}),
            ToRgb(in, OXELUID_RGBA_RAW_32, {.dither = true}).Crop({0, 3, 32, 4}));
}

TEST(YccToRgb, OnlyRunsBetweenBytesIgnoreTheInterrupt) {
  const Frame pairs = Frame::Noise(OXELUID_CbYCrY_16, 4, 3), packed = Frame::Noise(OXELUID_YCCA_RAW_32, 4, 3);
  // The function asks to stop from its second call on, so one row means that it was heeded, and
  // three that it was not.
  EXPECT_EQ(RowsWrittenWhenInterrupted<Converter>(pairs, OXELUID_RGBA_RAW_32), 3);
  EXPECT_EQ(RowsWrittenWhenInterrupted<Converter>(pairs, OXELUID_RGBA_FLOAT), 1);
  EXPECT_EQ(RowsWrittenWhenInterrupted<Converter>(packed, OXELUID_RGBA_RAW_32), 1);
}

TEST(YccToRgb, InitCoeffFillsOnlyTheSetsThatThePairUses) {
  std::array<int, 13> integers = {};
  std::array<long long, 12> words = {};
  std::array<float, 14> floats = {};
  Converter().InitCoeff(OXELUID_CbYCrY_16, OXELUID_RGBA_S2_14, integers.data(), words.data(), floats.data());
  // The luma gain is 16384 / 219 = 74.81278, the offset of red is -(16 * 74.81278 + 128 *
  // 102.54629) = -14322.929, and the last entry is the alpha gain 16384 / 255.
  EXPECT_TRUE(Near(floats,
                   {74.81278, 102.54629, -14322.929, 0, 74.81278, -25.171112, -52.233967, 8710.846, 0, 74.81278,
                    129.60915, -17786.975, 0, 64.250984},
                   2e-3));
  EXPECT_EQ(integers[0] + words[0], 0);

  floats = {};
  Converter().InitCoeff(OXELUID_CbYCrY_16_FR, OXELUID_RGB_RAW_24, integers.data(), words.data(), floats.data());
  // These are gains times 65536, such as 65536 * 255 / 219 = 76309. The offsets come in twos, the
  // second larger by about 32768, which is half a code for rounding.
  EXPECT_EQ(Samples(integers), Samples(76309, 104597, -14609388, -14576620, 76309, -25675, -53279, 8885133, 8917902,
                                       76309, 132201, -18142714, -18109946));
  // Packed as 16-bit lanes, the green gains are quarters of the integers: -53279 / 4 rounds to
  // -13320.
  EXPECT_EQ(Samples(std::bit_cast<std::array<int16_t, 4>>(words[3])), Samples(-13320, 8709, -6419, 8709));
  // Blue takes eighths, 132201 / 8 = 16525, as a quarter would be 33050 and pass the 32767 of a
  // lane.
  EXPECT_EQ(Samples(std::bit_cast<std::array<int16_t, 4>>(words[11])), Samples(-8843, 16525, 9539, 0));
  EXPECT_EQ(floats[0], 0);
}

TEST(YccToRgb, Avx2ByteBlocksGiveTheSse2Bytes) {
  if (!kojx::ProcessorHasAvx2()) GTEST_SKIP() << "The processor has no AVX2.";
  // Either side of the blocks of 4, 8 and 16 pixels, with the image ending at the region or a little beyond it, so
  // that the filter's last pairs and the scalar tail move about.
  const _hmwUID* const sources[] = {&OXELUID_CbYCrY709_16, &OXELUID_YCC_422_16, &OXELUID_CbYCrYA_24_FR};
  const _hmwUID* const outputs[] = {&OXELUID_BGRA_RAW_32, &OXELUID_RGBA_RAW_32_VIDEO};
  uint32_t seed = 0;
  for (const int width : {1, 3, 4, 5, 7, 8, 9, 15, 16, 17, 19, 20, 21, 23, 24, 25, 31, 32, 33, 35, 47, 49, 67}) {
    for (const int beyond : {0, 1, 2, 3, 6}) {
      // One seed drives the whole case: seed 1 takes sources[1], outputs[0] and the argument 2.
      // The source changes with each case and the output after three.
      ++seed;
      ExpectSameWithAndWithoutAvx2<Converter>(*sources[seed % 3], *outputs[seed / 3 % 2],
                                              2 * static_cast<int>(seed % 3), width, beyond, seed);
    }
  }
}

TEST(YccToRgb, KeepsTheContract) {
  const Contract pairs = {
      .formats = {OXELUID_CbYCrYA_24, OXELUID_YCC_422_16_SF_PAL, OXELUID_CbYCrYA_10_6, OXELUID_CbYCrY709_FLOAT,
                  OXELUID_CbYCrA_S2_14_4444},
      .output_formats = {OXELUID_BGRA_RAW_32, OXELUID_RGB_RAW_24, OXELUID_RGBA_S2_14, OXELUID_RGBA_FLOAT}};
  EXPECT_TRUE(KeepsContract<Converter>(pairs));
  EXPECT_TRUE(KeepsContract<Converter>(
      [](Converter& converter) {
        converter.SetDoFiltering(0);
        converter.SetDoDithering(1);
      },
      pairs));
  EXPECT_TRUE(KeepsContract<Converter>(
      Contract{.formats = {OXELUID_YCCA_RAW_32}, .output_formats = {OXELUID_BGR_RAW_24, OXELUID_DIB_RAW_32}}));
}

}  // namespace
}  // namespace jxtest
