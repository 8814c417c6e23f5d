// Borders, opacity and premultiplication.
#include <optional>

#include "jx/image/image_tools.h"
#include "jx/processor/fill.h"
#include "support/formats.h"
#include "transform/mappings.h"

namespace jxtest {
namespace {

struct Preprocessed {
  iptr<IWGImage> image;
  koJXBbox2l opaque;

  _hmwUID Format() const { return Frame::CopyOf(image).Format(); }
};

Preprocessed Preprocess(koJXTransformBase& transform, const Frame& in, int two_inputs) {
  Preprocessed result;
  IWGImage* image = nullptr;
  koJXBbox2l region(2, 2, 36, 26);
  int error = -1;
  EXPECT_EQ(transform.PreprocessImage(in, 0, {0, 0, 0, 0}, two_inputs, 0, 0, region, &image, &result.opaque, &error),
            oxelSuccess);
  EXPECT_EQ(error, oxelErrNone);
  result.image.Attach(image);
  return result;
}

TEST(Preprocess, CopiesOnlyWhenThereIsSomethingToApply) {
  const Frame ycc(OXELUID_YCC_422_16_SF_NTSC, 40, 30), rgba(OXELUID_RGBA_RAW_32, 40, 30);
  koJXAffineTransform effect;
  effect.SetCropping(2.0000000001, 0, 0, 0);
  EXPECT_EQ(Preprocess(effect, ycc, 1).image.Get(), ycc.Image());
  EXPECT_EQ(Preprocess(effect, rgba, 0).image.Get(), rgba.Image());
  EXPECT_NE(Preprocess(effect, rgba, 1).image.Get(), rgba.Image());
}

TEST(Preprocess, AddsAlphaWhereABackgroundMustShowThrough) {
  const Frame in(OXELUID_YCC_422_16_SF_NTSC, 40, 30);
  koJXAffineTransform effect;
  effect.SetCropping(2, 2, 2, 2);
  effect.SetBorderSize(4, 4, 4, 4);
  effect.SetBorderColor({1, 1, 1, 1});
  EXPECT_EQ(Preprocess(effect, in, 1).Format(), in.Format());
  EXPECT_EQ(Preprocess(effect, in, 1).opaque, koJXBbox2l(2, 2, 36, 26));

  effect.SetCropping(2.5, 2, 2, 2);
  effect.SetOpacityFalloff(0, 0, 0, 7);
  EXPECT_EQ(Preprocess(effect, in, 0).Format(), in.Format());
  EXPECT_EQ(Preprocess(effect, in, 1).Format(), OXELUID_CbYCrYA_24);
  EXPECT_EQ(Preprocess(effect, in, 1).opaque, koJXBbox2l(3, 2, 35, 19));

  effect.SetBorderColor({1, 1, 1, 0.5});
  EXPECT_EQ(Preprocess(effect, in, 1).opaque, koJXBbox2l(6, 6, 28, 15));
  effect.SetOpacity(0.5);
  EXPECT_TRUE(Preprocess(effect, in, 1).opaque.IsEmpty());
}

TEST(Preprocess, TheBorderAndOpacityMoveWithThePicture) {
  const Frame in = Frame::Solid(OXELUID_BGRA_RAW_32, 6, 1, {200, 100, 40, 255});
  for (const koJXInterpolationType type : {koJXInterpolationBilinear, koJXInterpolationTwoPassLinear}) {
    koJXAffineTransform effect;
    SetUpTransform(effect, Mapping::Shift(-1, 0), type);
    effect.SetCropping(2, 0, 0, 0);
    effect.SetBorderSize(1, 0, 0, 0);
    effect.SetBorderColor({1, 0, 0, 1});
    effect.SetOpacity(0.5);
    EXPECT_TRUE(Near(RunTransform(effect, in, {3, 1}).Row(), {0, 0, 0, 0, 0, 0, 255, 127.5, 200, 100, 40, 127.5}, 0.5));
    EXPECT_FALSE(effect.GetOutputImgPremultiplied());

    effect.SetCreatePremultipliedOutput(1);
    EXPECT_TRUE(
        Near(RunTransform(effect, in, {3, 1}).Row(), {0, 0, 0, 0, 0, 0, 127.5, 127.5, 100, 50, 20, 127.5}, 0.5));
    EXPECT_TRUE(effect.GetOutputImgPremultiplied());
  }
}

// The copy that carries the border and the opacity is written over the region that the corners asked for, while a line
// whose steps drift reads a pixel or a pair beyond them: there each format holds the default colour, as it would beyond
// the input, and not whatever an image freed before left in that memory. A 4:2:2 fade in place read such leftovers, and
// gave other bytes from one run to the next.
TEST(Preprocess, TheCopyHoldsTheDefaultColourAroundTheRegion) {
  const koJXColor default_color(0.25, 0.75, 0.5, 0.625);
  const koJXBbox2l region(2, 2, 36, 26);
  for (const _hmwUID& format : {OXELUID_YCC_422_16_SF_NTSC, OXELUID_YCC709_422_16_SF_EVEN, OXELUID_CbYCrYA_S2_14,
                                OXELUID_CbYCrY_FLOAT, OXELUID_BGRA_RAW_32}) {
    SCOPED_TRACE(FormatName(format));
    const Frame in = Frame::Noise(format, 40, 30);
    Frame filled(format, 40, 30);
    ASSERT_EQ(koJXFillImageWithColor(filled, default_color, koJXModeAllChannels, nullptr, nullptr), oxelResultOk);
    std::optional<Frame> first;
    for (const koJXColor& leftover : {koJXColor(0.9, 0.1, 0.3, 0.2), koJXColor(0, 0, 0, 0), koJXColor(1, 1, 1, 1)}) {
      {
        // Memory of the copy's size, freed with another colour in it.
        const iptr<IWGImage> freed = kojx::MakeImage(40, 30, format);
        ASSERT_EQ(koJXFillImageWithColor(freed, leftover, koJXModeAllChannels, nullptr, nullptr), oxelResultOk);
      }
      koJXPanZoomTransform effect;
      effect.SetOpacity(0.5);
      IWGImage* image = nullptr;
      koJXBbox2l asked = region, opaque;
      int error = -1;
      ASSERT_EQ(effect.PreprocessImage(in, 0, default_color, 0, 0, 0, asked, &image, &opaque, &error), oxelSuccess);
      iptr<IWGImage> copy;
      copy.Attach(image);
      ASSERT_NE(copy.Get(), in.Image());
      const Frame out = Frame::CopyOf(copy);
      // Left of the region, above and below it: the columns right of it may take the faded input's last pair.
      int other = 0;
      for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) {
          if (x >= region.offset.x && y >= region.offset.y && y < region.EndY()) continue;
          other += out.Pixel(x, y) != filled.Pixel(x, y) || out.Alpha(x, y) != filled.Alpha(x, y);
        }
      }
      EXPECT_EQ(other, 0) << "pixels around the region that are not the default colour";
      if (first) {
        EXPECT_TRUE(SameBytes(out, *first)) << "after other leftovers";
      } else {
        first = out;
      }
    }
  }
}

}  // namespace
}  // namespace jxtest
