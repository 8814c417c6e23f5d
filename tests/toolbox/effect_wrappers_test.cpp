/*
 * Checks the toolbox's flat effect functions against three kinds of expectation: the same effect
 * class set up and run by hand, pixel values worked out on paper, and the result codes for input
 * that is refused. The tests build small 8-bit RGBA frames from fixed seeds, so a run repeats
 * exactly. Where a call should fail or write only part of its output, that output starts from
 * known pixels and is compared afterwards, which shows stray writes as well as wrong ones. The
 * tests share helpers but no state, so they can run in any order.
 */
#include "jx/toolbox/effect_wrappers.h"

#include <functional>
#include <vector>

#include "jx/blend/blend.h"
#include "jx/composite/blend_modes.h"
#include "jx/composite/composite_factory.h"
#include "jx/composite/over.h"
#include "jx/matte/generate_alpha.h"
#include "jx/point/invert.h"
#include "jx/point/unpremultiply.h"
#include "support/counted_object.h"
#include "support/frame.h"
#include "support/runs.h"

namespace jxtest {
namespace {

const _hmwUID& kRgba8 = OXELUID_RGBA_RAW_32;

/// A straight picture with alpha in (0, 1).
Frame Picture(int width, int height, uint32_t seed) {
  // Alpha comes from the position and the seed and stays within 1 to 254, so no pixel is fully
  // transparent or fully opaque. With seed 1, pixel (3, 1) gets 1 + (111 + 11 + 1) % 254 = 124.
  Frame frame = Frame::Noise(kRgba8, width, height, seed);
  const Frame noise = frame;
  frame.Paint([&](int x, int y) {
    const Samples pixel = noise.Pixel(x, y);
    return Samples(pixel[0], pixel[1], pixel[2], 1 + (x * 37 + y * 11 + seed) % 254);
  });
  return frame;
}

/// A frame of 8-bit RGBA that no effect should write: every sample 77.
Frame Untouched(int width, int height) { return Frame::Solid(kRgba8, width, height, {77, 77, 77, 77}); }

TEST(EffectWrappers, RefuseAMissingImageBeforeTouchingAnything) {
  const Frame a = Picture(4, 2, 1);
  const Frame b = Picture(4, 2, 2);
  Frame out = Untouched(4, 2);
  const Frame before = out;
  koJXColor color(0.5, 0.5, 0.5, 1);
  const float table[2] = {0, 1};
  float mins[4] = {0, 0, 0, 0};
  float maxs[4] = {1, 1, 1, 1};
  // The lambdas bring calls with different parameter lists to one shape, so a single loop can
  // drive them. Order matters: the four that take two inputs come first, and the loop tells them
  // apart by index. The others leave their second parameter unnamed and ignore it.
  const std::vector<std::function<int(IHMWUnknown*, IHMWUnknown*, IHMWUnknown*)>> calls = {
      [&](auto b_in, auto a_in, auto o) {
        return koJXCompositeImage(b_in, a_in, o, koJXBlendingModeOver, 1, 0, 0, koJXAlphaModeComputed, nullptr,
                                  koJXImageChannelAlpha, nullptr, nullptr, 0xF);
      },
      [&](auto b_in, auto a_in, auto o) {
        return koJXCopyOverImage(b_in, a_in, o, nullptr, koJXImageChannelAlpha, nullptr, nullptr, 0xF);
      },
      [&](auto b_in, auto a_in, auto o) {
        return koJXBlendImage(b_in, a_in, o, 0.5, nullptr, koJXImageChannelAlpha, nullptr, nullptr, 0xF, 0);
      },
      [&](auto a_in, auto b_in, auto o) {
        // Here input A is the first argument, whereas the three calls above take B first.
        return koJXGenerateAlpha(a_in, b_in, o, 0, koJXGenerateAlphaModeAlpha, oxelColorModelYCC, 0xF, nullptr, nullptr,
                                 0);
      },
      [&](auto in, auto, auto o) {
        return koJXColorBlendImage(in, o, color, 0.5, nullptr, koJXImageChannelAlpha, nullptr, nullptr, 0xF);
      },
      [&](auto in, auto, auto o) {
        return koJXPrimaryColorCorrection(in, o, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 1, -0.5, 0.5,
                                          0, nullptr, nullptr, 0xF);
      },
      [&](auto in, auto, auto o) { return koJXSecondaryColorCorrection(in, o, nullptr, nullptr, nullptr, 0xF); },
      [&](auto in, auto, auto o) {
        return koJXBlurImage(in, o, koJXBlurTypeBox, koJXEdgeModeRepeat, nullptr, 1, 1, 1, nullptr, nullptr, 0xF);
      },
      [&](auto in, auto, auto o) { return koJXInvertImage(in, o, nullptr, nullptr, 0xF, 0); },
      [&](auto in, auto, auto o) {
        return koJX1DLUTImage(in, o, table, table, table, table, 2, mins, maxs, koJXLUTLinear, koJXLUTClamp, nullptr,
                              nullptr, 0xF);
      },
      [&](auto in, auto, auto o) { return koJXPremultiplyImage(in, o, 0xF, nullptr, nullptr); },
  };
  for (size_t i = 0; i < calls.size(); ++i) {
    // With both inputs valid, the missing output alone must be enough for the refusal.
    EXPECT_EQ(calls[i](b, a, nullptr), oxelResultNullPointer) << i;
    EXPECT_EQ(calls[i](nullptr, a, out), oxelResultNullPointer) << i;
    // From index 4 on, the second argument is dropped, so a null there would leave a complete call
    // that could write to the output and upset the comparison below.
    if (i < 4) {
      EXPECT_EQ(calls[i](b, nullptr, out), oxelResultNullPointer) << i;
    }
    EXPECT_EQ(out, before) << i;
  }
}

// A null region makes the wrapper derive one from an image, so it must first get an image out of
// the object it was handed. The stranger is a live object that is not an image, which gives
// oxelResultFailed rather than the null pointer code.
TEST(EffectWrappers, FailWhereTheImageOfTheDefaultRegionIsNoImage) {
  const Frame in = Picture(4, 2, 1);
  Frame out = Untouched(4, 2);
  CountedObject<IHMWUnknown> stranger;
  // The stranger stands in for the output here and in the composite, but for the input in the
  // premultiply, following the image from which each takes its default region.
  EXPECT_EQ(koJXInvertImage(in, &stranger, nullptr, nullptr, 0xF, 0), oxelResultFailed);
  EXPECT_EQ(koJXCompositeImage(in, in, &stranger, koJXBlendingModeOver, 1, 0, 0, koJXAlphaModeComputed, nullptr,
                               koJXImageChannelAlpha, nullptr, nullptr, 0xF),
            oxelResultFailed);
  EXPECT_EQ(koJXPremultiplyImage(&stranger, out, 0xF, nullptr, nullptr), oxelResultFailed);
  // The count is back at zero after three failed calls, so they kept no reference to the object.
  EXPECT_EQ(stranger.references, 0);
  // With a region given, these two do not look at the image: the effect refuses it.
  const koJXBbox2l roi(0, 0, 4, 2);
  EXPECT_EQ(koJXPremultiplyImage(&stranger, out, 0xF, &roi, nullptr), oxelResultFailed);
  EXPECT_EQ(
      koJXGenerateAlpha(out, &stranger, out, 0, koJXGenerateAlphaModeAlpha, oxelColorModelYCC, 0xF, &roi, nullptr, 0),
      oxelResultFailed);
  EXPECT_EQ(out, Untouched(4, 2));
}

/// The output of one run of a composite by hand, with the wrapper's settings.
Frame CompositeByHand(koJXCompImg& composite, const Frame& front, const Frame& back, const Frame& start,
                      const koJXBbox2l& roi, const koJXVector2l& offset, unsigned mode, int front_premultiplied,
                      int back_premultiplied) {
  // The run works on a copy of the starting pixels, so what lies outside the region can be
  // compared with the wrapper's output too.
  Frame out = start;
  // The back picture is input A and the front is input B, while the wrapper takes them in the
  // order front, back.
  composite.SetInputImgA(back);
  composite.SetInputImgB(front);
  composite.SetOutputImg(out);
  composite.SetDominantInput(back);
  composite.SetROI(roi);
  composite.SetOutputOffset(offset);
  composite.SetProcessingMode(mode);
  // The mix is fixed, so a wrapper call compared with this helper has to pass 0.75 as well.
  composite.SetMix(0.75);
  composite.SetBackPremultiplied(back_premultiplied);
  composite.SetFrontPremultiplied(front_premultiplied);
  // A fatal assertion needs a function that returns void, so a failed run is recorded here and the
  // frame is still returned.
  EXPECT_EQ(composite.Execute(), oxelSuccess);
  return out;
}

TEST(EffectWrappers, CompositeLikeTheEffectByHand) {
  const Frame front = Picture(80, 60, 3);
  const Frame back = Picture(80, 60, 4);
  const Frame start = Picture(80, 60, 5);
  const koJXBbox2l roi(10, 20, 64, 32);
  // The first mode goes to the wrapper, and the second names the processor whose output it must
  // match. Modes 100 and 33 are paired with over, so the wrapper has to fall back to it for both.
  struct Case {
    koJXBlendingMode mode;
    koJXBlendingMode as;
  };
  for (const Case& c :
       {Case{koJXBlendingModeOver, koJXBlendingModeOver}, Case{koJXBlendingMode(100), koJXBlendingModeOver},
        Case{koJXBlendingMode(33), koJXBlendingModeOver}, Case{koJXBlendingModeMultiply, koJXBlendingModeMultiply}}) {
    SCOPED_TRACE(int{c.mode});
    // The images say they are straight; the caller's flags win. A null offset is the ROI's origin.
    Frame out = start;
    // The flags 1 and 0 mark the front as premultiplied and the back as straight, matching the
    // last two arguments of the run by hand. The trailing 3 has no counterpart there, so it must
    // not change a pixel.
    ASSERT_EQ(koJXCompositeImage(front, back, out, c.mode, 0.75, 1, 0, koJXAlphaModeComputed, nullptr,
                                 koJXImageChannelAlpha, &roi, nullptr, 0x20F, 3),
              oxelResultOk);
    // The processor belongs to the caller, so the smart pointer deletes it at the end of each
    // round.
    const std::unique_ptr<koJXCompImg> composite(koJXGetDyadicCompProcessor(c.as));
    EXPECT_EQ(out, CompositeByHand(*composite, front, back, start, roi, {10, 20}, 0x20F, 1, 0));
  }
  // Without a region, the whole output.
  Frame whole = start;
  // The two premultiplied flags are the other way round from the loop above, so a wrapper that
  // ignored them or fixed their values would fail one of the two checks.
  ASSERT_EQ(koJXCompositeImage(front, back, whole, koJXBlendingModeOver, 0.75, 0, 1, koJXAlphaModeComputed, nullptr,
                               koJXImageChannelAlpha, nullptr, nullptr, 0xF),
            oxelResultOk);
  koJXOverImage over;
  EXPECT_EQ(whole, CompositeByHand(over, front, back, start, {0, 0, 80, 60}, {0, 0}, 0xF, 0, 1));
}

TEST(EffectWrappers, CompositeFailureIsOneCode) {
  const Frame front = Picture(8, 4, 3);
  Frame out = Untouched(8, 4);
  // The region spans columns 6 to 9 of a frame 8 wide, so two of its columns lie past the right
  // edge.
  const koJXBbox2l outside(6, 0, 4, 4);
  EXPECT_EQ(koJXCompositeImage(front, front, out, koJXBlendingModeOver, 1.0, 0, 0, koJXAlphaModeComputed, nullptr,
                               koJXImageChannelAlpha, &outside, nullptr, 0xF),
            oxelResultFailed);
}

TEST(EffectWrappers, TakeTheDefaultRegionFromTheImageThatEachNames) {
  // Input A is smaller than the output: the blend and the copy-over cover only its area.
  const Frame a = Picture(6, 3, 1);
  const Frame b = Picture(8, 4, 2);
  for (const bool copy_over : {false, true}) {
    Frame out = Untouched(8, 4);
    const int result = copy_over
                           ? koJXCopyOverImage(b, a, out, nullptr, koJXImageChannelAlpha, nullptr, nullptr, 0xF)
                           : koJXBlendImage(b, a, out, 0.5, nullptr, koJXImageChannelAlpha, nullptr, nullptr, 0xF, 0);
    ASSERT_EQ(result, oxelResultOk);
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 8; ++x) {
        // A pixel should still hold the four 77s exactly where input A has no pixel, from column 6
        // or row 3 on. This relies on the seeds giving no written pixel that happens to be 77 in
        // all four samples; check that after changing a seed.
        EXPECT_EQ(out.Pixel(x, y) == Untouched(1, 1).Pixel(0, 0), x >= 6 || y >= 3) << x << ", " << y;
      }
    }
  }
  // The invert takes the output's, here larger than the input: the overhang gets the default colour.
  Frame large = Untouched(8, 4);
  ASSERT_EQ(koJXInvertImage(a, large, nullptr, nullptr, 0xF, 0), oxelResultOk);
  // Had the region come from the 6 by 3 input, this corner would still be 77; instead it holds
  // transparent black.
  EXPECT_EQ(large.Pixel(7, 3), Samples(0, 0, 0, 0));
  // The generate-alpha takes input B's.
  Frame out = Picture(8, 4, 9);
  const Frame before = out;
  // The output is also input A, so the call works in place and the colour must come through
  // unchanged. The channel mode is 0, yet alpha is written, and only inside the 6 by 3 area of
  // input B.
  ASSERT_EQ(koJXGenerateAlpha(out, a, out, 0, koJXGenerateAlphaModeAlpha, oxelColorModelYCC, 0, nullptr, nullptr, 0),
            oxelResultOk);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 8; ++x) {
      const bool inside = x < 6 && y < 3;
      EXPECT_EQ(out.Alpha(x, y), inside ? a.Alpha(x, y) : before.Alpha(x, y)) << x << ", " << y;
      EXPECT_EQ(out.Sample(x, y, 0), before.Sample(x, y, 0));
    }
  }
}

