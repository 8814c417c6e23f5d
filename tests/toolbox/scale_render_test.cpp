#include "jx/toolbox/scale_render.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <random>
#include <tuple>
#include <utility>
#include <vector>

#include "jx/base/globals.h"
#include "jx/base/thread_manager.h"
#include "jx/convert/convert_image.h"
#include "jx/image/image_tools.h"
#include "jx/processor/copy_image.h"
#include "jx/toolbox/pan_zoom_helper.h"
#include "jx/transform/pan_zoom/pan_zoom_transform.h"
#include "support/counted_object.h"
#include "support/frame.h"
#include "support/processor_time.h"
#include "support/runs.h"

namespace jxtest {
namespace {

const _hmwUID& kRgba8 = OXELUID_RGBA_RAW_32;

Frame Picture(int width, int height, uint32_t seed = 1) { return Frame::Noise(kRgba8, width, height, seed); }

// Writes over a float frame samples of either sign, each a fraction times 2^0 to 2^-40, drawn from one seed: float
// sums of them lose the smaller ones.
void FillFarApartOfBothSigns(Frame& source) {
  std::mt19937_64 random(3);
  for (int y = 0; y < source.Height(); ++y) {
    for (int x = 0; x < source.Width(); ++x) {
      const auto bits = random();
      const float sample = std::ldexp(float(bits >> 40) * 0x1p-24f, -int(bits % 41));
      *source.At<float>(x, y) = (bits >> 39 & 1) != 0 ? -sample : sample;
    }
  }
}

// ---- The pan-and-zoom helper

TEST(PanZoomHelper, CopiesTheIdentityWithTheCallersMode) {
  const Frame in = Picture(9, 4, 1);
  const Frame start = Picture(9, 4, 2);
  Frame out = start;
  ASSERT_EQ(koJXPanZoomHelper(in, out, 1, 1, 0, 0, koJXInterpolationBicubic, 0, nullptr, nullptr, 0x207, nullptr, 0),
            oxelResultOk);
  Frame by_hand = start;
  koJXCopyImg copy;
  Connect(copy, in, by_hand);
  copy.SetProcessingMode(0x207);
  ASSERT_EQ(copy.Execute(), oxelSuccess);
  EXPECT_EQ(out, by_hand);
  EXPECT_EQ(out.Row(0), in.Row(0));
  EXPECT_EQ(out.Row(1), start.Row(1));
}

TEST(PanZoomHelper, ResamplesEverythingElseInAllChannels) {
  const Frame in = Picture(9, 4, 1);
  const Frame start = Picture(12, 6, 2);
  const koJXColor grey(0.5, 0.5, 0.5, 0.5);
  const koJXBbox2l roi(1, 1, 8, 4);
  const koJXVector2l offset(2, 1);
  // The same mapping between different resolutions resamples too; a negative filtering level is taken as 0.
  Frame out = start;
  ASSERT_EQ(koJXPanZoomHelper(in, out, 1.25, 1, 0.5, 0, koJXInterpolationTwoPassCatmullRom, -2.5, &roi, &offset, 0x207,
                              &grey, 3),
            oxelResultOk);
  Frame by_hand = start;
  koJXPanZoomTransform transform;
  Connect(transform, in, by_hand);
  transform.SetProcessingMode(0x20F);
  transform.SetROI(roi);
  transform.SetOutputOffset(offset);
  const double coefficients[4] = {1.25, 0.5, 1, 0};
  transform.SetCoefficients(coefficients);
  transform.SetInterpolationType(koJXInterpolationTwoPassCatmullRom);
  transform.SetDefaultColor(grey);
  ASSERT_EQ(transform.Execute(), oxelSuccess);
  EXPECT_EQ(out, by_hand);

  Frame same_size = start;
  ASSERT_EQ(koJXPanZoomHelper(start, same_size, 1.0000001, 1, 0, 0, koJXInterpolationNearestNeighbor, 0, nullptr,
                              nullptr, 0, nullptr, 0),
            oxelResultOk);
  EXPECT_EQ(same_size.Alpha(0, 0), start.Alpha(0, 0));  // Mode 0 wrote alpha: the channels were forced on.
}

TEST(PanZoomHelper, SharesUpToItsConcurrencyButForTheFillOfWhatNoInputCovers) {
  const Frame in = Picture(320, 240);
  Frame out = Picture(320, 240, 2);
  const auto run = [&](double scale, unsigned concurrency) {
    EXPECT_EQ(koJXPanZoomHelper(in, out, scale, scale, 0, 0, koJXInterpolationBilinear, 0, nullptr, nullptr, 0xF,
                                nullptr, concurrency),
              oxelResultOk);
  };
  for (const double scale : {1.0, 2.0}) {
    EXPECT_TRUE(SharesUpToItsConcurrency([&](unsigned concurrency) { run(scale, concurrency); })) << scale;
  }
  // Halved, the picture leaves three quarters of the output to the fill.
  const int halved = MostThreads([&] { run(0.5, 1); });
  EXPECT_EQ(halved > 1, s_oGlobalTBBManager.GetMaxArenaConcurrency() >= 2);
}

TEST(PanZoomHelper, RefusesBadArgumentsWithoutWriting) {
  const Frame in = Picture(4, 2);
  Frame out = Picture(4, 2, 7);
  const Frame before = out;
  Frame empty(kRgba8, 0, 2);
  CountedObject<IHMWUnknown> stranger;
  const auto run = [&](IHMWUnknown* input, IHMWUnknown* output, double scale) {
    return koJXPanZoomHelper(input, output, scale, 1, 0, 0, koJXInterpolationBilinear, 0, nullptr, nullptr, 0xF,
                             nullptr, 0);
  };
  EXPECT_EQ(run(in, out, 0.0), oxelResultInvalidArgument);
  EXPECT_EQ(run(empty, out, 1.0), oxelResultInvalidArgument);
  EXPECT_EQ(run(in, empty, 2.0), oxelResultInvalidArgument);
  EXPECT_EQ(run(nullptr, out, 1.0), oxelResultNullPointer);
  EXPECT_EQ(run(in, &stranger, 1.0), oxelResultNoInterface);
  EXPECT_EQ(out, before);
  // The effect refuses an interpolation that does not exist.
  EXPECT_EQ(koJXPanZoomHelper(in, out, 2, 1, 0, 0, koJXInterpolationType(42), 0, nullptr, nullptr, 0xF, nullptr, 0),
            oxelResultFailed);
}

// ---- A transform function that records its calls

struct TransformCall {
  double scale_x, scale_y, offset_x, offset_y;
  koJXBbox2l roi;
  koJXVector2l offset;
  bool has_roi;
  unsigned mode;
};
std::vector<TransformCall> g_calls;

int RecordingTransform(IHMWUnknown* input, IHMWUnknown* output, double scale_x, double scale_y, double offset_x,
                       double offset_y, koJXInterpolationType interpolation, double filtering_level,
                       const koJXBbox2l* roi, const koJXVector2l* output_offset, unsigned mode,
                       const koJXColor* default_color, unsigned concurrency) {
  g_calls.push_back({scale_x, scale_y, offset_x, offset_y, roi ? *roi : koJXBbox2l(),
                     output_offset ? *output_offset : koJXVector2l(), roi != nullptr, mode});
  return koJXPanZoomHelper(input, output, scale_x, scale_y, offset_x, offset_y, interpolation, filtering_level, roi,
                           output_offset, mode, default_color, concurrency);
}

int FailingTransform(IHMWUnknown*, IHMWUnknown*, double, double, double, double, koJXInterpolationType, double,
                     const koJXBbox2l*, const koJXVector2l*, unsigned, const koJXColor*, unsigned) {
  return oxelResultOutOfMemory;
}

/// koJXScaleRegion with the recording transform.
int Scale(const Frame& source, iptr<IWGImage>& result, int width, int height, const koJXBbox2l& from,
          const koJXBbox2l& to, koJXInterpolationType interpolation = koJXInterpolationBilinear, int interlaced = 0,
          int swap = 0, int merge = 0) {
  g_calls.clear();
  return koJXScaleRegion(RecordingTransform, nullptr, source, IID_IWGImage, result.Receive(), width, height, from, to,
                         interpolation, interlaced, swap, merge, 0.0, 0);
}

// ---- Regions

TEST(ScaleRegion, HandsBackTheSourceForTheSameFrame) {
  const Frame source = Picture(6, 4);
  iptr<IWGImage> result;
  for (const int interlaced : {0, 1}) {
    ASSERT_EQ(Scale(source, result, 6, 4, source.Bounds(), source.Bounds(), koJXInterpolationBilinear, interlaced),
              oxelResultOk);
    EXPECT_EQ(result.Get(), source.Image());
  }
  ASSERT_EQ(Scale(source, result, 6, 4, source.Bounds(), source.Bounds(), koJXInterpolationBilinear, 0, 0, 1),
            oxelResultOk);
  EXPECT_NE(result.Get(), source.Image());
}

TEST(ScaleRegion, CopiesWhatNeedsNoScalingAndClearsTheRest) {
  const Frame source = Picture(10, 4);
  iptr<IWGImage> result;
  ASSERT_EQ(Scale(source, result, 12, 6, {2, 1, 6, 3}, {4, 2, 6, 3}), oxelResultOk);
  EXPECT_TRUE(g_calls.empty());
  const Frame made = Frame::CopyOf(result);
  EXPECT_EQ(made.Format(), kRgba8);
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 12; ++x) {
      const bool inside = x >= 4 && x < 10 && y >= 2 && y < 5;
      EXPECT_EQ(made.Pixel(x, y), inside ? source.Pixel(x - 2, y - 1) : Samples(0, 0, 0, 0)) << x << ", " << y;
    }
  }
  // A factor within 0.0001 of one is a copy at the region's own size.
  const Frame wide = Picture(10000, 1, 3);
  ASSERT_EQ(Scale(wide, result, 10001, 1, wide.Bounds(), {0, 0, 10001, 1}), oxelResultOk);
  EXPECT_TRUE(g_calls.empty());
  EXPECT_EQ(Frame::CopyOf(result).Crop(wide.Bounds()), wide);
}

