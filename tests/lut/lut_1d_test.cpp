/*
 * Runs koJX1DLUT, which maps each channel through a table, and checks look-up, extrapolation,
 * format conversion, masking and refusals. Curve holds one table with its range and types; its
 * Effect builds the processor, Run sends a frame through it and Of sends a single float. Many
 * tests compute one result by two routes, such as scalar and vector, masked and unmasked, or in
 * place and not, and compare them, since the routes must agree except where a test states a
 * difference. Tables, processing bits and formats together decide whether a channel is looked up
 * or merely converted.
 */
#include "jx/lut/lut_1d.h"

#include <array>
#include <bit>
#include <cmath>
#include <vector>

#include "support/effect_contract.h"
#include "support/frame.h"
#include "support/paths.h"
#include "support/runs.h"
#include "support/status.h"

namespace jxtest {
namespace {

// Listed in the order in which GetSupportedProcessorIndex numbers them, 0 to 4.
const std::vector<_hmwUID> kLutFormats = {OXELUID_RGBA_FLOAT, OXELUID_RGBA_RAW_32, OXELUID_RGBA_S2_14, OXELUID_RGB_10LE,
                                          OXELUID_RGB_10BE};

/// One table for the channels that `channels` names, over one range.
struct Curve {
  std::vector<float> table;
  float min = 0;
  float max = 1;
  koJXLUTInterpolationType interpolation = koJXLUTLinear;
  koJXLUTExtrapolationType extrapolation = koJXLUTLinearEnds;
  // Bit c hands the table to channel c. A clear bit passes a null table, and that channel is
  // converted without a look-up even when its processing bit is set.
  unsigned channels = koJXModeAllChannels;

  std::unique_ptr<koJX1DLUT> Effect() const {
    const float mins[4] = {min, min, min, min}, maxes[4] = {max, max, max, max};
    const auto given = [&](int c) { return channels >> c & 1 ? table.data() : nullptr; };
    auto effect =
        std::make_unique<koJX1DLUT>(given(0), given(1), given(2), given(3), unsigned(table.size()), mins, maxes);
    effect->m_Interpolation = interpolation;
    effect->m_Extrapolation = extrapolation;
    return effect;
  }

  /// The input through the curve into `out_format`, with every channel bit set unless `mode` says otherwise.
  Frame Run(const Frame& in, const _hmwUID& out_format, unsigned mode = koJXModeAllChannels,
            const Frame* mask = nullptr) const {
    // The frame is created here and returned after the run, so the effect, which ends with this
    // function, does not outlive its output.
    Frame out(out_format, in.Width(), in.Height());
    auto effect = Effect();
    Connect(*effect, in, out);
    effect->SetProcessingMode(mode);
    if (mask) effect->SetMask(mask->Bounds(), *mask, koJXImageChannel0);
    // A host can hand a packed mask to Execute, though Verify refuses it.
    const bool packed_mask = mask && (mask->Format() == OXELUID_RGB_10LE || mask->Format() == OXELUID_RGB_10BE);
    // The helper in the other branch verifies first and would fail on a packed mask, so this
    // branch calls Execute alone and checks its error code.
    if (packed_mask) {
      EXPECT_EQ(ExecuteError(*effect), oxelErrNone);
    } else {
      EXPECT_TRUE(VerifiesAndExecutes(*effect));
    }
    return out;
  }