TEST(EffectWrappers, GenerateAlphaAlwaysWritesAlphaAndKeepsTheFieldBits) {
  const Frame a = Picture(5, 4, 1);
  const Frame b = Picture(5, 4, 2);
  const Frame start = Picture(5, 4, 3);
  Frame out = start;
  ASSERT_EQ(koJXGenerateAlpha(a, b, out, 1, koJXGenerateAlphaModeMin, oxelColorModelYCC, 0x201, nullptr, nullptr, 2),
            oxelResultOk);
  Frame by_hand = start;
  koJXGenerateAlphaImg generate;
  Connect(generate, a, b, by_hand);
  generate.SetInvert(1);
  generate.SetMode(koJXGenerateAlphaModeMin);
  // The wrapper was given 0x201 and must add the alpha bit, 0x8, without losing 0x200: 0x201 | 0x8
  // = 0x209.
  generate.SetProcessingMode(0x209);
  ASSERT_EQ(generate.Execute(), oxelSuccess);
  EXPECT_EQ(out, by_hand);
  // Bit 0x200 confines the run to even rows, so row 1 keeps its starting pixels while row 0
  // changes. Without these two checks, a wrapper and a hand run that both wrote nothing would
  // still agree.
  EXPECT_EQ(out.Row(1), start.Row(1));
  EXPECT_NE(out.Row(0), start.Row(0));
}