TEST(ScaleRegion, ConvertsToRgbForOddColumnsAndUnscalableFormats) {
  const Frame video = Frame::Noise(OXELUID_CbYCrY_16, 8, 2);
  iptr<IWGImage> result;
  ASSERT_EQ(Scale(video, result, 8, 2, {3, 0, 4, 2}, {3, 0, 4, 2}), oxelResultOk);
  _hmwUID rgb;
  oxelFindAssociateRGBImageFormat(OXELUID_CbYCrY_16, &rgb);
  EXPECT_EQ(Frame::CopyOf(result).Format(), rgb);
  // Even columns keep the format, and so does scaling that the transform can do in it.
  ASSERT_EQ(Scale(video, result, 16, 2, {0, 0, 8, 2}, {0, 0, 16, 2}, koJXInterpolationTwoPassLinear), oxelResultOk);
  EXPECT_EQ(Frame::CopyOf(result).Format(), OXELUID_CbYCrY_16);
  ASSERT_EQ(Scale(video, result, 16, 2, {0, 0, 8, 2}, {0, 0, 16, 2}, koJXInterpolationBicubic), oxelResultOk);
  EXPECT_EQ(Frame::CopyOf(result).Format(), rgb);
}

TEST(ScaleRegion, CopiesAColumnThatSharesItsAlphaWordsWithItsNeighbours) {
  // Odd columns of V210 video go through its RGB format, whose alpha plane packs three codes to a word: the column's
  // codes are the source's, whatever the new image's memory held.
  const Frame video = Frame::Noise(OXELUID_CbYCrYA_V210, 36, 14, 5);
  _hmwUID rgb;
  ASSERT_EQ(oxelFindAssociateRGBImageFormat(OXELUID_CbYCrYA_V210, &rgb), oxelResultOk);
  iptr<IWGImage> converted;
  ASSERT_EQ(koJXConvertImage(video, IID_IWGImage, converted.Receive(), rgb, koJXGetAllFlags(), koJXModeAllChannels, 1),
            oxelResultOk);
  const Frame expected = Frame::CopyOf(converted);
  for (const int x : {12, 13, 14}) {
    iptr<IWGImage> result;
    ASSERT_EQ(Scale(video, result, 36, 14, {x, 1, 1, 12}, {x, 1, 1, 12}), oxelResultOk);
    const Frame made = Frame::CopyOf(result);
    for (int y = 1; y < 13; ++y) EXPECT_EQ(made.Pixel(x, y), expected.Pixel(x, y)) << x << ", " << y;
  }
}

TEST(ScaleRegion, ScalesAPartOfTheSourceFromItsOrigin) {
  const Frame source = Picture(8, 4);
  iptr<IWGImage> result;
  ASSERT_EQ(Scale(source, result, 8, 4, {2, 1, 4, 2}, {0, 0, 8, 4}, koJXInterpolationNearestNeighbor), oxelResultOk);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].scale_x, 2);
  EXPECT_EQ(g_calls[0].offset_x, 0);
  EXPECT_EQ(g_calls[0].roi, koJXBbox2l(0, 0, 8, 4));
  EXPECT_EQ(g_calls[0].mode, 0xFu);
  const Frame made = Frame::CopyOf(result);
  EXPECT_EQ(made.Pixel(0, 0), source.Pixel(2, 1));
  // Pixel centres map onto pixel centres: output 2x is region pixel x.
  EXPECT_EQ(made.Pixel(6, 2), source.Pixel(5, 2));
}

TEST(ScaleRegion, PlacesARegionThatStartsBeforeTheSource) {
  // The region holds the whole source, and more to its left: the source's first column lands halfway across.
  const Frame source = Picture(4, 2);
  iptr<IWGImage> result;
  ASSERT_EQ(Scale(source, result, 16, 2, {-4, 0, 8, 2}, {0, 0, 16, 2}, koJXInterpolationNearestNeighbor), oxelResultOk);
  const Frame made = Frame::CopyOf(result);
  EXPECT_EQ(made.Pixel(0, 0), Samples(0, 0, 0, 0));
  EXPECT_EQ(made.Pixel(8, 1), source.Pixel(0, 1));
  EXPECT_EQ(made.Pixel(14, 0), source.Pixel(3, 0));
}

TEST(ScaleRegion, SeparatesTheFieldsOnlyForAnOddMove) {
  const Frame source = Picture(8, 6, 5);
  iptr<IWGImage> plain;
  iptr<IWGImage> fields;
  ASSERT_EQ(Scale(source, plain, 8, 8, {0, 0, 8, 6}, {0, 2, 8, 6}), oxelResultOk);
  ASSERT_EQ(Scale(source, fields, 8, 8, {0, 0, 8, 6}, {0, 2, 8, 6}, koJXInterpolationBilinear, 1), oxelResultOk);
  EXPECT_EQ(Frame::CopyOf(plain), Frame::CopyOf(fields));
  ASSERT_EQ(Scale(source, plain, 8, 8, {0, 0, 8, 6}, {0, 1, 8, 6}), oxelResultOk);
  ASSERT_EQ(Scale(source, fields, 8, 8, {0, 0, 8, 6}, {0, 1, 8, 6}, koJXInterpolationBilinear, 1), oxelResultOk);
  EXPECT_NE(Frame::CopyOf(plain), Frame::CopyOf(fields));
  // With the fields swapped, the rule is the reverse.
  ASSERT_EQ(Scale(source, fields, 8, 8, {0, 0, 8, 6}, {0, 1, 8, 6}, koJXInterpolationBilinear, 1, 1), oxelResultOk);
  EXPECT_EQ(Frame::CopyOf(plain), Frame::CopyOf(fields));
  // Scaled fields take two passes, the even lines first.
  ASSERT_EQ(Scale(source, fields, 16, 12, source.Bounds(), {0, 0, 16, 12}, koJXInterpolationBilinear, 1), oxelResultOk);
  ASSERT_EQ(g_calls.size(), 2u);
  EXPECT_EQ(g_calls[0].mode, 0x20Fu);
  EXPECT_EQ(g_calls[1].mode, 0x10Fu);
}

TEST(ScaleRegion, RefusesEmptyRegionsAndPassesFailuresOn) {
  const Frame source = Picture(4, 2);
  iptr<IWGImage> result;
  EXPECT_EQ(Scale(source, result, 4, 2, {0, 0, 0, 2}, {0, 0, 4, 2}), oxelResultInvalidArgument);
  EXPECT_EQ(Scale(source, result, 4, 2, {0, 0, 4, 2}, {0, 0, 4, -1}), oxelResultInvalidArgument);
  EXPECT_EQ(Scale(source, result, 0, 2, {0, 0, 4, 2}, {0, 0, 4, 2}), oxelResultInvalidArgument);
  void* out = &result;
  EXPECT_EQ(koJXScaleRegion(FailingTransform, nullptr, source, IID_IWGImage, &out, 8, 4, source.Bounds(), {0, 0, 8, 4},
                            koJXInterpolationBilinear, 0, 0, 0, 0.0, 0),
            oxelResultOutOfMemory);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(koJXScaleRegion(nullptr, IID_IWGImage, &out, 8, 4, source.Bounds(), {0, 0, 8, 4}, koJXInterpolationBilinear,
                            0, 0, 0, 0.0, 0),
            oxelResultNullPointer);
}

