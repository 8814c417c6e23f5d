// The composite base and the two row engines, through a few modes whose own arithmetic is plain.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "composite/composite_runs.h"
#include "jx/base/cpu_support.h"
#include "jx/composite/color_composite.h"
#include "jx/composite/fade_over.h"
#include "jx/format/format_info.h"
#include "support/effect_contract.h"
#include "support/failing_allocation.h"
#include "support/runs.h"
#include "support/status.h"

namespace jxtest {
namespace {

// An 8-bit 4:2:2 format with alpha. Two pixels share one Cb and one Cr, in the order Cb Y Cr Y,
// and an odd last pixel has only Cb and Y. The tests give the alphas as a row of their own.
const _hmwUID& kYcca8 = OXELUID_CbYCrYA_24;

bool IsPremultiplied(const Frame& frame) { return frame.Image2()->GetAttribute(koJXImageAttrPremultiplied); }

TEST(CompositeBase, VerifiesItsParameters) {
  // Mix may be 0 but may not leave the range 0 to 1, while an opacity of 5 passes. The BGRA case
  // holds two errors and must report the format, so the format has to be checked ahead of the
  // alpha mode. The last two options are refused for 4:2:2 with alpha, though RGBA runs below use
  // them.
  const struct {
    const _hmwUID& format;
    CompositeSetUp set_up;
    int error;
  } cases[] = {
      {kRgba8, [](auto& c) { c.SetMix(-0.01); }, oxelErrMixOutOfRange},
      {kRgba8, [](auto& c) { c.SetMix(1.01); }, oxelErrMixOutOfRange},
      {kRgba8, [](auto& c) { c.SetMix(0); }, oxelErrNone},
      {kRgba8, [](auto& c) { c.SetOpacity(5); }, oxelErrNone},
      {kRgba8, [](auto& c) { c.SetAlphaMode(0); }, oxelErrInvalidAlphaMode},
      {kRgba8, [](auto& c) { c.SetAlphaMode(4); }, oxelErrInvalidAlphaMode},
      {OXELUID_BGRA_RAW_32, [](auto& c) { c.SetAlphaMode(4); }, oxelErrFormatNotSupported},
      {kYcca8, [](auto& c) { c.SetClampToUnitRange(1); }, oxelErrFormatNotSupported},
      {kYcca8, [](auto& c) { c.SetFrontUnpremultiplied(1); }, oxelErrFormatNotSupported},
  };
  for (const auto& test : cases) {
    const Frame frame(test.format, 2, 2);
    koJXAtopImage atop;
    // One frame can serve as both inputs and the output, because the composite is verified here
    // and not run.
    ConnectLayers(atop, frame, frame, frame);
    test.set_up(atop);
    EXPECT_EQ(VerifyError(atop), test.error) << "case " << &test - cases;
  }
}

TEST(CompositeBase, MarksItsOutput) {
  const Frame straight(kRgba8, 2, 1);
  const Frame premultiplied(kRgba8, 2, 1);
  premultiplied.Image2()->SetAttribute(koJXImageAttrPremultiplied, 1);

  // Xor marks its output even when both inputs are straight. The Col mode does so when either
  // input is premultiplied, whichever side it is on.
  EXPECT_TRUE(IsPremultiplied(Blend(New<koJXXorImage>, straight, straight)));
  EXPECT_TRUE(IsPremultiplied(Blend(New<koJXColImage>, premultiplied, straight)));
  EXPECT_TRUE(IsPremultiplied(Blend(New<koJXColImage>, straight, premultiplied)));

  // The output frame starts with the mark set, so the run has to clear it; leaving the attribute
  // alone would fail here.
  koJXCompHardlight hard_light;
  ConnectLayers(hard_light, straight, straight, premultiplied);
  ASSERT_EQ(hard_light.Execute(), oxelSuccess);
  EXPECT_FALSE(IsPremultiplied(premultiplied));
  EXPECT_FALSE(hard_light.GetOutputPremultiplied());
}

TEST(CompositeBase, TakesItsNameFromAHostsSubclass) {
  // GetActualClassName() must go through the virtual GetJxClassName(), so that a derived class
  // decides the name.
  struct Tint : koJXMultImage {
    const char* GetJxClassName() const override { return "Tint"; }
  };
  EXPECT_STREQ(Tint().GetActualClassName(), "Tint");
}

TEST(CompositeBase, RefusesUnverifiedFormatsThatItCannotWalk) {
  // Nothing verifies these composites first, so Execute() itself must stop at a format that it
  // cannot step through. BGRA runs here although verification refuses it above. Support also
  // depends on the mode: multiply refuses the 4:2:2 format that add accepts in later tests.
  const struct {
    MakeComposite* make;
    const _hmwUID& format;
    int error;
  } cases[] = {
      {New<koJXAddImage>, OXELUID_BGRA_RAW_32, oxelErrNone},
      {New<koJXAddImage>, OXELUID_RGB_RAW_24, oxelErrFormatNotSupported},
      {New<koJXAddImage>, OXELUID_RGBA_RAW_64, oxelErrFormatNotSupported},
      {New<koJXAddImage>, OXELUID_CbYCrY_16, oxelErrFormatNotSupported},
      {New<koJXAddImage>, OXELUID_MONO_RAW_8, oxelErrFormatNotSupported},
      {New<koJXMultImage>, kYcca8, oxelErrFormatNotSupported},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(FormatName(test.format));
    const Frame input = Frame::Noise(test.format, 4, 2);
    const Frame output = input.Blank();
    const auto composite = test.make();
    ConnectLayers(*composite, input, input, output);
    // With this set, a finished run marks its output as premultiplied. A refused run must set no
    // mark and write no pixel, which the two checks at the end compare with a blank frame.
    composite->SetPremultiplyForArithmetic(1);
    EXPECT_EQ(ExecuteError(*composite), test.error);
    EXPECT_EQ(IsPremultiplied(output), test.error == oxelErrNone);
    EXPECT_EQ(output == input.Blank(), test.error != oxelErrNone);
  }
}

TEST(CompositeEngines, KeepsTheContract) {
  // These settings bring in the mix, the fade by opacity and a premultiplied back beside a
  // straight front, so the contract is checked with those steps at work and not just with the
  // defaults.
  const auto every_step = [](koJXCompImg& composite) {
    composite.SetMix(0.7);
    composite.SetOpacity(0.6);
    composite.SetBackPremultiplied(1);
  };
  EXPECT_TRUE(KeepsContract<koJXAtopImage>(every_step, {.noise = NoiseRange::kWide, .falls_back = true}));
  // The filter of a shifted run in place sees only the buffered part of its input, so it is left out here.
  EXPECT_TRUE(KeepsContract<koJXAddImage>([](auto& add) { add.SetDoFiltering(0); }, {.in_place = true}));
  EXPECT_TRUE(KeepsContract<koJXCompHueImage>(every_step, {.in_place = true}));
  // The one mode without a vector form.
  EXPECT_TRUE(KeepsContract<koJXCompSoftlightImage>(every_step, {.in_place = true, .paths_agree = true}));
}

TEST(CompositeEngines, RunFromTheHighestRowAndStopAtAnInterrupt) {
  for (const _hmwUID& format : {kRgba8, kYcca8}) {
    const Frame input = Frame::Noise(format, 4, 3);
    // The boxes below are x, y, width and height. The one finished row is y = 2, the highest of
    // three; rows 0 and 1 must still match a blank frame.
    const Frame stopped = Blend(New<koJXAddImage>, input, input, [](koJXCompImg& add) { InterruptOnceStarted(add); });
    EXPECT_TRUE(SamePixelsInside({0, 2, 4, 1}, stopped, Blend(New<koJXAddImage>, input, input)));
    EXPECT_TRUE(SamePixelsOutside({0, 2, 4, 1}, stopped, input.Blank()));
  }
}

TEST(CompositeEngines, KeepTheirOrderWhenAnInterruptCouldSeeIt) {
  // Without an interrupt the rows may run in parallel; with one, whatever the concurrency, the run goes from the
  // highest row down and leaves exactly the rows above the point where it stopped.
  constexpr int kWidth = 66, kHeight = 150, kRows = 9;
  // The callback captures nothing, so its count lives in a static, and each run has to set it back
  // to 0 before it starts.
  static int polls;
  for (const _hmwUID& format : {kRgba8, kYcca8}) {
    SCOPED_TRACE(FormatName(format));
    const Frame front = Frame::Noise(format, kWidth, kHeight, 1), back = Frame::Noise(format, kWidth, kHeight, 2);
    const Frame whole = Blend(New<koJXAtopImage>, front, back);
    for (const unsigned concurrency : {0u, 1u, 4u}) {
      const Frame stopped = Blend(New<koJXAtopImage>, front, back, [&](koJXCompImg& atop) {
        polls = 0;
        // The first poll comes before the rows.
        atop.SetInterruptFct([] { return int{++polls > kRows}; });
        atop.SetProcessingConcurrency(concurrency);
      });
      // Polls 1 to 9 return 0 and the tenth returns 1. As the first comes ahead of the rows, nine
      // rows are finished: 141 to 149 of the 150.
      const koJXBbox2l written = {0, kHeight - kRows, kWidth, kRows};
      EXPECT_TRUE(SamePixelsInside(written, stopped, whole));
      EXPECT_TRUE(SamePixelsOutside(written, stopped, back.Blank()));
    }
  }
}

// Any one allocation of a composite may fail, on any thread: the run then refuses with nothing written, or gives the
// bytes of an ordinary run. Bands in parallel made their rows as they began, after other bands had written, and rows
// short of the scratch that filters and clamps alphas went without those steps and succeeded.
TEST(Composites, RefuseARunShortOfMemoryBeforeTheyWrite) {
  // Filtering is turned on in each of the three runs below, because the scratch that it needs is
  // among the allocations that may fail.
  for (const _hmwUID& format : {kRgbaS2_14, kYcca8, OXELUID_CbYCrYA_FLOAT}) {
    SCOPED_TRACE(FormatName(format));
    const Frame front = Frame::Noise(format, 62, 96, 1, NoiseRange::kWide);
    const Frame back = Frame::Noise(format, 62, 96, 2, NoiseRange::kWide);
    EXPECT_TRUE(RefusesEachAllocationBeforeItWrites([&](unsigned concurrency, const FailingExecution& execute) {
      // The composite and its output are made inside the lambda, so each call starts afresh and
      // nothing left by a failed run can reach the next one.
      TwoInputRun<koJXAddImage> add(back, front);
      add.SetDoFiltering(1);
      return RunWritten(add, concurrency, execute, add.output);
    })) << "add";
    EXPECT_TRUE(RefusesEachAllocationBeforeItWrites([&](unsigned concurrency, const FailingExecution& execute) {
      TwoInputRun<koJXFadeOverImage> fade(back, front);
      fade.SetFadeColor({0.9, 0.2, 0.4, 0.6});
      fade.SetFadeAmount(0.3);
      fade.SetDoFiltering(1);
      return RunWritten(fade, concurrency, execute, fade.output);
    })) << "fade";
    EXPECT_TRUE(RefusesEachAllocationBeforeItWrites([&](unsigned concurrency, const FailingExecution& execute) {
      OneInputRun<koJXColorCompImg> tint(back);
      tint.SetBlendingMode(koJXBlendingModeOver);
      tint.SetColor({0.6, 0.3, 0.1, 0.7});
      tint.SetDoFiltering(1);
      return RunWritten(tint, concurrency, execute, tint.output);
    })) << "colour";
  }
}

TEST(RgbaEngine, PreparesAndFinishesAPixel) {
  // The front premultiplies to (100, 50, 25), and the back to (8, 16, 32).
  const Samples front(200, 100, 50, 128);
  // An alpha of 51 is 0.2 of 255, which gives the back whole premultiplied values: 40 * 0.2 = 8.
  const Samples back(40, 80, 160, 51);
  // As stored, red is 200 + 40 = 240. An opacity of 0.2 goes a fifth of the way from the back to
  // the sum: 40 + 0.2 * 200 = 80. Straightened, the front's red is 200 * 255 / 128 = 398, and a
  // mix of 0.2 makes that 80. Held to 255 before the mix, it would give only 51, so the value
  // between the steps must not saturate.
  const struct {
    const char* what;
    CompositeSetUp set_up;
    Samples expected;
  } cases[] = {
      {"as stored", {}, {240, 180, 210, 179}},
      {"premultiplied", [](auto& c) { c.SetPremultiplyForArithmetic(1); }, {108, 66, 57, 179}},
      {"only the straight input is premultiplied",
       [](auto& c) { c.SetPremultiplyForArithmetic(1), c.SetBackPremultiplied(1); },
       {140, 130, 185, 179}},
      {"front kept straight",
       [](auto& c) { c.SetPremultiplyForArithmetic(1), c.SetFrontUnpremultiplied(1); },
       {208, 116, 82, 179}},
      {"front straightened and mixed",
       [](auto& c) { c.SetFrontPremultiplied(1), c.SetFrontUnpremultiplied(1), c.SetMix(0.2); },
       {120, 120, 180, 77}},
      {"mix", [](auto& c) { c.SetMix(0.2); }, {80, 100, 170, 77}},
      {"mix on the back", [](auto& c) { c.SetMix(0.2), c.SetMixAppliesToBack(1); }, {208, 116, 82, 138}},
      {"opacity", [](auto& c) { c.SetOpacity(0.2); }, {80, 100, 170, 77}},
      {"no opacity", [](auto& c) { c.SetOpacity(0), c.SetPremultiplyForArithmetic(1); }, {8, 16, 32, 51}},
      {"zero alpha", [](auto& c) { c.SetAlphaMode(koJXAlphaModeZero); }, {240, 180, 210, 0}},
      {"opaque", [](auto& c) { c.SetAlphaMode(koJXAlphaModeOpaque); }, {240, 180, 210, 255}},
      {"two channels",
       [](auto& c) { c.SetProcessingMode(koJXModeChannel0 | koJXModeChannel2), c.SetPremultiplyForArithmetic(1); },
       {108, 80, 57, 51}},
  };
  for (const auto& test : cases) {
    // In the two-channel case, green and alpha are the back's stored 80 and 51. The premultiplied
    // green, 16, serves the arithmetic alone and must not reach a channel that the mode leaves
    // out.
    EXPECT_TRUE(Gives(BlendPixel(New<koJXAddImage>, kRgba8, front, back, test.set_up), test.expected)) << test.what;
  }
}

TEST(RgbaEngine, MasksTheUnclippedResultAgainstTheDominantInput) {
  // The mask moves each pixel from the dominant input to the result. At 51, a fifth of the way,
  // red is 100 + 0.2 * (-100 - 100) = 60. Had the result been clipped to 0 first, it would be 80,
  // and at 128 it would be 50 instead of 0.
  const Frame front = Frame::Solid(kRgba8, 4, 1, {200, 2, 0, 0});
  const Frame back = Frame::Solid(kRgba8, 4, 1, {100, 100, 100, 255});
  const Frame mask = Frame::FromRow(OXELUID_MONO_RAW_8, {0, 128, 255, 51});
  const auto masked = [&](koJXCompImg& composite) { composite.SetMask(mask.Bounds(), mask, koJXImageChannelMono); };
  for (const Path path : kBothPaths) {
    // The result is (-100, 98, 100, 255).
    EXPECT_EQ(Blend(New<koJXCompInvSubtractImage>, front, back, masked).Row(),
              Samples(100, 100, 100, 255, 0, 99, 100, 255, 0, 98, 100, 255, 60, 100, 100, 255));
    // With the front dominant, the same weights start from the front: red is 200 + 0.2 * (-100 -
    // 200) = 140 and alpha 0.2 * 255 = 51. Where the mask is 0, the front comes through unchanged,
    // its alpha of 0 included.
    const Frame over_front = Blend(New<koJXCompInvSubtractImage>, front, back, [&](koJXCompImg& composite) {
      masked(composite);
      composite.SetDominantInput(front);
    });
    EXPECT_EQ(over_front.Pixel(0), front.Pixel(0));
    EXPECT_EQ(over_front.Pixel(3), Samples(140, 21, 20, 51));
  }
}

TEST(RgbaEngine, RoundsSignedHalvesEachStepItsOwnWay) {
  const auto halve = [](const CompositeSetUp& set_up) {
    const BothPaths result = BlendPixel(New<koJXAddImage>, kRgbaS2_14, {1, -1, 3, -3}, {0, 0, 0, 0}, [&](auto& add) {
      // The fourth sample is an alpha of -3. Clamping would raise it to 0 and hide how its half is
      // rounded.
      add.SetClampAlphaWhenUsedAsOpacity(0);
      set_up(add);
    });
    // The halves are 0.5, -0.5, 1.5 and -1.5, and the vector path rounds them to the nearest even
    // number in both steps.
    EXPECT_EQ(result.vector, Samples(0, 0, 2, -2));
    return result.scalar;
  };
  // The scalar path rounds a half upwards in the mix, as floor(x + 0.5) does, so -1.5 gives -1. In
  // the opacity step it rounds away from zero, so -1.5 gives -2.
  EXPECT_EQ(halve([](auto& c) { c.SetMix(0.5); }), Samples(1, 0, 2, -1));
  EXPECT_EQ(halve([](auto& c) { c.SetOpacity(0.5); }), Samples(1, -1, 2, -2));
}

TEST(RgbaEngine, OnlyTheVectorPathExtrapolatesOpacity) {
  // The back is 0.5 and the sum 0.75. The vector path carries on along the line between them, to
  // 0.5 - 0.25 = 0.25 and 0.5 + 2 * 0.25 = 1. The scalar path holds the opacity to 0 to 1 and so
  // gives the back or the sum.
  for (const double opacity : {-1, 2}) {
    const BothPaths result = BlendPixel(New<koJXAddImage>, kRgbaFloat, {0.25, 0, 0, 0}, {0.5, 0, 0, 0},
                                        [&](koJXCompImg& add) { add.SetOpacity(opacity); });
    EXPECT_EQ(Samples(result.vector[0], result.scalar[0]), opacity < 0 ? Samples(0.25, 0.5) : Samples(1, 0.75));
  }
}

TEST(RgbaEngine, ClampsAlphaButNotInTheDominantPixel) {
  const auto sum = [](const CompositeSetUp& set_up) {
    return BlendPixel(New<koJXAddImage>, kRgbaFloat, {0.75, -0.5, 0, 0.5}, {1, 1, 1, 2}, set_up);
  };
  // The back's alpha of 2 is clamped to 1 before the sum, and the sum itself is not, so alpha
  // comes to 1.5. With the clamp off it is 2.5.
  EXPECT_TRUE(Gives(sum({}), {1.75, 0.5, 1, 1.5}));
  EXPECT_TRUE(Gives(sum([](auto& c) { c.SetClampAlphaWhenUsedAsOpacity(0); }), {1.75, 0.5, 1, 2.5}));
  // Clamping the alpha of a premultiplied back scales its colour as well: 1 / 2 = 0.5, and 0.75 +
  // 0.5 = 1.25. The channels outside the mode come from the stored pixel, so alpha is still 2.
  EXPECT_TRUE(
      Gives(sum([](auto& c) { c.SetBackPremultiplied(1), c.SetProcessingMode(koJXModeChannel0 | koJXModeChannel1); }),
            {1.25, 0, 1, 2}));
  // The unit range applies to the inputs as well as to the result. The front's -0.5 becomes 0 and
  // green 0 + 1 = 1; clamping the result alone would leave 0.5.
  EXPECT_TRUE(Gives(sum([](auto& c) { c.SetClampToUnitRange(1); }), {1, 1, 1, 1}));
}

TEST(RgbaEngine, StraighteningOverZeroAlphaSaturatesWithItsSign) {
  for (const double opacity : {1.0, 0.25}) {
    const auto straighten = [&](koJXCompImg& composite) {
      composite.SetFrontPremultiplied(1);
      composite.SetFrontUnpremultiplied(1);
      composite.SetOpacity(opacity);
    };
    // Green is 1 over an alpha of 0, which straightens to a value far above the range. It must
    // stay large until the pixel is stored: held to 255 at once, it would leave 255 - 9 = 246.
    // Zero over zero stays 0.
    EXPECT_TRUE(Gives(BlendPixel(New<koJXCompSubtractImage>, kRgba8, {255, 1, 0, 0}, {9, 9, 0, 0}, straighten),
                      {255, 255, 0, 0}));
    // The signed format shows that the sign survives the division: 30000 and -30000 end at
    // opposite limits. The zero samples stay finite and scale with the opacity.
    EXPECT_TRUE(Gives(
        BlendPixel(New<koJXCompSteepInterpImage>, kRgbaS2_14, {30000, -30000, 0, 0}, {32767, -32768, 0, 0}, straighten),
        {32767, -32768, -16384 * opacity, -16384 * opacity}));
  }
}

/// The ends of each sample type's range and, in float, the values where the order of a minimum's or maximum's operands
/// shows, where a product or a reciprocal overflows, and two NaNs: the one that the processor makes and one of another
/// payload, so that where two NaNs meet in a sum or a product, the operand that passes shows. The sanitizers' build
/// compiles the SSE2 kernels with other orders of their operands than the library's own, which the twin keeps to, and
/// there has only the one NaN.
std::vector<double> EdgeValues(const _hmwUID& format) {
  // In the float lists below, 1e-40 is subnormal and its reciprocal overflows, and 3e38 is close
  // enough to the largest float that twice it overflows.
  constexpr double kInf = std::numeric_limits<double>::infinity();
#ifdef JX_SANITIZE
  if (format == kRgbaFloat) return {-std::nan(""), kInf, -kInf, -0.0, 0, 1, 0.5, 1.5, -0.25, 1e-40, 3e38};
#else
  // Narrowing to float drops the low 29 bits of the fraction. They are zero here, so the payload
  // reaches the frame whole and can be told from the other NaN.
  const double payload = std::bit_cast<double>(uint64_t{0x7FFC'5678'0000'0000});
  if (format == kRgbaFloat) return {-std::nan(""), kInf, -kInf, -0.0, 0, 1, 0.5, payload, 1.5, -0.25, 1e-40, 3e38};
#endif
  // S2.14 stores 1.0 as 16384, so the list has both signs of one, the code just below it and both
  // ends of 16 bits.
  if (format == kRgbaS2_14) return {-32768, -16384, -1, 0, 1, 8192, 16383, 16384, 32767};
  return {0, 1, 127, 128, 254, 255, 3};
}

/// Each sample of pixel (x, y) from `values`, by turns that bring each value of one frame against each of the other.
void PaintFrom(Frame& frame, const std::vector<double>& values, int seed) {
  // The seed sets how fast the index moves along a row. In the first sample of row 0, seed 1
  // visits 1, 2, 3 and seed 2 visits 2, 4, 6, so front and back pair up differently from one pixel
  // to the next. Seeds must not be negative, or the index could be.
  const int count = int(values.size());
  frame.Paint([&](int x, int y) {
    // The number of samples comes from the format, so the same function paints colour frames and
    // one-sample masks.
    std::vector<double> pixel(size_t(kojx::FindFormat(frame.Format()).SamplesPerPixel()));
    for (int i = 0; i < int(pixel.size()); ++i) pixel[i] = values[(seed * x + 3 * i + 5 * y + seed) % count];
    return Samples(pixel);
  });
}

TEST(RgbaEngine, TheAvx2TwinGivesTheSse2Bytes) {
  // Without AVX2 both runs would take the same path, and their agreement would show nothing.
  if (!kojx::ProcessorHasAvx2()) GTEST_SKIP();
  MakeComposite* const modes[] = {New<koJXInImage>,   New<koJXOutImage>,     New<koJXAtopImage>,
                                  New<koJXXorImage>,  New<koJXAddImage>,     New<koJXCompSubtractImage>,
                                  New<koJXMultImage>, New<koJXLighterImage>, New<koJXDarkerImage>};
  // The options are built once, but each size of frame has its own mask. The lambdas reach the
  // current one through this pointer, which must be set before any of them is called.
  const Frame* mask = nullptr;
  // Each step of the engine on its own, and a few together. Premultiplied inputs keep the Porter-Duff operators from
  // premultiplying, where that is not the step.
  const auto premultiplied = [](koJXCompImg& c) { c.SetFrontPremultiplied(1), c.SetBackPremultiplied(1); };
  const CompositeSetUp options[] = {
      [](auto&) {},
      premultiplied,
      [](auto& c) { c.SetBackPremultiplied(1); },
      [](auto& c) { c.SetFrontPremultiplied(1); },
      [](auto& c) { c.SetPremultiplyForArithmetic(1); },
      [&](auto& c) { premultiplied(c), c.SetFrontUnpremultiplied(1); },
      [&](auto& c) { premultiplied(c), c.SetClampToUnitRange(1); },
      [&](auto& c) { premultiplied(c), c.SetMix(0.6); },
      [&](auto& c) { premultiplied(c), c.SetMix(0.3), c.SetMixAppliesToBack(1); },
      [&](auto& c) { premultiplied(c), c.SetAlphaMode(koJXAlphaModeZero); },
      [&](auto& c) { premultiplied(c), c.SetAlphaMode(koJXAlphaModeOpaque); },
      [&](auto& c) { premultiplied(c), c.SetOpacity(0.4); },
      [&](auto& c) { premultiplied(c), c.SetOpacity(3); },
      [&](auto& c) { premultiplied(c), c.SetProcessingMode(koJXModeChannel1 | koJXModeAlpha); },
      [&](auto& c) { premultiplied(c), c.SetMask(mask->Bounds(), *mask, koJXImageChannelMono); },
      [](auto& c) { c.SetPremultiplyForArithmetic(1), c.SetMix(0.6); },
      [](auto& c) { c.SetFrontPremultiplied(1), c.SetFrontUnpremultiplied(1), c.SetMix(0.7); },
      [](auto& c) { c.SetClampToUnitRange(1), c.SetOpacity(0.4); },
      [](auto& c) { c.SetAlphaMode(koJXAlphaModeZero), c.SetProcessingMode(koJXModeColor); },
      [&](auto& c) { c.SetMask(mask->Bounds(), *mask, koJXImageChannelMono), c.SetProcessingMode(koJXModeColor); },
  };
  // Widths either side of the twin's eight pixels and of the SSE2 path's blocks of 64, on lines that start anywhere and
  // end in padding that must stay as it is.
  const std::pair<const _hmwUID*, const _hmwUID*> formats[] = {
      {&kRgba8, &OXELUID_MONO_RAW_8}, {&kRgbaS2_14, &OXELUID_MONO_S2_14}, {&kRgbaFloat, &OXELUID_MONO_FLOAT}};
  for (const auto& [format, mask_format] : formats) {
    for (const int width : {2, 3, 6, 7, 8, 9, 10, 15, 16, 17, 22, 63, 64, 65, 66, 71, 72, 73, 135}) {
      for (const int misalignment : {0, 4, 8}) {
        for (const bool edges : {false, true}) {
          // Both inputs, the mask and the output share this placement, so their lines begin
          // equally far from alignment and end in the same amount of padding.
          const Placement placement = {.padding = 32, .misalignment = misalignment};
          Frame front(*format, width, 2, placement), back(*format, width, 2, placement);
          Frame wide_mask(*mask_format, width, 2, placement);
          if (edges) {
            PaintFrom(front, EdgeValues(*format), 1), PaintFrom(back, EdgeValues(*format), 2);
            PaintFrom(wide_mask, EdgeValues(*format), 3);
          } else {
            // Seeds taken from the width make a failing case repeatable, and the added 1000 and
            // 2000 keep the three frames different.
            front.FillNoise(uint32_t(width), NoiseRange::kWide);
            back.FillNoise(uint32_t(width + 1000), NoiseRange::kWide);
            wide_mask.FillNoise(uint32_t(width + 2000));
          }
          mask = &wide_mask;
          for (MakeComposite* make : modes) {
            for (const CompositeSetUp& set_up : options) {
              // Each run makes its own composite and output, so the two paths start from the same
              // state and differ only in the guard.
              const auto run = [&](bool avx2_off) {
                const Frame output(*format, width, 2, placement);
                const std::unique_ptr<koJXCompImg> composite = make();
                ConnectLayers(*composite, front, back, output);
                set_up(*composite);
                // The guard has to exist before Execute() and outlive it, since the choice of path
                // holds for its lifetime.
                const Avx2OffGuard off(avx2_off);
                EXPECT_EQ(composite->Execute(), oxelSuccess);
                return output;
              };
              SCOPED_TRACE(testing::Message()
                           << FormatName(*format) << ", " << make()->GetActualClassName() << ", options "
                           << &set_up - options << ", width " << width << ", misaligned by " << misalignment
                           << (edges ? ", edge values" : ", noise"));
              const Frame twin = run(false);
              // Bytes are compared, not values: a NaN is unequal to itself as a value, and zeros
              // of opposite sign are equal. The assertion ends the test at the first difference,
              // as one wrong kernel could otherwise fail in thousands of combinations.
              ASSERT_TRUE(SameBytes(twin, run(true)));
              ASSERT_TRUE(twin.PaddingIsIntact());
            }
          }
        }
      }
    }
  }
}

// An output in place that masks itself from a pixel or two along its row, or from lines away, by its luma, which no
// bit of the mode names and which on RGBA is the red sample that the run writes, takes the weights as they were
// before the run, as from a copy of it, with the AVX2 twin's groups of eight and the SSE2 path's blocks alike.
TEST(RgbaEngine, AnOutputThatMasksItselfFromElsewhereIsWeightedAsByACopyOnEitherPath) {
  // The mask is the image laid over itself with this shift, so the pixel at x takes its weight
  // from x - from.x. With (2, 0), a run from left to right would find that sample already
  // rewritten; with (-2, 0) it still lies ahead. The last two reach into other lines.
  const koJXVector2l froms[] = {{2, 0}, {1, 0}, {-2, 0}, {0, 3}, {2, -1}};
  for (const _hmwUID* format : {&kRgba8, &kRgbaFloat}) {
    const Frame front = Frame::Noise(*format, 37, 12, 1), before = Frame::Noise(*format, 37, 12, 2);
    for (const koJXVector2l& from : froms) {
      for (const bool avx2_off : {false, true}) {
        SCOPED_TRACE(testing::Message() << FormatName(*format) << ", from (" << from.x << ", " << from.y << ")"
                                        << (avx2_off ? ", AVX2 off" : ""));
        const koJXBbox2l box(from.x, from.y, 37, 12);
        // The region is the part of the image that the shifted mask covers. For (-2, 0) it is 37 -
        // 2 = 35 pixels wide from x = 0, and for (2, 0) it is as wide from x = 2.
        const koJXBbox2l roi(std::max(from.x, 0), std::max(from.y, 0), 37 - std::abs(from.x), 12 - std::abs(from.y));
        // No run writes to this copy, so the composite that reads it gives the reference for the
        // one that reads its own output.
        const Frame mask = before;
        Frame expected = before, out = before;
        koJXMultImage copied, itself;
        ConnectLayers(copied, front, expected, expected);
        ConnectLayers(itself, front, out, out);
        copied.SetMask(box, mask, koJXImageChannelLuma);
        itself.SetMask(box, out, koJXImageChannelLuma);
        const Avx2OffGuard off(avx2_off);
        for (koJXMultImage* composite : {&copied, &itself}) {
          composite->SetROI(roi);
          // The output offset matches the corner of the region, so each pixel is written back
          // where it was read and the run is in place without a shift.
          composite->SetOutputOffset(roi.offset);
          ASSERT_EQ(composite->Execute(), oxelSuccess);
        }
        EXPECT_EQ(out, expected);
      }
    }
  }
}

TEST(YccaEngine, CompositesAboutBlackAndRepeatsIntoAnOddPixel) {
  // The front is scaled by the back's alpha about black, which is 128 for chroma and 16 for luma.
  // With alpha 51, Cb is 128 + 0.2 * 100 = 148 and luma 16 + 0.2 * 200 = 56. The odd third pixel
  // ignores its own samples and repeats Cb from the pair, with the luma and alpha of the pair's
  // second pixel.
  const Frame front = Frame::FromRow(kYcca8, {228, 216, 28, 116, 1, 2}, {255, 255, 255});
  const Frame back = Frame::FromRow(kYcca8, {100, 100, 100, 100, 3, 4}, {51, 0, 255});
  const Frame in = Blend(New<koJXInImage>, front, back, [](koJXCompImg& c) { c.SetDoFiltering(0); });
  EXPECT_EQ(in, Frame::FromRow(kYcca8, {148, 56, 108, 16, 148, 16}, {51, 0, 0}));

  // A single pixel has no pair before it to repeat, so it comes out black with an alpha of 0.
  const Frame lone = Frame::FromRow(kYcca8, {200, 200}, {255});
  EXPECT_EQ(Blend(New<koJXAddImage>, lone, lone), Frame::FromRow(kYcca8, {128, 16}, {0}));
}

TEST(YccaEngine, PreparesAndFinishesAPair) {
  // The two pixels of a pair have different alphas, and the shared chroma goes by the first one's.
  // Premultiplied, Cr is 128 - 50 * 0.2 + 100 = 218; the second pixel's alphas would give 128 - 50
  // + 100 * 0.4 = 118.
  const Frame front = Frame::FromRow(kYcca8, {138, 116, 78, 216}, {51, 255});
  const Frame back = Frame::FromRow(kYcca8, {108, 66, 228, 116}, {255, 102});
  // Opacity treats colour and alpha differently. The second luma fades from the unlimited sum, 16
  // + 100 + 0.2 * 200 = 156, but alpha from a sum held to 255: 102 + 0.2 * (255 - 102) = 133. A
  // mix of 0.2 scales the front beforehand and gives 102 + 51 = 153.
  const struct {
    const char* what;
    CompositeSetUp set_up;
    Samples color;
    Samples alpha;
  } cases[] = {
      {"as stored", {}, {118, 166, 178, 255}, {255, 255}},
      {"premultiplied", [](auto& c) { c.SetPremultiplyForArithmetic(1); }, {110, 86, 218, 255}, {255, 255}},
      {"mix", [](auto& c) { c.SetMix(0.2); }, {110, 86, 218, 156}, {255, 153}},
      {"mix on the back", [](auto& c) { c.SetMix(0.2), c.SetMixAppliesToBack(1); }, {134, 126, 98, 236}, {102, 255}},
      {"opacity", [](auto& c) { c.SetOpacity(0.2); }, {110, 86, 218, 156}, {255, 133}},
      {"zero alpha", [](auto& c) { c.SetAlphaMode(koJXAlphaModeZero); }, {118, 166, 178, 255}, {0, 0}},
      {"colour only", [](auto& c) { c.SetProcessingMode(koJXModeColor); }, {118, 166, 178, 255}, {255, 102}},
      {"alpha only", [](auto& c) { c.SetProcessingMode(koJXModeAlpha); }, {108, 66, 228, 116}, {255, 255}},
  };
  for (const auto& test : cases) {
    const Frame sum = Blend(New<koJXAddImage>, front, back, [&](koJXCompImg& add) {
      add.SetDoFiltering(0);
      if (test.set_up) test.set_up(add);
    });
    EXPECT_EQ(sum, Frame::FromRow(kYcca8, test.color, test.alpha)) << test.what;
  }
}

TEST(YccaEngine, ClampsAlphaWithItsPremultipliedColor) {
  const _hmwUID& format = OXELUID_CbYCrYA_FLOAT;
  // The front's first alpha, 2, becomes 1, and because the front is premultiplied its colour is
  // divided by the same 2. The back's alpha of 4 becomes 1 too, so its second luma is 0.5 * (1 -
  // 0.5) = 0.25.
  const Frame front = Frame::FromRow(format, {0.5, 1, -0.5, 1}, {2, 0.5});
  const Frame back = Frame::FromRow(format, {0.25, 0.5, 0.25, 0.5}, {0, 4});
  const auto xor_with = [&](unsigned mode) {
    return Blend(New<koJXXorImage>, front, back, [&](koJXCompImg& composite) {
      composite.SetDoFiltering(0);
      composite.SetFrontPremultiplied(1);
      composite.SetProcessingMode(mode);
    });
  };
  // The front's first pixel and its chroma are halved. The straight back keeps its colour.
  EXPECT_EQ(xor_with(koJXModeAllChannels), Frame::FromRow(format, {0.25, 0.5, -0.25, 0.25}, {1, 0.5}));
  // With alpha outside the mode, the output gets the back's stored alphas, 0 and 4, and not the
  // clamped ones.
  EXPECT_EQ(xor_with(koJXModeColor).AlphaRow(), back.AlphaRow());
}

TEST(YccaEngine, FiltersChromaAlphaFromBeyondTheRegionThenClampsIt) {
  const _hmwUID& format = OXELUID_CbYCrYA_FLOAT;
  const Frame front = Frame::Solid(format, 6, 1, {0.5, 1, -0.5, 1, 1});
  Frame back(format, 6, 1);
  // Inside the region, which starts at x = 2, only the first alpha is not zero. The 1 at x = 1
  // lies outside it, and the filter must still read it: without that pixel, Cb would be 0.5 * 3 /
  // 8 = 0.1875 instead of 0.3125. The luma takes its own unfiltered alpha, 0.5.
  back.SetAlphaRow(0, {0, 1, 0.5, 0, 0, 0});
  const auto last_two_pairs = [](koJXCompImg& in) {
    // The last pair filters to a negative alpha, which must be clamped to 0 or its chroma would
    // come out with the wrong sign.
    in.SetROI({2, 0, 4, 1});
    in.SetOutputOffset({2, 0});
  };
  // The filtered alphas are (2 * 1 + 6 * 0.5) / 8 and -0.5 / 8.
  EXPECT_EQ(Blend(New<koJXInImage>, front, back, last_two_pairs).Row(),
            Samples(0, 0, 0, 0, 0.3125, 0.5, -0.3125, 0, 0, 0, 0, 0));
}

TEST(YccaEngine, FiltersInPlace) {
  const Frame front = Frame::Noise(kYcca8, 40, 2, 1);
  const Frame back = Frame::Noise(kYcca8, 40, 2, 2);
  // The reference must be made before the run in place, which overwrites the back.
  const Frame expected = Blend(New<koJXXorImage>, front, back);
  koJXXorImage composite;
  ConnectLayers(composite, front, back, back);
  ASSERT_EQ(composite.Execute(), oxelSuccess);
  EXPECT_TRUE(SamePixels(back, expected));

  // Shifted, the input is a buffer no wider than the region, outside which the filter must not read.
  composite.SetROI({10, 0, 28, 2});
  // Columns 10 to 37 are read and 2 to 29 written in the same frame. The two ranges overlap, so
  // the input cannot be read straight from the image while the output is being written.
  composite.SetOutputOffset({2, 0});
  EXPECT_EQ(composite.Execute(), oxelSuccess);
}

}  // namespace
}  // namespace jxtest
