/*
 * Tests koJXOverImage, which composites a front image over a back one, on its scalar and vector
 * paths. Options describes one run, SetUpOver transfers it to an effect, and Over executes it into
 * a blank frame that the tests compare with worked answers or with a run on another path. Vector
 * kernels handle whole blocks and scalar code the rest of a row, so frame widths are chosen to
 * reach both. The 4:2:2 formats with alpha add pairs of pixels and a filtered alpha for chroma,
 * which the tests of regions, shifted runs in place and refused placements examine, partly for
 * related composites too.
 */
#include "jx/composite/over.h"

#include <type_traits>
#include <vector>

#include "jx/base/cpu_support.h"
#include "jx/composite/blend_modes.h"
#include "jx/composite/color_composite.h"
#include "jx/composite/fade_over.h"
#include "support/effect_contract.h"
#include "support/over_input.h"
#include "support/pairs_422.h"
#include "support/runs.h"
#include "support/status.h"

namespace jxtest {
namespace {

// Tests fill this with designated initializers, which C++ accepts only in the order of
// declaration, so moving a field breaks the calls that name it.
struct Options {
  bool front_premultiplied = false;
  bool back_premultiplied = false;
  double mix = 1;
  bool mix_on_back = false;
  // For RGBA a value above 1 counts as 1, but float 4:2:2 with alpha extrapolates with it.
  double opacity = 1;
  int alpha_mode = koJXAlphaModeComputed;
  unsigned mode = koJXModeAllChannels;
  // Channels that the mode leaves out are copied from the dominant input, which is the back unless
  // this is set.
  bool front_is_dominant = false;
  // Adds the back's colour without multiplying it by its alpha, and marks the output as
  // premultiplied only if the back was.
  bool back_as_stored = false;
  bool clamp_to_unit = false;
  bool clamp_alpha = true;
  bool filter = true;
  // Only Over reads this; SetUpOver leaves the choice of path to its caller.
  bool scalar = false;
  // Not owned, so the frame has to outlive the run. Null means no mask.
  const Frame* mask = nullptr;
};

void SetUpOver(koJXOverImage& over, const Frame& front, const Frame& back, const Frame& output,
               const Options& options = {}) {
  // Connect takes the back first, whereas the helpers here take the front first; swapping the two
  // still compiles.
  Connect(over, back, front, output);
  over.SetFrontPremultiplied(options.front_premultiplied);
  over.SetBackPremultiplied(options.back_premultiplied);
  over.SetMix(options.mix);
  over.SetMixAppliesToBack(options.mix_on_back);
  over.SetOpacity(options.opacity);
  over.SetAlphaMode(options.alpha_mode);
  over.SetProcessingMode(options.mode);
  over.SetDominantInput(options.front_is_dominant ? front : back);
  over.SetOutputPremultFromBack(options.back_as_stored);
  over.SetClampToUnitRange(options.clamp_to_unit);
  over.SetClampAlphaWhenUsedAsOpacity(options.clamp_alpha);
  over.SetDoFiltering(options.filter);
  // Without a mask in the options nothing is reset here, so an effect that is set up again keeps a
  // mask from an earlier call. The other settings are overwritten each time.
  if (options.mask) over.SetMask(options.mask->Bounds(), *options.mask, koJXImageChannelMono);
}

Frame Over(const Frame& front, const Frame& back, const Options& options = {}) {
  // The guard has to stay in scope until Execute returns, since it decides which path the effect
  // takes.
  const ScalarPathGuard guard(options.scalar);
  // A blank output makes pixels that the effect leaves alone show up as 0 in the result.
  Frame output = back.Blank();
  koJXOverImage over;
  SetUpOver(over, front, back, output, options);
  EXPECT_EQ(over.Execute(), oxelSuccess);
  return output;
}

TEST(Over, KeepsTheContract) {
  EXPECT_TRUE(KeepsContract<koJXOverImage>({.noise = NoiseRange::kWide}));
  EXPECT_TRUE(KeepsContract<koJXOverImage>([](auto& over) { over.SetMix(0.7); },
                                           {.roi = false, .in_place = true, .falls_back = true}));
  // A shifted run in place reads a copy of just its region, so the alpha filter would stop at the region's edges.
  EXPECT_TRUE(KeepsContract<koJXOverImage>([](auto& over) { over.SetDoFiltering(0); }, {.in_place = true}));
}

TEST(Over, VerifiesNineFormatsAndAlsoRunsSixteenBits) {
  koJXOverImage over;
  EXPECT_EQ(SupportedFormats<koJXOverImage>().size(), 9u);

  const Frame front = Frame::FromRow(OXELUID_RGBA_RAW_64, {65535, 0, 0, 16384});
  const Frame back = Frame::FromRow(OXELUID_RGBA_RAW_64, {0, 65535, 0, 65535});
  const Frame empty_mask(OXELUID_MONO_RAW_16, 1, 1);
  // Sixteen bits ignore both the opacity of 0 and the empty mask, either of which would have left
  // just the back. The front's alpha of 16384 gives red 16384 and leaves 65535 - 16384 = 49151 of
  // the back's green.
  EXPECT_EQ(Over(front, back, {.opacity = 0, .mask = &empty_mask}).Row(), Samples(16384, 49151, 0, 65535));

  const Frame mono(OXELUID_MONO_RAW_8, 4, 1);
  SetUpOver(over, mono, mono, mono);
  EXPECT_EQ(ExecuteError(over), oxelErrFormatNotSupported);
  EXPECT_EQ(VerifyError(over), oxelErrFormatNotSupported);
}

// Every value is a binary fraction, so float and S2.14 are exact on both paths.
TEST(Over, RgbaKnownAnswers) {
  // In the straight case red becomes (0.5, 0.25, 0) and blue (0, 0.25, 0.5) once multiplied by
  // their alphas. Half of blue shows through, so green is 0.25 + 0.125 = 0.375 and the alpha 0.5 +
  // 0.25 = 0.75. With mix 0.5 the front's weight drops to 0.25 and three quarters of blue show:
  // green is 0.125 + 0.1875 = 0.3125. In the channels case the alpha stays at the back's 0.5
  // although the mode asks for zero, because the alpha channel itself is switched off.
  const Samples red(1, 0.5, 0, 0.5), blue(0, 0.5, 1, 0.5);
  const struct {
    const char* name;
    Options options;
    Samples front, back, expected;
  } cases[] = {
      {"straight", {}, red, blue, {0.5, 0.375, 0.25, 0.75}},
      {"premultiplied front", {.front_premultiplied = true}, red, blue, {1, 0.625, 0.25, 0.75}},
      {"premultiplied back", {.back_premultiplied = true}, red, blue, {0.5, 0.5, 0.5, 0.75}},
      {"back as stored", {.back_as_stored = true}, red, blue, {0.5, 0.5, 0.5, 0.75}},
      {"mix", {.mix = 0.5}, red, blue, {0.25, 0.3125, 0.375, 0.625}},
      {"mix on the back", {.mix = 0.5, .mix_on_back = true}, red, blue, {0.5, 0.3125, 0.125, 0.625}},
      {"opacity", {.opacity = 0.5}, red, blue, {0.25, 0.3125, 0.375, 0.625}},
      {"opacity above 1", {.opacity = 1.5}, red, blue, {0.5, 0.375, 0.25, 0.75}},
      {"alpha zero", {.alpha_mode = koJXAlphaModeZero}, red, blue, {0.5, 0.375, 0.25, 0}},
      {"alpha opaque", {.alpha_mode = koJXAlphaModeOpaque}, red, blue, {0.5, 0.375, 0.25, 1}},
      {"channels", {.alpha_mode = koJXAlphaModeZero, .mode = koJXModeChannel1}, red, blue, {0, 0.375, 1, 0.5}},
      {"dominant front", {.mode = koJXModeChannel1, .front_is_dominant = true}, red, blue, {1, 0.375, 0, 0.5}},
      {"alpha above 1", {.front_premultiplied = true}, {1.25, 0.625, 0, 1.25}, blue, {1, 0.5, 0, 1}},
      {"alpha below 0", {.front_premultiplied = true}, {1, 0, 0, -1}, blue, {0.5, 0.25, 0.5, 0.5}},
      {"alpha unclamped", {.clamp_alpha = false}, {1, 0, 0, 1.5}, blue, {1.5, -0.125, -0.25, 1.25}},
      {"clamped", {.front_premultiplied = true, .clamp_to_unit = true}, {-0.5, 1.5, 0, 0.5}, blue, {0, 1, 0.25, 0.75}},
  };
  for (const _hmwUID& format : {OXELUID_RGBA_FLOAT, OXELUID_RGBA_S2_14}) {
    const auto flat = [&](const Samples& unit) {
      // S2.14 stores 1.0 as 16384, so the same table serves both formats.
      const double one = format == OXELUID_RGBA_FLOAT ? 1 : 16384;
      // Five pixels make whole blocks plus a tail of one, so a single frame puts the vector and
      // the scalar code to the same answer.
      return Frame::Solid(format, 5, 1, {unit[0] * one, unit[1] * one, unit[2] * one, unit[3] * one});
    };
    for (const auto& [name, options, front, back, expected] : cases) {
      SCOPED_TRACE(FormatName(format) + ", " + name);
      // The scalar S2.14 clamp rounds its factor upwards.
      const double tolerance = format == OXELUID_RGBA_S2_14 && (front[3] < 0 || front[3] > 1) ? 2 : 0;
      EXPECT_TRUE(SamePixels(Over(flat(front), flat(back), options), flat(expected), tolerance));
    }
  }
}

TEST(Over, BytesRoundEachProductAndTheMaskMixesWithTheStoredBack) {
  // Premultiplied, the front is (100, 50, 25) and the back (5, 10, 100), of which 127/255 shows.
  const Frame front = Frame::Solid(OXELUID_RGBA_RAW_32, 3, 1, {200, 100, 50, 128});
  const Frame back = Frame::Solid(OXELUID_RGBA_RAW_32, 3, 1, {10, 20, 200, 128});
  const Frame mask = Frame::FromRow(OXELUID_MONO_RAW_8, {255, 0, 51});
  // Mask 255 gives the composite: red is 100 + 5 * 127/255, with the 2.49 rounded to 2. Mask 0
  // gives the back exactly as stored, not premultiplied. Mask 51 is one fifth, so red is 102 * 0.2
  // + 10 * 0.8 = 28.4, stored as 28.
  EXPECT_EQ(Over(front, back, {.mask = &mask}).Row(), Samples(102, 55, 75, 192, 10, 20, 200, 128, 28, 27, 175, 141));
}

TEST(Over, S2_14Saturates) {
  const Options premultiplied = {.front_premultiplied = true, .back_premultiplied = true};
  const Frame rgba = Frame::Solid(OXELUID_RGBA_S2_14, 5, 1, {30000, -30000, 0, 8192});
  // The alpha of 8192 is one half, so half of the back is added: 30000 + 15000 = 45000 exceeds the
  // 16-bit range and stops at 32767, while the alpha reaches 8192 + 4096 = 12288.
  EXPECT_EQ(Over(rgba, rgba, premultiplied), Frame::Solid(OXELUID_RGBA_S2_14, 5, 1, {32767, -32768, 0, 12288}));

  // (-2)(-2) + 3 * (-2)(-2) = 16, which needs more than 32 bits on the way.
  const Frame wild = Frame::Solid(OXELUID_CbYCrYA_S2_14, 10, 1, {-32768, -32768, -32768, -32768, -32768});
  // The alpha itself is -2 + 3 * (-2) = -8, which stops at the lower limit of -2, stored as
  // -32768.
  EXPECT_EQ(Over(wild, wild, {.clamp_alpha = false}),
            Frame::Solid(OXELUID_CbYCrYA_S2_14, 10, 1, {32767, 32767, 32767, 32767, -32768}));
}

TEST(Over, BlocksAgreeWithTheScalarArithmetic) {
  const struct {
    _hmwUID format;
    int block;
    double tolerance;
  } cases[] = {{OXELUID_RGBA_RAW_32, 4, 2}, {OXELUID_RGBA_S2_14, 4, 2},    {OXELUID_RGBA_FLOAT, 2, 1e-6},
               {OXELUID_CbYCrYA_24, 8, 2},  {OXELUID_CbYCrYA_S2_14, 8, 3}, {OXELUID_CbYCrYA_FLOAT, 4, 1e-6}};
  for (const auto& [format, block, tolerance] : cases) {
    // The width gives four whole blocks and the longest possible tail. For a block of 4 that is 19
    // pixels: 16 in blocks and 3 left over.
    const Frame front = Frame::Noise(format, 5 * block - 1, 4, 1), back = Frame::Noise(format, 5 * block - 1, 4, 2);
    for (unsigned bits = 0; bits < 256; ++bits) {
      SCOPED_TRACE(FormatName(format) + ", options " + std::to_string(bits));
      Options options = {.front_premultiplied = bool(bits & 1),
                         .back_premultiplied = bool(bits & 2),
                         .mix = bits & 4 ? 0.6 : 1,
                         .mix_on_back = bool(bits & 8),
                         .alpha_mode = int(1 + bits % 3),
                         .mode = bits & 16 ? koJXModeAllChannels : koJXModeColor,
                         .front_is_dominant = bool(bits & 32),
                         .clamp_alpha = bool(bits & 64),
                         .filter = bool(bits & 128)};
      const Frame vector = Over(front, back, options);
      options.scalar = true;
      const Frame scalar = Over(front, back, options);
      ASSERT_TRUE(SamePixels(vector, scalar, tolerance));
      // The tolerance covers the blocks only. Outside those columns both runs use scalar code, so
      // the tail has to match exactly.
      ASSERT_TRUE(SamePixelsOutside({0, 0, 4 * block, 4}, vector, scalar));
    }
  }
}

TEST(Over, TheAvx2TwinGivesTheSse2Bytes) {
  if (!kojx::ProcessorHasAvx2()) GTEST_SKIP();
  // Widths either side of the blocks of four and eight pixels, on lines that start anywhere and end in padding that
  // must stay as it is.
  const auto over = [](int width, int misalignment, const Options& options, bool avx2_off) {
    const Placement placement = {.padding = 32, .misalignment = misalignment};
    Frame front(OXELUID_RGBA_RAW_32, width, 3, placement), back(OXELUID_RGBA_RAW_32, width, 3, placement);
    const Frame output(OXELUID_RGBA_RAW_32, width, 3, placement);
    // Seeding from the width gives both runs of a comparison the same pixels, and the added 1000
    // keeps the back different from the front.
    front.FillNoise(uint32_t(width)), back.FillNoise(uint32_t(width + 1000));
    // Has to be in place before Execute and remain until it returns, as it decides whether the
    // AVX2 or the SSE2 code runs.
    const Avx2OffGuard off(avx2_off);
    koJXOverImage effect;
    SetUpOver(effect, front, back, output, options);
    EXPECT_EQ(effect.Execute(), oxelSuccess);
    EXPECT_TRUE(output.PaddingIsIntact());
    return output;
  };
  for (unsigned bits = 0; bits < 64; ++bits) {
    const Options options = {.front_premultiplied = bool(bits & 1),
                             .back_premultiplied = bool(bits & 2),
                             .mix = bits & 4 ? 0.6 : 1,
                             .mix_on_back = bool(bits & 8),
                             .alpha_mode = int(1 + bits % 3),
                             .mode = bits & 16 ? koJXModeAllChannels : koJXModeColor,
                             .front_is_dominant = bool(bits & 32)};
    for (const int width : {1, 3, 4, 5, 7, 8, 9, 11, 12, 13, 15, 16, 17, 25, 67}) {
      // Pixels take four bytes, so 4 moves the row by a whole pixel, while 9 leaves it off pixel
      // boundaries as well.
      for (const int misalignment : {0, 4, 9}) {
        SCOPED_TRACE(testing::Message() << "options " << bits << ", width " << width << ", misaligned by "
                                        << misalignment);
        ASSERT_TRUE(SamePixels(over(width, misalignment, options, false), over(width, misalignment, options, true)));
      }
    }
  }
}

TEST(Over, AMaskOrAnOpacityGivesTheScalarArithmeticOnBothPaths) {
  const Frame front = Frame::Noise(OXELUID_RGBA_RAW_32, 67, 8, 1), back = Frame::Noise(OXELUID_RGBA_RAW_32, 67, 8, 2);
  const Frame mask = Frame::Noise(OXELUID_MONO_RAW_8, 67, 8, 3);
  for (unsigned bits = 0; bits < 128; ++bits) {
    Options options = {.front_premultiplied = bool(bits & 1),
                       .back_premultiplied = bool(bits & 2),
                       .mix = bits & 4 ? 0.6 : 1,
                       .mix_on_back = bool(bits & 8),
                       .opacity = bits & 16 ? 1 : 0.3,
                       .alpha_mode = int(1 + bits % 3),
                       .mode = bits % 5 ? koJXModeAllChannels : koJXModeChannel0 | koJXModeChannel2,
                       .front_is_dominant = bool(bits & 32),
                       .mask = bits & (16 | 64) ? &mask : nullptr};
    const Frame with_sse2 = Over(front, back, options);
    options.scalar = true;
    ASSERT_TRUE(SamePixels(with_sse2, Over(front, back, options))) << "options " << bits;
  }
}

TEST(Over, AnOpacityOnYccaGivesTheScalarArithmeticOnBothPaths) {
  const Frame front = Frame::Noise(OXELUID_CbYCrYA_24, 67, 8, 1), back = Frame::Noise(OXELUID_CbYCrYA_24, 67, 8, 2);
  for (unsigned bits = 0; bits < 64; ++bits) {
    Options options = {.front_premultiplied = bool(bits & 1),
                       .back_premultiplied = bool(bits & 2),
                       .mix = bits & 4 ? 0.6 : 1,
                       .mix_on_back = bool(bits & 8),
                       .opacity = bits & 16 ? 0.97 : 0.3,
                       .alpha_mode = int(1 + bits % 3),
                       .filter = bool(bits & 32)};
    const Frame with_sse2 = Over(front, back, options);
    options.scalar = true;
    ASSERT_TRUE(SamePixels(with_sse2, Over(front, back, options))) << "options " << bits;
  }
}

// In red the front gives 100.4 and the back 2.5, which the scalar arithmetic rounds to 100 and 2 before it adds them.
TEST(Over, ByteBlocksRoundOnce) {
  const Frame front = Frame::Solid(OXELUID_RGBA_RAW_32, 5, 1, {200, 100, 50, 128});
  const Frame back = Frame::Solid(OXELUID_RGBA_RAW_32, 5, 1, {10, 20, 200, 128});
  const Frame output = Over(front, back);
  // The block adds first, and 100.4 + 2.5 = 102.9 rounds to 103. The fifth pixel is the scalar
  // tail with 100 + 2 = 102.
  EXPECT_EQ(output.Pixel(3), Samples(103, 55, 75, 192));
  EXPECT_EQ(output.Pixel(4), Samples(102, 55, 75, 192));
}

TEST(Over, YccaBlocksAndTailRoundDifferentlyAndTheOddPixelIsLeft) {
  Frame front = Frame::Solid(OXELUID_CbYCrYA_24, 11, 1, {240, 81, 90, 81, 0});
  // Alternating alphas show which one is used: with the filter off, chroma takes the alpha of the
  // first pixel in its pair, here 200.
  front.SetAlphaRow(0, {200, 100, 200, 100, 200, 100, 200, 100, 200, 100, 200});
  const Frame back = Frame::Solid(OXELUID_CbYCrYA_24, 11, 1, {128, 16, 128, 16, 255});
  const Frame output = Over(front, back, {.mix = 0.5, .filter = false});
  // The crop starts at an even column to keep pairs whole. It holds the last pair of the block of
  // eight, the scalar pair and the unpaired pixel. The first luma is 16 + 65 * 0.392, about 41.5,
  // which the block stores as 41 and the scalar code as 42. The eleventh pixel has no partner and
  // keeps the 0 of the blank output, alpha included.
  EXPECT_EQ(output.Crop({6, 0, 5, 1}),
            Frame::FromRow(OXELUID_CbYCrYA_24, {172, 41, 113, 29, 172, 42, 113, 29, 0, 0}, {255, 255, 255, 255, 0}));
}

TEST(Over, ChromaTakesTheFilteredAlphaFromBeyondTheRegion) {
  Frame front = Frame::Solid(OXELUID_CbYCrYA_FLOAT, 6, 1, {1, 1, 1, 1, 0});
  front.SetAlphaRow(0, {0, 0, 1, 1, 1, 1});
  const Frame back = front.Blank();
  // The filter gives -1/8, which is clamped, then 7/8 and 1.
  EXPECT_EQ(Over(front, back).Row(), Samples(0, 0, 0, 0, 0.875, 1, 0.875, 1, 1, 1, 1, 1));

  const Frame output(OXELUID_CbYCrYA_FLOAT, 2, 1);
  koJXOverImage over;
  SetUpOver(over, front, back, output);
  // The alphas inside this region are all 1, so filtering the region alone would give 1. Only
  // reading columns 0 and 1 as well yields 0.875.
  over.SetROI({2, 0, 2, 1});
  ASSERT_EQ(over.Execute(), oxelSuccess);
  EXPECT_EQ(output.Row(), Samples(0.875, 1, 0.875, 1));
}

// Written just beside its region, on other rows, a run in place writes pixels that the alpha filter reads two columns
// beyond it, and other bands may read them after they are written. They are read as they were before the call, as
// one thread that reads each before writing it, or a run into another image, reads them.
TEST(Over, AShiftedRunInPlaceBesideItsRegionReadsTheInputAsItWas) {
  const struct {
    koJXBbox2l roi;
    koJXVector2l offset;
    bool onto_front;
  } cases[] = {
      {{4, 2, 4, 36}, {0, 0}, false},
      {{4, 2, 4, 36}, {8, 4}, false},
      {{4, 2, 4, 36}, {0, 4}, true},
      {{4, 2, 4, 36}, {8, 0}, true},
      // Regions as far from the input's edges as the filter reaches, and at them.
      {{2, 0, 4, 38}, {6, 2}, false},
      {{8, 2, 4, 38}, {4, 0}, true},
  };
  for (const _hmwUID& format : {OXELUID_CbYCrYA_24, OXELUID_CbYCrYA_FLOAT}) {
    for ([[maybe_unused]] const Path path : kBothPaths) {
      const Frame front = Frame::Noise(format, 12, 40, 1), back = Frame::Noise(format, 12, 40, 2);
      for (const auto& [roi, offset, onto_front] : cases) {
        SCOPED_TRACE(testing::Message() << FormatName(format) << ", region at " << roi.offset.x << ", " << roi.offset.y
                                        << " written at " << offset.x << ", " << offset.y
                                        << (onto_front ? " onto the front" : " onto the back"));
        const auto run = [&](const Frame& run_front, const Frame& run_back, const Frame& output, unsigned threads) {
          koJXOverImage over;
          SetUpOver(over, run_front, run_back, output);
          over.SetROI(roi);
          over.SetOutputOffset(offset);
          over.SetProcessingConcurrency(threads);
          EXPECT_EQ(over.Execute(), oxelSuccess);
        };
        // Starting from a copy of the image that will be overwritten lets the comparison cover the
        // pixels outside the written area too. It also relies on copies of a Frame having their
        // own pixels, since front and back serve as untouched inputs for the following cases.
        const Frame expected = onto_front ? front : back;
        run(front, back, expected, 1);
        for (const unsigned threads : {1u, 4u}) {
          const Frame written = onto_front ? front : back;
          // The same frame is passed as input and output, on the side that the case names; the
          // other input stays separate.
          run(onto_front ? written : front, onto_front ? back : written, written, threads);
          EXPECT_TRUE(SamePixels(written, expected)) << "concurrency " << threads;
        }
      }
    }
  }
}

// Shifted along its rows too, and in the other modes, the fade-over and the colour composite, whose chroma takes the
// alpha filtered from two columns either side: those beside the region are read as they were, from the copy of the
// input that the run writes. The modes, the fade-over and the colour composite read them as the run had left them,
// and every composite read none of them beyond the copy's edge, which held only the region.
TEST(CompositesOf422WithAlpha, AShiftedRunInPlaceReadsTheColumnsBesideItsRegionAsTheyWere) {
  for (const _hmwUID& format : {OXELUID_CbYCrYA_24, OXELUID_CbYCrYA_FLOAT}) {
    for ([[maybe_unused]] const Path path : kBothPaths) {
      SCOPED_TRACE(FormatName(format));
      const std::vector<Frame> inputs = {Frame::Noise(format, 12, 40, 1), Frame::Noise(format, 12, 40, 2)};
      const auto place = [](koJXImgProc& effect, const koJXBbox2l& roi, koJXVector2l offset, unsigned threads) {
        effect.SetROI(roi);
        effect.SetOutputOffset(offset);
        effect.SetProcessingConcurrency(threads);
        EXPECT_EQ(effect.Execute(), oxelSuccess);
      };
      // The type_identity argument carries the effect's type into the lambda, so a caller can name
      // the type without building an effect.
      const auto two_inputs = [&]<class Effect>(std::type_identity<Effect>, void (*set_up)(Effect&) = nullptr) {
        SCOPED_TRACE(Effect::m_ClassName);
        ExpectShiftedRunsInPlaceToReadTheirInputsAsTheyWere(
            inputs, [&](const std::vector<const Frame*>& read, const Frame& output, const koJXBbox2l& roi,
                        koJXVector2l offset, unsigned threads) {
              Effect effect;
              Connect(effect, *read[0], *read[1], output);
              // The extra settings go in after the images are connected and before place, which
              // executes the effect.
              if (set_up) set_up(effect);
              place(effect, roi, offset, threads);
            });
      };
      two_inputs(std::type_identity<koJXOverImage>());
      two_inputs(std::type_identity<koJXInImage>());
      two_inputs(std::type_identity<koJXXorImage>());
      // The unary plus turns the lambda into a function pointer. Without it the template could not
      // deduce Effect from the second argument, as deduction does not apply the conversion.
      two_inputs(
          std::type_identity<koJXFadeOverImage>(), +[](koJXFadeOverImage& fade) {
            fade.SetFadeAmount(0.5);
            fade.SetFadeColor({0.2, 0.7, 0.4, 0.6});
          });
      SCOPED_TRACE("koJXColorCompImg");
      ExpectShiftedRunsInPlaceToReadTheirInputsAsTheyWere(
          {inputs[0]}, [&](const std::vector<const Frame*>& read, const Frame& output, const koJXBbox2l& roi,
                           koJXVector2l offset, unsigned threads) {
            koJXColorCompImg composite;
            Connect(composite, *read[0], output);
            composite.SetColor({0.3, 0.6, 0.2, 0.5});
            composite.SetBlendingMode(koJXBlendingModeIn);
            // Without the filter, chroma would not depend on the columns beside the region and the
            // case would show nothing.
            composite.SetDoFiltering(1);
            place(composite, roi, offset, threads);
          });
    }
  }
}

TEST(Over, YccaOpacityExtrapolatesAndColorIgnoresTheChannelBits) {
  const Frame front = Frame::Solid(OXELUID_CbYCrYA_FLOAT, 2, 1, {0.5, 1, 0, 1, 0.5});
  const Frame back = Frame::Solid(OXELUID_CbYCrYA_FLOAT, 2, 1, {0, 0.5, 0, 0.5, 0.5});
  // The front's weight is 0.5 * 1.5 = 0.75, so the first sample is 0.5 * 0.75 = 0.375. Luma is
  // 0.75 + 0.25 * 0.25 = 0.8125 and alpha 0.75 + 0.25 * 0.5 = 0.875. The colours are composited
  // although the mode names only the alpha.
  EXPECT_EQ(Over(front, back, {.opacity = 1.5, .mode = koJXModeAlpha}),
            Frame::Solid(OXELUID_CbYCrYA_FLOAT, 2, 1, {0.375, 0.8125, 0, 0.8125, 0.875}));
}

TEST(Over, MarksTheOutput) {
  const Frame input(OXELUID_RGBA_RAW_32, 1, 1);
  const auto mark = [&](const Options& options) {
    // A value that the attribute does not take in these cases, so a query that stores nothing
    // fails the expectation.
    int premultiplied = -1;
    Over(input, input, options).Image()->GetAttributes(koJXImageAttrPremultiplied, &premultiplied);
    return premultiplied;
  };
  EXPECT_EQ(mark({}), 1);
  // A straight back added as stored leaves a sum that is not premultiplied throughout, so the mark
  // is 0; a back that was premultiplied already keeps it at 1.
  EXPECT_EQ(mark({.back_as_stored = true}), 0);
  EXPECT_EQ(mark({.back_premultiplied = true, .back_as_stored = true}), 1);
}

TEST(Over, AHostCanRunTheKernelsItself) {
  const Frame front = Frame::Noise(OXELUID_RGBA_FLOAT, 7, 2, 1), back = Frame::Noise(OXELUID_RGBA_FLOAT, 7, 2, 2);
  const Frame output = back.Blank();
  koJXOverImage over;
  SetUpOver(over, front, back, output);
  // Kernels called directly need PrepareData first and CleanData afterwards, which Execute
  // otherwise takes care of.
  ASSERT_EQ(over.PrepareData(), oxelSuccess);
  // The byte kernel does not handle float images and reports 0 columns done.
  EXPECT_EQ(over.Process8_SSE2(), 0);
  // The return value is the number of columns finished. Blocks of two cover 6 of the 7 columns,
  // and the last one is still blank.
  EXPECT_EQ(over.ProcessRGBAFloat_SSE2(), 6);
  EXPECT_EQ(output.Pixel(6, 1), Samples(0, 0, 0, 0));
  // Hands the scalar kernel the first column that the vector kernel left; starting at 0 would redo
  // the row in scalar code.
  over.SetStartOffsetX(6);
  over.ProcessRGBAFloat();
  over.CleanData();
  EXPECT_TRUE(SamePixels(output, Over(front, back)));

  const Frame bytes = Frame::Noise(OXELUID_RGBA_RAW_32, 7, 2), byte_output = bytes.Blank();
  SetUpOver(over, bytes, bytes, byte_output);
  ASSERT_EQ(over.PrepareData(), oxelSuccess);
  // This kernel takes the front as premultiplied and the back as straight whatever the settings
  // say. The effect is set up with a straight front, yet the result equals a run with a
  // premultiplied one. It also finishes all 7 columns without a scalar call.
  over.Process8FPBNP_SSE2();
  over.CleanData();
  EXPECT_TRUE(SamePixels(byte_output, Over(bytes, bytes, {.front_premultiplied = true})));
}

/// On 4:2:2 with alpha, Over and the operators of its kind pair a region's pixels from its first column and read each
/// input's chroma sample where the output has its own: Execute refuses each placement that Verify refuses for cutting
/// pairs, with its code and before it writes, and keeps whole the pairs of each one that it takes.
TEST(Over, ExecuteRefusesThePlacementsThatCutPairsAsVerifyDoes) {
  const std::vector<_hmwUID> formats = {OXELUID_CbYCrYA_24, OXELUID_CbYCrY709A_S2_14, OXELUID_CbYCrYA_FLOAT};
  const auto expect = [&]<class Effect>(std::type_identity<Effect>) {
    SCOPED_TRACE(Effect::m_ClassName);
    const PairSweep sweep = ExpectExecuteKeepsThePairsThatVerifyKeeps<Effect>(
        formats, [](Effect&) {}, false);
    // Without at least one accepted placement, the check that pairs stay whole would pass with
    // nothing tested.
    EXPECT_GT(sweep.accepted, 0);
    EXPECT_GT(sweep.refused, sweep.accepted);
  };
  expect(std::type_identity<koJXOverImage>());
  expect(std::type_identity<koJXAddImage>());
  expect(std::type_identity<koJXAtopImage>());
  expect(std::type_identity<koJXInImage>());
  expect(std::type_identity<koJXOutImage>());
  expect(std::type_identity<koJXXorImage>());
}

}  // namespace
}  // namespace jxtest