// ---- Placements

/// A source of 720 by 486 at (0, 0) of size (720, 486).
Frame Standard(const _hmwUID& format = kRgba8) {
  Frame frame = Frame::Noise(format, 720, 486, 9);
  frame.Image()->SetPos(0, 0);
  frame.Image()->SetSize(720, 486);
  return frame;
}

int Render(const Frame& source, iptr<IWGImage>& result, double x, double y, double w, double h, int width, int height,
           const koJXColor* color = nullptr) {
  g_calls.clear();
  return koJXRenderImage(RecordingTransform, nullptr, source, IID_IWGImage, result.Receive(), x, y, w, h, width, height,
                         koJXInterpolationBilinear, 0, 0, 0, 0.0, color, 0);
}

TEST(RenderImage, MapsPixelCentresOntoPixelCentres) {
  const Frame source = Standard();
  iptr<IWGImage> result;
  ASSERT_EQ(Render(source, result, 0, 0, 720, 486, 1440, 972), oxelResultOk);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].scale_x, 2);
  EXPECT_EQ(g_calls[0].scale_y, 2);
  EXPECT_EQ(g_calls[0].offset_x, 0.5);
  EXPECT_EQ(g_calls[0].offset_y, 0.5);
  EXPECT_FALSE(g_calls[0].has_roi);
  double x = 0, y = 0;
  result->GetSize(&x, &y);
  EXPECT_EQ(x, 720);
  int width = 0, height = 0;
  result->GetRes(&width, &height);
  EXPECT_EQ(width, 1440);

  g_calls.clear();
  ASSERT_EQ(koJXScaleImage(RecordingTransform, nullptr, source, IID_IWGImage, result.Receive(), 1920, 1080,
                           koJXInterpolationBilinear, 0, 0, 0, 0.0, 0),
            oxelResultOk);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_DOUBLE_EQ(g_calls[0].scale_x, 1920.0 / 720);
  EXPECT_DOUBLE_EQ(g_calls[0].offset_x, 0.5 * (1920.0 / 720) - 0.5);
  EXPECT_DOUBLE_EQ(g_calls[0].scale_y, 1080.0 / 486);
  EXPECT_DOUBLE_EQ(g_calls[0].offset_y, 0.5 * (1080.0 / 486) - 0.5);
}

TEST(RenderImage, CopiesAWholePixelMove) {
  const Frame source = Standard();
  iptr<IWGImage> result;
  const koJXColor grey(0.5, 0.5, 0.5, 1);
  for (const double x : {-3.0, -2.99995}) {
    ASSERT_EQ(Render(source, result, x, 0, 720, 486, 720, 486, &grey), oxelResultOk);
    EXPECT_TRUE(g_calls.empty());
    const Frame made = Frame::CopyOf(result);
    EXPECT_EQ(made.Pixel(3, 7), source.Pixel(0, 7));
    EXPECT_EQ(made.Pixel(719, 485), source.Pixel(716, 485));
    EXPECT_EQ(made.Pixel(2, 0), Samples(128, 128, 128, 255));
  }
  ASSERT_EQ(Render(source, result, -2.9998, 0, 720, 486, 720, 486), oxelResultOk);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_NEAR(g_calls[0].offset_x, 2.9998, 1e-9);
  // The same placement and resolution: the source itself.
  ASSERT_EQ(Render(source, result, 0, 0, 720, 486, 720, 486), oxelResultOk);
  EXPECT_EQ(result.Get(), source.Image());
}

TEST(RenderImage, Moves422VideoByOddPixelsThroughTheTransform) {
  const Frame video = Standard(OXELUID_CbYCrY_16);
  iptr<IWGImage> result;
  ASSERT_EQ(Render(video, result, -2, 0, 720, 486, 720, 486), oxelResultOk);
  EXPECT_TRUE(g_calls.empty());
  ASSERT_EQ(Render(video, result, -3, 0, 720, 486, 720, 486), oxelResultOk);
  EXPECT_EQ(g_calls.size(), 1u);
  // Which the transform cannot do bilinearly in 4:2:2.
  EXPECT_EQ(Frame::CopyOf(result).Format(), kRgba8);
}

TEST(RenderImage, RendersTheFieldsApartAndLeavesTheSourceAlone) {
  const Frame source = Standard();
  const Frame before = source;
  iptr<IWGImage> result;
  g_calls.clear();
  ASSERT_EQ(koJXRenderImage(RecordingTransform, nullptr, source, IID_IWGImage, result.Receive(), 0, 0, 720, 486, 360,
                            243, koJXInterpolationBilinear, 1, 0, 1, 0.0, nullptr, 0),
            oxelResultOk);
  ASSERT_EQ(g_calls.size(), 2u);
  EXPECT_EQ(g_calls[0].mode, 0x20Fu);
  EXPECT_EQ(g_calls[1].mode, 0x10Fu);
  EXPECT_EQ(source, before);
  // A whole-line move by an even number of lines keeps the fields where they are: one pass, a copy.
  g_calls.clear();
  ASSERT_EQ(koJXRenderImage(RecordingTransform, nullptr, source, IID_IWGImage, result.Receive(), 0, -2, 720, 486, 720,
                            486, koJXInterpolationBilinear, 1, 0, 0, 0.0, nullptr, 0),
            oxelResultOk);
  EXPECT_TRUE(g_calls.empty());
  EXPECT_EQ(Frame::CopyOf(result).Pixel(5, 9), source.Pixel(5, 7));
  // Merged fields, at the same size: the field merge alone.
  ASSERT_EQ(koJXRenderImage(RecordingTransform, nullptr, source, IID_IWGImage, result.Receive(), 0, 0, 720, 486, 720,
                            486, koJXInterpolationBilinear, 0, 0, 1, 0.0, nullptr, 0),
            oxelResultOk);
  EXPECT_NE(result.Get(), source.Image());
  EXPECT_NE(Frame::CopyOf(result), source);
  EXPECT_EQ(source, before);
}

TEST(RenderImage, RefusesMappingsThatAreNotFinite) {
  const Frame source = Standard();
  iptr<IWGImage> result;
  EXPECT_EQ(Render(source, result, 0, 0, 0, 486, 720, 486), oxelResultInvalidArgument);
  EXPECT_EQ(Render(source, result, 1e300, 0, 720, 486, 720, 486), oxelResultInvalidArgument);
  EXPECT_EQ(Render(source, result, 0, -3e9, 720, 486, 720, 486), oxelResultInvalidArgument);
  // A whole shift of -2^31 has no negation in int.
  EXPECT_EQ(Render(source, result, 2147483648.0, 0, 720, 486, 720, 486), oxelResultInvalidArgument);
  EXPECT_EQ(Render(source, result, 0, 0, 720, std::nan(""), 720, 486), oxelResultInvalidArgument);
  EXPECT_EQ(Render(source, result, 0, 0, 720, 486, 0, 486), oxelResultInvalidArgument);
  EXPECT_TRUE(g_calls.empty());
  EXPECT_FALSE(result);
}

TEST(RenderImage, RendersIntoADestination) {
  const Frame source = Standard();
  // Into a destination of the same placement and resolution: a plain conversion.
  Frame same = Frame(OXELUID_CbYCrY_16, 720, 486);
  same.Image()->SetSize(720, 486);
  ASSERT_EQ(koJXRenderImage(source, same, koJXInterpolationBilinear, 0, 0, 0, 0.0, nullptr, 0), oxelResultOk);
  Frame converted(OXELUID_CbYCrY_16, 720, 486);
  ASSERT_EQ(koJXConvertImage(source, converted, OXELUID_NULL, koJXGetAllFlags(), nullptr, nullptr, 0xF, 0),
            oxelResultOk);
  EXPECT_EQ(same, converted);

  // A destination in a format that the transform cannot scale with bicubic: rendered in RGB, then converted.
  Frame video(OXELUID_CbYCrY_16, 360, 243);
  video.Image()->SetSize(720, 486);
  ASSERT_EQ(koJXRenderImage(source, video, koJXInterpolationBicubic, 0, 0, 0, 0.0, nullptr, 0), oxelResultOk);
  iptr<IWGImage> rgb;
  ASSERT_EQ(koJXRenderImage(source, IID_IWGImage, rgb.Receive(), 0, 0, 720, 486, 360, 243, koJXInterpolationBicubic, 0,
                            0, 0, 0.0, nullptr, 0),
            oxelResultOk);
  Frame expected(OXELUID_CbYCrY_16, 360, 243);
  ASSERT_EQ(koJXConvertImage(rgb, expected, OXELUID_NULL, koJXGetAllFlags(), nullptr, nullptr, 0xF, 0), oxelResultOk);
  EXPECT_EQ(video, expected);
}