TEST(EffectWrappers, OneInputMembersRunTheirEffects) {
  const Frame in = Picture(7, 3, 1);
  const koJXBbox2l roi(1, 1, 4, 2);
  const koJXVector2l offset(2, 0);
  // Invert, with a region and an offset.
  Frame out = Untouched(7, 3);
  ASSERT_EQ(koJXInvertImage(in, out, &roi, &offset, 0x7, 2), oxelResultOk);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 7; ++x) {
      // The 4 by 2 region lands at offset (2, 0), so it fills columns 2 to 5 of rows 0 and 1.
      // Output (2, 0) shows input (1, 1), hence x - 1 and y + 1.
      const bool inside = x >= 2 && x < 6 && y < 2;
      // Outside the region the source position can leave the frame, such as column -1 at x = 0, so
      // no pixel is read there.
      const Samples source = inside ? in.Pixel(x - 1, y + 1) : Samples{};
      // Mode 0x7 leaves out the alpha bit, and the expected alpha is the input's, not the 77 that
      // the output held before.
      EXPECT_EQ(out.Pixel(x, y), inside ? Samples(255 - source[0], 255 - source[1], 255 - source[2], source[3])
                                        : Untouched(1, 1).Pixel(0, 0));
    }
  }
  // Premultiply: a straight pixel over transparent black.
  const Frame straight = Frame::FromRow(kRgba8, {200, 100, 50, 128});
  Frame premultiplied = straight.Blank();
  ASSERT_EQ(koJXPremultiplyImage(straight, premultiplied, 0xF, nullptr, nullptr), oxelResultOk);
  // Colour is multiplied by 128 / 255: 200 gives 100.4, 100 gives 50.2 and 50 gives 25.1, rounded
  // to 100, 50 and 25.
  EXPECT_EQ(premultiplied.Pixel(0), Samples(100, 50, 25, 128));
  // Colour blend halfway to white.
  Frame blended = straight.Blank();
  ASSERT_EQ(koJXColorBlendImage(straight, blended, koJXColor(1, 1, 1, 1), 0.5, nullptr, koJXImageChannelAlpha, nullptr,
                                nullptr, 0xF),
            oxelResultOk);
  // Each sample, alpha included, goes halfway to 255 and rounds up: (200 + 255) / 2 = 227.5
  // becomes 228, and (128 + 255) / 2 = 191.5 becomes 192.
  EXPECT_EQ(blended.Pixel(0), Samples(228, 178, 153, 192));
  // A 1-D table that inverts, read linearly.
  const float down[2] = {1, 0};
  float mins[4] = {0, 0, 0, 0};
  float maxs[4] = {1, 1, 1, 1};
  Frame curved = straight.Blank();
  ASSERT_EQ(koJX1DLUTImage(straight, curved, down, down, down, nullptr, 2, mins, maxs, koJXLUTLinear, koJXLUTClamp,
                           nullptr, nullptr, 0xF),
            oxelResultOk);
  // The falling table turns v into 255 - v, so 200 becomes 55. No table is given for alpha, which
  // stays at 128.
  EXPECT_EQ(curved.Pixel(0), Samples(55, 155, 205, 128));
  // An identity cube of two points.
  const float cube[24] = {0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 1, 1, 0, 0, 1, 0, 1, 1, 1, 0, 1, 1, 1};
  Frame looked_up = straight.Blank();
  ASSERT_EQ(koJX3DLUTImage(straight, looked_up, cube, 2, 0, 1, koJX3LUTTrilinear, nullptr, nullptr, 0xF), oxelResultOk);
  EXPECT_EQ(looked_up.Pixel(0), straight.Pixel(0));
  // A null cube makes the effect throw; the host gets a code.
  EXPECT_EQ(koJX3DLUTImage(straight, looked_up, nullptr, 2, 0, 1, koJX3LUTTrilinear, nullptr, nullptr, 0xF),
            oxelResultFailed);
  // A luma clip at mid-grey takes white down to it.
  const Frame white = Frame::FromRow(kRgba8, {255, 255, 255, 255});
  Frame clipped = white.Blank();
  ASSERT_EQ(koJXPrimaryColorCorrection(white, clipped, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0.5,
                                       -32768, 32767, 0, nullptr, nullptr, 0xF),
            oxelResultOk);
  // Half of 255 is 127.5, and the tolerance of 1 accepts rounding either way.
  EXPECT_NEAR(clipped.Sample(0, 0, 1), 128, 1);
  // A box blur of a flat picture leaves it flat; the edge colour stays the effect's where none is given.
  const Frame flat = Frame::Solid(kRgba8, 6, 6, {40, 80, 120, 255});
  Frame blurred = flat.Blank();
  ASSERT_EQ(koJXBlurImage(flat, blurred, koJXBlurTypeBox, koJXEdgeModeRepeat, nullptr, 2, 2, 1, nullptr, nullptr, 0xF),
            oxelResultOk);
  EXPECT_EQ(blurred, flat);
  koJXColor red(1, 0, 0, 1);
  ASSERT_EQ(koJXBlurImage(flat, blurred, koJXBlurTypeBox, koJXEdgeModeColor, &red, 2, 2, 1, nullptr, nullptr, 0xF),
            oxelResultOk);
  // At the corner the box reaches past the picture, where the red edge colour brings 255 into a
  // mean that would otherwise be 40.
  EXPECT_GT(blurred.Sample(0, 0, 0), 40);
}

