#include "jx/convert/convert_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <tuple>
#include <utility>
#include <vector>

#include "jx/image/image_tools.h"
#include "jx/image/processing_mode.h"
#include "jx/image/region_copy.h"
#include "support/failing_allocation.h"
#include "support/frame.h"
#include "support/runs.h"

namespace jxtest {
namespace {

using kojx::FindFormat;

constexpr unsigned kAll = koJXModeAllChannels;

int ConvertInto(const Frame& in, const Frame& out, unsigned flags = 0, unsigned mode = kAll) {
  return koJXConvertImage(in, out, OXELUID_NULL, flags, nullptr, nullptr, mode);
}

Frame Convert(const Frame& in, const _hmwUID& format, unsigned flags = 0) {
  Frame out(format, in.Width(), in.Height());
  EXPECT_EQ(ConvertInto(in, out, flags), oxelResultOk) << FormatName(in.Format()) << " to " << FormatName(format);
  return out;
}

TEST(ConvertImage, FromMonoToColourIsSupportedWhereItConvertsToItsGrey) {
  // The converter from mono also has rows for the formats laid out like those that it takes, BGRA, `_VIDEO`, `_FR`
  // and split fields among them, and the helper converts them, each into the grey that the same mono converted into
  // RGBA_RAW_32 reads as.
  int pairs = 0;
  for (const _hmwUID& from : FrameFormats()) {
    if (!FindFormat(from).IsMono()) continue;
    const Frame in = Frame::Noise(from, 12, 2);
    const Frame grey(OXELUID_RGBA_RAW_32, 12, 2);
    const bool has_grey = ConvertInto(in, grey) == oxelResultOk;
    for (const _hmwUID& to : FrameFormats()) {
      int needs_intermediate = 0;
      const int supported = koJXIsConversionSupported(from, to, needs_intermediate);
      if (FindFormat(to).IsMono() || needs_intermediate) continue;
      SCOPED_TRACE(FormatName(from) + " to " + FormatName(to));
      const Frame out(to, 12, 2);
      bool keeps_grey = false;
      if (ConvertInto(in, out) == oxelResultOk) {
        ASSERT_TRUE(has_grey);
        const Frame back = Convert(out, OXELUID_RGBA_RAW_32);
        keeps_grey = true;
        for (int y = 0; y < in.Height(); ++y) {
          for (int x = 0; x < in.Width(); ++x) {
            for (int i = 0; i < 4; ++i) keeps_grey &= std::abs(back.Sample(x, y, i) - grey.Sample(x, y, i)) <= 1;
          }
        }
      }
      EXPECT_EQ(supported, keeps_grey);
      pairs += supported;
    }
  }
  EXPECT_GT(pairs, 150);
}

/// A copy on the library's own memory, which a conversion may re-allocate.
iptr<IWGImage> Owned(const Frame& frame) {
  iptr<IWGImage> image = kojx::MakeImage(frame.Width(), frame.Height(), frame.Format());
  EXPECT_EQ(koJXCopyImage(frame, image, nullptr, nullptr, kAll, 0), oxelResultOk);
  return image;
}

/// Frames have no memory to spare, so the address sanitizer sees any overrun.
TEST(ConvertImage, EveryPairConvertsEveryPixelOrFails) {
  const auto converts = [](const _hmwUID& from, const _hmwUID& to) {
    SCOPED_TRACE(FormatName(from) + " to " + FormatName(to));
    int needs_intermediate = 0;
    const int supported = koJXIsConversionSupported(from, to, needs_intermediate);
    if (FindFormat(from).pixel_size == 0 || FindFormat(to).pixel_size == 0) {
      const iptr<IWGImage> in = kojx::MakeImage(20, 2, from), out = kojx::MakeImage(20, 2, to);
      EXPECT_LT(koJXConvertImage(in, out, to, 0, nullptr, nullptr, kAll), 0);
      return false;
    }

    const Frame in = Frame::Noise(from, 20, 2);
    const Frame out(to, 20, 2, {.padding = 4}), again = Frame::Noise(to, 20, 2, 2);
    const int result = ConvertInto(in, out, koJXConvertFilter | koJXConvertDither);
    EXPECT_TRUE(out.PaddingIsIntact());
    EXPECT_EQ(ConvertInto(in, again, koJXConvertFilter | koJXConvertDither), result);
    // Into another format, koJXIsConversionSupported answers 1 exactly where a whole frame converts. Into its own
    // format koJXConvertImage copies, whatever the answer, which is the helper's.
    if (from != to) {
      EXPECT_EQ(supported, result == oxelResultOk);
    }
    if (result == oxelResultOk) {
      EXPECT_TRUE(SamePixels(out, again));
    } else {
      EXPECT_EQ(result, oxelResultFailed);
    }
    return result == oxelResultOk;
  };
  EXPECT_GT(CountPairs(converts), 7000);
}

TEST(ConvertImage, EveryRouteKeepsAColor) {
  const Frame orange = Frame::Solid(OXELUID_RGBA_FLOAT, 12, 2, {0.8, 0.5, 0.2, 1});
  std::vector<Frame> frames;
  for (const _hmwUID& format : FrameFormats()) {
    // Which way round YCCA_24 holds its pairs depends on the other format.
    const kojx::FormatInfo& info = FindFormat(format);
    if (info.IsMono() || (info.order == kojx::ComponentOrder::kYCbYCr && info.HasAlpha())) continue;
    Frame frame(format, 12, 2);
    if (ConvertInto(orange, frame) == oxelResultOk) frames.push_back(std::move(frame));
  }
  ASSERT_GT(frames.size(), 70u);

  for (const Frame& in : frames) {
    for (const Frame& direct : frames) {
      const Frame out = direct.Blank(), back = orange.Blank();
      if (ConvertInto(in, out) != oxelResultOk || ConvertInto(out, back) != oxelResultOk) continue;
      EXPECT_TRUE(SamePixels(back, orange, 0.012)) << FormatName(in.Format()) << " to " << FormatName(out.Format());
    }
  }
}

TEST(ConvertImage, ReportsItsRoutes) {
  const struct {
    const _hmwUID &from, &first, &second, &to;
    int supported;
  } routes[] = {
      {OXELUID_CbYCrY_16, OXELUID_CbYCrY_16, OXELUID_RGBA_RAW_32, OXELUID_RGBA_RAW_32, 1},
      {OXELUID_CbYCrY_V210, OXELUID_CbYCrY_FLOAT, OXELUID_RGBA_RAW_32, OXELUID_RGBA_RAW_32, 1},
      {OXELUID_CbYCrY_V210, OXELUID_CbYCrY_FLOAT, OXELUID_CbYCrY709_V210, OXELUID_CbYCrY709_V210, 1},
      {OXELUID_RGBA_RAW_32, OXELUID_RGBA_RAW_32, OXELUID_CbYCrYA_FLOAT, OXELUID_CbYCrYA_V210, 1},
      {OXELUID_RGBA_RAW_32, OXELUID_CbYCrY709_FLOAT, OXELUID_MONO_RAW_8, OXELUID_MONO_RAW_8, 1},
      {OXELUID_CbYCrY_16, OXELUID_RGBA_FLOAT, OXELUID_CbYCrY709_FLOAT, OXELUID_CbYCrY709_FLOAT, 1},
      {OXELUID_CbYCrY_16, OXELUID_CbYCrY_16, OXELUID_RGBA_FLOAT, OXELUID_RGBA_16, 1},
      {OXELUID_MONO_RAW_8, OXELUID_MONO_RAW_8, OXELUID_MONO_FLOAT, OXELUID_MONO_10LE, 1},
      {OXELUID_CbYCrYA_10_6, OXELUID_CbYCrYA_10_6, OXELUID_CbYCrY_10_6, OXELUID_CbYCrY_10_6, 1},
      {OXELUID_HLSA_RAW_32, OXELUID_HLSA_RAW_32, OXELUID_RGBA_RAW_32, OXELUID_RGBA_RAW_32, 0},
      // Pairs without rows that the converter's rule takes go to it, which refuses them.
      {OXELUID_RGBA_10_6, OXELUID_RGBA_10_6, OXELUID_YCCA_RAW_32, OXELUID_YCCA_RAW_32, 0},
      {OXELUID_BGRA_10_6, OXELUID_BGRA_10_6, OXELUID_YCCA_RAW_32, OXELUID_YCCA_RAW_32, 0},
      {OXELUID_RGB_10_6, OXELUID_RGB_10_6, OXELUID_CbYCrY709_20, OXELUID_CbYCrY709_20, 0},
      // Routes with a step that has no rows.
      {OXELUID_RGBA_HALF, OXELUID_CbYCrY709_FLOAT, OXELUID_MONO_FLOAT, OXELUID_MONO_FLOAT, 0},
      {OXELUID_ARGB_16BE, OXELUID_CbYCrY709_FLOAT, OXELUID_MONO_10LE, OXELUID_MONO_10LE, 0},
      {OXELUID_RGBA_HALF, OXELUID_RGBA_HALF, OXELUID_CbYCrY_FLOAT, OXELUID_CbYCrY_V210, 0},
  };
  for (const auto& [from, first, second, to, supported] : routes) {
    SCOPED_TRACE(FormatName(from) + " to " + FormatName(to));
    const int indirect = first != from || second != to;
    _hmwUID found_first, found_second;
    EXPECT_EQ(koJXIsConversionRequiringIntermediateFormat(from, to, &found_first, &found_second), indirect);
    EXPECT_EQ(found_first, first);
    EXPECT_EQ(found_second, second);
    int needs_intermediate = -1;
    EXPECT_EQ(koJXIsConversionSupported(from, to, needs_intermediate), supported);
    EXPECT_EQ(needs_intermediate, indirect);
  }
}

TEST(ConvertImage, DithersOnlyTheLastStep) {
  const Frame in = Frame::Noise(OXELUID_CbYCrY_V210, 48, 4);
  const Frame dithered = Convert(in, OXELUID_RGBA_RAW_32, koJXConvertDither);
  EXPECT_TRUE(SamePixels(dithered, Convert(Convert(in, OXELUID_CbYCrY_FLOAT), OXELUID_RGBA_RAW_32, koJXConvertDither)));
  EXPECT_FALSE(SamePixels(dithered, Convert(in, OXELUID_RGBA_RAW_32)));
}

TEST(ConvertImage, OneFieldOfAnOddRegionThroughAnIntermediate) {
  const Frame in = Frame::Noise(OXELUID_CbYCrY_V210, 12, 6);
  const Frame whole = Convert(in, OXELUID_RGBA_FLOAT);
  const koJXBbox2l region = {6, 0, 3, 4};
  const koJXVector2l offset = {1, 1};
  const Frame out = Frame::Noise(OXELUID_RGBA_FLOAT, 6, 6);
  Frame expected = out;
  for (const int y : {0, 2}) expected.Paste(whole.Crop({6, y, 3, 1}), 1, y + 1);

  ASSERT_EQ(koJXConvertImage(in, out, OXELUID_NULL, 0, &region, &offset, koJXModeSkipEvenLines), oxelResultOk);
  EXPECT_TRUE(SamePixels(out, expected, 1e-6));
}

TEST(ConvertImage, GivesTheDestinationItsSizeAndFormat) {
  const Frame in = Frame::Noise(OXELUID_RGBA_RAW_32, 8, 3);
  const Frame expected = Convert(in, OXELUID_CbYCrYA_24);
  const iptr<IWGImage> other = Owned(Frame(OXELUID_MONO_FLOAT, 2, 2));
  ASSERT_EQ(koJXConvertImage(in, other, OXELUID_CbYCrYA_24, 0, nullptr, nullptr, kAll), oxelResultOk);
  EXPECT_EQ(Frame::CopyOf(other), expected);

  const iptr<IWGImage> itself = Owned(in);
  ASSERT_EQ(koJXConvertImage(itself, itself, OXELUID_CbYCrYA_24, 0, nullptr, nullptr, kAll), oxelResultOk);
  EXPECT_EQ(Frame::CopyOf(itself), expected);
}

TEST(ConvertImage, ChangeOfFormatKeepsBothFieldsAroundTheRegion) {
  const Frame in = Frame::Noise(OXELUID_RGBA_RAW_32, 4, 1);
  const Frame before = Frame::Noise(OXELUID_CbYCrYA_24, 12, 7, 2);
  const iptr<IWGImage> out = Owned(before);
  const koJXBbox2l region = in.Bounds();
  const koJXVector2l offset = {2, 3};
  ASSERT_EQ(koJXConvertImage(in, out, OXELUID_RGBA_FLOAT, 0, &region, &offset, koJXModeSkipEvenLines), oxelResultOk);

  Frame expected = Convert(before, OXELUID_RGBA_FLOAT);
  expected.Paste(Convert(in, OXELUID_RGBA_FLOAT), 2, 3);
  EXPECT_TRUE(SamePixels(Frame::CopyOf(out), expected, 1e-6));
}

TEST(ConvertImage, ChangeOfFormatKeepsTheLinesThatItSkips) {
  const Frame in = Frame::Noise(OXELUID_RGBA_RAW_32, 3, 3);
  const Frame before = Frame::Solid(OXELUID_CbYCrYA_24, 8, 5, {90, 100, 160, 120, 77});
  const Frame converted = Convert(before, OXELUID_RGBA_FLOAT);
  const iptr<IWGImage> out = Owned(before);
  const koJXBbox2l region = in.Bounds();
  const koJXVector2l inside_a_pair = {3, 1};
  ASSERT_EQ(koJXConvertImage(in, out, OXELUID_RGBA_FLOAT, 0, &region, &inside_a_pair, koJXModeSkipOddLines),
            oxelResultOk);
  Frame expected = converted;
  expected.Paste(Convert(in, OXELUID_RGBA_FLOAT).Crop({0, 1, 3, 1}), 3, 2);
  EXPECT_TRUE(SamePixels(Frame::CopyOf(out), expected, 1e-6));

  const iptr<IWGImage> itself = Owned(before);
  ASSERT_EQ(koJXConvertImage(itself, itself, OXELUID_RGBA_FLOAT, 0, nullptr, nullptr, koJXModeSkipOddLines),
            oxelResultOk);
  EXPECT_TRUE(SamePixels(Frame::CopyOf(itself), converted));
}

TEST(ConvertImage, FailedChangeOfFormatGivesThePictureBack) {
  const Frame in = Frame::Noise(OXELUID_RGBA_RAW_32, 4, 1);
  const Frame before = Frame::Noise(OXELUID_RGBA_FLOAT, 7, 3);
  const koJXBbox2l region = in.Bounds();
  const koJXVector2l inside_a_pair = {3, 1};
  const iptr<IWGImage> out = Owned(before);
  const auto expect_refused = [&](int result) {
    EXPECT_EQ(result, oxelResultFailed);
    EXPECT_EQ(Frame::CopyOf(out).Format(), before.Format());
    EXPECT_EQ(Frame::CopyOf(out), before);
  };
  expect_refused(koJXConvertImage(in, out, OXELUID_CbYCrY_16, 0, &region, &inside_a_pair, kAll));
  expect_refused(koJXConvertImage(in, out, OXELUID_RGBA_HALF, 0, &region, nullptr, kAll));
  expect_refused(koJXConvertImage(out, out, OXELUID_RGBA_HALF, 0, nullptr, nullptr, kAll));
}

TEST(ConvertImage, RefusesBadRegionsAndChangesNothing) {
  const Frame in = Frame::Noise(OXELUID_RGBA_FLOAT, 8, 2);
  const Frame before = Frame::Noise(OXELUID_RGBA_RAW_32, 12, 2);
  const iptr<IWGImage> out = Owned(before);
  const auto convert = [&](IWGImage* source, const _hmwUID& format, koJXBbox2l region, koJXVector2l offset) {
    return koJXConvertImage(source, out, format, 0, &region, &offset, kAll);
  };
  const koJXVector2l origin;
  EXPECT_EQ(convert(nullptr, OXELUID_NULL, {0, 0, 2, 2}, origin), oxelResultNullPointer);
  EXPECT_EQ(koJXConvertImage(in, out, OXELUID_NULL, 0, nullptr, &origin, kAll), oxelResultInvalidArgument);
  EXPECT_EQ(convert(in, OXELUID_NULL, {2, 0, 8, 2}, origin), oxelResultInvalidArgument);
  EXPECT_EQ(convert(in, OXELUID_NULL, {0, 0, 8, 2}, {5, 0}), oxelResultInvalidArgument);
  EXPECT_EQ(convert(out, OXELUID_RGBA_FLOAT, {0, 0, 8, 2}, origin), oxelResultInvalidArgument);
  EXPECT_EQ(convert(in, OXELUID_CbYCrY_16, {0, 0, 3, 2}, origin), oxelResultInvalidArgument);
  EXPECT_EQ(convert(in, OXELUID_CbYCrY_V210, {0, 0, 4, 2}, origin), oxelResultInvalidArgument);
  EXPECT_EQ(Frame::CopyOf(out), before);
}

TEST(ConvertImage, APairWithoutRowsFillsARegionPastItsSourceAsAPairWithRows) {
  // The converter fills what lies past its input and converts nothing, and a route through another format would
  // refuse such a region.
  const Frame without_rows = Frame::Noise(OXELUID_RGBA_10_6, 12, 2),
              with_rows = Frame::Noise(OXELUID_RGBA_RAW_32, 12, 2);
  for (const koJXBbox2l& region : {koJXBbox2l{14, 0, 4, 2}, {-6, 0, 5, 2}}) {
    SCOPED_TRACE(testing::PrintToString(region));
    const Frame out(OXELUID_YCCA_RAW_32, 12, 2), expected(OXELUID_YCCA_RAW_32, 12, 2);
    EXPECT_EQ(koJXConvertHelper(with_rows, expected, 0, region, {1, 0}, kAll, 1), oxelResultOk);
    EXPECT_EQ(koJXConvertHelper(without_rows, out, 0, region, {1, 0}, kAll, 1), oxelResultOk);
    EXPECT_EQ(out, expected);
    EXPECT_NE(out, out.Blank());
  }
}

TEST(ConvertImage, AnEmptyRegionGoesNoFurtherThanTheChecksOfARoute) {
  // V210 reaches RGBA by way of float, and that step widens an odd region by the pixel that completes its last pair:
  // never an empty one, whose width may be the largest int.
  const Frame in = Frame::Noise(OXELUID_CbYCrYA_V210, 12, 2);
  const Frame before = Frame::Noise(OXELUID_RGBA_RAW_32, 12, 2, 2);
  const Frame out = before;
  for (const koJXBbox2l& region : {koJXBbox2l{INT_MIN, 0, INT_MAX, -1}, {INT_MIN, 1, INT_MAX, 0}, {0, 0, 3, -1}}) {
    EXPECT_EQ(koJXConvertHelper(in, out, 0, region, {}, kAll, 1), oxelResultInvalidArgument)
        << testing::PrintToString(region);
  }
  EXPECT_EQ(out, before);
}

TEST(ConvertImage, ARouteWithAStepThatHasNoRowsFailsBeforeItMakesAnImage) {
  // The step that fails is the first, the last, and the second of three. Before, each made and converted its images
  // up to that step, and where memory ran out there it said so, where the converter that refuses its pair says no.
  const struct {
    const _hmwUID &from, &to;
  } routes[] = {{OXELUID_RGBA_HALF, OXELUID_MONO_FLOAT},
                {OXELUID_ARGB_16BE, OXELUID_MONO_10LE},
                {OXELUID_RGBA_HALF, OXELUID_CbYCrY_V210}};
  for (const auto& [from, to] : routes) {
    SCOPED_TRACE(FormatName(from) + " to " + FormatName(to));
    const Frame in = Frame::Noise(from, 24, 4);
    const Frame before = Frame::Noise(to, 24, 4, 2);
    const Frame out = before;
    const auto convert = [&](const koJXBbox2l& region, unsigned mode) {
      return koJXConvertHelper(in, out, 0, region, {}, mode, 1);
    };
    for (int failing = 0; failing < 8; ++failing) {
      const FailingAllocation allocation(failing);
      EXPECT_EQ(convert(in.Bounds(), kAll), oxelResultFailed) << "allocation " << failing << " failing";
    }
    // A region past the source is refused by the route's check, and a call that converts no row goes its way.
    EXPECT_EQ(convert({20, 0, 8, 4}, kAll), oxelResultInvalidArgument);
    EXPECT_EQ(convert(in.Bounds(), kAll | koJXModeSkipAllLines), oxelResultOk);
    EXPECT_EQ(out, before);
  }
}

TEST(ConvertImage, ARouteRefusesARegionPastItsDestinationBeforeItMakesAnImage) {
  // As a pair of one step refuses it, wherever the region lies in the source and whatever the mode; before, the steps
  // made and converted their images, and the last refused the region as a bad argument, or ran out of memory first.
  const struct {
    const _hmwUID &from, &to;
  } pairs[] = {{OXELUID_RGBA_RAW_32, OXELUID_CbYCrY_16},
               {OXELUID_RGBA_RAW_32, OXELUID_CbYCrY_V210},
               {OXELUID_RGBA_RAW_32, OXELUID_MONO_RAW_8},
               {OXELUID_CbYCrY_V210, OXELUID_RGBA_10LE}};
  for (const auto& [from, to] : pairs) {
    const Frame in = Frame::Noise(from, 24, 4);
    const Frame before = Frame::Noise(to, 24, 4, 2);
    const Frame out = before;
    for (const auto& [region, offset, mode] : {std::tuple{koJXBbox2l{0, 0, 24, 4}, koJXVector2l{6, 0}, kAll},
                                               {{6, 0, 12, 4}, {0, 1}, kAll | koJXModeSkipOddLines},
                                               {{12, 0, 12, 4}, {18, 2}, kAll | koJXModeSkipAllLines}}) {
      SCOPED_TRACE(FormatName(from) + " to " + FormatName(to) + " " + testing::PrintToString(region));
      const auto convert = [&] { return koJXConvertHelper(in, out, 0, region, offset, mode, 1); };
      EXPECT_EQ(convert(), oxelResultFailed);
      for (int failing = 0; failing < 4; ++failing) {
        const FailingAllocation allocation(failing);
        EXPECT_EQ(convert(), oxelResultFailed) << "allocation " << failing << " failing";
      }
    }
    EXPECT_EQ(out, before);
  }
}

/// The first `width` pixels of `frame` on memory that holds their lines and no byte more, described as an image of
/// that width. An odd V210 width is refused, and a host may pass the image on all the same.
class Narrowed {
 public:
  Narrowed(const Frame& frame, int width) {
    koJXCreateImage(IID_IWGImage2, image_.Receive());
    image_->SetPixelArray(width, frame.Height(), frame.Format(), nullptr, nullptr, 0, 0);
    const unsigned line = image_->GetVideoPitch(), alpha_line = image_->GetAlphaPitch();
    video_.resize(size_t{line} * frame.Height());
    alpha_.resize(size_t{alpha_line} * frame.Height());
    image_->SetPixelArray(width, frame.Height(), frame.Format(), video_.data(),
                          alpha_.empty() ? nullptr : alpha_.data(), 0, 0);
    for (int y = 0; y < frame.Height(); ++y) {
      std::memcpy(image_->GetPixelPtr(0, y), frame.At<uint8_t>(0, y), line);
      if (alpha_line > 0) std::memcpy(image_->GetAlphaPtr(0, y), frame.AlphaAt<uint8_t>(0, y), alpha_line);
    }
  }
  operator IHMWUnknown*() const { return image_.Get(); }