TEST(ScaleImage, LendsTheDestinationTheSourcesPlacementForTheCall) {
  const Frame source = Standard();
  Frame destination = Picture(360, 243);
  destination.Image()->SetPos(5, 6);
  destination.Image()->SetSize(7, 8);
  for (const auto transform : {koJXTransformFct(RecordingTransform), koJXTransformFct(FailingTransform)}) {
    g_calls.clear();
    const int result =
        koJXScaleImage(transform, nullptr, source, destination, koJXInterpolationBilinear, 0, 0, 0, 0.0, 0);
    EXPECT_EQ(result, transform == FailingTransform ? oxelResultOutOfMemory : oxelResultOk);
    if (transform == RecordingTransform) {
      ASSERT_EQ(g_calls.size(), 1u);
      EXPECT_EQ(g_calls[0].scale_x, 0.5);
      EXPECT_EQ(g_calls[0].offset_x, -0.25);
    }
    double x = 0, y = 0;
    destination.Image()->GetPos(&x, &y);
    EXPECT_EQ(koJXVector2d(x, y), koJXVector2d(5, 6));
    destination.Image()->GetSize(&x, &y);
    EXPECT_EQ(koJXVector2d(x, y), koJXVector2d(7, 8));
  }
}

// A pixel-summing footprint that holds the whole frame has one mean wherever it lies, so a level far past the frame
// costs about what level 1 does. Each output pixel used to sum the whole frame, for 12 and 20 s at 10^6; the second
// case is one whose lines must share a sum, as each line is a pass over the frame. Processor time, the levels in turn
// in each round, where the wall clock of one run of each was held to its bound on a machine that other work shares;
// rounds are taken again while the bound fails, up to a budget that a fault's first round spends. The sanitizers slow
// every run.
TEST(ScaleImage, AFilteringLevelFarPastTheFrameCostsWhatASmallOneDoes) {
#if defined(__SANITIZE_ADDRESS__)
  constexpr double kSlackSeconds = 10;
#else
  constexpr double kSlackSeconds = 0.5;
#endif
  constexpr double kBudgetSeconds = 10;
  const struct {
    koJXVector2l source, result;
    koJXInterpolationType type;
    int interlaced;
  } cases[] = {
      {{2860, 59}, {5721, 30}, koJXInterpolationPixelSummingBilinear, 1},
      {{64, 4000}, {66, 4040}, koJXInterpolationPixelSumming, 0},
  };
  for (const auto& request : cases) {
    const Frame source = Frame::Noise(OXELUID_MONO_RAW_8, request.source.x, request.source.y);
    const auto run = [&](double level) {
      return [&, level] {
        iptr<IWGImage> result;
        EXPECT_EQ(koJXScaleImage(source, IID_IWGImage, result.Receive(), request.result.x, request.result.y,
                                 request.type, request.interlaced, 0, 0, level, 0),
                  oxelResultOk);
      };
    };
    const auto holds = [](const auto& seconds) {
      return std::max(seconds[1], seconds[2]) < 10 * seconds[0] + kSlackSeconds;
    };
    const auto seconds = BestProcessorSecondsInTurnWithin(kBudgetSeconds, 3, holds, run(1), run(1e6), run(1e12));
    EXPECT_TRUE(holds(seconds)) << request.source.x << " x " << request.source.y << ": " << seconds[1] << " and "
                                << seconds[2] << " s against " << seconds[0] << " s";
  }
}

// Between the frame's width and the level at which each footprint holds it, a footprint holds the height and most of
// the width, and used to add each pixel under it: 3.6 s at level 3,000, 8.7 s at 10,000, against 0.17 s at 100, whose
// footprints are some 25 pixels wide, and 7.7 and 19.7 s in float, against 0.5 s; with samples of both signs, 9 to 10
// s and 26 to 28 s in S2.14 and 7 and 19 s in float, against 0.4 and 0.3 s; and in float with a -0 in each row, 6.7 s
// at 3,000, or a sample of 10^-20 in each, 5.6 to 8.8 s at 3,000 and 14 to 27 s at 10,000. The rows that it covers
// wholly are now added by their running sums, which costs what a footprint well inside the frame does. Float rows of
// steps far apart throughout, as of noise of 0 to 1 times 2^0 to 2^-40, took 6.5 s at 3,000 and 17.7 s at 10,000,
// against 0.3 s at 100, and rows of random bits as long: they are now added by the roundings of each binade that the
// sum meets, which costs about 4 times the footprint inside the frame in the first case, whose sums cross many
// binades, and less in the second, whose sums are soon NaN, and the first is held to 10 times. Processor time, as
// other work on the machine does not lengthen it, though it slows each run; the levels are taken in turn, so that a
// spell of load weighs on them alike, and a second time where the first round misses the bound (single runs came
// within 2.2 times of it on a loaded machine).
TEST(ScaleImage, AFootprintThatReachesPastTheFrameCostsWhatOneInsideItDoes) {
#if defined(__SANITIZE_ADDRESS__)
  constexpr int kRuns = 1;  // The sanitizers slow every run several times over.
#else
  constexpr int kRuns = 2;
#endif
  enum Float { kNoise, kFarApart, kRandomBits };
  const struct {
    _hmwUID format;
    NoiseRange range;
    float odd = 0;  ///< Put in each row of a float frame, unless it is +0.
    Float samples = kNoise;
    double times = 3;  ///< The bound, in runs inside the frame.
  } sources[] = {{OXELUID_MONO_RAW_8, NoiseRange::kNominal},
                 {OXELUID_MONO_FLOAT, NoiseRange::kNominal},
                 {OXELUID_MONO_S2_14, NoiseRange::kWide},
                 {OXELUID_MONO_FLOAT, NoiseRange::kWide},
                 {OXELUID_MONO_FLOAT, NoiseRange::kNominal, -0.0f},
                 {OXELUID_MONO_FLOAT, NoiseRange::kNominal, 1e-20f},
                 {OXELUID_MONO_FLOAT, NoiseRange::kNominal, 0, kFarApart, 10},
                 {OXELUID_MONO_FLOAT, NoiseRange::kNominal, 0, kRandomBits}};
  for (const auto& [format, range, odd, samples, times] : sources) {
    Frame source = Frame::Noise(format, 2860, 59, 1, range);
    for (int y = 0; (odd != 0 || std::signbit(odd)) && y < source.Height(); ++y) *source.At<float>(1000 + y, y) = odd;
    std::mt19937_64 random(3);
    for (int y = 0; samples != kNoise && y < source.Height(); ++y) {
      for (int x = 0; x < source.Width(); ++x) {
        const auto bits = random();
        *source.At<float>(x, y) = samples == kRandomBits ? std::bit_cast<float>(uint32_t(bits))
                                                         : std::ldexp(float(bits >> 40) * 0x1p-24f, -int(bits % 41));
      }
    }
    const auto run = [&](double level) {
      return [&, level] {
        iptr<IWGImage> result;
        EXPECT_EQ(koJXScaleImage(source, IID_IWGImage, result.Receive(), 5721, 30,
                                 koJXInterpolationPixelSummingBilinear, 1, 0, 0, level, 0),
                  oxelResultOk);
      };
    };
    const auto limit = [times](double inside) { return times * inside + 0.5; };
    const auto [inside, wide, wider] = BestProcessorSecondsInTurnUntil(
        kRuns, [&](const auto& seconds) { return std::max(seconds[1], seconds[2]) < limit(seconds[0]); }, run(100),
        run(3000), run(10000));
    for (const auto& [level, seconds] : {std::pair{3000, wide}, std::pair{10000, wider}}) {
      EXPECT_LT(seconds, limit(inside)) << FormatName(format) << " " << int(range) << " " << odd << " " << int(samples)
                                        << " " << level;
    }
  }
}