TEST(EffectWrappers, UnpremultiplyMakesANewImageOrHandsBackTheInput) {
  const Frame in = Frame::FromRows(kRgba8, {{100, 50, 25, 128, 10, 20, 30, 255}, {0, 0, 0, 0, 64, 64, 64, 64}});
  iptr<IWGImage> result;
  // The region starts at column 1 and runs past the 2 by 2 frame, yet the call succeeds, so it is
  // clipped to the frame. Pixels keep their places in the new image: (1, 0) is opaque and
  // unchanged, and at (1, 1) the colour becomes 64 * 255 / 64 = 255.
  ASSERT_EQ(koJXUnpremultiplyImage(in, IID_IWGImage, result.Receive(), 0xF, koJXBbox2l(1, 0, 5, 5)), oxelResultOk);
  ASSERT_TRUE(result);
  EXPECT_NE(result.Get(), in.Image());
  const Frame made = Frame::CopyOf(result);
  EXPECT_EQ(made.Pixel(1, 0), Samples(10, 20, 30, 255));
  EXPECT_EQ(made.Pixel(1, 1), Samples(255, 255, 255, 64));

  // Entirely outside: the input itself.
  ASSERT_EQ(koJXUnpremultiplyImage(in, IID_IWGImage2, result.Receive(), 0xF, koJXBbox2l(5, 5, 2, 2)), oxelResultFalse);
  // The request was for a different interface from the pointer's declared type, so the two are
  // compared as plain addresses.
  EXPECT_EQ(static_cast<void*>(result.Get()), static_cast<void*>(in.Image2()));

  CountedObject<IHMWUnknown> stranger;
  // The pointer starts out non-null, so finding it null afterwards proves that the failed call
  // cleared it.
  void* out = &stranger;
  EXPECT_EQ(koJXUnpremultiplyImage(&stranger, IID_IWGImage, &out, 0xF, koJXBbox2l(0, 0, 1, 1)), oxelResultUnexpected);
  EXPECT_EQ(out, nullptr);
  // A null input gives the same code as a foreign object here, unlike the wrappers above, which
  // answer with oxelResultNullPointer.
  EXPECT_EQ(koJXUnpremultiplyImage(nullptr, IID_IWGImage, &out, 0xF, koJXBbox2l(0, 0, 1, 1)), oxelResultUnexpected);
  // A format that the effect refuses: no image is handed out.
  const Frame mono = Frame::FromRow(OXELUID_MONO_RAW_8, {1, 2});
  out = &stranger;
  EXPECT_EQ(koJXUnpremultiplyImage(mono, IID_IWGImage, &out, 0xF, koJXBbox2l(0, 0, 2, 1)), oxelResultFailed);
  EXPECT_EQ(out, nullptr);
}

