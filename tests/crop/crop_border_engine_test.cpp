/*
 * Runs the crop and border engine directly on small frames whose samples can be worked out by
 * hand. A test fills an Attributes record and passes it through RunInto, which asserts success;
 * Cropped adds a blank output and the full rectangle. Edge weights are checked alone first, then
 * with pixel formats, alpha handling, in-place runs and the vector path that use_sse2 selects.
 */
#include "jx/crop/crop_border_engine.h"

#include <cmath>

#include "jx/base/thread_manager.h"
#include "support/frame.h"
#include "support/runs.h"

namespace jxtest {
namespace {

using Attributes = koJXCropBorderImgAttributes;

// Folds two flags of the engine call into one choice: the input is premultiplied already, or is to
// be premultiplied, or neither. RunInto never sets both.
enum class Alpha { kStraight, kToPremultiply, kPremultiplied };

// Keeps both forms of the crop in step: whole_crop drops the fraction, so 1.25 becomes 1. Crops of
// -1 or below have no defined conversion to unsigned.
void SetCrop(Attributes& attributes, kojx::Sides<double> crop) {
  attributes.crop = crop;
  attributes.whole_crop = {unsigned(crop.left), unsigned(crop.right), unsigned(crop.top), unsigned(crop.bottom)};
}

void RunInto(const Frame& out, const Attributes& attributes, const Frame& in, Alpha alpha, koJXBbox2l rectangle) {
  int status = -1;
  EXPECT_EQ(koJXCropBorderImageInternal(attributes, in, alpha == Alpha::kPremultiplied, 0,
                                        alpha == Alpha::kToPremultiply, rectangle, out, &status),
            oxelSuccess);
  EXPECT_EQ(status, oxelErrNone);
}

Frame Cropped(const Attributes& attributes, const Frame& in, Alpha alpha) {
  Frame out = in.Blank();
  RunInto(out, attributes, in, alpha, in.Bounds());
  return out;
}

/// The alpha that opaque float pixels are left with, along a row and along a column, which must agree.
Samples OpacityProfile(int size, double low_crop, double high_crop, unsigned low_falloff, unsigned high_falloff) {
  Attributes across, along;
  SetCrop(across, {.left = low_crop, .right = high_crop});
  across.falloff = {.left = low_falloff, .right = high_falloff};
  SetCrop(along, {.top = low_crop, .bottom = high_crop});
  along.falloff = {.top = low_falloff, .bottom = high_falloff};
  const Frame row = Cropped(across, Frame::Solid(OXELUID_RGBA_FLOAT, size, 1, {1, 1, 1, 1}), Alpha::kStraight);
  const Frame column = Cropped(along, Frame::Solid(OXELUID_RGBA_FLOAT, 1, size, {1, 1, 1, 1}), Alpha::kStraight);
  // Only the lines that the whole crops leave are compared: 1 to 4 for size 6, crops 1.25 and 1.5.
  for (int i = int(low_crop); i < size - int(high_crop); ++i) EXPECT_EQ(column.Alpha(0, i), row.Alpha(i)) << i;
  return row.AlphaRow();
}

TEST(CropBorderEngine, EdgesAndFalloffsWeightTheOpacity) {
  EXPECT_EQ(OpacityProfile(6, 1.25, 1.5, 0, 0), Samples(0, 0.75, 1, 1, 0.5, 0));
  // The k-th pixel of a falloff over n pixels gets 3t² - 2t³ at t = k / (n + 1): for n = 3, t =
  // 0.25 gives 0.1875 - 0.03125 = 0.15625.
  EXPECT_EQ(OpacityProfile(6, 0, 0, 3, 1), Samples(0.15625, 0.5, 0.84375, 1, 1, 0.5));
  // The kept strip runs from 1.25 to 1.5, all within pixel 1. Below, the edges cross at 1.75 and
  // 1.5, where the weight must stop at 0.
  EXPECT_EQ(OpacityProfile(4, 1.25, 2.5, 0, 0), Samples(0, 0.25, 0, 0)) << "both edges in one pixel";
  EXPECT_EQ(OpacityProfile(4, 1.75, 2.5, 0, 0), Samples(0, 0, 0, 0)) << "the edges overlap";
}

TEST(CropBorderEngine, ASoftBorderFadesOutInwards) {
  Attributes attributes;
  attributes.border_color = {1, 1, 1, 1};
  attributes.border = {.left = 4, .right = 1};
  attributes.softness = {.left = 2, .right = 1};
  const Frame out = Cropped(attributes, Frame(OXELUID_RGBA_FLOAT, 7, 1), Alpha::kPremultiplied);
  // The ramp lies on the border's inner side: of 4 left pixels the outer 2 are solid, and the
  // inner 2 take 3t² - 2t³ at t = 2/3 and 1/3, so 20/27 and 7/27.
  EXPECT_EQ(out.AlphaRow(), Samples(1, 1, 20.0 / 27, 7.0 / 27, 0, 0, 0.5));
}

// The shares of border and image must add up to exactly full scale along the ramp; one level short
// would make an opaque pixel translucent.
TEST(CropBorderEngine, OpaqueStaysOpaqueUnderAnOpaqueBorder) {
  Attributes attributes;
  attributes.border_color = {1, 1, 1, 1};
  attributes.border = attributes.softness = {1, 3, 1, 1};
  for (const auto& [format, white] : {std::pair{OXELUID_RGBA_RAW_32, 255}, {OXELUID_RGBA_RAW_64, 65535}}) {
    const Frame in = Frame::Solid(format, 9, 3, {white, white, white, white});
    for (attributes.use_sse2 = 0; attributes.use_sse2 < 2; ++attributes.use_sse2) {
      EXPECT_EQ(Cropped(attributes, in, Alpha::kToPremultiply), in);
    }
  }
}

TEST(CropBorderEngine, KnownPixels) {
  // Halves round up: -500.5 becomes -500 and 500.5 becomes 501. Video samples scale about 16 for
  // luma and 128 for chroma, so at alpha 51 (0.2) a 216 gives 16 + 200 * 0.2 = 56. Alpha is
  // clamped to 0..1 before it multiplies. Opacity scales only the alpha of straight pixels, but
  // the colour too if they are premultiplied; a format without alpha fades towards black instead.
  const struct {
    _hmwUID format;
    Alpha alpha;
    double opacity;
    Samples in, out;
  } cases[] = {
      {OXELUID_RGBA_RAW_64, Alpha::kToPremultiply, 1, {65535, 32768, 0, 32768}, {32768, 16384, 0, 32768}},
      {OXELUID_RGBA_RAW_32, Alpha::kPremultiplied, 0.5, {200, 100, 50, 255}, {100, 50, 25, 128}},
      {OXELUID_RGBA_RAW_32, Alpha::kStraight, 0.5, {200, 100, 50, 255}, {200, 100, 50, 128}},
      {OXELUID_BGRA_RAW_32_VIDEO, Alpha::kToPremultiply, 1, {216, 16, 6, 51}, {56, 16, 14, 51}},
      {OXELUID_RGBA_S2_14, Alpha::kToPremultiply, 1, {-1001, 1001, 0, 8192}, {-500, 501, 0, 8192}},
      {OXELUID_RGBA_FLOAT, Alpha::kToPremultiply, 0.5, {0.5, 2, -1, 1.5}, {0.25, 1, -0.5, 0.5}},
      {OXELUID_CbYCrYA_24, Alpha::kToPremultiply, 1, {228, 216, 28, 116, 51}, {148, 56, 108, 36, 51}},
      {OXELUID_YCCA_24, Alpha::kToPremultiply, 1, {216, 228, 116, 28, 51}, {56, 148, 36, 108, 51}},
      {OXELUID_CbYCrYA_24, Alpha::kStraight, 0.5, {228, 216, 28, 116, 50}, {228, 216, 28, 116, 25}},
      {OXELUID_YCC_422_16, Alpha::kStraight, 0.5, {216, 228, 116, 28}, {116, 178, 66, 78}},
      {OXELUID_CbYCrYA_FLOAT, Alpha::kToPremultiply, 1, {0.5, 1, -0.5, 1, -2}, {0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    for (const int use_sse2 : {0, 1}) {
      SCOPED_TRACE(FormatName(c.format) + (use_sse2 ? " vector" : " scalar"));
      const Attributes attributes = {.use_sse2 = use_sse2, .opacity = c.opacity, .clamp_alpha = 1};
      EXPECT_EQ(Cropped(attributes, Frame::Solid(c.format, 10, 1, c.in), c.alpha),
                Frame::Solid(c.format, 10, 1, c.out));
    }
  }
}

TEST(CropBorderEngine, ColorsFollowTheOrderOfTheImage) {
  Attributes attributes = {.default_color = {0, 0, 1, 1}, .border_color = {1, 0, 0, 0.2}, .border = {.left = 1}};
  SetCrop(attributes, {.right = 1});
  // Pixel 0 is the red border premultiplied by 0.2, so 51 in BGRA's third sample; pixel 1 is
  // cropped and takes the default blue.
  const Frame out = Cropped(attributes, Frame(OXELUID_BGRA_RAW_32, 2, 1), Alpha::kPremultiplied);
  EXPECT_EQ(out.Row(), Samples(0, 0, 51, 51, 255, 0, 0, 255));
}

TEST(CropBorderEngine, ChromaIsPremultipliedByAFilteredAlpha) {
  Frame in = Frame::Solid(OXELUID_CbYCrYA_FLOAT, 6, 1, {1, 1, -1, 1, 0});
  in.SetAlphaRow(0, {1, 0, 0.5, 0, 0, 0.5});
  // Luma takes its own pixel's alpha, while Cb and Cr share one weight per pair: 0.8125 where the
  // alphas are 1 and 0.
  EXPECT_EQ(Cropped({.filter_chroma_alpha = 1}, in, Alpha::kToPremultiply).Row(),
            Samples(0.8125, 1, -0.8125, 0, 0.25, 0.5, -0.25, 0, 0, 0, 0, 0.5));
}

TEST(CropBorderEngine, AnInputWithoutAlphaGainsOneAndKeepsItsOrder) {
  for (const int use_sse2 : {0, 1}) {
    Attributes attributes = {.use_sse2 = use_sse2};
    SetCrop(attributes, {.left = 0.5});
    const Frame in = Frame::Solid(OXELUID_YCC_422_16, 12, 1, {216, 228, 116, 28});
    const Frame out(OXELUID_CbYCrYA_24, 12, 1);
    RunInto(out, attributes, in, Alpha::kStraight, in.Bounds());

    // Half of pixel 0 is cropped: luma 216 falls to 116, alpha to 128. Pixel 1 keeps its luma, but
    // its chroma moves from 28 to 78, because a pair's chroma follows its first pixel. Luma stays
    // first despite the output's format.
    Frame expected = Frame::Solid(OXELUID_CbYCrYA_24, 12, 1, {216, 228, 116, 28, 255});
    expected.SetPixel(0, 0, {116, 178, 128});
    expected.SetPixel(1, 0, {116, 78, 255});
    EXPECT_EQ(out, expected);
  }
}

TEST(CropBorderEngine, PairsAreWidenedWithinBothImages) {
  const Frame in = Frame::Noise(OXELUID_CbYCrY_16, 17, 1);
  // A rectangle grows to whole pairs plus one more, as far as both images reach: pixels 5 to 10
  // become 4 to 13, or 4 to 11 in an output 12 wide. An odd last pixel is not written.
  const struct {
    int output_width;
    koJXBbox2l rectangle, written;
  } cases[] = {
      {17, {5, 0, 6, 1}, {4, 0, 10, 1}}, {17, {4, 0, 6, 1}, {4, 0, 8, 1}}, {17, in.Bounds(), {0, 0, 16, 1}},
      {12, {5, 0, 6, 1}, {4, 0, 8, 1}},  {17, {5, 0, 0, 1}, {}},
  };
  for (const auto& c : cases) {
    const Frame out(in.Format(), c.output_width, 1);
    RunInto(out, {}, in, Alpha::kStraight, c.rectangle);
    EXPECT_TRUE(SamePixelsInside(c.written, out, in.Crop(out.Bounds())));
    EXPECT_TRUE(SamePixelsOutside(c.written, out, out.Blank()));
  }
}

TEST(CropBorderEngine, VectorAndScalarPathsAgreeButForRoundingAndWorkInPlace) {
  Attributes attributes = {.default_color = {0.2, 0.4, 0.6, 0.8},
                           .border_color = {0.9, 0.5, 0.1, 0.7},
                           .border = {5, 6, 2, 2},
                           .softness = {3, 6, 1, 2},
                           .falloff = {7, 2, 1, 3},
                           .filter_chroma_alpha = 1};
  SetCrop(attributes, {1.25, 2.5, 0.5, 0.75});
  for (const _hmwUID& format : {OXELUID_RGBA_RAW_32, OXELUID_CbYCrYA_24, OXELUID_YCCA_24, OXELUID_YCC_422_16_SF_PAL}) {
    for (const Alpha alpha : {Alpha::kStraight, Alpha::kToPremultiply, Alpha::kPremultiplied}) {
      SCOPED_TRACE(FormatName(format) + " " + std::to_string(int(alpha)));
      const Frame in = Frame::Noise(format, 550, 10);
      attributes.use_sse2 = 0;
      const Frame scalar = Cropped(attributes, in, alpha);
      attributes.use_sse2 = 1;
      const Frame vector = Cropped(attributes, in, alpha);
      EXPECT_TRUE(SamePixels(vector, scalar, 2));

      // The copy is both input and output, and must match the vector run exactly, without the 2
      // levels allowed above.
      const Frame in_place = in;
      RunInto(in_place, attributes, in_place, alpha, in.Bounds());
      EXPECT_TRUE(SamePixels(in_place, vector));
    }
  }
}

TEST(CropBorderEngine, SharesItsRows) {
  if (s_oGlobalTBBManager.GetMaxArenaConcurrency() < 2) GTEST_SKIP() << "on one core no job shares its rows";
  const Frame in = Frame::Noise(OXELUID_RGBA_RAW_32, 256, 256);
  EXPECT_GT(MostThreads([&] { Cropped({}, in, Alpha::kStraight); }), 1);
}

TEST(CropBorderEngine, RefusesOtherLayouts) {
  for (const _hmwUID& format : {OXELUID_RGBA_HALF, OXELUID_RGB_RAW_24, OXELUID_MONO_RAW_8, OXELUID_CbYCrY_V210}) {
    const Frame in = Frame::Noise(format, 6, 2);
    const Frame out = in.Blank();
    koJXBbox2l rectangle = in.Bounds();
    EXPECT_EQ(koJXCropBorderImageInternal({}, in, 0, 0, 1, rectangle, out, nullptr), oxelFailure) << FormatName(format);
    EXPECT_EQ(out, in.Blank());
  }
}

}  // namespace
}  // namespace jxtest