// A footprint that holds the frame's whole height gives each line of a field the pixels of every other, since their
// centres are the same: one line works them out for all. Each line used to sum its footprints again, so that 15 lines
// a field took 15 times one line a field, and in float of either sign with steps far apart, 3.5 s against 0.24 s at
// level 3,000 and 10.6 s against 0.7 s at 10,000. Processor time, the two heights in turn.
TEST(ScaleImage, LinesWhoseFootprintsHoldTheHeightCostOneLine) {
  enum Samples { kNoise, kFarApartOfBothSigns };
  for (const Samples samples : {kNoise, kFarApartOfBothSigns}) {
    Frame source = Frame::Noise(OXELUID_MONO_FLOAT, 2860, 59, 1, NoiseRange::kWide);
    if (samples == kFarApartOfBothSigns) FillFarApartOfBothSigns(source);
    const auto run = [&](int height) {
      return [&, height] {
        iptr<IWGImage> result;
        EXPECT_EQ(koJXScaleImage(source, IID_IWGImage, result.Receive(), 5721, height,
                                 koJXInterpolationPixelSummingBilinear, 1, 0, 0, 3000, 0),
                  oxelResultOk);
      };
    };
    const auto holds = [](const auto& seconds) { return seconds[0] < 4 * seconds[1] + 0.05; };
    const auto seconds = BestProcessorSecondsInTurnUntil(3, holds, run(30), run(2));
    EXPECT_TRUE(holds(seconds)) << int(samples) << ": " << seconds[0] << " s against " << seconds[1] << " s";
  }
}

// A sample that is not finite made the sums over boxes useless for every box below it and to its right, since the
// magnitudes over boxes turned infinite past it, and each such box added its rows one by one: a 1000 x 800 float frame
// of both-sign samples 2^0 to 2^-40 apart, with 40 of them made NaN of two payloads or infinities of either sign,
// scaled to 2001 x 400 (interpolation 5, interlaced) at level 1,000, took 25 to 28 s against 0.41 s without them. The
// odd samples are now counted over boxes apart from the magnitudes, and a box that holds one takes the sum that those
// samples alone decide. Processor time, the two in turn.
TEST(ScaleImage, AFewSamplesThatAreNotFiniteCostLittleAtALargeLevel) {
#if defined(__SANITIZE_ADDRESS__)
  constexpr double kSlackSeconds = 5;
#else
  constexpr double kSlackSeconds = 0.5;
#endif
  Frame plain(OXELUID_MONO_FLOAT, 1000, 800);
  FillFarApartOfBothSigns(plain);
  Frame odd = plain;
  const float odd_samples[] = {std::bit_cast<float>(0x7fc01234u), std::bit_cast<float>(0xffc04321u), INFINITY,
                               -INFINITY};
  std::mt19937_64 random(5);
  for (int i = 0; i < 40; ++i) *odd.At<float>(int(random() % 1000), int(random() % 800)) = odd_samples[i % 4];
  const auto run = [](const Frame& source) {
    return [&source] {
      iptr<IWGImage> result;
      EXPECT_EQ(koJXScaleImage(source, IID_IWGImage, result.Receive(), 2001, 400, koJXInterpolationPixelSummingBilinear,
                               1, 0, 0, 1000, 0),
                oxelResultOk);
    };
  };
  const auto holds = [](const auto& seconds) { return seconds[0] < 6 * seconds[1] + kSlackSeconds; };
  const auto seconds = BestProcessorSecondsInTurnUntil(3, holds, run(odd), run(plain));
  EXPECT_TRUE(holds(seconds)) << seconds[0] << " s against " << seconds[1] << " s";
}

// With a few samples that are not finite, nearly every large box holds one: such a box went over each of its rows for
// them, and one whose sum the sums over boxes left open added its rows one by one by the roundings of each binade that
// they met, as did one that held such a sample at a weight of 0 at its edge, and in RGBA every box that held one in
// some channels but not all: the frames below, scaled at level 1,000, took 1.0 s against 0.36 s (1000 x 800 mono),
// 2.3 s against 0.26 s (300 x 800 RGBA with such pixels in every channel) and 0.63 s against 0.056 s (150 x 800 RGBA
// with such a sample in one channel of each such pixel). A box now reads only the rows that hold such samples, up to
// the first that makes every sum NaN, takes the mean of each channel that holds none apart, and a box that holds none
// adds its pixels as it would in a frame without them. Processor time, the two in turn, for a few seconds at most where
// the bound fails.
TEST(ScaleImage, AFewSamplesThatAreNotFiniteCostNoMoreThanTheFrameWithoutThem) {
#if defined(__SANITIZE_ADDRESS__)
  constexpr double kSlackSeconds = 5;
#else
  constexpr double kSlackSeconds = 0.1;
#endif
  const float odd_samples[] = {std::bit_cast<float>(0x7fc01234u), std::bit_cast<float>(0xffc04321u), INFINITY,
                               -INFINITY};
  const struct {
    _hmwUID format;
    int width;
    int channels;
    bool every_channel;  ///< Whether an odd pixel is odd in each channel, or in one.
  } sources[] = {
      {OXELUID_MONO_FLOAT, 1000, 1, true}, {OXELUID_RGBA_FLOAT, 300, 4, true}, {OXELUID_RGBA_FLOAT, 150, 4, false}};
  for (const auto& [format, width, channels, every_channel] : sources) {
    Frame plain(format, width, 800);
    std::mt19937_64 random(3);
    for (int y = 0; y < plain.Height(); ++y) {
      float* row = plain.At<float>(0, y);
      for (int x = 0; x < width * channels; ++x) {
        const auto bits = random();
        const float sample = std::ldexp(float(bits >> 40) * 0x1p-24f, -int(bits % 41));
        row[x] = (bits >> 39 & 1) != 0 ? -sample : sample;
      }
    }
    Frame odd = plain;
    for (int i = 0; i < 40; ++i) {
      float* pixel = odd.At<float>(int(random() % width), int(random() % 800));
      for (int c = 0; c < channels; ++c) {
        if (every_channel || c == i % channels) pixel[c] = odd_samples[(i + c) % 4];
      }
    }
    const auto run = [&](const Frame& source) {
      return [&] {
        iptr<IWGImage> result;
        EXPECT_EQ(koJXScaleImage(source, IID_IWGImage, result.Receive(), 2 * width + 1, 400,
                                 koJXInterpolationPixelSummingBilinear, 1, 0, 0, 1000, 0),
                  oxelResultOk);
      };
    };
    const auto holds = [](const auto& seconds) { return seconds[0] < 1.5 * seconds[1] + kSlackSeconds; };
    const auto seconds = BestProcessorSecondsInTurnWithin(3, 3, holds, run(odd), run(plain));
    EXPECT_TRUE(holds(seconds)) << FormatName(format) << " " << every_channel << ": " << seconds[0] << " s against "
                                << seconds[1] << " s";
  }
}

// Pan-and-zoom boxes that hold much of a tall frame but not its height start at other rows on each line, and each
// line added all their rows again: a 250 x 800 frame scaled to 500 x 400 (interpolation 5, interlaced) at level
// 1,000, whose boxes hold some 250 x 500 input pixels, took 19.5 s in float of either sign with steps far apart,
// 3.7 s in float of 0 to 1 and 1.8 s in S2.14, against 0.02 s at level 10. A box's mean now comes from the exact
// sum of its pixels, which the sums over boxes give at once, wherever the rounding of adding them one by one cannot
// reach another sample, and those lines cost about what small boxes do. Processor time, the two levels in turn.
TEST(ScaleImage, BoxesThatHoldMuchOfATallFrameButNotItsHeightCostWhatSmallOnesDo) {
#if defined(__SANITIZE_ADDRESS__)
  constexpr double kSlackSeconds = 5;
#else
  constexpr double kSlackSeconds = 0.5;
#endif
  enum Samples { kNoise, kFarApartOfBothSigns };
  const struct {
    _hmwUID format;
    NoiseRange range;
    Samples samples;
  } sources[] = {{OXELUID_MONO_FLOAT, NoiseRange::kWide, kFarApartOfBothSigns},
                 {OXELUID_MONO_FLOAT, NoiseRange::kNominal, kNoise},
                 {OXELUID_MONO_S2_14, NoiseRange::kWide, kNoise}};
  for (const auto& [format, range, samples] : sources) {
    Frame source = Frame::Noise(format, 250, 800, 1, range);
    if (samples == kFarApartOfBothSigns) FillFarApartOfBothSigns(source);
    const auto run = [&](double level) {
      return [&, level] {
        iptr<IWGImage> result;
        EXPECT_EQ(koJXScaleImage(source, IID_IWGImage, result.Receive(), 500, 400,
                                 koJXInterpolationPixelSummingBilinear, 1, 0, 0, level, 0),
                  oxelResultOk);
      };
    };
    const auto holds = [&](const auto& seconds) { return seconds[0] < 10 * seconds[1] + kSlackSeconds; };
    const auto seconds = BestProcessorSecondsInTurnUntil(2, holds, run(1000), run(10));
    EXPECT_TRUE(holds(seconds)) << FormatName(format) << " " << int(samples) << ": " << seconds[0] << " s against "
                                << seconds[1] << " s";
  }
}