TEST(EffectWrappers, PremultipliedOutputForExactlyTheFivePorterDuffModes) {
  for (int mode = 0; mode <= 40; ++mode) {
    // With the flags at 0 and mode 100 as the second argument, modes 0 to 4 give 1 and 5 to 40
    // give 0.
    EXPECT_EQ(koJXGetDyadicCompOutPremultState(koJXBlendingMode(mode), koJXBlendingMode(100), 0, 0, 0), mode <= 4)
        << mode;
  }
  // Mode 5 gave 0 in the loop but gives 1 here, while mode 33 stays at 0 even with the three flags
  // set.
  EXPECT_EQ(koJXGetDyadicCompOutPremultState(koJXBlendingMode(5), koJXBlendingModeOver, 0, 0, 1), 1);
  EXPECT_EQ(koJXGetDyadicCompOutPremultState(koJXBlendingMode(33), koJXBlendingModeOver, 1, 1, 1), 0);
  // For mode 39 the second mode decides: with equal flags, out gives 1 and multiply gives 0.
  EXPECT_EQ(koJXGetDyadicCompOutPremultState(koJXBlendingMode(39), koJXBlendingModeOut, 0, 0, 0), 1);
  EXPECT_EQ(koJXGetDyadicCompOutPremultState(koJXBlendingMode(39), koJXBlendingModeMultiply, 0, 0, 0), 0);
  // A negative mode must not pass as one of the first five, so testing for at most 4 is not
  // enough.
  EXPECT_EQ(koJXGetDyadicCompOutPremultState(koJXBlendingMode(-1), koJXBlendingModeOver, 1, 1, 1), 0);
}

}  // namespace
}  // namespace jxtest
