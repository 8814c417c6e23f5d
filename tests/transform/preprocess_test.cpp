// Borders, opacity and premultiplication.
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

}  // namespace
}  // namespace jxtest