// A box whose sum lies far below the magnitudes of its pixels, as over a checker of -1 and 1, leaves its mean to the
// bound of the partial sums before each of its rows, which went over every row of every such box: a 600 x 4000 float
// checker of -1 + 2^-14 and 1 + 2^-14 scaled to 200 x 200 (interpolation 5) at level 164, whose boxes hold some 250 x
// 1660 pixels, took 1.75 s against 0.22 s for a checker of -0.75 and 1.25, whose boxes the bound of their additions
// alone tells. The bounds of blocks of rows, whose ends the sums give at once, now tell nearly all of them first.
// Processor time, the two in turn.
TEST(ScaleImage, TallBoxesOfASumFarBelowTheirMagnitudesCostAboutWhatOthersDo) {
#if defined(__SANITIZE_ADDRESS__)
  constexpr double kSlackSeconds = 5;
#else
  constexpr double kSlackSeconds = 0.1;
#endif
  const auto checker = [](float offset) {
    Frame frame(OXELUID_MONO_FLOAT, 600, 4000);
    for (int y = 0; y < frame.Height(); ++y) {
      float* row = frame.At<float>(0, y);
      for (int x = 0; x < frame.Width(); ++x) row[x] = ((x + y) % 2 != 0 ? 1.0f : -1.0f) + offset;
    }
    return frame;
  };
  const Frame cancelling = checker(0x1p-14f), plain = checker(0.25f);
  const auto run = [](const Frame& source) {
    return [&source] {
      iptr<IWGImage> result;
      EXPECT_EQ(koJXScaleImage(source, IID_IWGImage, result.Receive(), 200, 200, koJXInterpolationPixelSummingBilinear,
                               0, 0, 0, 164, 1),
                oxelResultOk);
    };
  };
  const auto holds = [&](const auto& seconds) { return seconds[0] < 4 * seconds[1] + kSlackSeconds; };
  const auto seconds = BestProcessorSecondsInTurnUntil(3, holds, run(cancelling), run(plain));
  EXPECT_TRUE(holds(seconds)) << seconds[0] << " s against " << seconds[1] << " s";
}

// Of the pan-and-zoom boxes that hold much of a tall frame of float samples of either sign, some lie too near a
// rounding of their mean for the sums over boxes to tell it, and added their pixels by the running sums of their rows,
// which read the blocks of each binade that each row's sum meets, and first made them, out of the cache for such boxes:
// a 1430 x 800 frame of samples times 2^0 to 2^-40 scaled to 2861 x 400 (interpolation 5, interlaced) at level 1,000,
// whose boxes hold some 125 x 600 input pixels, took 1.3 s against 0.15 s at level 10. Where every sample is finite,
// they now add their pixels a few boxes of a line side by side, and take 0.6 s. Each round times the two levels in
// turn, and the median of their ratios passes over the rounds that a change of load parts: the least of three runs of
// each, which may come from rounds apart, set 0.70 s against 0.12 s at a load of 65 to 85, past five times and 0.05 s.
// Medians of seven rounds, alone on a core and beside two loops that keep it busy, before and now: 9.0 to 11.2 times
// level 10, and 4.0 to 5.7.
TEST(ScaleImage, BoxesWhoseMeansTheSumsOverBoxesLeaveOpenCostAFewTimesSmallOnes) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizers slow the seven rounds to a minute; fewer only have to pass there.
  constexpr int kRounds = 3;
  constexpr double kMostTimes = 40;
#else
  constexpr int kRounds = 7;
  constexpr double kMostTimes = 7;
#endif
  Frame source(OXELUID_MONO_FLOAT, 1430, 800);
  FillFarApartOfBothSigns(source);
  const auto run = [&](double level) {
    return [&, level] {
      iptr<IWGImage> result;
      EXPECT_EQ(koJXScaleImage(source, IID_IWGImage, result.Receive(), 2861, 400, koJXInterpolationPixelSummingBilinear,
                               1, 0, 0, level, 0),
                oxelResultOk);
    };
  };
  const auto far = run(1000), near = run(10);
  EXPECT_LT(MedianProcessorSecondsRatio(
                kRounds, [&](int) { far(); }, [&](int) { near(); }),
            kMostTimes)
      << "the median of the rounds' ratios of level 1,000 to level 10";
}

// Pan-and-zoom boxes of 17 columns or fewer are too narrow for the running sums of rows, and each added all its pixels,
// however tall: a 250 x 2000 float frame of noise scaled to 500 x 250 at level 60, whose boxes hold some 15.5 x 248
// input pixels, took 0.65 to 1.5 s against 0.055 s for the same frame scaled to 250 x 250, whose boxes of twice the
// width take their means from the sums over boxes. Tall narrow boxes now take theirs from those sums too, and cost
// 0.05 s. Processor time, the two widths in turn.
TEST(ScaleImage, TallNarrowBoxesCostWhatWideOnesDo) {
#if defined(__SANITIZE_ADDRESS__)
  constexpr double kSlackSeconds = 5;
#else
  constexpr double kSlackSeconds = 0.05;
#endif
  const Frame source = Frame::Noise(OXELUID_MONO_FLOAT, 250, 2000);
  const auto run = [&](int width) {
    return [&, width] {
      iptr<IWGImage> result;
      EXPECT_EQ(koJXScaleImage(source, IID_IWGImage, result.Receive(), width, 250,
                               koJXInterpolationPixelSummingBilinear, 0, 0, 0, 60, 1),
                oxelResultOk);
    };
  };
  const auto holds = [&](const auto& seconds) { return seconds[0] < 4 * seconds[1] + kSlackSeconds; };
  const auto seconds = BestProcessorSecondsInTurnUntil(3, holds, run(500), run(250));
  EXPECT_TRUE(holds(seconds)) << seconds[0] << " s against " << seconds[1] << " s";
}

// The sums over boxes of a float frame take 24 bytes a sample, and none were made where that passed 512 MiB, so that a
// frame past it cost several times one under it: a 1500 x 15000 float frame of noise scaled to 3000 x 300 at level
// 40, whose boxes hold some 11 x 1050 input pixels, took 14.5 s against 1.6 s for 1500 x 14000 scaled to 3000 x 280,
// and 1500 x 22500 to 3000 x 450 21 s. Such a table is packed into 16 bytes a sample, or where that too passes 512 MiB
// and no sample is below 0, into 12, and each costs about what the frame under it does for its pixels. Past 16 bytes,
// a frame of either sign, and past 12 any frame, still had none: 1500 x 22500 of noise of either sign took 24 s, and
// 1500 x 30000 of noise of 0 to 1 32 s (as a 4096 x 2160 RGBA frame of either sign took 24 s, and a 5120 x 2880 one
// of 0 to 1 32 s, against 2.4 s for 4096 x 2160 of 0 to 1, at level 100). Where each channel's samples span few enough
// bits for sums of 64 bits, those take 12 bytes beside the magnitudes, or 8 alone. Processor time, each and the frame
// under it of the same range in turn.
TEST(ScaleImage, AFrameWhoseSumsOverBoxesPassTheirMemoryCostsWhatOneUnderItDoes) {
#if defined(__SANITIZE_ADDRESS__)
  constexpr double kSlackSeconds = 5;
  // The sanitizers slow each of these frames to a minute: the sums' own test holds the sums of 64 bits to the means
  // of adding each pixel there.
  constexpr bool kNarrowSums = false;
#else
  constexpr double kSlackSeconds = 0.1;
  constexpr bool kNarrowSums = true;
#endif
  const auto run = [](const Frame& source) {
    return [&source] {
      iptr<IWGImage> result;
      EXPECT_EQ(koJXScaleImage(source, IID_IWGImage, result.Receive(), 3000, source.Height() / 50,
                               koJXInterpolationPixelSummingBilinear, 0, 0, 0, 40, 1),
                oxelResultOk);
    };
  };
  // Packed into 16 bytes a sample, into 12 with sums of 96 bits or of 64 beside the magnitudes, and into 8.
  const struct {
    int height;
    NoiseRange range;
    bool narrow;  ///< Whether its sums take 64 bits.
  } pasts[] = {{15000, NoiseRange::kNominal, false},
               {22500, NoiseRange::kNominal, false},
               {22500, NoiseRange::kWide, true},
               {30000, NoiseRange::kNominal, true}};
  for (const NoiseRange range : {NoiseRange::kNominal, NoiseRange::kWide}) {
    if (range == NoiseRange::kWide && !kNarrowSums) continue;
    const Frame under = Frame::Noise(OXELUID_MONO_FLOAT, 1500, 14000, 1, range);
    for (const auto& [height, past_range, narrow] : pasts) {
      if (past_range != range || (narrow && !kNarrowSums)) continue;
      const Frame past = Frame::Noise(OXELUID_MONO_FLOAT, 1500, height, 1, range);
      const double most = 2 * height / 14000.0;
      const auto holds = [&](const auto& seconds) { return seconds[0] < most * seconds[1] + kSlackSeconds; };
      const auto seconds = BestProcessorSecondsInTurnUntil(3, holds, run(past), run(under));
      EXPECT_TRUE(holds(seconds)) << height << " " << int(range) << ": " << seconds[0] << " s against " << seconds[1]
                                  << " s";
    }
  }
}

