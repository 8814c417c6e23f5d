/*
 * Checks koJXYCCA2YCCA, which converts between YCbCr formats of different depth, layout and
 * matrix. CodesAt reads a pixel of either frame as Y, Cb, Cr and alpha, ExactCodes computes what
 * an unfiltered run should give, and FollowsModel compares the two along the first row. The tests
 * after the sweep over pairs use small frames with results worked out by hand, for ties, limits,
 * odd widths, the chroma filters and dither. The placement tests run a region both through the
 * converter and through koJXConvertHelper, which accepts some regions that the converter refuses.
 */
#include "jx/convert/ycc_to_ycc.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "convert/converter_runs.h"
#include "convert/ycc_model.h"
#include "jx/convert/convert_image.h"
#include "support/effect_contract.h"
#include "support/pairs_422.h"
#include "support/status.h"

namespace jxtest {
namespace {

using kojx::FindFormat;
using kojx::FormatInfo;

// Filtering is off by default because ExactCodes models unfiltered chroma; tests of the filters
// ask for it.
Frame Convert(const Frame& in, const _hmwUID& format, const ConvertOptions& options = {.filter = false}) {
  return Converted<koJXYCCA2YCCA>(in, format, options);
}

int ErrorOfRegion(const Frame& in, const Frame& out, const koJXBbox2l& roi, int output_column) {
  return ConversionError<koJXYCCA2YCCA>(in, out, {.roi = roi, .offset = {output_column, 0}});
}

Ycca CodesAt(const Frame& frame, int x, const FormatInfo& other) {
  const FormatInfo& format = FindFormat(frame.Format());
  // A frame without alpha reads as opaque, so that it can be compared with a model that expects 1.
  const double alpha = format.HasAlpha() ? frame.Alpha(x) : ScalesOf(format).alpha.Encode(1);
  if (format.IsYcc4444()) return {frame.Sample(x, 0, 1), frame.Sample(x, 0, 0), frame.Sample(x, 0, 2), alpha};
  const int chroma = IsLumaFirst(format, other) ? 1 : 0;
  // Cb comes from the even column of the pair and Cr from the odd one. With an odd width, x | 1
  // would leave the frame at the last pixel, so callers use even widths.
  return {frame.Sample(x, 0, 1 - chroma), frame.Sample(x & ~1, 0, chroma), frame.Sample(x | 1, 0, chroma), alpha};
}

/// The unrounded codes of an unfiltered output pixel.
Samples ExactCodes(const Frame& in, int x, const FormatInfo& to) {
  const FormatInfo& from = FindFormat(in.Format());
  const Scales source = ScalesOf(from);
  const Ycca own = CodesAt(in, x, to);
  // Luma and alpha belong to the pixel itself, but chroma is that of the pair's even pixel. From
  // 4:4:4:4 this drops the chroma of the odd pixel.
  const Ycca even = CodesAt(in, x & ~1, to);
  Ycca color = {source.color.Decode(own.y), source.chroma.Decode(even.cb), source.chroma.Decode(even.cr),
                source.alpha.Decode(own.alpha)};
  // With the same matrix on both sides the values are just rescaled; otherwise they go through
  // RGB, where a change of chroma changes luma too.
  if (from.Is601() != to.Is601()) color = ToYcca(ToRgba(color, from), to);

  const Scales out = ScalesOf(to);
  // An output without alpha is expected to read as opaque, even if the input had some
  // transparency.
  return {out.color.Encode(color.y), out.chroma.Encode(color.cb), out.chroma.Encode(color.cr),
          out.alpha.Encode(to.HasAlpha() ? color.alpha : 1)};
}

testing::AssertionResult FollowsModel(const Frame& in, const Frame& out, double codes) {
  const FormatInfo& to = FindFormat(out.Format());
  for (int x = 0; x < in.Width(); ++x) {
    const auto [y, cb, cr, alpha] = CodesAt(out, x, FindFormat(in.Format()));
    auto near = Near({y, cb, cr, alpha}, ExactCodes(in, x, to), to.IsFloat() ? 1e-6 : codes);
    if (!near) return near << " at " << x << ", " << FormatName(in.Format()) << " to " << to.name;
  }
  return testing::AssertionSuccess();
}

TEST(YccToYcc, EveryAcceptedPairFollowsTheModelOrIsRefused) {
  EXPECT_EQ(CountPairs(koJXYCCA2YCCA::IsFormatSupported), 1374);

  const auto converts = [](const _hmwUID& from, const _hmwUID& to) {
    // 34 pixels are five V210 groups of six and four more, so both whole groups and a remainder
    // are converted. The width is even, as CodesAt needs.
    const Frame in = Frame::Noise(from, 34, 2);
    const int error = ErrorOfRegion(in, Frame(to, 34, 2), in.Bounds(), 0);
    if (error != oxelErrNone) {
      // The counts differ by 78, 1374 accepted and 1296 converted, and a pair that does not run
      // may fail with this code only.
      EXPECT_EQ(error, oxelErrFormatRefused);
      return false;
    }
    for (const Path path : kBothPaths) {
      EXPECT_TRUE(FollowsModel(in, Convert(in, to), 0.57));
      // Dither may move a result to the code on either side, hence the wider limits.
      EXPECT_TRUE(FollowsModel(in, Convert(in, to, {.filter = false, .dither = true}),
                               FindFormat(to).IsYcc4444() ? 1.51 : 1.01));
    }
    return true;
  };
  EXPECT_EQ(CountConvertedPairs<koJXYCCA2YCCA>(converts), 1296);
}

TEST(YccToYcc, BytesSurviveEveryDeeperFormat) {
  Frame bytes(OXELUID_CbYCrYA_24, 512, 1);
  // Over 512 columns Cb, Cr, luma and alpha each take all 256 codes: x / 2 gives both pixels of a
  // pair the same chroma code, and alpha runs against luma.
  bytes.Paint([](int x, int) { return Samples(x / 2, x % 256, 255 - x % 256); });
  for (const _hmwUID& format :
       {OXELUID_CbYCrYA_V210, OXELUID_CbYCrYA_10_6, OXELUID_CbYCrYA_S2_14, OXELUID_CbYCrYA_FLOAT}) {
    EXPECT_TRUE(SamePixels(Convert(Convert(bytes, format), OXELUID_CbYCrYA_24), bytes)) << FormatName(format);
  }
}

TEST(YccToYcc, TiesGoToEvenInBlocksOnly) {
  // Luma 0.375 is 392.5 in V210, and chroma 0.046875 is 138.5 in bytes.
  const Frame packed = Convert(Frame::Solid(OXELUID_CbYCrY_FLOAT, 8, 1, {0, 0.375, 0, 0.375}), OXELUID_CbYCrY_V210);
  // Columns 5 and 6 are the last pixel of the V210 group and the first after it. 64 + 0.375 * 876
  // = 392.5 goes to the even 392 in the block and up to 393 behind it.
  EXPECT_EQ(Samples(packed.Sample(5, 0, 1), packed.Sample(6, 0, 1)), Samples(392, 393));

  const Frame pairs = Frame::Solid(OXELUID_CbYCrY_FLOAT, 6, 1, {0.046875, 0, 0, 0});
  const Frame full = Convert(pairs, OXELUID_CbYCrA_8_4444);
  // Here the block is four pixels: 128 + 0.046875 * 224 = 138.5 becomes 138 in column 3 and 139 in
  // column 4.
  EXPECT_EQ(Samples(full.Sample(3, 0, 0), full.Sample(4, 0, 0)), Samples(138, 139));
}

TEST(YccToYcc, V210LimitsItsCodes) {
  const Frame packed = Convert(Frame::Solid(OXELUID_CbYCrYA_FLOAT, 14, 1, {-9, 99, 2, 0, 50}), OXELUID_CbYCrYA_V210);
  // The limits are 0 and 1023 rather than the video levels: Cb of -9 gives 0, while Cr of 2 would
  // be 2304 and gives 1023. Luma 0 is the ordinary code 64.
  EXPECT_EQ(packed, Frame::Solid(OXELUID_CbYCrYA_V210, 14, 1, {0, 1023, 1023, 64, 1023}));
}

TEST(YccToYcc, OddLastPixel) {
  const Frame in = Frame::FromRow(OXELUID_CbYCrY_16, {128, 50, 128, 60, 10, 200});
  // When the matrix changes, an odd last pixel repeats the codes of the pixel before it, 60 and
  // 128, in place of its own 200 and 10. A lone pixel has none before it and becomes black.
  EXPECT_EQ(Convert(in, OXELUID_YCC709_422_16).Row(), Samples(50, 128, 60, 128, 60, 128));
  EXPECT_EQ(Convert(in.Crop({0, 0, 1, 1}), OXELUID_CbYCrY709_16).Row(), Samples(128, 16));
  // Within one matrix the last pixel keeps its codes: 10 * 256 = 2560 and 200 * 256 = 51200.
  EXPECT_EQ(Convert(in, OXELUID_CbYCrY_10_6).Pixel(2), Samples(2560, 51200));
}

TEST(YccToYcc, InterpolatesChromaWithinTheImage) {
  const Frame in = Frame::FromRow(OXELUID_YCC_422_16, {1, 100, 2, 50, 3, 120, 4, 70, 5, 160});
  // Pixel 1 has the averages of 100 and 120 and of 50 and 70. Pixel 3 still averages Cb, (120 +
  // 160) / 2 = 140, but no Cr follows, so it keeps 70, which pixel 4 borrows as well.
  EXPECT_EQ(Convert(in, OXELUID_CbYCrA_8_4444, {.filter = true}).Row(),
            Samples(100, 1, 50, 255, 110, 2, 60, 255, 120, 3, 70, 255, 140, 4, 70, 255, 160, 5, 70, 255));
}

TEST(YccToYcc, LowPassesChroma) {
  // A step of 7168 in 10.6 is 2048 in S2.14. Cb has one at an even pixel, and Cr at an odd one.
  Frame in = Frame::Solid(OXELUID_CbYCrA_10_6_4444, 7, 1, {32768, 4096, 32768, 65535});
  in.SetPixel(2, 0, {32768 + 7168, 4096, 32768, 65535});
  in.SetPixel(3, 0, {32768, 60160, 32768 + 7168, 0});
  for (const Path path : kBothPaths) {
    const Frame out = Convert(in, OXELUID_CbYCrYA_S2_14, {.filter = true});
    // The weights around the even pixel of a pair are -1/8, 1/4, 3/4, 1/4, -1/8, which add up to
    // 1. The Cb step lies on pixel 2 and gives 1536 there and -256 two pixels away; the Cr step on
    // pixel 3 is one pixel from both 2 and 4, so both pairs get 512. Luma is not filtered.
    EXPECT_EQ(out.Row(), Samples(-256, 0, 0, 0, 1536, 0, 512, 16384, -256, 0, 512, 0, 0, 0));
    EXPECT_EQ(out.AlphaRow(), Samples(16384, 16384, 16384, 0, 16384, 16384, 16384));
  }
}

TEST(YccToYcc, DitherKeepsTheMean) {
  // In bytes these codes are 401 / 4 = 100.25, 503 / 4 = 125.75 and 341 * 255 / 1023 = 85, so the
  // first two means can be met only by dither.
  const Frame packed = Frame::Solid(OXELUID_CbYCrYA_V210, 1200, 1, {401, 503, 512, 503, 341});
  const Frame full = Convert(Convert(packed, OXELUID_CbYCrYA_FLOAT), OXELUID_CbYCrA_FLOAT_4444);
  for (const Frame& in :
       {packed, full, Convert(packed, OXELUID_CbYCrYA_10_6), Convert(packed, OXELUID_CbYCrYA_FLOAT)}) {
    const Frame out = Convert(in, OXELUID_CbYCrYA_24, {.filter = false, .dither = true});
    // Cb is averaged over the even columns, as the odd ones hold Cr in the same sample.
    EXPECT_TRUE(Near({MeanSample(out, 0, 2), MeanSample(out, 1), MeanSample(out, 2)}, {100.25, 125.75, 85}, 0.005))
        << FormatName(in.Format());
  }
}

/// koJXConvertHelper's result for the same region, which runs the converter on regions that it places itself.
int HelperResultOfRegion(const Frame& in, const Frame& out, const koJXBbox2l& roi, int output_column) {
  return koJXConvertHelper(in, out, 0, roi, {output_column, 0}, koJXModeAllChannels, 1);
}

// Widths that end short of the right edge, as the helper converts them; the converter's own run refuses them as its
// Verify does, since they cut the last pair.
TEST(YccToYcc, V210KeepsItsNeighbors) {
  const Frame before = Frame::Noise(OXELUID_CbYCrYA_V210, 18, 1);
  for (const _hmwUID& format : {OXELUID_CbYCrYA_24, OXELUID_CbYCrY709_S2_14}) {
    for (int width = 1; width <= 6; ++width) {
      // Each width starts from the original noise, so that a changed neighbor is laid to the right
      // run. Column 6 begins a group, and widths below 6 must leave the rest of that group as it
      // was.
      const Frame out = before;
      ASSERT_EQ(HelperResultOfRegion(Frame::Noise(format, 18, 1, 2), out, {0, 0, width, 1}, 6), oxelResultOk);
      EXPECT_TRUE(SamePixelsOutside({6, 0, width, 1}, out, before)) << width;
      EXPECT_EQ(ErrorOfRegion(Frame::Noise(format, 18, 1, 2), out, {0, 0, width, 1}, 6),
                width % 2 ? oxelErrInvalidYCCRegion : oxelErrNone);
    }
  }
}

TEST(YccToYcc, V210ClearsWhatFollowsTheImage) {
  const Frame out(OXELUID_CbYCrYA_V210, 2, 1);
  // Ones in the memory show which bits the run clears and which it does not touch.
  std::memset(out.At<uint32_t>(), 0xFF, 8);
  std::memset(out.AlphaAt<uint32_t>(), 0xFF, 4);
  ASSERT_EQ(ErrorOfRegion(Frame::FromRow(OXELUID_CbYCrY_16, {1, 2, 3, 4}), out, out.Bounds(), 0), oxelErrNone);
  EXPECT_EQ(out.At<uint32_t>()[0], 4u | 8 << 10 | 12 << 20);
  // The last luma, 4 * 4, is alone in its word: the bits for further pixels are cleared.
  EXPECT_EQ(out.At<uint32_t>()[1], 16u);
  // Two opaque alphas fill the low 20 bits, and four zero bits complete the third byte. The fourth
  // byte keeps its ones, as it was not written.
  EXPECT_EQ(out.AlphaAt<uint32_t>()[0], 0xFF0FFFFFu);
}

TEST(YccToYcc, RefusesRegionsThatStartInsideAPairOrGroup) {
  // The helper needs input and output to sit alike in their pairs, so column 1 goes to 3 but not
  // to 2. A new matrix or a 4:4:4:4 output needs the start of a pair, and V210 the start of a
  // group, a column divisible by 6.
  const struct {
    const _hmwUID& from;
    int input_column;
    const _hmwUID& to;
    int output_column;
    bool runs;
  } cases[] = {
      {OXELUID_CbYCrY_16, 1, OXELUID_CbYCrY_FLOAT, 3, true},  {OXELUID_CbYCrY_16, 1, OXELUID_CbYCrY_FLOAT, 2, false},
      {OXELUID_CbYCrY_16, 1, OXELUID_CbYCrY709_16, 1, false}, {OXELUID_CbYCrY_16, 1, OXELUID_CbYCrA_8_4444, 1, false},
      {OXELUID_CbYCrA_8_4444, 1, OXELUID_CbYCrY_16, 2, true}, {OXELUID_CbYCrY_V210, 2, OXELUID_CbYCrY_16, 2, false},
      {OXELUID_CbYCrY_16, 2, OXELUID_CbYCrY_V210, 6, true},   {OXELUID_CbYCrY_16, 0, OXELUID_CbYCrY_V210, 4, false},
  };
  // The helper runs the first kind; the converter's own run refuses every region that starts on an odd column, as
  // its Verify does.
  for (const auto& [from, input_column, to, output_column, runs] : cases) {
    SCOPED_TRACE(FormatName(from) + " at " + std::to_string(input_column) + " to " + FormatName(to) + " at " +
                 std::to_string(output_column));
    EXPECT_EQ(HelperResultOfRegion(Frame(from, 12, 1), Frame(to, 12, 1), {input_column, 0, 4, 1}, output_column),
              runs ? oxelResultOk : oxelResultFailed);
    // The 4:4:4:4 input at column 1 shows the difference: it has no pairs, and the helper runs it,
    // but the converter refuses the odd column.
    const bool even = input_column % 2 == 0 && output_column % 2 == 0;
    EXPECT_EQ(ErrorOfRegion(Frame(from, 12, 1), Frame(to, 12, 1), {input_column, 0, 4, 1}, output_column),
              runs && even ? oxelErrNone : oxelErrInvalidYCCRegion);
  }
}

// Where Verify refuses a run for cutting the pairs of a 4:2:2 output, Execute refuses it too before it writes; on
// 4:4:4:4 outputs, which have no pairs, both take any column.
TEST(YccToYcc, ExecuteRefusesThePlacementsThatCutPairsAsVerifyDoes) {
  const PlacementSweep sweep = ExpectExecuteToRefuseThePlacementsThatVerifyRefuses<koJXYCCA2YCCA>();
  // The lower bounds keep the sweep from passing after trying hardly any placements.
  EXPECT_GT(sweep.refused, 4000);
  EXPECT_GT(sweep.taken_without_pairs, 300);
  // Regions of one 4:2:2 format into itself, with and without a mask rectangle, on solid pairs.
  EXPECT_GT(ExpectOneInputKeepsThePairsThatVerifyKeeps<koJXYCCA2YCCA>().refused, 300);
}

TEST(YccToYcc, KeepsTheContract) {
  const std::vector<_hmwUID> rec601 = {OXELUID_CbYCrYA_24,    OXELUID_YCC_422_16_SF_PAL, OXELUID_CbYCrYA_S2_14,
                                       OXELUID_CbYCrYA_10_6,  OXELUID_CbYCrYA_FLOAT,     OXELUID_CbYCrYA_V210,
                                       OXELUID_CbYCrA_8_4444, OXELUID_CbYCrA_10_6_4444,  OXELUID_CbYCrA_FLOAT_4444};
  std::vector<_hmwUID> outputs = rec601;
  // The two Rec. 709 outputs make the contract cover a change of matrix as well.
  outputs.insert(outputs.end(), {OXELUID_YCC709_422_16, OXELUID_CbYCrY709A_S2_14});
  for (const int on : {0, 1}) {
    const auto set_up = [on](koJXYCCA2YCCA& effect) {
      effect.SetDoFiltering(on);
      effect.SetDoDithering(on);
    };
    EXPECT_TRUE(KeepsContract<koJXYCCA2YCCA>(set_up, {.formats = rec601, .output_formats = outputs}));
  }
}

}  // namespace
}  // namespace jxtest