  /// One float through the curve, by a float run, masked with weight 1 or not.
  float Of(float x, bool masked = false) const {
    // All four channels carry the value, and the first one is read back. Weight 1 asks for the
    // looked-up value in full but takes the masked route, which treats NaN and the order of
    // additions differently.
    const Frame in = Frame::FromRow(OXELUID_RGBA_FLOAT, {x, x, x, x});
    const Frame mask = Frame::FromRow(OXELUID_RGBA_FLOAT, {1, 1, 1, 1});
    const Frame out = Run(in, OXELUID_RGBA_FLOAT, koJXModeAllChannels, masked ? &mask : nullptr);
    return *out.At<float>();
  }
};

// Entry i holds i / (entries - 1), so `entries` must be at least 2; with one entry the division
// would be 0 / 0.
Curve Identity(int entries = 2) {
  Curve curve;
  for (int i = 0; i < entries; ++i) curve.table.push_back(float(i) / float(entries - 1));
  return curve;
}

/// A table of 65536 entries whose entry i is i, so that a half-float run gives the code it read.
Curve HalfCodes() {
  Curve curve{.interpolation = koJXLUTHalfFloatIndexed};
  // Every integer up to 65535 is exact in a float, so the output names the entry that was read
  // without rounding.
  for (int i = 0; i < 65536; ++i) curve.table.push_back(float(i));
  return curve;
}

TEST(Lut1D, KeepsTheContract) {
  const Curve curve = {.table = {0.1f, 0.7f, 0.2f, 0.9f}};
  EXPECT_TRUE(KeepsContract(Subject{.make = [&](const Scene& scene) -> std::unique_ptr<koJXProcessor> {
                              auto effect = curve.Effect();
                              Stage(*effect, scene);
                              return effect;
                            }},
                            {.formats = kLutFormats, .output_formats = kLutFormats, .in_place = true}));
}

// The index is 45 * input format + 9 * output format + 3 * extrapolation + interpolation. S2.14 to
// bytes with linear and unit-linear is 45 * 2 + 9 * 1 + 3 * 2 + 1 = 106, and the last entry, 224,
// completes 5 * 5 * 9 combinations.
TEST(Lut1D, IndexesItsTableByFormatsAndTypes) {
  EXPECT_EQ(
      kojx::GetSupportedProcessorIndex(OXELUID_RGBA_FLOAT, OXELUID_RGBA_FLOAT, koJXLUTNearestNeighbor, koJXLUTClamp),
      0);
  EXPECT_EQ(kojx::GetSupportedProcessorIndex(OXELUID_RGBA_S2_14, OXELUID_RGBA_RAW_32, koJXLUTLinear, koJXLUTUnitLinear),
            106);
  EXPECT_EQ(
      kojx::GetSupportedProcessorIndex(OXELUID_RGB_10LE, OXELUID_RGBA_FLOAT, koJXLUTNearestNeighbor, koJXLUTLinearEnds),
      138);
  EXPECT_EQ(
      kojx::GetSupportedProcessorIndex(OXELUID_RGB_10BE, OXELUID_RGB_10BE, koJXLUTHalfFloatIndexed, koJXLUTUnitLinear),
      224);
  EXPECT_EQ(kojx::GetSupportedProcessorIndex(OXELUID_BGRA_RAW_32, OXELUID_RGBA_FLOAT, koJXLUTLinear, koJXLUTClamp), -1);
  // 3 is one past the last type of either kind. Without the check it would land on the index of
  // another combination; the answer is -1.
  EXPECT_EQ(kojx::GetSupportedProcessorIndex(OXELUID_RGBA_FLOAT, OXELUID_RGBA_FLOAT, koJXLUTInterpolationType(3),
                                             koJXLUTClamp),
            -1);
  EXPECT_EQ(kojx::GetSupportedProcessorIndex(OXELUID_RGBA_FLOAT, OXELUID_RGBA_FLOAT, koJXLUTLinear,
                                             koJXLUTExtrapolationType(3)),
            -1);
}

TEST(Lut1D, VerifiesEveryPairOfItsFormats) {
  const Curve curve = Identity();
  for (const _hmwUID& from : kLutFormats) {
    for (const _hmwUID& to : kLutFormats) {
      const Frame in(from, 3, 2), out(to, 3, 2);
      auto effect = curve.Effect();
      Connect(*effect, in, out);
      EXPECT_EQ(VerifyError(*effect), oxelErrNone) << FormatName(from) << " to " << FormatName(to);
    }
  }
}

TEST(Lut1D, InterpolatesAndExtrapolatesAsItsTypesSay) {
  // The three entries sit at inputs 0, 1 and 2, so 1.5 lies halfway between 1 and 4 and gives 2.5.
  Curve curve = {.table = {0, 1, 4}, .min = 0, .max = 2};
  EXPECT_EQ(curve.Of(0.5f), 0.5f);
  EXPECT_EQ(curve.Of(1.5f), 2.5f);
  struct Case {
    koJXLUTExtrapolationType ends;
    float above, below;
  };
  // Past the ends, clamp repeats the end entry. Linear ends go on with the slope of the last
  // segment, 4 + 3 = 7 at input 3, and unit-linear ends go on with slope 1, 4 + 1 = 5. Below the
  // range the first segment also has slope 1, so both give -1.
  for (const Case& c : {Case{koJXLUTClamp, 4, 0}, Case{koJXLUTLinearEnds, 7, -1}, Case{koJXLUTUnitLinear, 5, -1}}) {
    curve.extrapolation = c.ends;
    EXPECT_EQ(curve.Of(3), c.above);
    EXPECT_EQ(curve.Of(-1), c.below);
    EXPECT_EQ(curve.Of(3, true), c.above);
  }
  // Halfway positions go to the higher entry: 0.5 reads entry 1 and 1.5 reads entry 2.
  curve.interpolation = koJXLUTNearestNeighbor;
  EXPECT_EQ(curve.Of(0.5f), 1);
  EXPECT_EQ(curve.Of(1.5f), 4);
  // A NaN input of a range look-up is read as -3.4e10.
  curve.extrapolation = koJXLUTClamp;
  // Read as a large negative number, NaN falls below the range and clamps to the first entry.
  EXPECT_EQ(curve.Of(NAN), 0);
  // A single entry is enough for nearest with clamp, and every input reads it.
  const Curve single = {.table = {0.25f}, .interpolation = koJXLUTNearestNeighbor, .extrapolation = koJXLUTClamp};
  EXPECT_EQ(single.Of(0.5f), 0.25f);
  EXPECT_EQ(single.Of(7), 0.25f);
}

TEST(Lut1D, ReadsNoEntryPastALargeTable) {
  // Over [0, 3], the input just below 3 lies at 2^23 + 3, the last entry, and half an entry more rounds to 2^23 + 4:
  // past the end. A row of nine such pixels goes through the blocks of a float row as well as the pixels after them.
  Curve large = {.table = std::vector<float>((1 << 23) + 4, 0.5f), .max = 3};
  // The last entry differs from all the others, so reading its neighbour instead would show as
  // 0.5.
  large.table.back() = 0.75f;
  const double top = 0x1.7ffffep+1f;
  const Frame row = Frame::Solid(OXELUID_RGBA_FLOAT, 9, 1, {top, top, top, top});
  for (const auto interpolation : {koJXLUTLinear, koJXLUTNearestNeighbor}) {
    large.interpolation = interpolation;
    EXPECT_EQ(large.Of(0x1.7ffffep+1f), 0.75f);
    for (const Path path : kBothPaths) {
      // Nine pixels of four channels make 36 samples.
      EXPECT_EQ(large.Run(row, OXELUID_RGBA_FLOAT).Row(), Samples(std::vector<double>(36, 0.75))) << interpolation;
    }
  }
  // Bounds that are not numbers read the first entry.
  const Curve unbounded = {.table = {0.25f, 1}, .min = NAN, .max = NAN, .interpolation = koJXLUTNearestNeighbor};
  EXPECT_EQ(unbounded.Of(0.5f), 0.25f);
}

TEST(Lut1D, LooksUpTheChannelsOfAFloatPixelTogetherWithTheBitsOfEachAlone) {
  // Noise either side of the range, then the values where rules meet: NaN, the infinities, both zeros, the ends.
  Frame in = Frame::Noise(OXELUID_RGBA_FLOAT, 37, 2, 3, NoiseRange::kWide);
  const float inf = INFINITY;
  // Pasted into the second row, so the first stays pure noise. The value next to -0.5 on the inner
  // side tests the lower bound from within, as 1.4999999 tests the upper one.
  in.Paste(Frame::FromRow(OXELUID_RGBA_FLOAT, {NAN, inf, -inf, -0.0f, 0.0f, -0.5f, 1.5f, 1.4999999f, 3e9f, -3e9f, 1.0f,
                                               0.25f, std::nextafter(-0.5f, 0.0f), 1e-30f, -NAN, 0.5f}),
           0, 1);
  const Frame fixed = Frame::Noise(OXELUID_RGBA_S2_14, 37, 2, 4, NoiseRange::kWide);
  // The -0.0 entries make a lost sign visible in the output bytes.
  Curve curve = {.table = {0.3f, -0.0f, 0.9f, 0.2f, 1.7f, -0.0f}, .min = -0.5f, .max = 1.5f};
  for (const auto interpolation : {koJXLUTLinear, koJXLUTNearestNeighbor}) {
    for (const auto extrapolation : {koJXLUTClamp, koJXLUTLinearEnds, koJXLUTUnitLinear}) {
      // All channels, then red and blue, then alpha alone, so pixels also mix looked-up channels
      // with passed ones.
      for (const unsigned channels : {unsigned{koJXModeAllChannels}, 0b0101u, 0b1000u}) {
        SCOPED_TRACE(testing::Message() << "interpolation " << interpolation << ", extrapolation " << extrapolation
                                        << ", channels " << channels);
        curve.interpolation = interpolation;
        curve.extrapolation = extrapolation;
        curve.channels = channels;
        std::vector<Frame> floats, bytes, from_fixed;
        for (const Path path : kBothPaths) {
          floats.push_back(curve.Run(in, OXELUID_RGBA_FLOAT));
          bytes.push_back(curve.Run(in, OXELUID_RGBA_RAW_32));
          from_fixed.push_back(curve.Run(fixed, OXELUID_RGBA_FLOAT));
        }
        // Bytes are compared, not values: NaN is unequal to itself, so equal results would fail,
        // and -0.0 equals 0.0, so a lost sign would go unseen.
        EXPECT_TRUE(SameBytes(floats[0], floats[1]));
        EXPECT_TRUE(SameBytes(bytes[0], bytes[1]));
        EXPECT_TRUE(SameBytes(from_fixed[0], from_fixed[1]));
      }
    }
  }
  // Bounds that are not numbers leave every position to the scalar rules.
  const Curve unbounded = {.table = {0.25f, 1}, .min = NAN, .max = NAN};
  std::vector<Frame> results;
  for (const Path path : kBothPaths) results.push_back(unbounded.Run(in, OXELUID_RGBA_FLOAT));
  EXPECT_TRUE(SameBytes(results[0], results[1]));
}

TEST(Lut1D, LooksUpFloatRowsAFewPixelsAtATimeWithTheBitsOfEachAlone) {
  // Rows either side of a block of pixels, in place and not, on misaligned and padded lines; with bounds that are not
  // numbers every pixel leaves the lanes for the records, and with only the upper bound not a number a pixel leaves
  // them where its red is above the lower bound, so that blocks mix the two.
  const Curve curves[] = {{.table = {0.3f, -0.0f, 0.9f, 0.2f, 1.7f}, .min = -0.5f, .max = 1.5f},
                          {.table = {0.25f, 1}, .min = NAN, .max = NAN},
                          {.table = {0.25f, 1}, .min = 0, .max = NAN, .channels = 0b0001}};
  // Four bytes off alignment still suits a float but not a 16-byte vector, so an aligned load or
  // store would fail. The padding shows whether a block writes past the end of a row.
  const Placement placement = {.padding = 24, .misalignment = 4};
  for (const _hmwUID& source : {OXELUID_RGBA_FLOAT, OXELUID_RGBA_S2_14}) {
    // Widths 1 to 10 give rows with and without pixels left over after the blocks.
    for (int width = 1; width <= 10; ++width) {
      Frame in(source, width, 3, placement);
      in.FillNoise(uint32_t(width), NoiseRange::kWide);
      for (const auto& [curve, target] : {std::pair{curves[0], OXELUID_RGBA_FLOAT},
                                          {curves[0], OXELUID_RGBA_RAW_32},
                                          {curves[1], OXELUID_RGBA_FLOAT},
                                          {curves[2], OXELUID_RGBA_FLOAT}}) {
        SCOPED_TRACE(testing::Message() << FormatName(source) << " to " << FormatName(target) << ", width " << width
                                        << ", bounds " << curve.min);
        std::vector<Frame> results;
        for (const Path path : kBothPaths) {
          Frame out(target, width, 3, placement);
          auto effect = curve.Effect();
          Connect(*effect, in, out);
          EXPECT_TRUE(VerifiesAndExecutes(*effect));
          EXPECT_TRUE(out.PaddingIsIntact());
          results.push_back(out);
          // One frame can be both input and output when the formats agree. The copy is made anew
          // for each path because the run overwrites it.
          if (source == target) {
            Frame same = in;
            auto in_place = curve.Effect();
            Connect(*in_place, same, same);
            EXPECT_TRUE(VerifiesAndExecutes(*in_place));
            EXPECT_TRUE(SameBytes(same, out));
            EXPECT_TRUE(same.PaddingIsIntact());
          }
        }
        EXPECT_TRUE(SameBytes(results[0], results[1]));
      }
    }
  }
}

// Below the range the result is the first entry + x - min. Adding x to the entry first is exact
// for these numbers and gives the masked value, -0x1.2a7ffcp-3. Subtracting min from either one
// first needs 25 bits, one more than a float holds, and the rounding leads to -0x1.2a8p-3, the
// unmasked value. Reordering the additions on either route would therefore change its output.
TEST(Lut1D, AddsTheUnitLinearEndsInTheOrderOfItsPath) {
  const Curve curve = {.table = {0x1.b17ap-1f, 1}, .min = 0x1.57aa66p-2f, .max = 1, .extrapolation = koJXLUTUnitLinear};
  EXPECT_EQ(curve.Of(-0x1.5044ccp-1f), -0x1.2a8p-3f);
  EXPECT_EQ(curve.Of(-0x1.5044ccp-1f, true), -0x1.2a7ffcp-3f);
}

TEST(Lut1D, ReadsHalfFloatCodesByTruncation) {
  const Curve curve = HalfCodes();
  struct Case {
    float x, code;
  };
  // Fractions are cut off, so 1 + 2^-11, half a step above 1, stays 0x3C00. Values below the
  // smallest normal half read a zero code: -1e-6 gives 0x8000, though -0.0 gives 0. From 65536 to
  // 131071 the exponent field is 31 and the fraction still counts, hence 0x7C00 up to 0x7FFF; 1e6
  // lies beyond and reads 0x7C00.
  for (const Case& c : {Case{1.0f, 0x3C00},
                        {-2.0f, 0xC000},
                        {1e-6f, 0},
                        {-0.0f, 0},
                        {65536, 0x7C00},
                        {131071, 0x7FFF},
                        {1e6f, 0x7C00},
                        {1 + 0x1p-11f, 0x3C00},
                        {-1e-6f, 0x8000}}) {
    EXPECT_EQ(curve.Of(c.x), c.code) << c.x;
  }
  // NaN reads its own code, unless a mask has first made it -3.4e10.
  EXPECT_EQ(curve.Of(std::bit_cast<float>(0x7FC00000u)), 0x7E00);
  // -3.4e10 lies far outside the half range and reads 0xFC00, the code of minus infinity.
  EXPECT_EQ(curve.Of(std::bit_cast<float>(0x7FC00000u), true), 0xFC00);

  const auto codes = [&](const _hmwUID& format, const Samples& pixel) {
    return Samples(*curve.Run(Frame::FromRow(format, pixel), OXELUID_RGBA_FLOAT).At<float>());
  };
  // Above 1.0 a half step is 2^-10, which is 16 units of S2.14, so 16399 still reads the code of 1
  // and 16400 the next one.
  EXPECT_EQ(codes(OXELUID_RGBA_S2_14, {16399, 0, 0, 0}), Samples(0x3C00));
  EXPECT_EQ(codes(OXELUID_RGBA_S2_14, {16400, 0, 0, 0}), Samples(0x3C01));
  // 1 / 255 is 2^-8 * 1.0039. The exponent field is 15 - 8 = 7, giving 0x1C00, and the fraction
  // 0.0039 * 1024 adds 4.
  EXPECT_EQ(codes(OXELUID_RGBA_RAW_32, {1, 0, 0, 0}), Samples(0x1C04));
  EXPECT_EQ(codes(OXELUID_RGBA_RAW_32, {128, 0, 0, 0}), Samples(0x3804));
  EXPECT_EQ(codes(OXELUID_RGB_10LE, {1023, 0, 0}), Samples(0x3C00));
  EXPECT_EQ(codes(OXELUID_RGB_10BE, {512, 0, 0}), Samples(0x3801));
}

/// Every code of a format, as pixels of one row.
Frame EveryCode(const _hmwUID& format) {
  const bool packed = format == OXELUID_RGB_10LE || format == OXELUID_RGB_10BE;
  const int codes = packed ? 1024 : (format == OXELUID_RGBA_S2_14 ? 65536 : 256);
  // S2.14 codes are signed, so column 0 holds -32768; in the other formats the column number is
  // the code.
  const int offset = format == OXELUID_RGBA_S2_14 ? -32768 : 0;
  Frame frame(format, codes, 1);
  frame.Paint([&](int x, int) {
    const int code = x + offset;
    return packed ? Samples(code, code, code) : Samples(code, code, code, code);
  });
  return frame;
}

TEST(Lut1D, PassesEveryCodeThroughUnchanged) {
  // The entries lie far above 1, so a look-up made by mistake would show at once. Mode 0 clears
  // every channel bit.
  const Curve curve = {.table = {5, 6, 7}};
  for (const _hmwUID& format : {OXELUID_RGBA_RAW_32, OXELUID_RGBA_S2_14, OXELUID_RGB_10LE, OXELUID_RGB_10BE}) {
    const Frame in = EveryCode(format);
    EXPECT_EQ(curve.Run(in, format, 0).Row(), in.Row()) << FormatName(format);
  }
  // So does a channel without a table, even when its bit is set, in a masked run too.
  Curve red_only = Identity();
  red_only.channels = koJXModeChannel0;
  red_only.table = {1, 1};
  const Frame in = Frame::FromRow(OXELUID_RGB_10LE, {3, 512, 1021});
  const Frame full = Frame::FromRow(OXELUID_RGB_10LE, {1023, 0, 0});
  // Red is looked up and becomes 1.0, code 1023, while green and blue have no table and keep 512
  // and 1021.
  EXPECT_EQ(red_only.Run(in, OXELUID_RGB_10LE).Row(), Samples(1023, 512, 1021));
  EXPECT_EQ(red_only.Run(in, OXELUID_RGB_10LE, koJXModeAllChannels, &full).Row(), Samples(1023, 512, 1021));
}

TEST(Lut1D, ConvertsWhatItPassesThrough) {
  const Curve curve = Identity();
  const auto through = [&](const _hmwUID& from, const Samples& pixel, const _hmwUID& to) {
    return curve.Run(Frame::FromRow(from, pixel), to, 0).Pixel(0);
  };
  // Codes are rescaled from one full scale to the other and rounded: 128 * 1023 / 255 = 513.5
  // becomes 514. In S2.14 full scale is 16384, so byte 128 becomes 8224 and 255 becomes 16384.
  EXPECT_EQ(through(OXELUID_RGBA_RAW_32, {1, 128, 255, 7}, OXELUID_RGB_10LE), Samples(4, 514, 1023));
  EXPECT_EQ(through(OXELUID_RGBA_RAW_32, {1, 128, 255, 255}, OXELUID_RGBA_S2_14), Samples(64, 8224, 16384, 16384));
  // The ten-bit formats carry no alpha, so the output gets an opaque one. 2 * 255 / 1023 = 0.4985
  // rounds to 0 and 3 * 255 / 1023 = 0.748 to 1.
  EXPECT_EQ(through(OXELUID_RGB_10LE, {2, 3, 512}, OXELUID_RGBA_RAW_32), Samples(0, 1, 128, 255));
  EXPECT_EQ(through(OXELUID_RGB_10BE, {1020, 1021, 0}, OXELUID_RGBA_RAW_32), Samples(254, 255, 0, 255));
  EXPECT_EQ(through(OXELUID_RGB_10LE, {1, 512, 1023}, OXELUID_RGBA_S2_14), Samples(16, 8200, 16384, 16384));
  // S2.14 reaches outside 0 to 1, which bytes and ten-bit codes cannot hold: -5 becomes 0 and, in
  // the next check, 16385 becomes 1023. 33 * 255 / 16384 = 0.51 rounds up to 1.
  EXPECT_EQ(through(OXELUID_RGBA_S2_14, {33, 8192, -5, 16384}, OXELUID_RGBA_RAW_32), Samples(1, 128, 0, 255));
  EXPECT_EQ(through(OXELUID_RGBA_S2_14, {8192, 16385, -1, 0}, OXELUID_RGB_10BE), Samples(512, 1023, 0));
  EXPECT_EQ(through(OXELUID_RGB_10LE, {0, 1023, 7}, OXELUID_RGBA_FLOAT), Samples(0, 1, 7 * (1.0f / 1023), 1));
}

TEST(Lut1D, StoresEachFormatWithItsOwnRounding) {
  const Curve curve = Identity();
  // Mode 0 keeps the table out, so the result shows the store alone.
  const auto stored = [&](float value, const _hmwUID& to) {
    return curve.Run(Frame::FromRow(OXELUID_RGBA_FLOAT, {value, value, value, value}), to, 0).Sample(0, 0);
  };
  struct Case {
    float value;
    double code10, s2_14, byte;
  };
  // S2.14 keeps values from -2 to just below 2 and saturates beyond, while the other two clip to 0
  // and 1. NaN takes the lowest code. -0.5 / 16384 rounds away from zero to -1. 0x1.0101p-9 * 255
  // is one float step below 0.5 and must store byte 0; adding 0.5 to it in float arithmetic would
  // round to 1.0 and store 1.
  const Case cases[] = {{0.5f, 512, 8192, 128},   {1, 1023, 16384, 255},        {2, 1023, 32767, 255},
                        {-2, 0, -32768, 0},       {INFINITY, 1023, 32767, 255}, {-INFINITY, 0, -32768, 0},
                        {NAN, 0, -32768, 0},      {-0.5f / 16384, 0, -1, 0},    {-0.4f / 16384, 0, 0, 0},
                        {0x1.0101p-9f, 2, 32, 0}, {1e30f, 1023, 32767, 255}};
  for (const Case& c : cases) {
    EXPECT_EQ(stored(c.value, OXELUID_RGB_10LE), c.code10) << c.value;
    EXPECT_EQ(stored(c.value, OXELUID_RGBA_S2_14), c.s2_14) << c.value;
    EXPECT_EQ(stored(c.value, OXELUID_RGBA_RAW_32), c.byte) << c.value;
  }
}

TEST(Lut1D, ReproducesEveryCodeThroughAnIdentity) {
  const Curve curve = Identity();
  for (const _hmwUID& format : {OXELUID_RGBA_RAW_32, OXELUID_RGB_10LE, OXELUID_RGB_10BE}) {
    const Frame in = EveryCode(format);
    EXPECT_EQ(curve.Run(in, format).Row(), in.Row()) << FormatName(format);
  }
  // The nearest of the two entries: 0 up to byte 127, 1 from 128.
  Curve nearest = curve;
  nearest.interpolation = koJXLUTNearestNeighbor;
  const Frame bytes = EveryCode(OXELUID_RGBA_RAW_32);
  const Frame out = nearest.Run(bytes, OXELUID_RGBA_RAW_32);
  for (const int x : {0, 127, 128, 255}) {
    // 127 / 255 = 0.498 lies nearer entry 0 and 128 / 255 = 0.502 nearer entry 1.
    const double byte = x < 128 ? 0 : 255;
    EXPECT_EQ(out.Pixel(x), Samples(byte, byte, byte, byte)) << x;
  }
  // A packed word loses its two low bits, and swaps its bytes into the other layout.
  Frame in(OXELUID_RGB_10LE, 1, 1);
  *in.At<uint32_t>() = 0x80200803;
  EXPECT_EQ(*curve.Run(in, OXELUID_RGB_10LE, 0).At<uint32_t>(), 0x80200800u);
  // Once the low bits are cleared, the bytes 80 20 08 00 come out in reverse order.
  EXPECT_EQ(*curve.Run(in, OXELUID_RGB_10BE, 0).At<uint32_t>(), 0x00082080u);
}

TEST(Lut1D, MapsTenBitCodesAlikeOnEveryPath) {
  // Columns: nearest and clamp, linear and clamp, linear ends, unit-linear ends.
  const Samples inputs(0, 1, 255, 256, 512, 767, 1023);
  // Code 512 is 512 / 1023 = 0.5005, position 1.002 between the entries. Linear gives 0.4 + 0.002
  // * 0.6 = 0.4012, code 410, while nearest gives 0.4, code 409. Code 0 lies 0.25 below the range:
  // linear ends have slope 0.8 there and reach 0.2 - 0.2 = 0, and unit-linear reaches -0.05, which
  // clips to 0.
  const Samples expected[] = {{205, 205, 205, 205, 409, 1023, 1023},
                              {205, 205, 205, 205, 410, 1022, 1023},
                              {0, 1, 204, 205, 410, 1022, 1023},
                              {0, 0, 204, 205, 410, 1022, 1023}};
  const std::pair<koJXLUTInterpolationType, koJXLUTExtrapolationType> types[] = {{koJXLUTNearestNeighbor, koJXLUTClamp},
                                                                                 {koJXLUTLinear, koJXLUTClamp},
                                                                                 {koJXLUTLinear, koJXLUTLinearEnds},
                                                                                 {koJXLUTLinear, koJXLUTUnitLinear}};
  Frame in(OXELUID_RGB_10LE, int(inputs.size()), 1);
  in.Paint([&](int x, int) { return Samples(inputs[x], inputs[x], inputs[x]); });
  // Only red is set, since channel 0 supplies the weight; 1023 is weight 1.
  Frame full(OXELUID_RGB_10LE, in.Width(), 1);
  full.Fill({1023, 0, 0});
  for (int t = 0; t < 4; ++t) {
    const Curve curve = {.table = {0.2f, 0.4f, 1.0f},
                         .min = 0.25f,
                         .max = 0.75f,
                         .interpolation = types[t].first,
                         .extrapolation = types[t].second};
    const auto reds = [](const Frame& out) {
      std::vector<double> red;
      for (int x = 0; x < out.Width(); ++x) red.push_back(out.Sample(x, 0, 0));
      return Samples(red);
    };
    // The same curve is taken by three routes: from code to code within one layout, into the other
    // layout, and through a mask of full weight. All three must give the same codes.
    EXPECT_EQ(reds(curve.Run(in, OXELUID_RGB_10LE)), expected[t]) << "codes to codes, " << t;
    EXPECT_EQ(reds(curve.Run(in, OXELUID_RGB_10BE)), expected[t]) << "through floats, " << t;
    EXPECT_EQ(reds(curve.Run(in, OXELUID_RGB_10LE, koJXModeAllChannels, &full)), expected[t]) << "masked, " << t;
  }
}

TEST(Lut1D, MixesByTheMaskOfTheOutputFormat) {
  const Curve one = {.table = {1, 1}};
  const Frame in = Frame::FromRow(OXELUID_RGBA_S2_14, {4096, 4096, 4096, 4096});
  const auto mixed = [&](double weight) {
    // The weight sits in the first sample, the one that koJXImageChannel0 selects.
    const Frame mask = Frame::FromRow(OXELUID_RGBA_S2_14, {weight, 0, 0, 0});
    return one.Run(in, OXELUID_RGBA_S2_14, koJXModeAllChannels, &mask).Pixel(0);
  };
  // 4096 is 0.25 and the weight 8192 is 0.5, so the mix with 1 is 0.25 + 0.5 * 0.75 = 0.625, or
  // 10240. Below, weights outside 0 to 1 are clipped: -100 counts as 0 and 20000 as 1.
  EXPECT_EQ(mixed(8192), Samples(10240, 10240, 10240, 10240));
  EXPECT_EQ(mixed(-100), Samples(4096, 4096, 4096, 4096));
  EXPECT_EQ(mixed(20000), Samples(16384, 16384, 16384, 16384));

  // A packed mask weighs by its red field; the green one does not count.
  const Frame codes = Frame::FromRow(OXELUID_RGB_10BE, {0, 0, 0});
  const auto packed = [&](const Samples& mask) {
    const Frame mask_frame = Frame::FromRow(OXELUID_RGB_10BE, mask);
    return one.Run(codes, OXELUID_RGB_10BE, koJXModeAllChannels, &mask_frame).Pixel(0);
  };
  // 512 / 1023 of the way from 0 to 1 gives code 512 again.
  EXPECT_EQ(packed({512, 0, 0}), Samples(512, 512, 512));
  EXPECT_EQ(packed({0, 1023, 1023}), Samples(0, 0, 0));
  EXPECT_EQ(packed({1023, 0, 0}), Samples(1023, 1023, 1023));

  // A masked run reads NaN as -3.4e10 in every channel; a NaN weight makes the looked-up ones NaN.
  Curve red = one;
  red.channels = koJXModeChannel0;
  const Frame nan = Frame::FromRow(OXELUID_RGBA_FLOAT, {0.5, NAN, 0.25, 1});
  const Frame nan_weight = Frame::FromRow(OXELUID_RGBA_FLOAT, {NAN, 0, 0, 0});
  const Frame out = red.Run(nan, OXELUID_RGBA_FLOAT, koJXModeAllChannels, &nan_weight);
  EXPECT_TRUE(std::isnan(out.At<float>()[0]));
  // Green has no table, yet the masked run has replaced its NaN. The unmasked run with mode 0 at
  // the end lets the NaN through.
  EXPECT_EQ(out.At<float>()[1], -3.4e10f);
  EXPECT_EQ(Samples(out.Sample(0, 0, 2), out.Sample(0, 0, 3)), Samples(0.25, 1));
  EXPECT_TRUE(std::isnan(red.Run(nan, OXELUID_RGBA_FLOAT, 0).At<float>()[1]));
}

TEST(Lut1D, MapsEachByteThroughItsOwnChannelsTable) {
  // A curve of its own for each channel; a mask of full weight takes each pixel through the records themselves.
  std::vector<float> tables[4];
  for (int c = 0; c < 4; ++c) {
    // The stride c + 2 modulo 9 orders the entries differently in each channel and 0.01 * c shifts
    // them, so a table taken from the wrong channel would change the output.
    for (int i = 0; i < 9; ++i) tables[c].push_back(float((i * (c + 2)) % 9) / 8.0f + 0.01f * float(c));
  }
  // The ranges differ as well. Some end inside 0 to 1, so bytes beyond them test the clamp.
  const float mins[4] = {0, 0.1f, 0, -0.5f}, maxes[4] = {1, 0.9f, 2, 1};
  const Frame in = Frame::Noise(OXELUID_RGBA_RAW_32, 67, 5, 3);
  const Frame full = Frame::Solid(OXELUID_RGBA_RAW_32, 67, 5, {255, 255, 255, 255});
  // 0b0110 looks up green and blue, leaving red and alpha to pass through.
  for (const unsigned mode : {unsigned{koJXModeAllChannels}, 0b0110u}) {
    std::vector<Frame> results;
    // The null pointer has to be cast so that the list has one element type. It stands for the
    // unmasked run, whose bytes must match those under full weight.
    for (const Frame* mask : {static_cast<const Frame*>(nullptr), &full}) {
      koJX1DLUT effect(tables[0].data(), tables[1].data(), tables[2].data(), tables[3].data(), 9, mins, maxes);
      effect.m_Extrapolation = koJXLUTClamp;
      Frame out = in.Blank();
      Connect(effect, in, out);
      effect.SetProcessingMode(mode);
      if (mask) effect.SetMask(mask->Bounds(), *mask, koJXImageChannel0);
      EXPECT_TRUE(VerifiesAndExecutes(effect));
      results.push_back(out);
    }
    EXPECT_TRUE(SameBytes(results[0], results[1])) << mode;
  }
}

TEST(Lut1D, LooksUpOnlyTheChannelsWithATableAndABit) {
  Curve half = {.table = {0.5f, 0.5f}, .channels = koJXModeChannel0};
  const Frame in = Frame::FromRow(OXELUID_RGBA_RAW_32, {10, 20, 30, 40});
  // 0.5 * 255 = 127.5 is stored as 128; the channels without a table keep their bytes.
  EXPECT_EQ(half.Run(in, OXELUID_RGBA_RAW_32).Pixel(0), Samples(128, 20, 30, 40));
  EXPECT_EQ(half.Run(in, OXELUID_RGBA_FLOAT).Pixel(0),
            Samples(0.5f, 20 * (1.0f / 255), 30 * (1.0f / 255), 40 * (1.0f / 255)));
  half.channels = koJXModeAllChannels;
  // All four channels have a table now, but only the two whose bits are set are looked up.
  EXPECT_EQ(half.Run(in, OXELUID_RGBA_RAW_32, koJXModeChannel0 | koJXModeChannel2).Pixel(0), Samples(128, 20, 128, 40));
}

TEST(Lut1D, MapsAlphaOnlyWhereBothSidesHaveIt) {
  const Curve half = {.table = {0.5f, 0.5f}};
  const Frame in = Frame::FromRow(OXELUID_RGBA_RAW_32, {10, 20, 30, 40});
  // koJXModeColor leaves the alpha bit clear, so alpha 40 is copied.
  EXPECT_EQ(half.Run(in, OXELUID_RGBA_RAW_32, koJXModeColor).Pixel(0), Samples(128, 128, 128, 40));
  EXPECT_EQ(half.Run(in, OXELUID_RGBA_RAW_32).Pixel(0), Samples(128, 128, 128, 128));
  // The source has no alpha to look up, so the output's is 1 and not the table's 0.5.
  EXPECT_EQ(half.Run(Frame::FromRow(OXELUID_RGB_10LE, {0, 0, 0}), OXELUID_RGBA_FLOAT).Pixel(0),
            Samples(0.5, 0.5, 0.5, 1));
}

TEST(Lut1D, ReportsWhatIsWrong) {
  const Frame rgba(OXELUID_RGBA_RAW_32, 2, 1), bgra(OXELUID_BGRA_RAW_32, 2, 1), floats(OXELUID_RGBA_FLOAT, 2, 1);
  const Frame mono(OXELUID_MONO_FLOAT, 2, 1);
  const auto verify = [](const Curve& curve, const Frame& in, const Frame& out, const Frame* mask = nullptr) {
    auto effect = curve.Effect();
    Connect(*effect, in, out);
    if (mask) effect->SetMask(mask->Bounds(), *mask, koJXImageChannelMono);
    return VerifyError(*effect);
  };
  EXPECT_EQ(verify(Identity(), bgra, rgba), oxelErrFormatRefused);
  // The mask has a format outside the five that the look-up takes, and it is refused although
  // input and output are valid.
  EXPECT_EQ(verify(Identity(), rgba, floats, &mono), oxelErrFormatRefused);
  EXPECT_EQ(verify(Curve{.table = {0, 1}, .channels = 0}, rgba, rgba), oxelErrInvalidLUT);
  // Half-float indexing needs an entry for each of the 65536 codes, so 4096 entries are too few.
  EXPECT_EQ(verify(Curve{.table = std::vector<float>(4096), .interpolation = koJXLUTHalfFloatIndexed}, rgba, rgba),
            oxelErrInvalidLUT);
  // One entry cannot serve unit-linear ends, even with nearest interpolation. With clamp, the next
  // check accepts it.
  EXPECT_EQ(verify(Curve{.table = {0}, .interpolation = koJXLUTNearestNeighbor, .extrapolation = koJXLUTUnitLinear},
                   rgba, rgba),
            oxelErrInvalidLUT);
  EXPECT_EQ(
      verify(Curve{.table = {0}, .interpolation = koJXLUTNearestNeighbor, .extrapolation = koJXLUTClamp}, rgba, floats),
      oxelErrNone);

  // Execute repeats the checks that keep a run inside its tables and mask.
  const Curve short_table = {.table = {0}};
  auto effect = short_table.Effect();
  Frame out = rgba.Blank();
  Connect(*effect, rgba, out);
  // No Verify comes before this call, so the refusal is Execute's own.
  EXPECT_EQ(ExecuteError(*effect), oxelErrInvalidLUT);
  auto unverified = Identity().Effect();
  Connect(*unverified, bgra, out);
  // Verify refuses it first.
  EXPECT_EQ(ExecuteError(*unverified), oxelErrFormatRefused);
}

TEST(Lut1D, AColourRunWhoseAlphaPlaneCannotBeCopiedWritesNothing) {
  // Without the alpha bit the alpha plane is copied, which planes of two formats cannot be, and the colour, which
  // runs first, must be left as it was.
  const struct {
    const _hmwUID& from;
    const _hmwUID& to;
  } cases[] = {
      {OXELUID_CbYCrY709A_10_6_FR, OXELUID_CbYCrYA_V210},
      {OXELUID_CbYCrY709A_10_6_FR, OXELUID_CbYCrYA_24},
      {OXELUID_CbYCrYA_24, OXELUID_CbYCrYA_S2_14},
  };
  const Curve curve = {.table = {0, 0.3f, 0.6f, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(FormatName(c.from) + " to " + FormatName(c.to));
    for (const Path path : kBothPaths) {
      const Frame in = Frame::Noise(c.from, 24, 14, 3);
      // `before` copies the noise ahead of the run, so any byte written to `out` will show.
      const Frame out = Frame::Noise(c.to, 24, 14, 4), before = out;
      auto effect = curve.Effect();
      Connect(*effect, in, out).SetProcessingMode(koJXModeColor);
      // Beside the input, where the colour part only fills. The copy of the alpha plane refuses first, and the call
      // records the code that Verify gives it.
      effect->SetROI({24, 0, 18, 2});
      const int verified = VerifyError(*effect);
      // Without this check, two calls that both succeeded would satisfy the comparison below.
      EXPECT_NE(verified, oxelErrNone);
      EXPECT_EQ(ExecuteError(*effect), verified);
      EXPECT_TRUE(SameBytes(out, before));
    }
  }
}

}  // namespace
}  // namespace jxtest