// The median, over rounds, of the ratio of the processor time that scaling `odd`, `width` columns wide and 4500 rows
// high, to twice its width and 90 rows at level 40 takes, to the time that `plain` of the same size takes: boxes of
// some 11 x 1050 input pixels, too narrow for the running sums.
double NarrowBoxesTimesThePlainFrame(const Frame& odd, const Frame& plain, int width, double most_times) {
  const auto run = [&](const Frame& source) {
    return [&](int) {
      iptr<IWGImage> result;
      EXPECT_EQ(koJXScaleImage(source, IID_IWGImage, result.Receive(), 2 * width, 90,
                               koJXInterpolationPixelSummingBilinear, 0, 0, 0, 40, 1),
                oxelResultOk);
    };
  };
  return MedianProcessorSecondsRatioAgainst(5, most_times, run(odd), run(plain));
}

// Boxes of 17 columns or fewer take their means from the sums over boxes only in a frame whose samples are all finite:
// with a few that are not, every such box added its pixels, however few they were. A 300 x 4500 float frame of noise
// of -2 to 2 with one sample in 50,000 NaN or infinite, scaled to 600 x 90 at level 40, whose boxes hold some 11 x
// 1050 input pixels, took 1.0 s against 0.12 s without them, and a 150 x 4500 RGBA one with such a sample in one
// channel of each such pixel, scaled to 300 x 90, 1.2 s against 0.2 s. The boxes that hold none now take theirs from
// those sums; the others, about one box in five here, added their pixels, which still took 2.3 and 1.8 times the frame
// without them. Those take theirs now from the samples that are not finite alone, where the sums know where they lie.
// The median, over rounds, of the ratio of processor time to the frame without them.
TEST(ScaleImage, NarrowBoxesOfAFrameWithAFewSamplesThatAreNotFiniteCostAboutWhatTheFrameWithoutThemDoes) {
#if defined(__SANITIZE_ADDRESS__)
  constexpr double kMostTimes = 4;
#else
  constexpr double kMostTimes = 1.6;
#endif
  const float odd_samples[] = {std::bit_cast<float>(0x7fc01234u), std::bit_cast<float>(0xffc04321u), INFINITY,
                               -INFINITY};
  for (const auto& [format, width, channels] :
       {std::tuple{OXELUID_MONO_FLOAT, 300, 1}, std::tuple{OXELUID_RGBA_FLOAT, 150, 4}}) {
    const Frame plain = Frame::Noise(format, width, 4500, 1, NoiseRange::kWide);
    Frame odd = plain;
    std::mt19937_64 random(9);
    for (int i = 0; i < width * 4500 / 50000; ++i) {
      odd.At<float>(int(random() % width), int(random() % 4500))[i % channels] = odd_samples[i % 4];
    }
    EXPECT_LT(NarrowBoxesTimesThePlainFrame(odd, plain, width, kMostTimes), kMostTimes) << FormatName(format);
  }
}

// A box that holds samples that are not finite takes its mean from those alone, and did so row by row until every
// channel's sum was NaN; but a sum that an infinity has made infinite stays so at every other infinity of its sign, and
// a channel that holds no other never ended the rows. A 300 x 4500 float frame of noise of -2 to 2 with one sample in
// 50 +infinity, scaled to 600 x 90 at level 40, whose boxes hold some 11 x 1050 input pixels, took 0.75 s against 0.13
// s without them, and a 150 x 4500 RGBA one with one pixel in 50 NaN in two channels, +infinity in the third and
// -infinity in the fourth, scaled to 300 x 90, 0.82 s against 0.19 s. A box's edge column of weight 0, which makes an
// infinity there a NaN, is common in both. The median, over rounds, of the ratio of processor time to the frame
// without them.
TEST(ScaleImage, NarrowBoxesOfAFrameWhoseChannelsHoldInfinitiesOfOneSignCostAboutWhatTheFrameWithoutThemDoes) {
#if defined(__SANITIZE_ADDRESS__)
  constexpr double kMostTimes = 4;
#else
  constexpr double kMostTimes = 2;
#endif
  const float nans[] = {std::bit_cast<float>(0x7fc01234u), std::bit_cast<float>(0xffa04321u)};
  for (const auto& [format, width, channels] :
       {std::tuple{OXELUID_MONO_FLOAT, 300, 1}, std::tuple{OXELUID_RGBA_FLOAT, 150, 4}}) {
    const Frame plain = Frame::Noise(format, width, 4500, 1, NoiseRange::kWide);
    Frame odd = plain;
    std::mt19937_64 random(10);
    for (int i = 0; i < width * 4500 / 50; ++i) {
      float* pixel = odd.At<float>(int(random() % width), int(random() % 4500));
      if (channels == 1) {
        pixel[0] = INFINITY;
      } else {
        pixel[0] = nans[i % 2];
        pixel[1] = nans[(i + 1) % 2];
        pixel[2] = INFINITY;
        pixel[3] = -INFINITY;
      }
    }
    EXPECT_LT(NarrowBoxesTimesThePlainFrame(odd, plain, width, kMostTimes), kMostTimes) << FormatName(format);
  }
}

// Boxes too narrow for the running sums take the means of those that hold samples that are not finite from those
// samples alone only where their places are kept, which they were only where no more than one sample in 16 was not
// finite; past that every such box added its pixels. A 300 x 4500 float frame of noise of -2 to 2 with one sample in
// 10 NaN, of many payloads and both signs, scaled to 600 x 90 at level 40, took 1.12 s against 0.19 s without them,
// and a 150 x 4500 RGBA one with one sample in 8 NaN or infinite, in any channel, scaled to 300 x 90, about as many
// times. The median, over rounds, of the ratio of processor time to the frame without them.
TEST(ScaleImage, NarrowBoxesOfAFrameDenseWithSamplesThatAreNotFiniteCostAboutWhatTheFrameWithoutThemDoes) {
#if defined(__SANITIZE_ADDRESS__)
  constexpr double kMostTimes = 4;
#else
  constexpr double kMostTimes = 2;
#endif
  for (const auto& [format, width, channels, share] :
       {std::tuple{OXELUID_MONO_FLOAT, 300, 1, 10}, std::tuple{OXELUID_RGBA_FLOAT, 150, 4, 8}}) {
    const Frame plain = Frame::Noise(format, width, 4500, 1, NoiseRange::kWide);
    Frame odd = plain;
    std::mt19937_64 random(11);
    for (int i = 0; i < width * 4500 * channels / share; ++i) {
      const uint32_t payload = static_cast<uint32_t>(random() % 0x7fffff) + 1;
      const float nan = std::bit_cast<float>((i % 2 == 0 ? 0x7f800000u : 0xff800000u) | payload);
      const float odd_samples[] = {nan, nan, INFINITY, -INFINITY};
      odd.At<float>(int(random() % width), int(random() % 4500))[random() % channels] =
          channels == 1 ? nan : odd_samples[i % 4];
    }
    EXPECT_LT(NarrowBoxesTimesThePlainFrame(odd, plain, width, kMostTimes), kMostTimes) << FormatName(format);
  }
}