 private:
  std::vector<uint8_t> video_, alpha_;
  iptr<IWGImage2> image_;
};

TEST(ConvertImage, AnOddV210WidthEndsInAPixelOfItsOwn) {
  // A route through float 4:2:2 gives the last pixel, which has no partner, its own Cb and Y, whatever lies beyond
  // the width; the step after it treats that pixel as at any edge, with the Cr of the pair before.
  for (const int width : {1, 7, 49, 51, 53}) {
    const Frame wide = Frame::Noise(OXELUID_CbYCrYA_V210, width + 1, 3);
    Frame other = wide;
    for (int y = 0; y < wide.Height(); ++y) {
      std::vector<double> partner;
      for (const double sample : wide.Pixel(width, y)) partner.push_back(1023 - sample);
      other.SetPixel(width, y, partner);
    }
    const Narrowed in(wide, width), same_pixels(other, width);
    const Frame unpacked = Convert(wide, OXELUID_CbYCrYA_FLOAT).Crop({0, 0, width, wide.Height()});
    for (const auto& [format, flags] : {std::pair{OXELUID_RGBA_RAW_32, 0u},
                                        {OXELUID_RGBA_FLOAT, unsigned{koJXConvertFilter}},
                                        {OXELUID_MONO_RAW_8, 0u},
                                        {OXELUID_CbYCrY709A_FLOAT, 0u}}) {
      SCOPED_TRACE(testing::Message() << width << " wide, to " << FormatName(format));
      const Frame expected = Convert(unpacked, format, flags);
      for (IHMWUnknown* source : {static_cast<IHMWUnknown*>(in), static_cast<IHMWUnknown*>(same_pixels)}) {
        const Frame out(format, width, wide.Height());
        ASSERT_EQ(koJXConvertHelper(source, out, flags, {0, 0, width, wide.Height()}, {}, kAll, 1), oxelResultOk);
        EXPECT_TRUE(SameBytes(out, expected));
      }
    }
  }
}

TEST(ConvertImage, AHelperCallOverItsSourceConvertsTheSourceAsItWas) {
  // Rows that go to other threads, and an output shifted by a few lines or pixels onto its own source, either way:
  // each pixel comes from the source as it was before the call, at any concurrency.
  const struct {
    koJXBbox2l region;
    koJXVector2l offset;
  } shifts[] = {{{0, 7, 40, 200}, {0, 0}},
                {{0, 0, 40, 200}, {0, 7}},
                {{6, 0, 34, 207}, {0, 0}},
                {{0, 3, 34, 204}, {6, 0}},
                {{12, 10, 14, 37}, {2, 3}}};
  for (const _hmwUID& format : {OXELUID_RGBA_FLOAT, OXELUID_RGBA_RAW_32, OXELUID_CbYCrY_16, OXELUID_CbYCrYA_24}) {
    const Frame before = Frame::Noise(format, 40, 207);
    for (const auto& [region, offset] : shifts) {
      SCOPED_TRACE(FormatName(format) + " " + testing::PrintToString(region) + " at " + testing::PrintToString(offset));
      const Frame source = before;
      Frame expected = before;
      ASSERT_EQ(koJXConvertHelper(source, expected, 0, region, offset, kAll, 1), oxelResultOk);
      for (const unsigned concurrency : {1u, 4u, 0u}) {
        const Frame itself = before;
        ASSERT_EQ(koJXConvertHelper(itself, itself, 0, region, offset, kAll, concurrency), oxelResultOk);
        EXPECT_TRUE(SameBytes(itself, expected)) << "at concurrency " << concurrency;
      }
    }
  }
  // Another image over the source's memory, a few lines on, in another format.
  const Frame before = Frame::Noise(OXELUID_RGBA_RAW_32, 40, 207);
  const Frame converted = Convert(before, OXELUID_RGBA_RAW_32_VIDEO);
  for (const unsigned concurrency : {1u, 4u, 0u}) {
    const Frame itself = before;
    const ptrdiff_t pitch = itself.At<uint8_t>(0, 1) - itself.At<uint8_t>(0, 0);
    iptr<IWGImage2> over;
    koJXCreateImage(IID_IWGImage2, over.Receive());
    over->SetPixelArray(40, 200, OXELUID_RGBA_RAW_32_VIDEO,
                        std::min(itself.At<uint8_t>(0, 0), itself.At<uint8_t>(0, 206)) + 3 * std::abs(pitch), nullptr,
                        0, 0);
    const auto first_row = int((static_cast<uint8_t*>(over->GetPixelPtr(0, 0)) - itself.At<uint8_t>(0, 0)) / pitch);
    ASSERT_GT(first_row, 0);
    ASSERT_EQ(over->GetPixelPtr(0, 199), itself.At<uint8_t>(0, first_row + 199));
    ASSERT_EQ(koJXConvertHelper(itself, over, 0, {0, 0, 40, 200}, {}, kAll, concurrency), oxelResultOk);
    EXPECT_TRUE(SameBytes(Frame::CopyOf(over), converted.Crop({0, 0, 40, 200}))) << "at concurrency " << concurrency;
  }
}

TEST(ConvertImage, MakesANewImage) {
  const Frame in = Frame::Noise(OXELUID_RGBA_RAW_32, 6, 2);
  in.Image()->SetPos(3, 4);
  in.Image()->SetAttributes(koJXImageAttrPremultiplied, 1);

  iptr<IWGImage2> made;
  ASSERT_EQ(koJXConvertImage(in, IID_IWGImage2, made.Receive(), OXELUID_CbYCrYA_V210, 0, kAll), oxelResultOk);
  EXPECT_EQ(Frame::CopyOf(made), Convert(in, OXELUID_CbYCrYA_V210));
  double x = 0, y = 0;
  made->GetPos(&x, &y);
  EXPECT_EQ(Samples(x, y, made->GetAttribute(koJXImageAttrPremultiplied)), Samples(3, 4, 1));

  ASSERT_EQ(koJXConvertImage(in, IID_IWGImage2, made.Receive(), in.Format(), 0, kAll), oxelResultOk);
  EXPECT_EQ(made.Get(), in.Image2());

  const koJXConvertFct refuse = [](auto...) { return oxelResultUnexpected; };
  EXPECT_EQ(koJXConvertImage(refuse, in, IID_IWGImage2, made.Receive(), OXELUID_RGBA_FLOAT, 0, kAll, 0),
            oxelResultUnexpected);
  EXPECT_FALSE(made);
}

TEST(ConvertImage, SharesItsRowsUpToItsConcurrency) {
  const Frame in = Frame::Noise(OXELUID_RGBA_RAW_32, 640, 480);
  EXPECT_TRUE(SharesUpToItsConcurrency([&](unsigned concurrency) {
    Frame out(OXELUID_CbYCrY_16, 640, 480);
    EXPECT_EQ(koJXConvertImage(in, out, OXELUID_NULL, 0, nullptr, nullptr, koJXModeAllChannels, concurrency),
              oxelResultOk);
  }));
}

}  // namespace
}  // namespace jxtest