// Past the memory of the sums over boxes at 12 bytes a sample, a frame of either sign had none: a 5120 x 2880 RGBA
// float frame of noise of -2 to 2 scaled to 2560 x 1440 at level 100 took 35 s against 3.5 s for noise of 0 to 1,
// whose sums take 8. Their counts of the samples that are not finite took 4 bytes a pixel, which a 1500 x 22500 float
// frame of noise with a few NaNs and infinities did not have beside its 12, so that every box past the first of them
// added its rows: scaled to 750 x 450 at level 40 it took 8.2 s against 3.9 s without them. And the same frame of
// floats drawn from doubles, whose samples span more bits than sums of 64 bits hold, kept them rounded, which left
// about a tenth of its boxes undecided: scaled to 3000 x 450, 5.8 s against 3.2 s for noise. Sums of 96 or 64 bits
// now keep the magnitudes over blocks of columns in about a byte a sample, and fewer than 2^16 samples that are not
// finite are counted in 2 bytes a pixel. The 5120 x 2880 frame of either sign with 30 NaNs and infinities then still
// had no room for those counts beside its 9 bytes, and took 38 s; they are now kept over squares of a few pixels a
// side where those over each pixel do not fit. The first two take their median ratio of processor time, over rounds,
// to the frame of the same size without the trouble, whose faults lie near their bounds; the large frames, whose
// faults cost many times their bounds, the least times of each in turn, which a quiet round settles.
TEST(ScaleImage, LargeFramesOfEitherSignOrWithAFewSamplesThatAreNotFiniteCostWhatNoiseDoes) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers slow each of these frames to minutes; the sums' own test holds their layouts there";
#endif
  const auto run = [](const Frame& source, int width, int height, double level) {
    return [&source, width, height, level](auto...) {
      iptr<IWGImage> result;
      EXPECT_EQ(koJXScaleImage(source, IID_IWGImage, result.Receive(), width, height,
                               koJXInterpolationPixelSummingBilinear, 0, 0, 0, level, 1),
                oxelResultOk);
    };
  };
  const float odd_samples[] = {NAN, INFINITY, -INFINITY, std::bit_cast<float>(0xffc04321u)};
  {
    const Frame plain = Frame::Noise(OXELUID_MONO_FLOAT, 1500, 22500, 1, NoiseRange::kWide);
    Frame odd = plain;
    std::mt19937_64 random(7);
    for (int i = 0; i < 675; ++i) *odd.At<float>(int(random() % 1500), int(random() % 22500)) = odd_samples[i % 4];
    EXPECT_LT(MedianProcessorSecondsRatioAgainst(3, 1.5, run(odd, 750, 450, 40), run(plain, 750, 450, 40)), 1.5)
        << "a few samples that are not finite";
    Frame drawn(OXELUID_MONO_FLOAT, 1500, 22500);
    for (int y = 0; y < drawn.Height(); ++y) {
      float* row = drawn.At<float>(0, y);
      for (int x = 0; x < drawn.Width(); ++x) row[x] = float(std::uniform_real_distribution<double>(-2, 2)(random));
    }
    // A sound library takes about 1.1 times the noise, up to 1.5 at a load of 30 without AVX2; the fault, 1.8 to 1.9.
    EXPECT_LT(MedianProcessorSecondsRatioAgainst(3, 1.6, run(drawn, 3000, 450, 40), run(plain, 3000, 450, 40)), 1.6)
        << "floats drawn from doubles";
  }
  const Frame both_signs = Frame::Noise(OXELUID_RGBA_FLOAT, 5120, 2880, 1, NoiseRange::kWide);
  Frame not_finite = both_signs;
  std::mt19937_64 random(8);
  for (int i = 0; i < 30; ++i)
    not_finite.At<float>(int(random() % 5120), int(random() % 2880))[i % 4] = odd_samples[i % 4];
  const Frame not_below_0 = Frame::Noise(OXELUID_RGBA_FLOAT, 5120, 2880, 1, NoiseRange::kNominal);
  const auto holds = [](const auto& seconds) { return seconds[0] < 2 * seconds[2] && seconds[1] < 3 * seconds[2]; };
  const auto seconds = BestProcessorSecondsInTurnUntil(
      3, holds, run(both_signs, 2560, 1440, 100), run(not_finite, 2560, 1440, 100), run(not_below_0, 2560, 1440, 100));
  EXPECT_TRUE(holds(seconds)) << "5120 x 2880 RGBA of either sign " << seconds[0] << " s, with a few NaNs "
                              << seconds[1] << " s, against " << seconds[2] << " s";
}

// The sums over boxes hold each channel's samples whole, in units of the lowest bit of its finest sample, where their
// bits with their count fit the sums; a channel whose samples spanned more, or that held a subnormal sample, which a
// thread that treats denormals as zero adds as a zero, left its input none, so that each box added its pixels: a 300 x
// 4500 float frame of noise of either sign scaled to 600 x 90 at level 40, whose boxes hold some 11 x 1050 input
// pixels, took 1.26 s with samples 2^0 to 2^-100 apart and 1.34 s with one sample in 1,000 subnormal, against 0.28 s
// for noise, and an 800 x 500 RGBA one scaled to 400 x 250 at level 100 1.9 s with such a span and 1.2 s with
// subnormals in one channel, against 0.15 s. Their sums now round the samples to the bits that they hold, and allow
// for what that and each subnormal sample leave out. Processor time, each and the noise of the same shape in turn.
TEST(ScaleImage, AFrameOfSamplesFarApartOrSubnormalCostsWhatNoiseDoes) {
#if defined(__SANITIZE_ADDRESS__)
  constexpr double kSlackSeconds = 1;
#else
  constexpr double kSlackSeconds = 0.1;
#endif
  enum class Kind { kNoise, kFarApart, kSubnormal };
  // Noise of -2 to 2, or fractions of either sign times 2^0 to 2^-100, or noise with one sample in 1,000 subnormal of
  // either sign, in the last channel; every sample from its bits.
  const auto frame = [](int width, int height, const _hmwUID& format, Kind kind) {
    Frame source = Frame::Noise(format, width, height, 1, NoiseRange::kWide);
    const int channels = format == OXELUID_MONO_FLOAT ? 1 : 4;
    std::mt19937_64 random(5);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        float& sample = source.At<float>(x, y)[channels - 1];
        const uint64_t bits = random();
        const uint32_t sign = bits >> 39 & 1 ? 0x80000000u : 0;
        if (kind == Kind::kFarApart) {
          const uint32_t exponent = uint32_t(127 - bits % 101);
          sample = std::bit_cast<float>(sign | exponent << 23 | uint32_t(bits >> 41));
        } else if (kind == Kind::kSubnormal && bits % 1000 == 0) {
          sample = std::bit_cast<float>(sign | uint32_t(bits >> 41 | 1));
        }
      }
    }
    return source;
  };
  const struct {
    int width, height;
    const _hmwUID& format;
    int scaled_width, scaled_height;
    bool interlaced;
    double level;
  } shapes[] = {{300, 4500, OXELUID_MONO_FLOAT, 600, 90, true, 40},
                {800, 500, OXELUID_RGBA_FLOAT, 400, 250, false, 100}};
  for (const auto& [width, height, format, scaled_width, scaled_height, interlaced, level] : shapes) {
    const auto run = [&](const Frame& source) {
      return [&] {
        iptr<IWGImage> result;
        EXPECT_EQ(koJXScaleImage(source, IID_IWGImage, result.Receive(), scaled_width, scaled_height,
                                 koJXInterpolationPixelSummingBilinear, interlaced, 0, 0, level, 1),
                  oxelResultOk);
      };
    };
    const Frame noise = frame(width, height, format, Kind::kNoise);
    for (const Kind kind : {Kind::kFarApart, Kind::kSubnormal}) {
      const Frame odd = frame(width, height, format, kind);
      const auto holds = [&](const auto& seconds) { return seconds[0] < 2 * seconds[1] + kSlackSeconds; };
      const auto seconds = BestProcessorSecondsInTurnUntil(3, holds, run(odd), run(noise));
      EXPECT_TRUE(holds(seconds)) << width << " x " << height << ", " << int(kind) << ": " << seconds[0]
                                  << " s against " << seconds[1] << " s";
    }
  }
}

}  // namespace
}  // namespace jxtest
